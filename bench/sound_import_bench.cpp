// Importing a minute of 44.1 kHz 16-bit stereo: the whole file decoded,
// mixed and resampled to the base rate, and the import as the I key runs it
// (the question answered Y, the first 7.6 seconds kept).
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <filesystem>

#include "harness/sound_files.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/manual_host.h"
#include "platform/sound_codec.h"
#include "settings/run_settings.h"
#include "shell/program_state.h"
#include "song/song.h"
#include "soundfiles/sound_conversion.h"
#include "soundfiles/sound_import.h"
#include "ui/messages.h"

namespace {

constexpr int kRateHz = 44100;
// 60 * 44100 = 2646000 frames, each holding one sample for the left and one for the right channel.
constexpr size_t kMinuteFrames = 60 * kRateHz;

// The tone is generated and written on the first call only; both benchmarks fetch the path before
// their loops, so this isn't timed.
const std::string& MinuteFile() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "tracvox-bench-minute.wav").string();
        WriteSound(p, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRateHz, 2, ToneFrames(kRateHz, kMinuteFrames, 2));
        return p;
    }();
    return path;
}

void WholeMinuteDecodedAndResampled(benchmark::State& state) {
    const std::string& path = MinuteFile();
    for (auto _ : state) {
        FileHandle file = FileOpenRead(path);
        SoundFileReader reader;
        if (!reader.Open(file)) state.SkipWithError("not opened");
        // UINT32_MAX sets no practical limit on the length, so the whole minute comes out: 60 s *
        // 8000 Hz = 480000 samples, the two channels mixed into one.
        ConvertedSound sound = ConvertSound(reader, 8000, UINT32_MAX);
        if (sound.samples.size() != 480000) state.SkipWithError("not the whole minute");
        benchmark::DoNotOptimize(sound.samples.data());
        FileClose(file);
    }
    TakeIoResult();
}
BENCHMARK(WholeMinuteDecodedAndResampled)->Unit(benchmark::kMillisecond);

void ImportKeepingTheBeginning(benchmark::State& state) {
    const std::string& path = MinuteFile();
    ManualHost host;
    SetActiveHost(&host);
    // Set up once, outside the loop, so from the second iteration on the import replaces a voice 1
    // that is already filled.
    ResetProgramState();
    ResetHeap(kDefaultHeapBytes);
    host.screenPhase = true;
    InitSong();
    for (auto _ : state) {
        // The answer has to be queued before the call, as the import asks its question while it
        // runs; each iteration supplies one key.
        host.AddKey({false, 'y'});
        // Cleared so that the check below speaks for this import alone.
        ErrorFlag = false;
        ImportSoundFile(path, 1);
        // A full voice shows the sound was cut: of 480000 samples only the first 61000 fit, 7.625
        // s at 8000 Hz.
        if (ErrorFlag || Song.voices[1].length != kMaxSampleBytes) state.SkipWithError("not imported");
    }
    ResetProgramState();
    SetActiveHost(nullptr);
}
BENCHMARK(ImportKeepingTheBeginning)->Unit(benchmark::kMillisecond);

}  // namespace
