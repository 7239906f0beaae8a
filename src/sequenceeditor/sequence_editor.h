// The sequence editor: the track view, its status line and its keys.
#pragma once
#include <cstdint>

#include "platform/pc_keys.h"

void SequenceEditorKey(PcKey key);
void ShowSequenceStatusLine(bool highlight);
void RefreshSequenceEditor();
// The four cells of the cursor step move one channel to the right, the
// fourth to the first.
void RotateChannels();
