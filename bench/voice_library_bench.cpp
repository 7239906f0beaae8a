// The voice library on a directory of 10,000 voice files: building the
// index, and opening the browser on it (the check against the directory,
// reading the index and sorting the list); and the check beside large files. The list's heap is raised to
// hold every entry, each counted as 51 bytes (the 43-byte record and two
// far links).
#include <benchmark/benchmark.h>

#include <string>

#include "harness/harness.h"
#include "harness/sound_files.h"
#include "library/voice_index.h"
#include "platform/heap.h"
#include "song/song.h"
#include "ui/messages.h"

namespace {

constexpr int kFiles = 10000;
constexpr uint32_t kLargeHeapBytes = 8u << 20;

// Tagged files of 40 to 1039 bytes with names in no particular order, and
// every tenth a raw file.
void FillDirectory(Harness& h) {
    for (int i = 0; i < kFiles; ++i) {
        std::string number = std::to_string(100000 + i).substr(1);
        size_t samples = 40 + static_cast<size_t>(i * 7919 % 1000);
        std::string bytes(samples, static_cast<char>(i));
        if (i % 10 != 0) {
            std::string name = "Voice " + std::to_string(i * 7919 % kFiles);
            std::string header = "TvX:" + name + '\0' + '\x1A';
            header.resize(33, '\0');
            header[32] = 40;
            bytes = header + bytes;
        }
        h.WriteFile("V" + number + (i % 10 != 0 ? ".VCE" : ".RAW"), bytes);
    }
}

void BuildIndexOf10000Files(benchmark::State& state) {
    Harness h;
    h.host.screenPhase = true;
    InitSong();
    FillDirectory(h);
    IndexImage image;
    for (auto _ : state) {
        BuildVoiceIndex(h.dir + "/", image);
        if (ErrorFlag || image.size() != (kFiles + 2) * kIndexRecordBytes) state.SkipWithError("the build failed");
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(BuildIndexOf10000Files)->Unit(benchmark::kMillisecond);

void OpenBrowserOn10000Files(benchmark::State& state) {
    Harness h;
    h.host.screenPhase = true;
    ResetHeap(kLargeHeapBytes);
    InitSong();
    FillDirectory(h);
    IndexImage image;
    BuildVoiceIndex(h.dir + "/", image);
    VoiceList list;
    for (auto _ : state) {
        LoadVoiceIndex(h.dir + "/", false, list);
        if (ErrorFlag || list.entries.size() != kFiles) state.SkipWithError("the index was not read");
        state.PauseTiming();
        ReleaseVoiceList(list);
        state.ResumeTiming();
    }
    state.counters["files"] = kFiles;
    state.counters["heapBytesPerEntry"] = kVoiceListEntryBytes;
}
BENCHMARK(OpenBrowserOn10000Files)->Unit(benchmark::kMillisecond);

// A browse's check on a directory whose files outside the size rule must be
// opened to see whether they are sound files: 100 WAVs and 100 other files
// of 62,000 bytes and more, beside 200 raw voices.
void OpenBrowserBesideLargeFiles(benchmark::State& state) {
    Harness h;
    h.host.screenPhase = true;
    InitSong();
    for (int i = 0; i < 200; ++i) h.WriteFile(std::to_string(i) + ".RAW", std::string(1000, static_cast<char>(i)));
    for (int i = 0; i < 100; ++i) {
        std::string data(62000 + static_cast<size_t>(i), static_cast<char>(i));
        h.WriteFile(std::to_string(i) + ".WAV", WavHeader(22050, 1, 16, static_cast<uint32_t>(data.size())) + data);
        h.WriteFile(std::to_string(i) + ".DAT", data);
    }
    IndexImage image;
    BuildVoiceIndex(h.dir + "/", image);
    VoiceList list;
    for (auto _ : state) {
        LoadVoiceIndex(h.dir + "/", false, list);
        if (ErrorFlag || list.entries.size() != 300) state.SkipWithError("the index was not read");
        state.PauseTiming();
        ReleaseVoiceList(list);
        state.ResumeTiming();
    }
    state.counters["filesOpened"] = 200;
}
BENCHMARK(OpenBrowserBesideLargeFiles)->Unit(benchmark::kMillisecond);

}  // namespace
