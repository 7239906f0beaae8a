// The voice files have no reader and writer yet; their keys answer as keys
// without a meaning do.
#include "ui/screen_primitives.h"
#include "voiceeditor/voice_editor.h"

void SaveVoiceFilesKey() { Tone(75, 100); }

void LoadVoiceFilesKey(bool) { Tone(75, 100); }
