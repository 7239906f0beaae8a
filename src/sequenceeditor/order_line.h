// The play order line as an editor (Ctrl+O): a cursor on one of its
// positions, whose entry is changed, copied or deleted in place.
#pragma once
#include <span>

#include "platform/pc_keys.h"
#include "ui/key_commands.h"

// Ctrl+O: the cursor onto the line, at the first position naming the shown
// track, else the first.
void EnterPlayOrderLine();
// While the cursor is on the line, the line's keys come before those of both
// editors (Esc leaves the line); false for a key the line does not answer.
bool PlayOrderLineKey(PcKey key);
std::span<const KeyCommand> PlayOrderLineKeys();
// After the order changed from outside (an undo): the cursor back within the
// song, off the line when the song has no position left.
void KeepPlayOrderCursorInSong();
