// Notes heard as they are typed: what a piano key costs the key itself (the
// voice's bytes copied for the mix), and how long its note waits for the
// device's next block. The first sound comes that wait plus the device's
// own buffer after the key. Run with SDL_AUDIODRIVER=dummy where there is
// no sound device: SDL's dummy driver asks for blocks at a device's pace.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/audio_engine.h"
#include "song/song.h"
#include "sound/note_preview.h"

namespace {

// The largest voice a song holds, so the copy is the longest a key makes.
void LongestVoice() {
    VoiceSlot& voice = Song.voices[1];
    voice.length = 61000;
    voice.volume = 64;
    voice.data.assign(voice.length, 0);
    for (size_t i = 0; i < voice.data.size(); ++i) voice.data[i] = static_cast<uint8_t>(128 + (i * 7) % 100);
}

void PianoKeyCall(benchmark::State& state) {
    LongestVoice();
    UseTestAudioDevice(true);
    for (auto _ : state) PreviewNote(1, 428);
    ResetNotePreview();
    UseTestAudioDevice(false);
}
BENCHMARK(PianoKeyCall)->Unit(benchmark::kMicrosecond);

// From the key to the end of the block that holds the note's first frame.
void PianoKeyToItsBlock(benchmark::State& state) {
    LongestVoice();
    if (!AudioOutputAvailable()) return state.SkipWithError("no audio device (try SDL_AUDIODRIVER=dummy)");
    double longestMs = 0;
    int phase = 0;
    for (auto _ : state) {
        // Keys come at any moment of the device's block.
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + 3100 * (phase++ % 7)));
        uint64_t blocks = AudioCounts().blocks;
        auto start = std::chrono::steady_clock::now();
        PreviewNote(1, 428);
        while (AudioCounts().blocks == blocks) std::this_thread::yield();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        longestMs = std::max(longestMs, ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["longestMs"] = longestMs;
    state.counters["blockMs"] = 1000.0 * kAudioBlockFrames / kAudioRateHz;
    ResetNotePreview();
    AudioShutdown();
}
BENCHMARK(PianoKeyToItsBlock)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
