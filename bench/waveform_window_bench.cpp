// The waveform window (W) on a voice of the largest size a module holds:
// opening it (every byte measured for the whole view), one zoom step, and
// the frame a cursor move sends, within the view and when the view follows.
#include <benchmark/benchmark.h>

#include <cmath>

#include "harness/harness.h"
#include "platform/frame_writer.h"
#include "platform/screen_memory.h"
#include "song/song.h"
#include "voiceeditor/voice_editor.h"
#include "voiceeditor/waveform_window.h"

namespace {

constexpr uint16_t kVoiceBytes = 61000;

// A created song whose voice 1 is a decaying tone of 61000 bytes.
struct WindowSession {
    Harness h;
    FrameWriter writer;

    WindowSession() {
        h.host.screenPhase = true;
        InitSong();
        AllocVoiceData(1, kVoiceBytes);
        for (uint32_t i = 0; i < kVoiceBytes; ++i)
            Song.voices[1].data[i] =
                static_cast<uint8_t>(128 + 120 * std::exp(-double(i % 8000) / 3000) * std::sin(i * 0.3455));
        CountVoices();
        VoiceEditor.CurrentVoice = 1;
    }
};

void WaveformOpen(benchmark::State& state) {
    WindowSession s;
    WaveformWindow window;
    for (auto _ : state) {
        OpenWaveformWindow(window);
        benchmark::DoNotOptimize(ScreenMemory.bytes);
        state.PauseTiming();
        CloseWaveformWindow(window);
        state.ResumeTiming();
    }
}
BENCHMARK(WaveformOpen);

// + down to one byte a column, then - back to the whole voice, step by step.
void WaveformZoomStep(benchmark::State& state) {
    WindowSession s;
    WaveformWindow window;
    OpenWaveformWindow(window);
    const uint32_t widest = window.view.zoom;
    bool in = true;
    for (auto _ : state) {
        AnswerWaveformKey(window, Plain(in ? '+' : '-'));
        if (window.view.zoom == 1 || window.view.zoom == widest) in = !in;
    }
}
BENCHMARK(WaveformZoomStep);

// Right and Left in turn in the middle of the view: the cursor mark and its byte.
void WaveformCursorMove(benchmark::State& state) {
    WindowSession s;
    WaveformWindow window;
    OpenWaveformWindow(window);
    for (int i = 0; i < 30; ++i) AnswerWaveformKey(window, Ext(scan::Right));
    s.writer.Build(ScreenMemory);
    size_t bytes = 0;
    bool right = true;
    for (auto _ : state) {
        AnswerWaveformKey(window, Ext(right ? scan::Right : scan::Left));
        bytes = s.writer.Build(ScreenMemory).size();
        right = !right;
    }
    state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(WaveformCursorMove);

// Right at the view's last column, one byte a column: every column moves.
void WaveformCursorScroll(benchmark::State& state) {
    WindowSession s;
    WaveformWindow window;
    OpenWaveformWindow(window);
    for (int i = 0; i < 20; ++i) AnswerWaveformKey(window, Plain('+'));
    auto toLastColumn = [&] {
        AnswerWaveformKey(window, Ext(scan::Home));
        for (int i = 0; i < 74; ++i) AnswerWaveformKey(window, Ext(scan::Right));
        s.writer.Build(ScreenMemory);
    };
    toLastColumn();
    size_t bytes = 0;
    for (auto _ : state) {
        if (window.view.cursor == kVoiceBytes) {
            state.PauseTiming();
            toLastColumn();
            state.ResumeTiming();
        }
        AnswerWaveformKey(window, Ext(scan::Right));
        bytes = s.writer.Build(ScreenMemory).size();
    }
    state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(WaveformCursorScroll);

}  // namespace
