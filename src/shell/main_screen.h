// The main screen, the main key loop and the shutdown.
#pragma once
#include <cstdint>

#include <span>

#include "platform/pc_keys.h"
#include "ui/key_commands.h"

// Draws the main screen, loads the song's data, runs the loop until quit
// and shuts down with exit code 0.
[[noreturn]] void RunMainScreen();
// Runs the keys both editors share (F1, ?, F2, Tab, Esc, undo and redo); false for any other key.
bool HandleGlobalKey(PcKey key);
// One turn of the main loop: the wait for the next key, the key, its change
// of the song in the history, and the playing song brought up to date.
void MainLoopTurn();
// The keys of both editors, as the key reference shows them.
std::span<const KeyCommand> GlobalKeys();
// The halves of the active editor.
void ShowStatusLine(bool highlight);
void RefreshEditor();
