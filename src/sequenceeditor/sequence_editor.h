// The sequence editor: the track view, its status line and its keys.
#pragma once
#include <cstdint>

#include <span>

#include "platform/pc_keys.h"
#include "ui/key_commands.h"

void SequenceEditorKey(PcKey key);
// The key map, which is also what the key reference shows.
std::span<const KeyCommand> SequenceEditorKeys();
void ShowSequenceStatusLine(bool highlight);
void RefreshSequenceEditor();
// The four cells of the cursor step move one channel to the right, the
// fourth to the first.
void RotateChannels();
