// The sequence editor: the track view, its status line and its keys.
#pragma once
#include <cstdint>

void SequenceEditorKey(bool extended, uint8_t code);
void ShowSequenceStatusLine(bool highlight);
void RefreshSequenceEditor();
