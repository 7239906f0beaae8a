// Undo and redo on the largest song a module holds (31 voices of 61000
// bytes, 60 tracks), and the cost the history adds to every key that
// changed nothing: with nothing marked, only the title and play order are
// compared with the baseline copy.
#include <benchmark/benchmark.h>

#include "harness/harness.h"
#include "platform/heap.h"
#include "song/song.h"
#include "song/song_history.h"
#include "song/song_marks.h"

namespace {

constexpr uint16_t kVoiceBytes = 61000;
constexpr int kTracks = 60;

struct FullSong {
    Harness h;

    FullSong() {
        h.host.screenPhase = true;
        ResetHeap(4u << 20);
        InitSong();
        Song.longFormat = true;
        for (int v = 1; v <= kMaxVoices; ++v) {
            AllocVoiceData(v, kVoiceBytes);
            for (uint32_t i = 0; i < kVoiceBytes; ++i) Song.voices[v].data[i] = uint8_t(i * v);
        }
        TrackBlock* last = Song.chain.chainHead;
        for (int t = 0; t < kTracks; ++t) {
            last = InsertTrackAfter(last);
            for (int k = 0; k < kCellsPerTrack; ++k) last->cells[k] = {uint16_t(113 + k), uint8_t(t % 31 + 1), 0, 0};
        }
        Song.trackCount = kTracks;
        Song.chain.currentTrack = TrackAt(1);
        CountVoices();
        StartHistory(true);
    }

    template <typename Edit>
    void Change(Edit edit) {
        BeginChange();
        edit();
        EndChange();
    }
};

// One undo and one redo; the song is once the one on disk, so the changed
// mark compares it whole.
void UndoRedo(benchmark::State& state) {
    for (auto _ : state) {
        UndoChange();
        RedoChange();
    }
}

// An effect on one voice: every one of its 61000 bytes differs.
void VoiceChange(benchmark::State& state) {
    FullSong song;
    song.Change([] {
        for (uint8_t& b : Song.voices[17].data) b = uint8_t(255 - b);
        MarkVoiceChanged(17);
    });
    UndoRedo(state);
}

void CellChange(benchmark::State& state) {
    FullSong song;
    song.Change([] {
        TrackAt(30)->Cell(12, 3).effect = 15;
        MarkTrackChanged(TrackAt(30), 30);
    });
    UndoRedo(state);
}

void TrackDeleted(benchmark::State& state) {
    FullSong song;
    song.Change([] {
        TrackBlock* doomed = TrackAt(30);
        doomed->prev->next = doomed->next;
        doomed->next->prev = doomed->prev;
        FreeTrackBlock(doomed);
        --Song.trackCount;
    });
    UndoRedo(state);
}

void KeyWithoutChange(benchmark::State& state) {
    FullSong song;
    for (auto _ : state) song.Change([] {});
}

BENCHMARK(VoiceChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(CellChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(TrackDeleted)->Unit(benchmark::kMicrosecond);
BENCHMARK(KeyWithoutChange)->Unit(benchmark::kMicrosecond);

}  // namespace
