/*
 * Holds the editor's note names and default cell; the names are empty until ResetNoteTables runs,
 * which must come before SetTwelfthNoteLetter replaces a first character.
 */
#include "sequenceeditor/note_tables.h"

std::string NoteNames[12];
TrackCell DefaultCell;

void ResetNoteTables() {
    static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                           "F#", "G-", "G#", "A-", "A#", "B-"};
    for (int i = 0; i < 12; ++i) NoteNames[i] = kNames[i];
    DefaultCell = EmptyCell;
}

void SetTwelfthNoteLetter(char letter) { NoteNames[11][0] = letter; }
