// The history of the song's changes for undo and redo. It lives in the
// program's own memory, not in the song's heap budget, and keeps at most
// kHistoryChanges changes and kHistoryBytes bytes (the oldest go first).
//
// A change is whatever differs in the song between BeginChange and
// EndChange: the history keeps a copy of the song as it was after the last
// change (the baseline) and compares with it at EndChange what the change
// marked (song_marks.h) and the title and play order, so an action that
// changes nothing (a dialog left with Esc) leaves no change behind.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kHistoryChanges = 1000;
constexpr size_t kHistoryBytes = 64u << 20;

// Where the user was in the editors; the history keeps it with each change
// and hands it back on undo and redo, without reading it.
struct EditPlace {
    uint8_t editor = 0;
    uint8_t trackNo = 1;
    uint8_t step = 0;
    uint8_t channel = 1;
    uint8_t cursorRow = 0;
    uint8_t voice = 1;
    bool operator==(const EditPlace&) const = default;
};

// What an undo or a redo did.
struct HistoryStep {
    enum Result : uint8_t { kNothing, kRefused, kDone } result = kNothing;
    EditPlace place;              // before the change (undo) or after it (redo)
    bool tracks = false;          // cells or the chain were changed back
    bool order = false;           // title, play order or song length
    std::vector<uint8_t> voices;  // voice numbers, ascending
};

// Forgets every change; the history stays closed until StartHistory.
void ResetHistory();
// Sets the limits (tests use small ones); ResetHistory restores the defaults.
void SetHistoryLimits(size_t changes, size_t bytes);
// Takes the song as it is now as the start of the history. onDisk: the song
// is the one in the module file (loaded, not created).
void StartHistory(bool onDisk);
// Where the editors' cursors are; read at BeginChange and EndChange.
using PlaceSource = EditPlace (*)();
void SetPlaceSource(PlaceSource source);

// Around one user action. EndChange records what the action changed as one
// change and drops what could be redone; nothing is recorded when the song
// is as it was. While the history is open, EndChange sets ChangedFlag to
// whether the song differs from the one last saved or loaded. They need not
// pair: EndChange commits whatever changed since the last commit, with the
// place of the last BeginChange.
void BeginChange();
void EndChange();
// Takes what changed since the last commit into the history's copy without
// recording it as a change: for what the program itself writes where the
// user never sees it (the play order entry behind the song's end).
void TakeUnrecorded();

// Puts back the song of before the most recent change not undone (or redoes
// the most recent undone one). When the song's heap budget lacks the bytes
// this needs, the memory box shows and nothing changes. ChangedFlag is set,
// or cleared when the song is again the one last saved or loaded.
HistoryStep UndoChange();
HistoryStep RedoChange();

// A save wrote the song as it is now.
void NoteSongSaved();

// For tests: after every EndChange, the change found from the marks of
// song_marks.h is compared with the one a comparison of the whole song finds;
// the first difference is kept ("" while there is none).
void CheckHistoryMarks(bool on);
const std::string& HistoryMarksFault();

// Figures of the history, for tests and benchmarks.
size_t HistoryChanges();
size_t HistoryUndoable();
size_t HistoryBytes();
