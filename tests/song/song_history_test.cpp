// The history of the song's changes, driven by hand: what one change holds,
// the limits, the memory check and the changed mark.
#include <gtest/gtest.h>

#include <functional>

#include "harness/harness.h"
#include "harness/song_picture.h"
#include "platform/heap.h"
#include "song/song.h"
#include "song/song_history.h"
#include "song/song_marks.h"
#include "ui/messages.h"

namespace {

// Each test starts from three tracks, samples in voice 2 only and an empty history. The sizes and
// values set here are the ones the tests expect back.
class SongHistory : public ::testing::Test {
protected:
    void SetUp() override {
        h.host.screenPhase = true;
        InitSong();
        Song.longFormat = true;
        TrackBlock* last = Song.chain.chainHead;
        // Each new block goes behind the last one, so the tracks stand in order. Track t carries
        // voice t in row t, channel 1, which tells the tracks apart after they have been moved or
        // restored.
        for (int t = 1; t <= 3; ++t) {
            last = InsertTrackAfter(last);
            last->Cell(t, 1) = {428, uint8_t(t), 0, 0};
        }
        Song.trackCount = 3;
        Song.chain.currentTrack = TrackAt(1);
        GiveVoice(2, 3000, 7);
        CountVoices();
        // Comes last, so that building the song isn't itself a change to undo. The argument true
        // means that the song counts as on disk: undoing back to this point clears the changed
        // mark.
        StartHistory(true);
    }

    static void GiveVoice(int v, uint16_t length, uint8_t seed) {
        AllocVoiceData(v, length);
        // The bytes wrap at 256: with seed 7, byte 100 is 700 modulo 256, which is 188.
        for (uint16_t i = 0; i < length; ++i) Song.voices[v].data[i] = uint8_t(i * seed);
        Song.voices[v].name = "VOICE";
        Song.voices[v].volume = 40;
        Song.voices[v].finetune = 3;
    }

    // The edits are made by hand, not where the program marks what it
    // changes: they mark the whole song.
    static void Change(const std::function<void()>& edit) {
        // The marks have to be set before EndChange, which closes the step and decides whether
        // there is anything to keep.
        BeginChange();
        edit();
        MarkWholeSong();
        ChangedFlag = true;
        EndChange();
    }

    static void DeleteTrack(int n) {
        TrackBlock* doomed = TrackAt(n);
        // The chain's head block stands before track 1, so even the first track has a predecessor
        // and prev needs no null check; the last track has no next.
        doomed->prev->next = doomed->next;
        if (doomed->next != nullptr) doomed->next->prev = doomed->prev;
        // The current track must leave the block before it is freed, or it would point at released
        // memory.
        if (Song.chain.currentTrack == doomed) Song.chain.currentTrack = doomed->prev;
        FreeTrackBlock(doomed);
        --Song.trackCount;
        Song.chain.currentTrackNo = 1;
        Song.chain.currentTrack = TrackAt(1);
    }

    Harness h;
};

TEST_F(SongHistory, UndoAndRedoGiveBackBothSidesOfAChange) {
    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"one cell", [] { TrackAt(2)->Cell(5, 3).effect = 12; }},
        {"a track in front",
         [] {
             Song.chain.currentTrack = InsertTrackAfter(Song.chain.chainHead);
             ++Song.trackCount;
         }},
        {"a track deleted in the middle", [] { DeleteTrack(2); }},
        {"the last track deleted", [] { DeleteTrack(3); }},
        {"two tracks exchanged", [] { std::swap(TrackAt(1)->cells, TrackAt(3)->cells); }},
        {"a voice emptied",
         [] {
             ReleaseVoiceData(2);
             Song.voices[2].name.clear();
             CountVoices();
         }},
        {"a voice given samples",
         [] {
             GiveVoice(9, 5000, 3);
             CountVoices();
         }},
        {"finetune only", [] { Song.voices[2].finetune = 9; }},
        {"title, order and a sample at once",
         [] {
             Song.title = "NEW";
             Song.sequence[0] = 2;
             Song.songLength = 3;
             Song.voices[2].data[100] ^= 1;
         }},
    };
    for (const Case& c : cases) {
        // Every case needs the same fresh song, so the fixture is built again here and cleared at
        // the end of the loop.
        SetUp();
        // The picture includes the free heap, so undo and redo have to balance the memory as well
        // as restore the content.
        SongPicture before = TakeSongPicture();
        Change(c.edit);
        SongPicture after = TakeSongPicture();
        // An edit without effect would let the undo check pass for nothing.
        ASSERT_NE(before, after) << c.what;
        EXPECT_EQ(HistoryChanges(), 1u) << c.what;
        EXPECT_EQ(UndoChange().result, HistoryStep::kDone) << c.what;
        EXPECT_EQ(TakeSongPicture(), before) << c.what << PictureDifferences(TakeSongPicture(), before);
        EXPECT_FALSE(ChangedFlag) << c.what;  // the song as loaded
        EXPECT_EQ(RedoChange().result, HistoryStep::kDone) << c.what;
        EXPECT_EQ(TakeSongPicture(), after) << c.what << PictureDifferences(TakeSongPicture(), after);
        EXPECT_TRUE(ChangedFlag) << c.what;
        ResetSong();
        ResetHeap(kDefaultHeapBytes);
        ResetHistory();
    }
}

TEST_F(SongHistory, BlocksOutsideTheChangeStayWhereTheyAre) {
    // Undo must put back only the missing block. Rebuilding the whole chain would give equal
    // content but fail the pointer checks below.
    TrackBlock* first = TrackAt(1);
    TrackBlock* last = TrackAt(3);
    Change([] { DeleteTrack(2); });
    UndoChange();
    EXPECT_EQ(TrackAt(1), first);
    EXPECT_EQ(TrackAt(3), last);
    EXPECT_EQ(TrackAt(2)->Cell(2, 1).voice, 2);
}

