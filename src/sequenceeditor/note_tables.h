// Note names and the default cell of the sequence editor.
#pragma once
#include <string>

#include "song/song.h"

// "C-" .. "B-"; the letter of the twelfth name is B or H (the /H option and
// the last B or H typed as a note decide).
extern std::string NoteNames[12];
extern TrackCell DefaultCell;

void ResetNoteTables();
void SetTwelfthNoteLetter(char letter);
