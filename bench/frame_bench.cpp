// What one frame costs the terminal line: bytes sent for the smallest change
// and for the track view's scroll by one step, and the price of the full
// screen copies every dialog makes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/frame_writer.h"
#include "platform/screen_memory.h"

namespace {

// A screen like the editor's: every cell a character in one of a few colours.
void FillLikeTheEditor() {
    ResetScreenMemory();
    for (int row = 1; row <= kScreenRows; ++row)
        for (int column = 1; column <= kScreenColumns; ++column)
            VideoWriteChars(column, row, static_cast<uint8_t>('A' + (row * 7 + column) % 26),
                            row < 7 ? 0x70 : (column % 19 == 5 ? 0x1E : 0x1F), 1);
}

void OneCellChange(benchmark::State& state) {
    FillLikeTheEditor();
    FrameWriter writer;
    writer.Build(ScreenMemory);
    size_t bytes = 0;
    uint8_t ch = 0;
    for (auto _ : state) {
        VideoWriteChars(40, 12, static_cast<uint8_t>('0' + (ch++ % 10)), 0x1F, 1);
        bytes = writer.Build(ScreenMemory).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(OneCellChange);

// The track view: step numbers in columns 2..3 and four channel windows of
// 16 columns, rows 7..21, each scrolled up one line with a new line below.
void TrackViewScroll(benchmark::State& state) {
    FillLikeTheEditor();
    FrameWriter writer;
    writer.Build(ScreenMemory);
    static const int kWindows[5][2] = {{2, 3}, {6, 21}, {25, 40}, {44, 59}, {63, 78}};
    size_t bytes = 0;
    int step = 0;
    for (auto _ : state) {
        for (const auto& w : kWindows) {
            VideoScrollUp(w[0], 7, w[1], 21, 0x1F, 1);
            for (int column = w[0]; column <= w[1]; ++column)
                VideoWriteChars(column, 21, static_cast<uint8_t>('a' + (step + column) % 26), 0x1F, 1);
        }
        ++step;
        bytes = writer.Build(ScreenMemory).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(TrackViewScroll);

void FullRedraw(benchmark::State& state) {
    FillLikeTheEditor();
    FrameWriter writer;
    size_t bytes = 0;
    for (auto _ : state) {
        writer.RequestFullRedraw();
        bytes = writer.Build(ScreenMemory).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(FullRedraw);

// A dialog saves the 4001 bytes and puts them back.
void SaveAndRestoreScreen(benchmark::State& state) {
    FillLikeTheEditor();
    static uint8_t image[kScreenBytes];
    for (auto _ : state) {
        std::memcpy(image, ScreenMemory.bytes, kScreenBytes);
        benchmark::ClobberMemory();
        std::memcpy(ScreenMemory.bytes, image, kScreenBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kScreenBytes);
}
BENCHMARK(SaveAndRestoreScreen);

}  // namespace
