// The main screen, the main key loop and the shutdown.
#pragma once
#include <cstdint>

#include "platform/pc_keys.h"

// Draws the main screen, loads the song's data, runs the loop until quit
// and shuts down with exit code 0.
[[noreturn]] void RunMainScreen();
// Runs the keys both editors share (F2, Tab, Esc); false for any other key.
bool HandleGlobalKey(PcKey key);
// The halves of the active editor.
void ShowStatusLine(bool highlight);
void RefreshEditor();
