// The note and effect tables every display of a track cell uses, and the
// default cell that note entry completes cells from.
#pragma once
#include <cstdint>
#include <string>

#include "song/song.h"

constexpr int kTableNotes = 36;  // three octaves of twelve notes
constexpr int kNoOctave = 3;     // octave of a period that is no note of the table

// MOD periods of the notes C-1 .. B-3, index = octave * 12 + note.
extern const uint16_t PeriodTable[kTableNotes];
// "C-" .. "B-"; the letter of the twelfth name is B or H (the /H option and
// the last B or H typed as a note decide).
extern std::string NoteNames[12];

struct EffectInfo {
    std::string shortName;  // 3 characters, shown in the track view
    std::string longName;   // at most 16, status line and parameter dialog
    std::string label1;     // parameter labels, at most 13; empty: "Parameter"
    std::string label2;     // empty: one value 0..255, else two digits 0..15
};
extern const EffectInfo EffectTable[16];

extern TrackCell DefaultCell;

void ResetNoteTables();
void SetTwelfthNoteLetter(char letter);

struct NotePosition {
    uint8_t note;    // 0..11
    uint8_t octave;  // 0..2, or kNoOctave
};
// The last table entry within 1 of the period; octave kNoOctave when none.
NotePosition PeriodToNote(uint16_t period);
// " - " for no period, "???" for a period that is no note, else e.g. "F#2".
std::string NoteText(uint16_t period);
// Five blanks for no effect, else the short name and the parameter in hex.
std::string EffectText(uint8_t effect, uint8_t param);
