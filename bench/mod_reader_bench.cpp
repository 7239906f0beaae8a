// Reading the largest module the program accepts (31 voices of 61000 bytes,
// 128 tracks): our reader from the file, beside libxmp and libopenmpt
// loading the same bytes from memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "harness/mod_builder.h"
#include "platform/heap.h"
#include "platform/manual_host.h"
#include "settings/run_settings.h"
#include "shell/mod_loading.h"
#include "shell/program_state.h"
#include "song/song.h"

#ifdef TRACVOX_HAVE_REFERENCE_READERS
#include <xmp.h>

#include <libopenmpt/libopenmpt.hpp>
#endif

namespace {

// The bytes are built on the first call and kept for the whole run, so each reader below parses
// exactly the same module.
const std::string& LargestModule() {
    static const std::string bytes = [] {
        ModBuilder mod;
        mod.title = "largest";
        mod.songLength = 128;
        for (int p = 0; p < 128; ++p) mod.sequence[p] = uint8_t(p);
        // Periods run from 113 to 812 and voices from 1 to 31. At every step with s % 16 == 8 the
        // effect is 0, so effect 8 never occurs in the module. The parameter t + s reaches at most
        // 128 + 63 = 191 and so fits its byte.
        for (int t = 1; t <= 128; ++t)
            for (int s = 0; s < 64; ++s)
                for (int c = 1; c <= 4; ++c)
                    mod.Cell(t, s, c) = {uint16_t(113 + (s * 13 + c * 7 + t) % 700), uint8_t(1 + (s + c) % 31),
                                         uint8_t(s % 16 == 8 ? 0 : s % 16), uint8_t(t + s)};
        for (int v = 1; v <= 31; ++v) mod.SetVoice(v, "voice", PatternBytes(61000, uint8_t(v)), 64);
        return mod.Build();
    }();
    return bytes;
}

// Written once to the temporary directory, on the first call; later calls only return the path.
const std::string& LargestModuleFile() {
    static const std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "tracvox-bench-largest.mod").string();
        FILE* out = std::fopen(p.c_str(), "wb");
        std::fwrite(LargestModule().data(), 1, LargestModule().size(), out);
        std::fclose(out);
        return p;
    }();
    return path;
}

void TracvoxReader(benchmark::State& state) {
    // Fetched before the loop, so neither building the module nor writing the file is timed.
    const std::string& path = LargestModuleFile();
    ManualHost host;
    SetActiveHost(&host);
    for (auto _ : state) {
        // Program state, heap and song are set up afresh in each iteration, so a load never meets
        // the previous one's voices and tracks. This setup is part of the measured time.
        ResetProgramState();
        ResetHeap(4 * 1024 * 1024);
        Shell.ModFile = path;
        Shell.ModName = "LARGEST";
        Shell.ModExt = ".MOD";
        // The analysis runs with screenPhase off and the data load with it on, so the flag has to
        // flip between the two calls in every iteration.
        host.screenPhase = false;
        InitSong();
        AnalyseModFile();
        host.screenPhase = true;
        LoadModData();
        // 31 voices of 61000 bytes make 1891000; a load that stops early fails here instead of
        // giving a flattering time.
        if (Song.trackCount != 128 || Song.sampleBytesTotal != 31 * 61000u) state.SkipWithError("not loaded");
        benchmark::DoNotOptimize(Song.voices[31].data.data());
    }
    // The host lives on this function's stack, so its pointer is withdrawn before returning, after
    // the last reset.
    ResetProgramState();
    SetActiveHost(nullptr);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(LargestModule().size()));
}
BENCHMARK(TracvoxReader)->Unit(benchmark::kMillisecond);

#ifdef TRACVOX_HAVE_REFERENCE_READERS
// One context serves all iterations; each loaded module is released before the next load, and that
// release is timed too.
void Libxmp(benchmark::State& state) {
    const std::string& bytes = LargestModule();
    xmp_context context = xmp_create_context();
    for (auto _ : state) {
        if (xmp_load_module_from_memory(context, bytes.data(), long(bytes.size())) != 0)
            state.SkipWithError("libxmp refused the module");
        xmp_release_module(context);
    }
    xmp_free_context(context);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(Libxmp)->Unit(benchmark::kMillisecond);

void Libopenmpt(benchmark::State& state) {
    const std::string& bytes = LargestModule();
    // Takes the library's log messages, which would otherwise go to a stream the user sees.
    std::ostringstream quiet;
    for (auto _ : state) {
        // The constructor throws when it refuses a module, so no result is checked; the destructor
        // runs at the end of each iteration and is timed.
        openmpt::module module(bytes.data(), bytes.size(), quiet);
        benchmark::DoNotOptimize(module.get_num_patterns());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(Libopenmpt)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
