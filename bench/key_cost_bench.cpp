// What one key of the sequence editor costs in a whole turn of the main loop
// (the wait, the key, the history's change, the playing song brought up to
// date), on a song of one track and on the largest song a module holds (128
// tracks, 31 voices of 61000 bytes), idle and while the song plays. The
// figures of the two songs should not differ: a key's cost must not grow
// with the song.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "harness/harness.h"
#include "harness/mod_builder.h"
#include "sequenceeditor/track_view.h"
#include "shell/main_screen.h"
#include "shell/song_playback.h"
#include "song/song.h"

namespace {

constexpr int kLargestTracks = 128;
constexpr size_t kLargestVoiceBytes = 61000;

// The song loaded from a module in the sequence editor; with every track
// and voice of the largest song when `largest`, else one track and one
// short voice. Each track plays its own notes in all four channels.
ModBuilder BenchSong(bool largest) {
    ModBuilder m;
    int tracks = largest ? kLargestTracks : 1;
    int voices = largest ? kMaxVoices : 1;
    for (int v = 1; v <= voices; ++v) {
        ModVoiceRecord& voice = m.SetVoice(v, "VOICE", PatternBytes(largest ? kLargestVoiceBytes : 1000, uint8_t(v)));
        voice.loopStart = 0;
        voice.loopLength = voice.lengthWords;
    }
    for (int t = 1; t <= tracks; ++t)
        for (int step = 0; step < kStepsPerTrack; step += 4)
            for (int c = 1; c <= kChannels; ++c)
                m.Cell(t, step, c) = {uint16_t(214 + 8 * ((t + step + c) % 24)), uint8_t((t + c) % voices + 1), 0, 0};
    m.songLength = uint8_t(tracks);
    for (int p = 0; p < tracks; ++p) m.sequence[p] = uint8_t(p);
    return m;
}

// The heap budget the program reads at its reset, room for the largest song.
struct LargeHeap {
    LargeHeap() { setenv("TRACVOX_HEAP", "4194304", 1); }
    ~LargeHeap() { unsetenv("TRACVOX_HEAP"); }
};

struct KeySession {
    LargeHeap heap;
    Harness h;

    KeySession(bool largest, bool playing) {
        h.host.OpenAudioDevice(0);
        h.WriteFile("SONG.MOD", BenchSong(largest).Build());
        h.Run({"SONG.MOD", "/SEQ"});
        if (Song.trackCount != (largest ? kLargestTracks : 1)) throw std::runtime_error("the song did not load");
        if (playing) Turn(Ext(scan::F5));
        if (playing != SongIsPlaying()) throw std::runtime_error("the song does not play");
    }

    void Turn(PcKey key) {
        h.host.AddKey(key, 0);
        MainLoopTurn();
    }
};

void KeyCost(benchmark::State& state, PcKey key, bool largest, bool playing) {
    KeySession s(largest, playing);
    for (auto _ : state) {
        if (Seq.CurrentStep == kLastStep) {
            state.PauseTiming();
            s.Turn(Ext(scan::Home));
            state.ResumeTiming();
        }
        s.Turn(key);
    }
    if (playing && !SongIsPlaying()) state.SkipWithError("the song stopped");
}

// A note alternates E and C, so every key changes the cell.
void NoteCost(benchmark::State& state, bool largest, bool playing) {
    KeySession s(largest, playing);
    bool e = true;
    for (auto _ : state) {
        if (Seq.CurrentStep == kLastStep) {
            state.PauseTiming();
            s.Turn(Ext(scan::Home));
            state.ResumeTiming();
        }
        s.Turn(Plain(e ? 'e' : 'c'));
        e = !e;
    }
    if (playing && !SongIsPlaying()) state.SkipWithError("the song stopped");
}

BENCHMARK_CAPTURE(KeyCost, Right_OneTrack, Ext(scan::Right), false, false);
BENCHMARK_CAPTURE(KeyCost, Right_Largest, Ext(scan::Right), true, false);
BENCHMARK_CAPTURE(KeyCost, Down_OneTrack, Ext(scan::Down), false, false);
BENCHMARK_CAPTURE(KeyCost, Down_Largest, Ext(scan::Down), true, false);
BENCHMARK_CAPTURE(NoteCost, OneTrack, false, false);
BENCHMARK_CAPTURE(NoteCost, Largest, true, false);
BENCHMARK_CAPTURE(KeyCost, Right_OneTrack_Playing, Ext(scan::Right), false, true);
BENCHMARK_CAPTURE(KeyCost, Right_Largest_Playing, Ext(scan::Right), true, true);
BENCHMARK_CAPTURE(KeyCost, Down_OneTrack_Playing, Ext(scan::Down), false, true);
BENCHMARK_CAPTURE(KeyCost, Down_Largest_Playing, Ext(scan::Down), true, true);
BENCHMARK_CAPTURE(NoteCost, OneTrack_Playing, false, true);
BENCHMARK_CAPTURE(NoteCost, Largest_Playing, true, true);

}  // namespace
