/*
 * Checks the song model through its global state: the empty song, voice allocation, sample sign
 * flipping, the memory figure and the chain of tracks. The fixture sets up screens and song anew
 * before each test, so the tests change Song freely. Heap use is judged by differences in
 * HeapLargestFree, and the drawn figures are read back from the harness's screen.
 */
#include <gtest/gtest.h>

#include "harness/harness.h"
#include "platform/heap.h"
#include "shell/startup.h"
#include "song/song.h"
#include "ui/console.h"
#include "ui/messages.h"

namespace {

class SongModel : public ::testing::Test {
protected:
    void SetUp() override {
        h.host.screenPhase = true;
        InitScreensAndSong();
    }
    Harness h;
};

TEST_F(SongModel, InitSongStartsEmpty) {
    EXPECT_EQ(Song.title, "Untitled");
    EXPECT_EQ(Song.trackCount, 1);
    EXPECT_EQ(Song.songLength, 1);
    EXPECT_EQ(Song.chain.currentTrack, Song.chain.chainHead);
    EXPECT_EQ(Song.chain.chainHead->next, nullptr);
    for (const VoiceSlot& slot : Song.voices) {
        EXPECT_EQ(slot.length, 0);
        EXPECT_EQ(slot.loopLength, 1);
    }
    EXPECT_EQ(InfoFileTag.size(), 22u);
    EXPECT_EQ(InfoFileTag.substr(15, 2), "\n\r");
    // Two editor images and the chain head come from the heap.
    EXPECT_EQ(HeapLargestFree(), int32_t(kDefaultHeapBytes - 2 * 4001 - 1288));
}

TEST_F(SongModel, CountVoicesFindsTheHighestUsedVoice) {
    CountVoices();
    EXPECT_EQ(Song.maxVoice, 15);
    EXPECT_EQ(Song.usedVoices, 1);  // never 0
    Song.longFormat = true;
    // Both figures are voice numbers, not tallies: with voices 7 and 20 filled, usedVoices becomes
    // 20, not 2. The long format raises maxVoice from 15 to 31.
    Song.voices[20].length = 4;
    Song.voices[7].length = 2;
    CountVoices();
    EXPECT_EQ(Song.maxVoice, 31);
    EXPECT_EQ(Song.usedVoices, 20);
    ShowCounts(CurrentSongCounts());
    EXPECT_EQ(h.TextAt(12, 2, 5), " 1/ 1");
    EXPECT_EQ(h.TextAt(12, 3, 5), "20/31");
    EXPECT_EQ(h.AttrAt(12, 3), Attr(kWhite, kLightGrey));
}

TEST_F(SongModel, AllocAndReleaseKeepTheHeapAndTheInvariant) {
    int32_t before = HeapLargestFree();
    AllocVoiceData(3, 1000);
    EXPECT_EQ(Song.voices[3].length, 1000);
    EXPECT_EQ(Song.voices[3].data.size(), 1000u);
    EXPECT_EQ(HeapLargestFree(), before - 1000);
    AllocVoiceData(3, 0);  // n = 0 releases
    EXPECT_EQ(Song.voices[3].length, 0);
    EXPECT_TRUE(Song.voices[3].data.empty());
    EXPECT_EQ(HeapLargestFree(), before);
    Song.voices[4].name = "kept";
    ReleaseVoiceData(4);  // nothing to release: only the figure is drawn
    EXPECT_EQ(Song.voices[4].name, "kept");
}

TEST_F(SongModel, AllocRefusesIntoTheReserve) {
    ResetHeap(60000);
    // 60000 - 35000 leaves exactly 25000 bytes, the reserve, and is still granted; one byte more
    // is refused.
    AllocVoiceData(1, 35000);
    EXPECT_FALSE(ErrorFlag);
    // Refused without a box: the caller shows it.
    EXPECT_FALSE(AllocVoiceData(2, 1));
    EXPECT_TRUE(ErrorFlag);
    EXPECT_EQ(Song.voices[2].length, 0);
    EXPECT_TRUE(Song.voices[2].data.empty());
    // An earlier failure in the same key action refuses too.
    ReleaseVoiceData(1);
    // Releasing voice 1 gives back its 35000 bytes but leaves ErrorFlag set, so even 10 bytes are
    // refused.
    AllocVoiceData(2, 10);
    EXPECT_EQ(Song.voices[2].length, 0);
}

TEST_F(SongModel, FlipSampleSignTwiceIsIdentity) {
    uint8_t bytes[] = {0x00, 0x7F, 0x80, 0xFF};
    FlipSampleSign(bytes, 4);
    // The flip toggles bit 7 only: 00h becomes 80h and 7Fh becomes FFh, so a second pass restores
    // the data.
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0x00);
    FlipSampleSign(bytes, 4);
    EXPECT_EQ(bytes[3], 0xFF);
    FlipSampleSign(bytes, 0);
    EXPECT_EQ(bytes[0], 0x00);
}

TEST_F(SongModel, ShowMemoryColoursByThreshold) {
    // The figure shown is the budget less the 25000 reserve, and may go negative: 20000 gives
    // -5000. The pairs straddle the colour changes at 200000, 90000 and 50000 shown.
    struct Case {
        uint32_t budget;
        uint8_t attr;
        const char* text;
    } cases[] = {
        {225000, 0x7A, "200000"}, {224999, 0x7E, "199999"}, {115000, 0x7E, " 90000"}, {114999, 0x7C, " 89999"},
        {75000, 0x7C, " 50000"},  {74999, 0xFC, " 49999"},  {20000, 0xFC, " -5000"},
    };
    for (const Case& c : cases) {
        ResetHeap(c.budget);
        // A colour that none of the cases draws, so the check below notices if ShowMemory fails to
        // restore CurrentAttr.
        CurrentAttr = Attr(kYellow, kBlue);
        ShowMemory();
        EXPECT_EQ(h.TextAt(65, 3, 6), c.text);
        EXPECT_EQ(h.AttrAt(65, 3), c.attr) << c.text;
        EXPECT_EQ(CurrentAttr, Attr(kYellow, kBlue));
    }
}

TEST_F(SongModel, TrackChainLinksAndCountsHeap) {
    int32_t before = HeapLargestFree();
    TrackBlock* first = InsertTrackAfter(Song.chain.chainHead);
    TrackBlock* second = InsertTrackAfter(first);
    // Inserting after first once second is linked must also turn second->prev to the new block,
    // giving the order first, between, second.
    TrackBlock* between = InsertTrackAfter(first);
    EXPECT_EQ(TrackAt(1), first);
    EXPECT_EQ(TrackAt(2), between);
    EXPECT_EQ(TrackAt(3), second);
    EXPECT_EQ(TrackAt(4), nullptr);
    EXPECT_EQ(second->prev, between);
    EXPECT_EQ(first->prev, Song.chain.chainHead);
    EXPECT_EQ(between->Cell(63, 4), EmptyCell);
    EXPECT_EQ(HeapLargestFree(), before - 3 * 1288);
}

}  // namespace
