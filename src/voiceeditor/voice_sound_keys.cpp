// Space and 1..8: recording into and playing the current voice through the
// sound card; without a card both answer with the short low tone.
#include <algorithm>
#include <cstring>

#include "settings/run_settings.h"
#include "song/note_tables.h"
#include "song/song.h"
#include "sound/playback.h"
#include "sound/recording.h"
#include "sound/sound_blaster.h"
#include "ui/console.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"
#include "voiceeditor/voice_editor.h"

namespace {
void Refuse() { Tone(50, 75); }
}  // namespace

void RecordKey() {
    if (Song.voices[VoiceEditor.CurrentVoice].length == 0 || SbPort == 0) {
        Refuse();
        return;
    }
    RecordVoice(VoiceEditor.CurrentVoice, Shell.CurrentRate);
}

bool CardOrRefusal() {
    if (SbPort == 0) Refuse();
    return SbPort != 0;
}

void ChoosePitch(uint8_t key) {
    // The keys 1..8 in this text stand at the half-tone steps of a major scale.
    const char* scale = "1x2x34x5x6x78";
    const int k = static_cast<int>(std::strchr(scale, key) - scale);
    Shell.CurrentRate = Shell.RateTable[k];
    KeptAttribute kept;
    SetBackground(1);
    SetForeground(14);
    WriteAt(39, 22, RightAligned(Shell.CurrentRate, 5));
    WriteAt(49, 22, NoteNames[k % 12]);
}

void PlayCurrentVoice(uint16_t from) {
    const VoiceSlot& voice = Song.voices[VoiceEditor.CurrentVoice];
    std::copy_n(voice.data.begin(), voice.length, SampleBuffer);
    PlaySample(Shell.CurrentRate, voice.length, voice.loopStart, voice.loopLength, from);
}

void PlayAtPitch(uint8_t key) {
    if (!CardOrRefusal()) return;
    ChoosePitch(key);
    ShowVoiceStatusLine(true);
    PlayCurrentVoice(0);
}
