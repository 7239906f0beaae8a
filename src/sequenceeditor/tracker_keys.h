// Tracker keys: a mode of the sequence editor in which a note is one key of
// a two-row piano keyboard, voice, effect and parameter are digits typed in
// place, the cursor moves on by the step width after each entry, and every
// note is heard as it is typed. Off, the editor's own keys are untouched.
#pragma once
#include <cstdint>

#include <span>

#include "platform/pc_keys.h"
#include "ui/key_commands.h"

// The six places of the cursor within a cell, left to right.
enum TrackerField : uint8_t { kNoteField, kVoiceTens, kVoiceUnits, kEffectField, kParamHigh, kParamLow };

struct TrackerKeyState {
    bool on = false;
    TrackerField field = kNoteField;
    uint8_t baseOctave = 2;  // 1..3: the octave of Z; Q is one above
    uint8_t lastVoice = 0;   // the voice last typed in this run; 0: none yet
};
extern TrackerKeyState Tracker;

void ResetTrackerKeys();
// Ctrl+K in the sequence editor.
void ToggleTrackerKeys();
// Runs the key when the mode is on and its table has it; false otherwise
// (the editor's own table answers then).
bool TrackerKey(PcKey key);
// The mode's key table, which is also what the key reference shows.
std::span<const KeyCommand> TrackerKeys();
// The mode's part of the status line: the base octave at its end while the
// mode is on, and the cursor's field highlighted in place of the cell.
void ShowTrackerStatus(bool highlight);
