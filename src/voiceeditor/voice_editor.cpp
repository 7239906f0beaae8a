#include "voiceeditor/voice_editor.h"

#include "ui/screen_primitives.h"

void VoiceEditorKey(bool, uint8_t) { Tone(75, 100); }
void ShowVoiceStatusLine(bool) {}
void RefreshVoiceEditor() {}
