// The main screen, the main key loop and the shutdown.
#pragma once
#include <cstdint>

// Draws the main screen, loads the song's data, runs the loop until quit
// and shuts down with exit code 0.
[[noreturn]] void RunMainScreen();
bool HandleGlobalKey(bool extended, uint8_t code);
// The halves of the active editor.
void ShowStatusLine(bool highlight);
// Row 25's mark at column 79, the same in both editors: double exclamation
// mark for a changed song, check mark for a saved one.
void ShowChangedMark();
void RefreshEditor();
