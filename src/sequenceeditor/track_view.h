// The track view of the sequence editor: the cursor state, the cells of the
// 15-step window, the status line and the play order line.
#pragma once
#include <cstdint>

#include "sound/song_player.h"

struct TrackCell;

constexpr int kFirstViewRow = 7;
constexpr int kLastViewRow = 21;
constexpr int kLastStep = 63;

// The cursor cell is cell [CurrentStep][CurrentChannel] of the current track.
// Rows 7..21 always show the steps CurrentStep - (CursorRow - 7) ..
// CurrentStep + (21 - CursorRow), all within 0..63.
struct SequenceCursor {
    uint8_t CurrentStep = 0;     // 0..63
    uint8_t CurrentChannel = 1;  // 1..4
    uint8_t CursorRow = kFirstViewRow;
    uint8_t StepWidth = 1;  // 1..9, how far Up and Down move
    // Ctrl+F: while the song plays the cursor follows the playing step; a
    // key that moves the cursor or edits the song ends it.
    bool Follow = false;
    // Ctrl+O: the cursor on the play order line at this position (0-based),
    // -1 while it is in the track view; the line then shows from OrderFirst.
    int OrderPosition = -1;
    int OrderFirst = 0;
    bool OrderDigitTyped = false;  // the next digit is appended to the number
    // The play positions the last key's Ins or Del moved, for the song playing.
    OrderShift OrderMoved;
};
extern SequenceCursor Seq;

// Where the song plays, as the track view marks it: the track (1-based) and
// step whose step number is marked while that track is shown, and the
// marked entry of the play order line (0-based); -1 for none.
struct PlayMarks {
    int trackNo = -1;
    int step = -1;
    int position = -1;
    bool operator==(const PlayMarks&) const = default;
};
extern PlayMarks ShownPlayMarks;

void ResetSequenceCursor();

// Draws the cell of CurrentStep in the channel on the screen row, with the
// step number, on the background of CurrentAttr.
void DrawCell(int channel, int row);
// Redraws the whole window for the channels first..last.
void DrawChannels(int first, int last);
// The cell under the cursor in the current track, marked as changed.
TrackCell& CursorCell();
// Marks the cells of the current track as changed.
void MarkCurrentTrackChanged();
void GoToFirstStep();
// One step up (-1) or down (+1); scrolls the window at its edges. The step
// range is the caller's to check.
void MoveCursor(int delta);
// Draws the four cells of the cursor step plain.
void DrawCursorStep();
void PlayOrderLine();
// The positions of the play order: the song length, within the table.
int PlayOrderPositions();
// Whether the play order line, shown from Seq.OrderFirst, holds the position.
bool PlayOrderLineShows(int position);
// Moves the marks, redrawing only the step numbers and play order entries
// that change (the sequence editor on screen, the main loop waiting).
void ShowPlayMarks(const PlayMarks& marks);
// The cursor to that step of the current track on the window's middle row
// where the track allows (steps 0..6 and 57..63 keep the window at the
// track's ends): a scroll by one for the next step, else a redraw when the
// window moves.
void ShowStepCentred(uint8_t step);
// The row ShowStepCentred puts the step on.
int CentredRow(int step);