TEST_F(SongHistory, AnActionThatChangesNothingIsNoChange) {
    // The edit marks the whole song, yet no step is kept: a mark alone, without a difference in
    // content, makes no change.
    Change([] { Song.title = Song.title; });
    EXPECT_EQ(HistoryChanges(), 0u);
    HistoryStep step = UndoChange();
    EXPECT_EQ(step.result, HistoryStep::kNothing);
    EXPECT_EQ(RedoChange().result, HistoryStep::kNothing);
}

TEST_F(SongHistory, ANewChangeDropsWhatCouldBeRedone) {
    Change([] { Song.title = "ONE"; });
    Change([] { Song.title = "TWO"; });
    UndoChange();
    // The undo has left ONE in place, so THREE follows ONE and TWO is gone. The history holds ONE
    // and THREE.
    Change([] { Song.title = "THREE"; });
    EXPECT_EQ(HistoryChanges(), 2u);
    EXPECT_EQ(RedoChange().result, HistoryStep::kNothing);
    UndoChange();
    EXPECT_EQ(Song.title, "ONE");
}

TEST_F(SongHistory, AChangeMadeOutsideBeginAndEndIsUndoneFirst) {
    Change([] { Song.title = "ONE"; });
    Song.voices[2].volume = 1;  // no EndChange
    // The mark tells the history where to look for the loose edit. The single undo is spent on
    // that edit, so the recorded change to ONE stays.
    MarkVoiceChanged(2);
    UndoChange();
    EXPECT_EQ(Song.voices[2].volume, 40);
    EXPECT_EQ(Song.title, "ONE");
}

TEST_F(SongHistory, TheOldestChangesGoFirst) {
    SetHistoryLimits(3, kHistoryBytes);
    // With room for three changes, C, D and E remain. Undoing them leads back to B, the oldest
    // state still reachable.
    for (const char* title : {"A", "B", "C", "D", "E"}) Change([title] { Song.title = title; });
    EXPECT_EQ(HistoryChanges(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(UndoChange().result, HistoryStep::kDone);
    EXPECT_EQ(Song.title, "B");
    EXPECT_EQ(UndoChange().result, HistoryStep::kNothing);

    // By bytes: each change of the 3000-byte voice keeps both sides of it.
    SetUp();
    // Each change takes at least 6000 bytes, 3000 for either side. Three fit into 20000, a fourth
    // would need 24000, so undoing ends at the value 3.
    SetHistoryLimits(kHistoryChanges, 20000);
    for (uint8_t i = 1; i <= 6; ++i) Change([i] { Song.voices[2].data.assign(3000, i); });
    EXPECT_EQ(HistoryChanges(), 3u);
    EXPECT_LE(HistoryBytes(), 20000u);
    while (UndoChange().result == HistoryStep::kDone) {}
    EXPECT_EQ(Song.voices[2].data[0], 3);
}

TEST_F(SongHistory, UndoRefusesWhenTheHeapLacksTheBytes) {
    Change([] {
        ReleaseVoiceData(2);
        CountVoices();
    });
    SongPicture deleted = TakeSongPicture();
    // Memory held outside the song leaves 25000 + 2999 bytes free: one short.
    int32_t held = HeapLargestFree() - 25000 - 2999;
    ASSERT_TRUE(HeapTake(uint32_t(held)));
    // The key is queued before the call, because the box waits for it inside UndoChange.
    h.Key(' ');  // closes the memory box
    HistoryStep step;
    EXPECT_EQ(h.Call([&] { step = UndoChange(); }), 0);
    EXPECT_EQ(step.result, HistoryStep::kRefused);
    EXPECT_TRUE(ErrorFlag);
    EXPECT_EQ(h.Tones(), (std::vector<uint16_t>{1000, 500, 250, 750}));  // the box's alarm
    SongPicture now = TakeSongPicture();
    // The held bytes are added back, so the comparison shows that the refused undo altered nothing
    // in the song.
    now.heapFree += held;
    EXPECT_EQ(now, deleted) << PictureDifferences(now, deleted);
    EXPECT_EQ(HistoryUndoable(), 1u);

    // One byte more makes 28000 free: the same step now succeeds and leaves exactly 25000.
    HeapGive(1);
    ErrorFlag = false;
    EXPECT_EQ(UndoChange().result, HistoryStep::kDone);
    EXPECT_EQ(Song.voices[2].length, 3000);
    EXPECT_EQ(HeapLargestFree(), 25000);
}

TEST_F(SongHistory, TheChangedMarkFollowsTheSongLastSaved) {
    Change([] { Song.title = "ONE"; });
    Change([] { Song.title = "TWO"; });
    NoteSongSaved();
    ChangedFlag = false;
    Change([] { Song.title = "THREE"; });
    struct Step {
        HistoryStep (*go)();
        bool changed;
    };
    // Back to the saved song, past it, to the loaded one (no longer on disk), and forward again.
    const Step steps[] = {{UndoChange, false}, {UndoChange, true},  {UndoChange, true},
                          {RedoChange, true},  {RedoChange, false}, {RedoChange, true}};
    for (const Step& s : steps) {
        s.go();
        EXPECT_EQ(ChangedFlag, s.changed) << Song.title;
    }

    // A song that was never on disk keeps the mark, whatever is undone.
    ResetHistory();
    // With false, no state counts as on disk, so even undoing back to the start leaves the song
    // changed.
    StartHistory(false);
    Change([] { Song.title = "FOUR"; });
    UndoChange();
    EXPECT_TRUE(ChangedFlag);
}

}  // namespace
