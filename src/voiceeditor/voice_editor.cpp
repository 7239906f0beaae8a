#include "voiceeditor/voice_editor.h"

#include <algorithm>
#include <cstdlib>

#include "song/song.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"
#include "voiceeditor/sample_effects.h"
#include "voiceeditor/voice_parameters.h"

VoiceEditorState VoiceEditor;

namespace {

// A peak of 20 or less is taken for noise: maximising it would only amplify the hiss.
constexpr int kQuietPeak = 20;

void Refuse() { Tone(75, 100); }

void MoveBy(int delta, bool allowed) {
    if (allowed) VoiceEditor.CurrentVoice = static_cast<uint8_t>(VoiceEditor.CurrentVoice + delta);
}

void ExtendedKey(uint8_t code) {
    uint8_t& current = VoiceEditor.CurrentVoice;
    switch (code) {
        case 71: current = 1; break;
        case 72: MoveBy(-3, current > 3); break;
        case 75: MoveBy(-1, current > 1); break;
        case 77: MoveBy(1, current < Song.maxVoice); break;
        case 79: current = std::max<uint8_t>(1, Song.usedVoices); break;
        case 80: MoveBy(3, current < Song.maxVoice - 2); break;
        case 82: InsertVoice(); break;
        case 83: DeleteVoice(); break;
        default: Refuse();
    }
}

void PlainKey(uint8_t code) {
    uint8_t c = (code >= 'a' && code <= 'z') ? static_cast<uint8_t>(code - 'a' + 'A') : code;
    if (c >= '1' && c <= '8') {
        PlayAtPitch(c);
        return;
    }
    switch (c) {
        case 12: LoadVoiceFilesKey(true); break;
        case 13: break;
        case ' ': RecordKey(); break;
        case 'D': MaximiseVolume(); break;
        case 'E': CreateEcho(); break;
        case 'L': LoadVoiceFilesKey(false); break;
        case 'M': ModulateVoice(); break;
        case 'N': EliminateNoise(); break;
        case 'P': EditVoiceParameters(); break;
        case 'S': SaveVoiceFilesKey(); break;
        case 'V': ChangeVolume(100); break;
        default: Refuse();
    }
}

}  // namespace

void ResetVoiceEditor() { VoiceEditor = VoiceEditorState{}; }

void VoiceEditorKey(bool extended, uint8_t code) {
    if (extended)
        ExtendedKey(code);
    else
        PlainKey(code);
}

void MaximiseVolume() {
    const VoiceSlot& slot = Song.voices[VoiceEditor.CurrentVoice];
    int peak = 0;
    for (uint16_t i = 0; i < slot.length; ++i) peak = std::max(peak, std::abs(slot.data[i] - 128));
    if (peak <= kQuietPeak) {
        ErrorFlag = true;
        ShowError("Can't set volume");
        return;
    }
    ChangeVolume(128.0 / peak * 100.0);
}
