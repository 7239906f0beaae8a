// S, L and Ctrl+L: the voice library works on the current voice.
#include "library/voice_files.h"
#include "voiceeditor/voice_editor.h"

void SaveVoiceFilesKey() { SaveVoices(VoiceEditor.CurrentVoice); }

void LoadVoiceFilesKey(bool newIndex) {
    if (LoadVoices(newIndex, VoiceEditor.CurrentVoice)) DrawVoiceList();
}
