// One key of the sequence editor from the terminal's bytes to the frame that
// answers it: decoding, the main loop's turn (plain status line, the key, the
// highlighted status line) and building the frame. Counts the frame's bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "harness/harness.h"
#include "platform/frame_writer.h"
#include "platform/key_decoder.h"
#include "platform/screen_memory.h"
#include "sequenceeditor/sequence_editor.h"
#include "sequenceeditor/track_view.h"
#include "shell/main_screen.h"
#include "song/note_tables.h"
#include "song/song.h"
#include "ui/messages.h"

namespace {

constexpr const char* kDown = "\x1b[B";
constexpr const char* kUp = "\x1b[A";
constexpr const char* kHome = "\x1b[H";

// A created song in the sequence editor, every cell of track 1 holding a
// different note, voice and effect, the program left at its first key.
struct EditorSession {
    Harness h;
    FrameWriter writer;
    KeyDecoder decoder;
    uint64_t nowMs = 0;

    EditorSession() {
        h.Key('s');
        h.Run({"NEW", "/C", "/SEQ"});
        for (int step = 0; step <= kLastStep; ++step)
            for (int c = 1; c <= 4; ++c)
                Song.chain.currentTrack->Cell(step, c) = {PeriodTable[(step + c) % 36],
                                                          static_cast<uint8_t>(step % 15 + 1),
                                                          static_cast<uint8_t>(c * 3), static_cast<uint8_t>(step)};
        RefreshSequenceEditor();
        ShowStatusLine(true);
        writer.Build(ScreenMemory);
    }

    // One key as the loop takes it; returns the bytes of the frame sent afterwards.
    size_t Press(const std::string& bytes) {
        decoder.Feed(bytes);
        PcKey key;
        decoder.Next(++nowMs, key);
        ShowStatusLine(false);
        if (!HandleGlobalKey(key)) SequenceEditorKey(key);
        ErrorFlag = false;
        ShowStatusLine(true);
        return writer.Build(ScreenMemory).size();
    }
};

// Down and Up within the window: only the two cursor cells and the status line change.
void CursorMove(benchmark::State& state) {
    EditorSession s;
    size_t bytes = 0;
    bool down = true;
    for (auto _ : state) {
        bytes = s.Press(down ? kDown : kUp);
        down = !down;
    }
    state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(CursorMove);

// Down on the last row of the window: five rectangles scroll and one row is drawn.
void OneStepScroll(benchmark::State& state) {
    EditorSession s;
    auto toLastRow = [&] {
        s.Press(kHome);
        for (int i = 0; i < 14; ++i) s.Press(kDown);
    };
    toLastRow();
    size_t bytes = 0;
    for (auto _ : state) {
        if (Seq.CurrentStep == kLastStep) {
            state.PauseTiming();
            toLastRow();
            state.ResumeTiming();
        }
        bytes = s.Press(kDown);
    }
    state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(OneStepScroll);

// A note key on the cursor cell, alternating E and C so every frame differs.
void NoteEntry(benchmark::State& state) {
    EditorSession s;
    size_t bytes = 0;
    bool e = true;
    for (auto _ : state) {
        bytes = s.Press(e ? "e" : "c");
        e = !e;
    }
    state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(NoteEntry);

}  // namespace
