// Clearing, copying and exchanging channels, inserting and deleting tracks,
// and the song title, through the real main loop.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "harness/reference_readers.h"
#include "operation_keys.h"
#include "platform/heap.h"

using namespace seqtest;
using namespace seqtest::dialogkeys;

namespace {

// Confirms the questions asked before inserting, deleting and resetting. The tests below also
// answer with n, 27 or Enter, and those answers must leave the song as it was.
const PcKey kYes = Plain('y');

// Tones after the first key, without the clicks of the number fields (cut
// short where the next key was already waiting).
ToneList TonesWithoutClicks(const Harness& h) {
    ToneList tones;
    // The comparison takes the first half of the pair alone, because a click cut short differs
    // from kClick in its second half and would slip through a comparison of whole pairs.
    for (const auto& tone : TonesPlayed(h))
        if (tone.first != kClick.first) tones.push_back(tone);
    return tones;
}

// The sound of a question answered with yes: the alarm of the box, then the tones of the finished
// operation. A refusal gives kAlarmTones alone, so comparing with this list also proves that the
// operation ran to its end.
ToneList ConfirmedAndDone() {
    ToneList tones = kAlarmTones;
    tones.insert(tones.end(), kDoneTones.begin(), kDoneTones.end());
    return tones;
}

// The second number follows the track count, while the first keeps its value when tracks are
// inserted or deleted: " 3/ 2" after one of three tracks is gone.
std::string CountsPanel(const Harness& h) { return h.TextAt(12, 2, 5); }

// Tests both sides of the limit: 59 tracks grow to 60, and 60 stay 60. The track count is
// therefore the same in both runs, and only the message, the tones and the changed mark tell them
// apart.
TEST(InsertTrack, SixtyTracksAtMost) {
    for (int tracks : {59, 60}) {
        Harness h;
        RunModule(h, NumberedTracks(tracks), {Ext(scan::AltI), kYes});
        bool refused = tracks == 60;
        EXPECT_EQ(Song.trackCount, 60) << tracks;
        EXPECT_EQ(h.ScreenShows("Can't insert more tracks!"), refused) << tracks;
        EXPECT_EQ(TonesPlayed(h), refused ? kAlarmTones : ConfirmedAndDone()) << tracks;
        EXPECT_EQ(ChangedFlag, !refused);
        if (!refused) {
            EXPECT_EQ(CountsPanel(h), "59/60");
            // OriginalTrack gives 0 for the inserted empty track. It went in before track 1, so
            // the old track 59 now stands at position 60.
            EXPECT_EQ(OriginalTrack(TrackAt(1)), 0);
            EXPECT_EQ(OriginalTrack(TrackAt(60)), 59);
        }
    }
}

// The new track takes the current position and becomes the current track, while the old one and
// those after it move up by one.
TEST(InsertTrack, EmptyTrackBeforeTheCurrentOne) {
    struct Case {
        std::vector<PcKey> keys;
        std::vector<int> tracks;  // original numbers along the chain
        int current;
    };
    // In the last case the chain 1, 2 with track 2 current becomes 1, 0, 2 and then 1, 0, 0, 2.
    // The current number stays 2 throughout, since the second new track goes in before the first.
    const Case cases[] = {
        {{Ext(scan::AltI), kYes}, {0, 1, 2}, 1},
        {{Ext(scan::CtrlPgDn), Ext(scan::AltI), kYes}, {1, 0, 2}, 2},
        {{Ext(scan::CtrlPgDn), Ext(scan::AltI), kYes, Ext(scan::AltI), kYes}, {1, 0, 0, 2}, 2},
    };
    for (const Case& c : cases) {
        Harness h;
        // The cursor on step 20 of channel 2 first: the view goes to step 0 and keeps the channel.
        RunModule(h, NumberedTracks(2), Join({Repeat(Ext(scan::Down), 20), {Ext(scan::Right)}, c.keys}));
        EXPECT_EQ(OriginalTracks(), c.tracks);
        EXPECT_EQ(Song.chain.currentTrackNo, c.current);
        // The chain holds the current track both as a number and as a pointer, and an insertion
        // has to keep the two in step.
        EXPECT_EQ(Song.chain.currentTrack, TrackAt(c.current));
        EXPECT_EQ(OriginalTrack(Song.chain.currentTrack), 0);
        // An insertion relinks neighbours in both directions, so the chain is checked forwards for
        // its end and backwards for its prev links. A fault in one direction would not show in the
        // other.
        for (int t = 1; t <= Song.trackCount; ++t) EXPECT_EQ(TrackAt(t)->next == nullptr, t == Song.trackCount);
        for (int t = 2; t <= Song.trackCount; ++t) EXPECT_EQ(TrackAt(t)->prev, TrackAt(t - 1));
        EXPECT_EQ(h.TextAt(1, 25, 6), "Nr.  " + std::to_string(c.current));
        // Row 7 is the first row of the view, so the highlight is on step 0, still in channel 2.
        EXPECT_EQ(HighlightedCell(h), std::make_pair(7, 2));
        EXPECT_EQ(StepNumberOnScreen(h, 7), " 0");
        EXPECT_EQ(CellOnScreen(h, 1, 7), " - |  |     ");
        EXPECT_EQ(CountsPanel(h), " 2/ " + std::to_string(c.tracks.size()));
        // The play order still names positions 1 and 2, whatever is there now.
        EXPECT_EQ(h.TextAt(1, 23, 20), "To play: 1- 2-END\xB2\xB2\xB2");
        EXPECT_TRUE(ChangedFlag);
    }
}

// Covers the ways an insertion can stop before it touches the chain: the question is refused, or
// the memory check fails before the question is asked.
TEST(InsertTrack, RefusedQuestionOrMemoryChangesNothing) {
    // How much of the heap a created song keeps (a loaded one would need
    // more room while loading than afterwards).
    uint32_t used;
    {
        Harness probe;
        RunCreated(probe, {});
        // Counts whatever lies outside the largest free block as used, because a new track needs
        // its memory in one piece.
        used = kDefaultHeapBytes - static_cast<uint32_t>(HeapLargestFree());
    }
    struct Case {
        uint32_t heapBytes;
        PcKey answer;
        std::string message;
    };
    const Case cases[] = {
        {kDefaultHeapBytes, Plain('n'), ""},
        {kDefaultHeapBytes, Plain(27), ""},
        // 1000 bytes above the reserve: the new block would eat into it.
        {used + kMemoryReserveBytes + 1000, Plain('y'), "Not enough memory (24712 bytes required)"},
    };
    for (const Case& c : cases) {
        Harness h;
        // Has to come before RunCreated, so that the song is created in a heap of the size under
        // test. In the last case about 1000 bytes are then left above the reserve, far fewer than
        // the 24712 the message asks for.
        ResetHeap(c.heapBytes);
        RunCreated(h, {Ext(scan::AltI), c.answer});
        EXPECT_EQ(Song.trackCount, 1) << c.message;
        EXPECT_EQ(TrackAt(1)->next, nullptr) << c.message;
        // One box only: the question, or the memory message before any question.
        EXPECT_EQ(TonesPlayed(h), kAlarmTones) << c.message;
        EXPECT_FALSE(h.ScreenShows("INSERT TRACK")) << c.message;
        if (!c.message.empty()) {
            EXPECT_TRUE(h.ScreenShows(c.message));
        }
    }
}

// The current number stays where it is, so the following track moves under the cursor. Only when
// the last track goes does the number drop: deleting 3 of 3 makes track 2 current.
TEST(DeleteTrack, NewCurrentTrack) {
    struct Case {
        std::vector<PcKey> keys;
        std::vector<int> tracks;
        int current;
        int currentOriginal;
    };
    const Case cases[] = {
        {{Ext(scan::CtrlEnd), Ext(scan::AltD), kYes}, {1, 2}, 2, 2},
        {{Ext(scan::CtrlPgDn), Ext(scan::AltD), kYes}, {1, 3}, 2, 3},
        {{Ext(scan::AltD), kYes}, {2, 3}, 1, 2},
    };
    for (const Case& c : cases) {
        Harness h;
        // The 20 steps down make the return to step 0 visible. In the last case no key changes the
        // track, so there the deletion itself must have moved the cursor.
        RunModule(h, NumberedTracks(3), Join({Repeat(Ext(scan::Down), 20), c.keys}));
        int32_t freeNow = HeapLargestFree();
        EXPECT_EQ(OriginalTracks(), c.tracks);
        EXPECT_EQ(Song.trackCount, 2);
        EXPECT_EQ(Song.chain.currentTrackNo, c.current);
        EXPECT_EQ(OriginalTrack(Song.chain.currentTrack), c.currentOriginal);
        // Matters most when the first track was deleted: its successor must then be linked to the
        // chain head instead of the track that is gone.
        EXPECT_EQ(TrackAt(1)->prev, Song.chain.chainHead);
        EXPECT_EQ(TrackAt(2)->prev, TrackAt(1));
        EXPECT_EQ(TrackAt(2)->next, nullptr);
        EXPECT_EQ(h.TextAt(1, 25, 6), "Nr.  " + std::to_string(c.current));
        EXPECT_EQ(HighlightedCell(h), std::make_pair(7, 1));
        // The play order keeps its three positions although only two tracks are left.
        EXPECT_EQ(CountsPanel(h), " 3/ 2");
        // The free memory on the screen leaves out the reserve, and it must already include the
        // block the deleted track gave back.
        EXPECT_EQ(h.TextAt(65, 3, 6), RightAligned(freeNow - kMemoryReserveBytes, 6));
        EXPECT_EQ(TonesPlayed(h), ConfirmedAndDone());
        EXPECT_TRUE(ChangedFlag);
    }
}

TEST(DeleteTrack, LastRemainingTrackOrRefusal) {
    Harness single;
    RunModule(single, NumberedTracks(1), {Ext(scan::AltD), kYes});
    EXPECT_TRUE(single.ScreenShows("Nothing to delete, use RESET TRACK instead!"));
    EXPECT_EQ(Song.trackCount, 1);
    EXPECT_EQ(TonesPlayed(single), kAlarmTones);
    EXPECT_FALSE(ChangedFlag);

    Harness refused;
    // Enter alone does not confirm the deletion.
    RunModule(refused, NumberedTracks(3), {Ext(scan::CtrlPgDn), Ext(scan::AltD), Plain(13)});
    EXPECT_EQ(OriginalTracks(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Song.chain.currentTrackNo, 2);
    EXPECT_FALSE(ChangedFlag);
}

// The sequence is not renumbered; the writer points the entry that named
// the deleted last position at the last track.
TEST(DeleteTrack, SavedSequenceAfterDeletingTheMiddleTrack) {
    Harness h;
    RunModule(h, NumberedTracks(3), {Ext(scan::CtrlPgDn), Ext(scan::AltD), kYes, Ext(scan::F2), Plain(' ')});
    EXPECT_FALSE(ChangedFlag);
    // The check above needs no reader, so it still counts where the rest is skipped.
    if (!ReferenceReadersAvailable()) GTEST_SKIP() << "no reference readers";
    for (const ReferenceModule& read :
         {ReadWithLibxmp(h.ReadFile("SONG.MOD")), ReadWithLibopenmpt(h.ReadFile("SONG.MOD"))}) {
        ASSERT_TRUE(read.loaded);
        // The readers count from 0. The order 1, 2, 3 would read 0, 1, 2, but only patterns 0 and
        // 1 exist, so the last entry becomes 1.
        EXPECT_EQ(read.orders, (std::vector<int>{0, 1, 1}));
        ASSERT_EQ(read.patterns.size(), 2u);
        EXPECT_NE(read.patterns[0][0 * 4].note, 0);  // old track 1: its note on step 0
        EXPECT_NE(read.patterns[1][2 * 4].note, 0);  // old track 3: on step 2
        // The deleted track 2 had its note on step 1, so a note here would mean that the wrong
        // track was removed.
        EXPECT_EQ(read.patterns[1][1 * 4].note, 0);
    }
}

// Distinct cells on every third step of every channel of tracks 1 and 2.
ModBuilder FilledModule() {
    ModBuilder m;
    m.SetVoice(1, "PIANO", PatternBytes(100, 1));
    // Track, channel and step all enter the cell, so a cell that lands in the wrong place shows.
    // Track 1, channel 1, step 3 gives note (3 + 1 + 7) % 36 = 11, voice 5, effect 9 and parameter
    // 4, on the screen "B-1| 5|so=04".
    for (int t = 1; t <= 2; ++t)
        for (int c = 1; c <= 4; ++c)
            for (int s = 0; s < 64; s += 3)
                m.Cell(t, s, c) = {PeriodTable[(s + c + 7 * t) % 36], static_cast<uint8_t>(t * 4 + c),
                                   static_cast<uint8_t>(c + 8), static_cast<uint8_t>(s + t)};
    m.songLength = 2;
    m.sequence[1] = 1;
    return m;
}

// Returns copies of the cells, so a list taken from one run can still be compared after the next
// harness has loaded its own song.
std::vector<TrackCell> ChannelCells(int track, int channel) {
    std::vector<TrackCell> cells;
    for (int s = 0; s < kStepsPerTrack; ++s) cells.push_back(TrackAt(track)->Cell(s, channel));
    return cells;
}

using ChannelKey = std::pair<int, int>;  // track, channel

TEST(ChannelOperations, CopyExchangeAndReset) {
    struct Case {
        const char* what;
        std::vector<PcKey> keys;
        std::map<ChannelKey, ChannelKey> moved;  // channel -> where its old cells came from
        std::vector<ChannelKey> cleared;
        ToneList tones;
        std::array<const char*, 2> shownCells;  // channels 1 and 4 of step 3
    };
    ToneList done = kDoneTones;
    const std::array<const char*, 2> track1{"B-1| 5|so=04", "D-2| 8|VL=04"};
    // Enter accepts the value a field already offers, and a refused number is asked for again:
    // with two tracks, 5 is followed by 2. The view stays on the current track, so the copy from
    // track 2 to track 1 still shows the unchanged cells of track 2.
    const Case cases[] = {
        {"copy onto itself", {Ext(scan::Right), Ext(scan::AltC), Plain(13), Plain(13)}, {}, {}, done, track1},
        {"copy to track 2, channel 3; track 5 refused first",
         Join({{Ext(scan::AltC)}, Number(5), Number(2), Number(3)}),
         {{{2, 3}, {1, 1}}},
         {},
         done,
         track1},
        {"copy from track 2 to track 1",
         Join({{Ext(scan::CtrlPgDn), Ext(scan::Right), Ext(scan::AltC)}, Number(1), Number(4)}),
         {{{1, 4}, {2, 2}}},
         {},
         done,
         {"F#2| 9|so=05", "A-2|12|VL=05"}},
        {"exchange 1 with 4",
         Join({{Ext(scan::AltX), Plain(13)}, Number(4)}),
         {{{1, 1}, {1, 4}}, {{1, 4}, {1, 1}}},
         {},
         done,
         {"D-2| 8|VL=04", "B-1| 5|so=04"}},
        {"exchange across tracks; channel 0 refused first",
         Join({{Ext(scan::AltX)}, Number(2), Number(0), Number(2)}),
         {{{1, 1}, {2, 2}}, {{2, 2}, {1, 1}}},
         {},
         done,
         {"G-2|10|VLs05", "D-2| 8|VL=04"}},
        {"exchange with itself", {Ext(scan::AltX), Plain(13), Plain(13)}, {}, {}, done, track1},
        {"reset channel 3",
         {Ext(scan::Right), Ext(scan::Right), Ext(scan::AltR), kYes},
         {},
         {{1, 3}},
         ConfirmedAndDone(),
         track1},
        {"reset refused", {Ext(scan::AltR), Plain('n')}, {}, {}, kAlarmTones, track1},
    };
    for (const Case& c : cases) {
        // A run without keys records the cells as loaded, and the expected result of the real run
        // is put together from them.
        Harness before;
        RunModule(before, FilledModule(), {});
        std::map<ChannelKey, std::vector<TrackCell>> original;
        for (int t = 1; t <= 2; ++t)
            for (int ch = 1; ch <= 4; ++ch) original[{t, ch}] = ChannelCells(t, ch);

        Harness h;
        RunModule(h, FilledModule(), c.keys);
        bool differs = false;
        for (int t = 1; t <= 2; ++t)
            for (int ch = 1; ch <= 4; ++ch) {
                ChannelKey key{t, ch};
                // Channels not named in moved keep their own cells. Both halves of an exchange are
                // taken from the loaded state, so neither can see the other's result.
                std::vector<TrackCell> expected = original[c.moved.count(key) ? c.moved.at(key) : key];
                for (const ChannelKey& gone : c.cleared)
                    if (gone == key) expected.assign(kStepsPerTrack, EmptyCell);
                EXPECT_EQ(ChannelCells(t, ch), expected) << c.what << ": track " << t << ", channel " << ch;
                differs = differs || expected != original[key];
            }
        // Typing numbers adds clicks, and how many depends on the case, so they are left out of
        // the comparison.
        EXPECT_EQ(TonesWithoutClicks(h), c.tones) << c.what;
        // The mark follows whether the song differs from the one loaded:
        // a channel copied onto itself leaves it as it was.
        EXPECT_EQ(ChangedFlag, differs) << c.what;
        // The view shows the current track's cells as they are now (step 3 on row 10).
        EXPECT_EQ(CellOnScreen(h, 1, 10), c.shownCells[0]) << c.what;
        EXPECT_EQ(CellOnScreen(h, 4, 10), c.shownCells[1]) << c.what;
    }
}

TEST(ChannelOperations, DialogLayout) {
    struct Case {
        uint8_t key;
        int left, right;
        std::string title, source, joiner;
    };
    const Case cases[] = {
        {scan::AltC, 20, 60, "* *  C o p y  c h a n n e l  * *", "Copy: Track 2, channel 3", "to"},
        {scan::AltX, 18, 62, "* *  E x c h a n g e   c h a n n e l  * *", "Exchange: Track 2, channel 3", "with"},
    };
    for (const Case& c : cases) {
        Harness h;
        // Track 2 and channel 3 differ from the starting position, so the source line must come
        // from the cursor. The one Enter accepts the track, and the keys end while the dialog is
        // still open.
        RunModule(h, FilledModule(), {Ext(scan::CtrlPgDn), Ext(scan::Right), Ext(scan::Right), Ext(c.key), Plain(13)});
        EXPECT_EQ(h.CharAt(c.left, 8), 0xC9) << c.title;
        EXPECT_EQ(h.CharAt(c.right, 17), 0xBC) << c.title;
        EXPECT_EQ(h.AttrAt(c.left, 8), Attr(kWhite, kGreen));
        // Half the length is rounded down, so a text of odd length starts one column further right
        // than exact halving would allow. The 24 characters of the copy source line start at
        // column 41 - 12 = 29.
        auto centred = [](const std::string& text) { return 41 - static_cast<int>(text.size() / 2); };
        EXPECT_EQ(h.TextAt(centred(c.title), 9, static_cast<int>(c.title.size())), c.title);
        EXPECT_EQ(h.AttrAt(centred(c.title), 9), Attr(kLightCyan, kGreen));
        EXPECT_EQ(h.TextAt(centred(c.source), 11, static_cast<int>(c.source.size())), c.source);
        EXPECT_EQ(h.AttrAt(centred(c.source), 11), Attr(kYellow, kGreen));
        EXPECT_EQ(h.TextAt(centred(c.joiner), 13, static_cast<int>(c.joiner.size())), c.joiner);
        EXPECT_EQ(h.AttrAt(centred(c.joiner), 13), Attr(kYellow, kGreen));
        // The track was taken (and echoed right-aligned); the channel field waits with the current channel.
        EXPECT_EQ(h.TextAt(28, 15, 28), "Track:     2-  Channel:3    ");
        EXPECT_EQ(h.AttrAt(28, 15), Attr(kWhite, kGreen));
        // The channel digit is the 24th character of the line that starts at column 28, hence
        // column 51. Its colour shows that this field is the one taking input.
        EXPECT_EQ(h.AttrAt(51, 15), Attr(kLightCyan, kBlue));
    }
}

TEST(ChangeTitle, EditedInPlaceAndShownByTheVoiceEditor) {
    struct Case {
        std::vector<PcKey> typed;
        std::string title;
    };
    // The first character typed replaces the old title, but after a cursor key such as End the
    // text is edited instead. Enter alone keeps the title, and trailing spaces are kept as typed.
    const Case cases[] = {
        {Join({Typed("My Song  "), {Plain(13)}}), "My Song  "},
        {{Plain(13)}, "OLD TITLE"},
        {Join({{Ext(scan::End)}, Typed("!"), {Plain(13)}}), "OLD TITLE!"},
        // A letter a meta terminal could mean as Alt+I stays a letter in a field.
        {{PcKey{false, 0x82, scan::AltI}, Plain(13)}, "\x82"},
    };
    for (const Case& c : cases) {
        ModBuilder m = FilledModule();
        m.title = "OLD TITLE";
        Harness h;
        RunModule(h, m, Join({{Plain('"')}, c.typed, {Plain(9)}}));
        EXPECT_EQ(Song.title, c.title);
        EXPECT_EQ(ChangedFlag, c.title != "OLD TITLE") << "the title kept is no change";
        ToneList tones = TonesPlayed(h);
        // The last three tones are kDoneTones, which leaves as many others as there are typed
        // keys: 1 + 3 = 4 for Enter alone. This must stop the test on a shorter list, because
        // end() - 3 below would then point before its start.
        ASSERT_EQ(tones.size(), c.typed.size() + 3);
        EXPECT_EQ(ToneList(tones.end() - 3, tones.end()), kDoneTones);
        EXPECT_EQ(h.TextAt(29, 5, 20), PadRight(c.title, 20));  // the voice editor, after Tab
    }

    // Without Enter the keys run out inside the field, so the dialog is still on the screen to be
    // read.
    Harness open;
    ModBuilder m = FilledModule();
    m.title = "OLD TITLE";
    RunModule(open, m, {Plain('"'), Plain('x')});
    EXPECT_EQ(open.CharAt(20, 9), 0xC9);
    EXPECT_EQ(open.CharAt(60, 14), 0xBC);
    EXPECT_EQ(open.AttrAt(20, 9), Attr(kWhite, kGreen));
    EXPECT_EQ(open.AttrAt(32, 10), Attr(kWhite, kGreen));
    EXPECT_EQ(open.TextAt(32, 10, 18), "-- Change title --");
    EXPECT_EQ(open.TextAt(23, 12, 22), "Old title :  OLD TITLE");
    EXPECT_EQ(open.AttrAt(23, 12), Attr(kWhite, kGreen));
    EXPECT_EQ(open.AttrAt(36, 12), Attr(kYellow, kGreen));
    // The label takes 13 characters and the field 20 more after the x, 34 in all. The blanks prove
    // that the x replaced the whole old title and left no rest of it.
    EXPECT_EQ(open.TextAt(23, 13, 34), "New title :  x" + std::string(20, ' '));
    EXPECT_EQ(open.AttrAt(36, 13), Attr(kLightCyan, kBlue));
}

}  // namespace

namespace {

// A user inserts a track, copies a channel into it, sets the play order and
// saves; other readers see that track, channel and order.
TEST(TrackOperationsSaved, InsertCopyOrderAndSave) {
    ModBuilder m = NumberedTracks(2);
    // Gives the source channel cells with an effect and a parameter, so the comparison below
    // covers those fields too.
    m.Cell(1, 10, 1) = {254, 1, 12, 0x20};
    m.Cell(1, 20, 1) = {170, 1, 15, 0x06};
    Harness h;
    // The new track goes in before track 1, and one track down is the old track 1, whose channel 1
    // is copied to track 1, channel 3. The play order is then typed as 2, 1, 3, with 0 to end it,
    // before F2 saves.
    RunModule(h, m,
              Join({{Ext(scan::AltI), kYes, Ext(scan::CtrlPgDn), Ext(scan::AltC)},
                    Number(1),
                    Number(3),
                    {Plain(key::CtrlP)},
                    Number(2),
                    Number(1),
                    Number(3),
                    Number(0),
                    {Ext(scan::F2)}}));
    EXPECT_FALSE(ChangedFlag);
    if (!ReferenceReadersAvailable()) GTEST_SKIP() << "no reference readers";
    std::string bytes = h.ReadFile("SONG.MOD");
    for (const ReferenceModule& read : {ReadWithLibxmp(bytes), ReadWithLibopenmpt(bytes)}) {
        ASSERT_TRUE(read.loaded);
        // The typed order 2, 1, 3, counted from 0.
        EXPECT_EQ(read.orders, (std::vector<int>{1, 0, 2}));
        ASSERT_EQ(read.patterns.size(), 3u);
        const auto& inserted = read.patterns[0];
        const auto& oldFirst = read.patterns[1];
        for (int row = 0; row < 64; ++row) {
            // Cells lie row by row with four channels each, counted from 0, so + 2 is channel 3,
            // the target of the copy.
            const ReferenceCell& copied = inserted[row * 4 + 2];
            const ReferenceCell& source = oldFirst[row * 4];
            EXPECT_EQ(copied.note, source.note) << row;
            EXPECT_EQ(copied.instrument, source.instrument) << row;
            EXPECT_EQ(copied.effect, source.effect) << row;
            EXPECT_EQ(copied.param, source.param) << row;
            for (int channel : {0, 1, 3}) EXPECT_EQ(inserted[row * 4 + channel].note, 0) << row;
        }
        // Two empty channels would also pass the comparison above, so these checks make sure that
        // notes really arrived.
        EXPECT_NE(inserted[0 * 4 + 2].note, 0);
        EXPECT_NE(inserted[20 * 4 + 2].note, 0);
        EXPECT_NE(read.patterns[2][1 * 4].note, 0);  // the old track 2
    }
}

}  // namespace
