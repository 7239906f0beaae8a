// What F2 costs for the largest module the program can hold: 31 voices of
// 61000 bytes and 128 tracks, written through the replacement file (its
// flush to disk included).
#include <benchmark/benchmark.h>

#include "harness/harness.h"
#include "platform/heap.h"
#include "settings/run_settings.h"
#include "shell/mod_saving.h"
#include "song/song.h"

namespace {

constexpr uint32_t kLargeHeapBytes = 8u << 20;

// Fills the song directly in memory, with no module file read. The heap is reset first, since the
// tracks and voices are allocated after it.
void BuildLargestSong() {
    ResetHeap(kLargeHeapBytes);
    InitSong();
    Song.longFormat = true;
    CountVoices();
    // The chain's head is not itself a track: new blocks go in behind it, each after the last, so
    // chainHead->next is the first track.
    TrackBlock* last = Song.chain.chainHead;
    for (int i = 0; i < kSequenceLength; ++i) {
        last = InsertTrackAfter(last);
        for (int c = 0; c < kCellsPerTrack; ++c)
            last->cells[c] = {static_cast<uint16_t>(113 + c), static_cast<uint8_t>(1 + c % 31), 0x0C,
                              static_cast<uint8_t>(i)};
        // Position i plays track i, counted from 0, so all the tracks are in use.
        Song.sequence[i] = static_cast<uint8_t>(i);
    }
    Song.trackCount = kSequenceLength;
    Song.songLength = kSequenceLength;
    Song.chain.currentTrack = Song.chain.chainHead->next;
    for (int v = 1; v <= kMaxVoices; ++v) {
        AllocVoiceData(v, kMaxSampleBytes);
        // Only the low byte is kept: for k = 100 and v = 3, 300 becomes 44.
        for (uint32_t k = 0; k < kMaxSampleBytes; ++k) Song.voices[v].data[k] = static_cast<uint8_t>(k * v);
        Song.voices[v].volume = 64;
    }
    // Counted again now that the voices have data; the earlier call saw an empty song.
    CountVoices();
    Shell.ModFile = "LARGEST.MOD";
}

void SaveLargestModule(benchmark::State& state) {
    Harness h;
    h.host.screenPhase = true;
    BuildLargestSong();
    for (auto _ : state) {
        // Set before each save because a flag still set afterwards is the sign of failure.
        ChangedFlag = true;
        h.Call([] { SaveModFile(); });
        if (ChangedFlag) state.SkipWithError("the save failed");
    }
    // Read after the loop, outside the timing; the song doesn't change between saves, so one size
    // stands for every iteration.
    uint64_t fileBytes = h.ReadFile("LARGEST.MOD").size();
    state.counters["fileBytes"] = static_cast<double>(fileBytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileBytes));
}
BENCHMARK(SaveLargestModule)->Unit(benchmark::kMillisecond);

}  // namespace
