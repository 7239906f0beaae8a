/*
 * Runs the voice editor's edit, insert and delete procedures directly, with keys scripted through
 * the harness h. The keys have to be queued before the call that consumes them. A call that
 * returns 0 ended by itself; one that ran out of keys stopped inside a field or box, which stays
 * on the screen to be read. The checks then compare the voice slot in Song, ChangedFlag, the
 * screen text and the free heap with what each procedure should leave behind.
 */
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/heap.h"
#include "ui/text_utils.h"
#include "voice_test_support.h"
#include "voiceeditor/voice_parameters.h"

namespace {

// Voice 2 holds 2000 bytes, which is 1000 words, so a loop over the whole voice has loopLength
// 1000.
class VoiceParameters : public VoiceEditorFixture {
protected:
    void SetUp() override {
        VoiceEditorFixture::SetUp();
        GiveSamples(2, std::vector<uint8_t>(2000, 128));
        Song.voices[2].name = "Piano";
        Song.voices[2].volume = 64;
        Song.voices[2].finetune = 5;
        VoiceEditor.CurrentVoice = 2;
    }
    // Name, volume, loop start, loop end, each ended with Enter ("" keeps the proposal).
    int Edit(const std::string& name, const std::string& volume, const std::string& start, const std::string& end) {
        // An answer may itself contain \r: when the first value is refused, the text after it
        // answers the repeated question.
        h.Text(name).Enter().Text(volume).Enter().Text(start).Enter().Text(end).Enter();
        return h.Call([] { EditVoiceParameters(); });
    }
};

TEST_F(VoiceParameters, TheDialogShowsTheVoiceInPercentAndBytes) {
    Song.voices[2].loopStart = 100;
    Song.voices[2].loopLength = 500;
    // With no keys queued the dialog stops in the name field. The later call opens it afresh, so
    // its three Enters start from the name again.
    EXPECT_TRUE(RanOutOfKeys([] { EditVoiceParameters(); }));
    EXPECT_EQ(h.TextAt(22, 10, 39), "Name of voice:   Piano                 ");
    h.Enter().Enter().Enter();  // through name, volume and loop start to the loop end
    EXPECT_TRUE(RanOutOfKeys([] { EditVoiceParameters(); }));
    EXPECT_EQ(h.TextAt(22, 14, 25), "Volume     :       100  %");
    // Start and length are stored in words but shown in bytes: 100 * 2 = 200, and (100 + 500) * 2
    // = 1200 for the end.
    EXPECT_EQ(h.TextAt(22, 18, 33), "Loop-start :   200   end:   1200 ");
}

struct CellColour {
    int column, row;
    uint8_t attr;
};

void ExpectColours(const Harness& h, std::initializer_list<CellColour> cells) {
    for (const CellColour& c : cells) EXPECT_EQ(h.AttrAt(c.column, c.row), c.attr) << c.column << "," << c.row;
}

TEST_F(VoiceParameters, TheDialogsColours) {
    // This makes the two fields differ at column 39: 0x6F for the finished name in row 10, 0x1B
    // for the active volume in row 14.
    h.Enter();  // the name is done, the volume is being edited
    EXPECT_TRUE(RanOutOfKeys([] { EditVoiceParameters(); }));
    ExpectColours(h, {{17, 7, 0x3F},
                      {18, 8, 0x3F},
                      {19, 9, 0x6F},
                      {19, 13, 0x6F},
                      {61, 19, 0x6F},
                      {22, 10, 0x6E},
                      {22, 14, 0x6E},
                      {46, 14, 0x6E},
                      {43, 18, 0x6E},
                      {39, 10, 0x6F},
                      {39, 14, 0x1B}});
}

TEST_F(VoiceParameters, VolumePercentIsStoredInSixtyFourths) {
    // The result is percent * 64 / 100, and truncating would fail here: 198 gives 126.72 and is
    // stored as 127, 1 gives 0.64 and is stored as 1.
    const std::pair<std::string, int> cases[] = {{"50", 32}, {"198", 127}, {"1", 1}, {"100", 64}, {"0", 0}};
    for (const auto& [percent, volume] : cases) {
        EXPECT_EQ(Edit("", percent, "", ""), 0);
        EXPECT_EQ(Song.voices[2].volume, volume) << percent;
    }
    // 199 is refused and asked again.
    EXPECT_EQ(Edit("", "199\r70", "", ""), 0);
    // 70 * 64 / 100 is 44.8, stored as 45.
    EXPECT_EQ(Song.voices[2].volume, 45);
}

TEST_F(VoiceParameters, LoopsAreStoredInWholeWords) {
    struct LoopCase {
        std::string start, end;
        uint16_t loopStart, loopLength;
    };
    // The length is half the byte distance, not the difference of the halved ends: 1001 to 1008 is
    // 7 bytes, so 3 words, while 504 - 500 would give 4. No loop is stored as start 0 and length
    // 1. The order matters, because the last case accepts the loop left by the one before it.
    const LoopCase cases[] = {
        {"1001", "1008", 500, 3},                               // three words stay a loop here
        {"1000", "1005", 0, 1},                                 // two words are no loop
        {"0", "2000", 0, 1000},   {"100", "50\r300", 50, 100},  // an end before the start is asked again
        {"", "", 50, 100},                                      // the proposals keep the loop
    };
    for (const LoopCase& c : cases) {
        EXPECT_EQ(Edit("", "", c.start, c.end), 0);
        EXPECT_EQ(Song.voices[2].loopStart, c.loopStart) << c.start << "-" << c.end;
        EXPECT_EQ(Song.voices[2].loopLength, c.loopLength) << c.start << "-" << c.end;
    }
    EXPECT_EQ(Song.voices[2].finetune, 5);
}

TEST_F(VoiceParameters, NoLoopIsProposedAsStartAndEndAtTheLoopStart) {
    h.Enter().Enter().Enter();
    EXPECT_TRUE(RanOutOfKeys([] { EditVoiceParameters(); }));
    // Computing the end from start 0 and length 1 would show 2; without a loop the end repeats the
    // start instead.
    EXPECT_EQ(h.TextAt(35, 18, 5), "    0");
    EXPECT_EQ(h.TextAt(50, 18, 5), "0    ");
}

TEST_F(VoiceParameters, NameIsTrimmedAndAnEmptySlotOnlyGetsAName) {
    ChangedFlag = false;
    EXPECT_EQ(Edit("Grand piano  ", "", "", ""), 0);
    EXPECT_EQ(Song.voices[2].name, "Grand piano");
    EXPECT_TRUE(ChangedFlag);

    VoiceEditor.CurrentVoice = 3;
    ChangedFlag = false;
    h.Text("Later").Enter();
    // Slot 3 has no samples, so the single Enter after the name finishes the dialog. If volume or
    // loop were asked too, the keys would run out and the result would not be 0.
    EXPECT_EQ(h.Call([] { EditVoiceParameters(); }), 0);
    EXPECT_EQ(Song.voices[3].name, "Later");
    EXPECT_EQ(Song.voices[3].volume, 0);
    EXPECT_TRUE(ChangedFlag);
    EXPECT_FALSE(h.ScreenShows("Name of voice:"));
}

using InsertAndDelete = VoiceEditorFixture;

TEST_F(InsertAndDelete, InsertOffersHalfTheFreeMemoryAboveTheReserve) {
    // The reserve is 25000 bytes: (65000 - 25000) / 2 = 20000. The largest budget would give
    // 315180 and is capped at 60000; 24000 lies below the reserve and gives 0.
    const std::pair<uint32_t, std::string> cases[] = {
        {655360, "Which length (60-60000)?"}, {65000, "Which length (60-20000)?"}, {24000, "Which length (60-0)?"}};
    for (const auto& [budget, offer] : cases) {
        ResetHeap(budget);
        EXPECT_TRUE(RanOutOfKeys([] { InsertVoice(); }));
        EXPECT_TRUE(h.ScreenShows(offer)) << offer;
        EXPECT_TRUE(h.ScreenShows("-- INSERT VOICE --"));
    }
    // With nothing to offer the proposal 4000 is refused; only a cancelling value ends the field.
    h.Enter().Text("0").Enter();
    // This still runs on the 24000-byte heap of the last case.
    EXPECT_EQ(h.Call([] { InsertVoice(); }), 0);
    EXPECT_EQ(Song.voices[1].length, 0);
    EXPECT_FALSE(ChangedFlag);
}

TEST_F(InsertAndDelete, InsertAsksInYellowOnGreen) {
    EXPECT_TRUE(RanOutOfKeys([] { InsertVoice(); }));
    EXPECT_EQ(h.TextAt(32, 10, 18), "-- INSERT VOICE --");
    EXPECT_EQ(h.TextAt(29, 11, 24), "Which length (60-60000)?");
    ExpectColours(h, {{25, 9, 0x2F}, {32, 10, 0x2F}, {29, 11, 0x2E}, {44, 12, 0x2F}, {38, 12, 0x1B}});
}

TEST_F(InsertAndDelete, InsertCreatesASilentVoiceOfAtLeastSixtyBytes) {
    VoiceEditor.CurrentVoice = 4;
    Song.voices[4].finetune = 9;
    int32_t freeBefore = HeapLargestFree();
    // One below the minimum of 60 cancels the insertion instead of asking again.
    h.Text("59").Enter();
    EXPECT_EQ(h.Call([] { InsertVoice(); }), 0);
    EXPECT_EQ(Song.voices[4].length, 0);
    EXPECT_FALSE(ChangedFlag);
    EXPECT_EQ(h.Tones(), std::vector<uint16_t>(3, 2000));  // the clicks of the field only

    h.Text("60").Enter();
    EXPECT_EQ(h.Call([] { InsertVoice(); }), 0);
    const VoiceSlot& slot = Song.voices[4];
    EXPECT_EQ(slot.length, 60);
    EXPECT_EQ(slot.data, std::vector<uint8_t>(60, 128));
    EXPECT_EQ(slot.name, " -  {unused}");
    EXPECT_EQ(slot.volume, 64);
    EXPECT_EQ(slot.finetune, 0);
    EXPECT_EQ(slot.loopLength, 1);
    EXPECT_TRUE(ChangedFlag);
    // Only slot 4 is filled, yet the result is 4: usedVoices is the highest slot in use, not a
    // count of filled ones.
    EXPECT_EQ(Song.usedVoices, 4);
    EXPECT_EQ(h.TextAt(12, 3, 5), " 4/15");
    EXPECT_EQ(HeapLargestFree(), freeBefore - 60);
    // The screen shows the free memory less the reserve of 25000.
    EXPECT_EQ(h.TextAt(65, 3, 6), RightAligned(freeBefore - 60 - 25000, 6));
    EXPECT_FALSE(h.ScreenShows("INSERT VOICE"));
}

TEST_F(InsertAndDelete, InsertRefusesAVoiceWithData) {
    GiveSamples(1, {1, 2, 3});
    // Without a key the refusal stays on the screen, waiting; the space queued below dismisses it
    // in the second call.
    EXPECT_TRUE(RanOutOfKeys([] { InsertVoice(); }));
    EXPECT_TRUE(h.ScreenShows("Can't overwrite existing voice"));
    h.Key(' ');
    EXPECT_EQ(h.Call([] { InsertVoice(); }), 0);
    EXPECT_EQ(Samples(1), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(ChangedFlag);
}

TEST_F(InsertAndDelete, DeleteOfAnEmptySlotOnlyClearsItsName) {
    VoiceEditorKey(Ext(scan::Del));  // nothing to clear: no change
    EXPECT_FALSE(ChangedFlag);
    Song.voices[1].name = "leftover";
    VoiceEditorKey(Ext(scan::Del));
    EXPECT_EQ(Song.voices[1].name, "");
    EXPECT_TRUE(ChangedFlag);  // so quitting asks before the name is lost
    EXPECT_TRUE(h.Tones().empty());
}

TEST_F(InsertAndDelete, DeleteAsksAndEmptiesTheSlot) {
    GiveSamples(3, std::vector<uint8_t>(500, 100));
    VoiceSlot& slot = Song.voices[3];
    // Each field differs from its cleared value, so the checks after the deletion can notice one
    // that was not reset. Passing slot.data back in keeps the samples.
    slot = VoiceSlot{"Choir", 40, 500, 10, 100, 7, slot.data};
    VoiceEditor.CurrentVoice = 3;

    h.Key('n');
    EXPECT_EQ(h.Call([] { DeleteVoice(); }), 0);
    EXPECT_EQ(slot.length, 500);
    EXPECT_FALSE(ChangedFlag);

    EXPECT_TRUE(RanOutOfKeys([] { DeleteVoice(); }));
    EXPECT_TRUE(h.ScreenShows("--- PROCEDURE: DELETE VOICE ---"));
    EXPECT_TRUE(h.ScreenShows("This voice will be deleted."));

    ResetHeap(100000);  // forget the confirmation box left open above
    GiveSamples(3, std::vector<uint8_t>(500, 100));
    // Measured after the samples are taken from the fresh heap, so that the deletion has to give
    // back exactly their 500 bytes.
    int32_t freeBefore = HeapLargestFree();
    h.Key('y');
    EXPECT_EQ(h.Call([] { DeleteVoice(); }), 0);
    EXPECT_EQ(slot.length, 0);
    EXPECT_TRUE(slot.data.empty());
    EXPECT_EQ(slot.name, "");
    EXPECT_EQ(slot.volume, 0);
    EXPECT_EQ(slot.loopStart, 0);
    EXPECT_EQ(slot.loopLength, 1);
    EXPECT_EQ(slot.finetune, 0);
    EXPECT_TRUE(ChangedFlag);
    // No voice holds samples any more, but usedVoices does not fall below 1.
    EXPECT_EQ(Song.usedVoices, 1);
    EXPECT_EQ(h.TextAt(12, 3, 5), " 1/15");
    EXPECT_EQ(HeapLargestFree(), freeBefore + 500);
}

}  // namespace
