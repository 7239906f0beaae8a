/*
 * Applies four effects to the current voice's samples, working on a copy in SampleBuffer.
 * EffectDialog keeps the screen, BeginEffect draws the frame and fills the copy, the effect asks
 * for its values and changes the copy, and Finish has EndEffect write it back. Samples are
 * unsigned bytes with silence at 128, so the arithmetic works on the distance from 128.
 */
#include "voiceeditor/sample_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "settings/run_settings.h"
#include "song/song.h"
#include "song/song_marks.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/line_editor.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"
#include "voiceeditor/voice_editor.h"

namespace {

constexpr size_t kTitleCapacity = 25;

uint32_t CurrentLength() { return CurrentSlot().length; }

// An effect's dialog over the screen it keeps; Finish closes it before the
// processed copy replaces the voice's data.
class EffectDialog {
public:
    // The member dialog_ is constructed before this body runs, so the screen is kept before
    // BeginEffect draws over it.
    explicit EffectDialog(const std::string& title) { BeginEffect(title); }
    void Finish() {
        dialog_.Close();
        EndEffect();
    }

private:
    OpenedDialog dialog_;
};

}  // namespace

void BeginEffect(const std::string& title) {
    SetBackground(kCyan);
    SetForeground(kWhite);
    DrawBox(19, 8, 61, 18, kDouble, true, true);
    PlaceCursor(1, 9);
    WriteCentered(Cut(title, kTitleCapacity));
    SetBackground(kRed);
    DrawBox(22, 11, 58, 13, kSingle, true, false);
    DrawBox(22, 15, 58, 17, kSingle, true, false);
    SetForeground(kYellow);
    std::copy_n(CurrentSlot().data.begin(), CurrentLength(), SampleBuffer);
}

// Reads the length afresh, so the current voice and its length must be the same as in BeginEffect;
// otherwise the copy would land in another slot or be cut.
void EndEffect() {
    std::copy_n(SampleBuffer, CurrentLength(), CurrentSlot().data.begin());
    MarkVoiceChanged(VoiceEditor.CurrentVoice);
    DoneSignal();
    ChangedFlag = true;
}

// With minLevel 3 the samples 126..130 are quiet; with window 120 a run of 120 stays and one of
// 121 is silenced. A minLevel of 0 finds nothing quiet.
void GateNoise(uint8_t* samples, uint32_t length, int32_t minLevel, int32_t window) {
    for (uint32_t start = 0; start <= length;) {
        uint32_t i = start;
        while (i < length && std::abs(samples[i] - 128) < minLevel) ++i;
        // The loud sample that ends the run goes with it; at the end of the voice there is none.
        if (i - start > static_cast<uint32_t>(window))
            std::fill(samples + start, samples + std::min(i + 1, length), 128);
        start = i + 1;
    }
}

void ScaleVolume(uint8_t* samples, uint32_t length, double percent) {
    double factor = percent / 100;
    for (uint32_t i = 0; i < length; ++i) {
        // The scaled amplitude is cut toward zero before silence is added back.
        int value = static_cast<int>((samples[i] - 128) * factor) + 128;
        // Without the limits a loud sample would wrap round: 200 at 200 % gives 72 * 2 + 128 =
        // 272, stored as 255.
        samples[i] = static_cast<uint8_t>(std::clamp(value, 0, 255));
    }
}

// The earlier sample is already mixed when it is read, which is what makes the echo repeat. A
// delay of 0 averages each sample with itself and changes nothing.
void MixEcho(uint8_t* samples, uint32_t length, int32_t delay) {
    for (uint32_t i = static_cast<uint32_t>(delay); i < length; ++i)
        samples[i] = static_cast<uint8_t>((samples[i - delay] + samples[i]) >> 1);
}

void ModulateSamples(uint8_t* samples, uint32_t length, double hz, uint16_t rateHz) {
    // A sine of 0 Hz is zero throughout and would turn the whole voice into silence.
    if (hz == 0) return;
    double omega = 2 * std::numbers::pi * hz / rateHz;
    for (uint32_t i = 0; i < length; ++i) {
        int value = static_cast<int>(std::sin(i * omega) * (samples[i] - 128) + 128);
        // Only the top needs a limit: sample 0 at a sine of -1 gives 256, while the lowest result
        // is 0.
        samples[i] = static_cast<uint8_t>(std::min(value, 255));
    }
}

void EliminateNoise() {
    EffectDialog effect("ELIMINATE NOISE");
    WriteAt(24, 12, "Min. level :");
    int32_t minLevel = EditNumber(41, 12, 3, 0, 50);
    WriteAt(24, 16, "Window-size:");
    int32_t window = EditNumber(41, 16, 120, 2, 2000);
    GateNoise(SampleBuffer, CurrentLength(), minLevel, window);
    effect.Finish();
}

void ChangeVolume(double proposal) {
    EffectDialog effect("CHANGE VOLUME");
    WriteAt(24, 12, "New volume:");
    WriteAt(56, 12, "%");
    double percent = EditReal(41, 12, proposal, 0, 700);
    ScaleVolume(SampleBuffer, CurrentLength(), percent);
    effect.Finish();
}

void CreateEcho() {
    EffectDialog effect("CREATE ECHO");
    WriteAt(24, 12, "Echo-delay :");
    // On a voice too short for the proposal, Esc and Enter leave the dialog.
    std::optional<int32_t> delay = EditNumberOrLeave(41, 12, 1000, 0, static_cast<int32_t>(CurrentLength() / 3));
    // Leaving before Finish drops the working copy; the voice keeps its data.
    if (!delay) return;
    MixEcho(SampleBuffer, CurrentLength(), *delay);
    effect.Finish();
}

void ModulateVoice() {
    EffectDialog effect("MODULATE VOICE");
    WriteAt(24, 12, "Frequency :");
    WriteAt(52, 12, "Hz");
    double hz = EditReal(37, 12, 60, 0, 40000);
    ModulateSamples(SampleBuffer, CurrentLength(), hz, Shell.BaseRate);
    effect.Finish();
}
