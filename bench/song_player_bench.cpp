// The whole song through libopenmpt on real modules: what a block of live
// playback costs (CPU of one core while the song plays), what F5 costs
// before the first block can sound (encoding and loading), and how many
// times faster than real time F9 renders the song into a WAV file.
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "harness/harness.h"
#include "platform/audio_engine.h"
#include "shell/mod_loading.h"
#include "song/mod_encoder.h"
#include "sound/song_player.h"
#include "sound/song_render.h"

namespace {

const char* const kModules[] = {
    "/usr/share/games/bugsquish/music/adventures.mod",
    "/usr/share/black-box/sound/ein1.mod",
    "/usr/share/games/bomberclone/music/cinderella_clown.mod",
};

// Loads the module into the song as the program does; false when it is not installed.
bool LoadRealModule(Harness& h, const char* path) {
    if (!std::filesystem::exists(path)) return false;
    std::ifstream in(path, std::ios::binary);
    h.WriteFile("REAL.MOD", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    if (h.Run({"REAL.MOD", "/TAB"}) != 0) return false;
    h.host.screenPhase = true;
    return h.Call([] { LoadModData(); }) == 0;
}

// One block of live playback as the device callback mixes it; the counter
// is the share of one core while the song plays.
void LiveBlock(benchmark::State& state) {
    Harness h;
    if (!LoadRealModule(h, kModules[state.range(0)])) return state.SkipWithError("module not installed");
    UseTestAudioDevice(true);
    StartSongPlayer(EncodeModSong(), 0, 0);
    std::vector<int16_t> block(kAudioBlockFrames);
    int64_t nowNs = 0;
    for (auto _ : state) {
        RenderAudio(block.data(), kAudioBlockFrames, nowNs);
        nowNs += int64_t{kAudioBlockFrames} * 1000000000 / kAudioRateHz;
    }
    StopSongPlayer();
    UseTestAudioDevice(false);
    state.counters["coreShare"] = benchmark::Counter(double(state.iterations()) * kAudioBlockFrames / kAudioRateHz,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(LiveBlock)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// F5 up to the moment the player can fill the next block.
void StartPlaying(benchmark::State& state) {
    Harness h;
    if (!LoadRealModule(h, kModules[state.range(0)])) return state.SkipWithError("module not installed");
    for (auto _ : state) {
        StartSongPlayer(EncodeModSong(), 0, 0);
        StopSongPlayer();
    }
}
BENCHMARK(StartPlaying)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// F9 without the questions: the whole song into a WAV file, with the Amiga's
// resampling (second argument 0) or the library's smooth interpolation (1).
void RenderWav(benchmark::State& state) {
    Harness h;
    if (!LoadRealModule(h, kModules[state.range(0)])) return state.SkipWithError("module not installed");
    SetSongInterpolation(state.range(1) == 0 ? SongInterpolation::kAmiga : SongInterpolation::kSmooth);
    double songSeconds = 0;
    for (auto _ : state) {
        OwnedSongModule module(LoadSongModule(EncodeModSong(), 0));
        songSeconds = openmpt_module_get_duration_seconds(LibraryModule(module.get()));
        h.Call([&] { RenderSongToWav(module.get(), h.Path("REAL.wav"), "REAL.wav"); });
    }
    state.counters["timesRealTime"] =
        benchmark::Counter(songSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(RenderWav)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
