/*
 * Translates the raw numbers of a track cell into the text shown for it. PeriodToNote searches
 * PeriodTable, and NoteText joins the note name it finds with an octave digit; EffectText does the
 * same job for effects through EffectTable. NoteNames and DefaultCell can change while the program
 * runs, so ResetNoteTables has to fill them before they are used.
 */
#include "song/note_tables.h"

#include "ui/line_editor.h"

// clang-format off
const uint16_t PeriodTable[kTableNotes] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};
// clang-format on

std::string NoteNames[12];

// Characters 24 and 25 of the PC character set are the up and down arrows.
const EffectInfo EffectTable[16] = {
    {"ARP", "Arpeggio", "Note offset", "Note offset"},
    {"Sl\x18", "Slide up", "Speed", ""},
    {"Sl\x19", "Slide down", "Speed", ""},
    {"ToN", "Slide to note", "Speed", ""},
    {"VIB", "Vibrato", "Speed", "Depth"},
    {"?5?", "?(Cmd 5)", "", ""},
    {"v&s", "?(Cmd 6)", "", ""},
    {"?7?", "?(Cmd 7)", "", ""},
    {"?8?", "?(Cmd 8)", "", ""},
    {"so=", "Sample offset", "Offset", ""},
    {"VLs", "Volume slide", "Speed (up)", "Speed (dn)"},
    {"JMP", "Jump to sequence", "Jump to track", ""},
    {"VL=", "Set volume", "Volume", ""},
    {"ESC", "Pattern break", "=0", ""},
    {"?E?", "?(Cmd E)", "", ""},
    {"sd=", "Set speed", "New speed", ""},
};

TrackCell DefaultCell;

void ResetNoteTables() {
    static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    for (int i = 0; i < 12; ++i) NoteNames[i] = kNames[i];
    DefaultCell = EmptyCell;
}

// Overwrites the first character in place, so ResetNoteTables must have filled the name; "B-"
// becomes "H-" for 'H'.
void SetTwelfthNoteLetter(char letter) { NoteNames[11][0] = letter; }

NotePosition PeriodToNote(uint16_t period) {
    // Starting at 36 makes a failed search yield 36 / 12 = 3, which is kNoOctave. Period 427
    // matches entry 12 (428), giving note 0, octave 1.
    int found = kTableNotes;
    for (int i = 0; i < kTableNotes; ++i)
        if (PeriodTable[i] - 1 <= period && period <= PeriodTable[i] + 1) found = i;
    return {static_cast<uint8_t>(found % 12), static_cast<uint8_t>(found / 12)};
}

std::string NoteText(uint16_t period) {
    if (period == 0) return " - ";
    NotePosition position = PeriodToNote(period);
    if (position.octave == kNoOctave) return "???";
    return NoteNames[position.note] + static_cast<char>('1' + position.octave);
}

std::string EffectText(uint8_t effect, uint8_t param) {
    // Effect 0 with a parameter is an arpeggio, so both must be 0 for blanks.
    if (effect == 0 && param == 0) return "     ";
    return EffectTable[effect & 15].shortName + FormatHexByte(param);
}
