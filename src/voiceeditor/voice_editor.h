// The voice editor: the voice list, its status line and its keys.
#pragma once
#include <cstdint>

void VoiceEditorKey(bool extended, uint8_t code);
void ShowVoiceStatusLine(bool highlight);
void RefreshVoiceEditor();
