// The play order dialog (Ctrl+P) through the real main loop.
#include <gtest/gtest.h>

#include <algorithm>

#include "operation_keys.h"

using namespace seqtest;
using namespace seqtest::dialogkeys;

namespace {

// The play order dialog asks for one track number per position, and the tests answer it with
// scripted keys and compare the sequence table, the order line and the dialog's own rows. Each
// prompt proposes the entry the song has there, or 0 beyond its end; Enter accepts the proposal
// and 0 finishes. A finished dialog also clears the table behind the new end, which is why the
// tests look past songLength. Scripts that end before the finishing answer leave the dialog open,
// so its prompts and scrolling can be read.
bool RestOfTableEmpty() {
    return std::all_of(Song.sequence + Song.songLength, Song.sequence + kSequenceLength,
                       [](uint8_t entry) { return entry == 0; });
}

// The text is 26 characters long for positions of up to two digits. Drawn from column 24 it ends
// at 49, and the input field starts at 51 after one blank.
std::string Prompt(int position) { return RightAligned(position, 2) + ". Position ==> Track No."; }

TEST(ModifySequence, AnswersAndTheResultingOrder) {
    struct Case {
        const char* what;
        int tracks;
        std::vector<int> before;
        std::vector<PcKey> answers;
        std::vector<int> after;
        bool changed;
        std::string row23;
    };
    const PcKey enter = Plain(13);
    // Playing puts the last track's number in the final table entry, beyond these short songs.
    // Clearing it counts as a change, so the flag is expected even where the played order stays
    // the same, as with 1 2 answered by 1 2 0.
    const Case cases[] = {
        {"0 at the first position", 3, {1, 2, 3}, Number(0), {}, true, "To play:END\xB2"},
        // The entry the table held behind the song is cleared: a change.
        {"Enter on the five proposals and on the sixth",
         3,
         {3, 1, 2, 3, 2},
         Repeat(enter, 6),
         {3, 1, 2, 3, 2},
         true,
         "To play: 3- 1- 2- 3- 2-END\xB2"},
        {"ending earlier",
         3,
         {3, 1, 2, 3, 2},
         Join({Repeat(enter, 2), Number(0)}),
         {3, 1},
         true,
         "To play: 3- 1-END\xB2"},
        {"longer, with new numbers",
         3,
         {1},
         Join({Number(2), Number(3), Number(1), Number(0)}),
         {2, 3, 1},
         true,
         "To play: 2- 3- 1-END\xB2"},
        {"a number typed that is already there",
         3,
         {1, 2},
         Join({Number(1), Number(2), Number(0)}),
         {1, 2},
         true,
         "To play: 1- 2-END\xB2"},
        {"4 refused with 3 tracks", 3, {1}, Join({Number(4), Number(3), Number(0)}), {3}, true, "To play: 3-END\xB2"},
    };
    for (const Case& c : cases) {
        ModBuilder m = Playing(c.tracks, c.before);
        Harness h;
        RunModule(h, m, Join({{Plain(key::CtrlP)}, c.answers}));
        EXPECT_EQ(PlayOrder(), c.after) << c.what;
        EXPECT_TRUE(RestOfTableEmpty()) << c.what;
        EXPECT_EQ(ChangedFlag, c.changed) << c.what;
        // The expected text includes the character right after END, so remains of a longer order
        // would be noticed.
        EXPECT_EQ(h.TextAt(1, 23, static_cast<int>(c.row23.size())), c.row23) << c.what;
        // The second number is the track count. It stays 3 even when the new order no longer plays
        // all the tracks.
        EXPECT_EQ(h.TextAt(12, 2, 5), RightAligned(static_cast<int>(c.after.size()), 2) + "/ 3") << c.what;
        EXPECT_FALSE(h.ScreenShows("MODIFY  SEQUENCE")) << c.what;
    }
}

TEST(ModifySequence, RefusedNumberAsksAgainWithTheProposal) {
    Harness h;
    // The typed 4 replaces the proposal, but there are only 3 tracks. The script ends there, with
    // the first prompt open again and its proposal 2 restored.
    RunModule(h, Playing(3, {2}), {Plain(key::CtrlP), Plain('4'), Plain(13)});
    EXPECT_EQ(h.TextAt(24, 13, 32), Prompt(1) + " 2    ");
    EXPECT_EQ(h.AttrAt(51, 13), Attr(kLightCyan, kBlue));   // the field is open again
    EXPECT_EQ(h.TextAt(24, 14, 10), std::string(10, ' '));  // no second prompt
}

// After deleting track 3, the third proposal names no track: Enter alone is refused.
TEST(ModifySequence, ProposalBeyondTheTracks) {
    // The order still names track 3 after the deletion. The first two Enters accept 1 and 2; the
    // last two are both refused at the third prompt, because only two tracks are left.
    std::vector<PcKey> keys = {Ext(scan::CtrlEnd), Ext(scan::AltD), Plain('y'), Plain(key::CtrlP),
                               Plain(13),          Plain(13),       Plain(13),  Plain(13)};
    Harness waiting;
    RunModule(waiting, Playing(3, {1, 2, 3}), keys);
    EXPECT_EQ(waiting.TextAt(24, 15, 32), Prompt(3) + " 3    ");
    EXPECT_EQ(waiting.TextAt(24, 16, 10), std::string(10, ' '));

    Harness h;
    // The dialog is still usable after the refusals: 2 is taken for the third position and 0
    // finishes.
    RunModule(h, Playing(3, {1, 2, 3}), Join({keys, Number(2), Number(0)}));
    EXPECT_EQ(PlayOrder(), (std::vector<int>{1, 2, 2}));
    EXPECT_TRUE(ChangedFlag);
}

TEST(ModifySequence, DialogAndItsScroll) {
    struct Case {
        int answered;
        int topPosition;  // shown on row 13
    };
    // Rows 13 to 19 hold seven prompts. Six answers put the seventh prompt on row 19 without
    // scrolling, the seventh answer scrolls by one, and after nine the top row shows position 4.
    for (const Case c : {Case{0, 1}, Case{6, 1}, Case{7, 2}, Case{9, 4}}) {
        Harness h;
        std::vector<PcKey> keys{Plain(key::CtrlP)};
        for (int i = 0; i < c.answered; ++i) keys = Join({keys, Number(i % 3 + 1)});
        RunModule(h, Playing(3, {1, 2}), keys);
        int promptRow = std::min(13 + c.answered, 19);
        EXPECT_EQ(h.TextAt(24, promptRow, 26), Prompt(c.answered + 1)) << c.answered;
        // The song has two positions, so the third prompt and those after it propose 0. The open
        // field is aligned left, five characters wide.
        EXPECT_EQ(h.TextAt(51, promptRow, 5), c.answered < 2 ? std::to_string(c.answered + 1) + "    " : "0    ")
            << c.answered;
        EXPECT_EQ(h.TextAt(24, 13, 26), Prompt(c.topPosition)) << c.answered;
        for (int r = 13; r < promptRow; ++r) {
            int position = c.topPosition + r - 13;
            // Answered numbers are aligned right in their field. The expected value repeats the 1,
            // 2, 3 cycle typed above: position 4 shows 1 again.
            EXPECT_EQ(h.TextAt(24, r, 32), Prompt(position) + "     " + std::to_string((position - 1) % 3 + 1))
                << c.answered << " row " << r;
        }
        EXPECT_EQ(h.AttrAt(24, 13), Attr(kYellow, kGreen));
        // Both frames stay whole.
        EXPECT_EQ(h.TextAt(22, 12, 36), "\xDA" + std::string(34, '\xC4') + "\xBF");
        // The inner frame spans columns 22 to 57 and rows 12 to 20, directly around the seven
        // prompt rows, so a scroll that moved too much would damage it.
        EXPECT_EQ(h.TextAt(22, 20, 36), "\xC0" + std::string(34, '\xC4') + "\xD9");
        EXPECT_EQ(h.CharAt(22, 19), 0xB3);
        EXPECT_EQ(h.CharAt(57, 13), 0xB3);
        EXPECT_EQ(h.CharAt(10, 6), 0xC9);
        EXPECT_EQ(h.CharAt(70, 22), 0xBC);
        EXPECT_EQ(h.AttrAt(10, 6), Attr(kWhite, kMagenta));
        EXPECT_EQ(h.TextAt(33, 7, 16), "MODIFY  SEQUENCE");
        EXPECT_TRUE(h.Row(9).find("Enter the track-numbers in the desired order.") != std::string::npos);
        EXPECT_TRUE(h.Row(10).find("Press [0] to finish.") != std::string::npos);
    }
}

// A song as long as the table: Enter on every proposal keeps all 128
// positions and changes nothing; 127 positions get no 128th prompt.
TEST(ModifySequence, EnterThroughoutKeepsTheWholeTable) {
    for (int length : {127, 128}) {
        SCOPED_TRACE(length);
        // Playing is not used here because it would fill the final table entry of the 127-position
        // song, and clearing that entry would set the changed flag.
        ModBuilder m = NumberedTracks(3);
        m.songLength = static_cast<uint8_t>(length);
        std::fill(std::begin(m.sequence), std::end(m.sequence), 0);
        for (int p = 0; p < length; ++p) m.sequence[p] = static_cast<uint8_t>(p % 3);
        // For 127 positions the cycle would end in 126 % 3 = 0, which looks just like a cleared
        // entry. A 2 makes a lost last position visible.
        m.sequence[length - 1] = 2;
        Harness h;
        // There is exactly one Enter per position and no finishing 0, so the dialog has to close
        // by itself after the last one.
        RunModule(h, m, Join({{Plain(key::CtrlP)}, Repeat(Plain(13), length)}));
        EXPECT_FALSE(h.ScreenShows("MODIFY  SEQUENCE"));
        EXPECT_EQ(Song.songLength, length);
        EXPECT_EQ(Song.sequence[length - 1], 2);
        EXPECT_TRUE(std::equal(m.sequence, m.sequence + kSequenceLength, Song.sequence));
        EXPECT_FALSE(ChangedFlag);
    }
}

TEST(ModifySequence, AllPositionsFilled) {
    Harness h;
    std::vector<PcKey> keys{Plain(key::CtrlP)};
    // No 0 is typed: the 127th number has to end the dialog.
    for (int i = 0; i < 127; ++i) keys = Join({keys, Number(2)});
    RunModule(h, Playing(2, {1}), keys);
    EXPECT_EQ(Song.songLength, 127);
    EXPECT_EQ(Song.sequence[126], 1);
    // Playing had stored track 2 in this entry, so a zero here shows that it was cleared.
    EXPECT_EQ(Song.sequence[127], 0);
    EXPECT_FALSE(h.ScreenShows("MODIFY  SEQUENCE"));
    EXPECT_EQ(h.TextAt(12, 2, 6), "127/ 2");
    // The order line has room for 49 entries of three characters. The last of them starts at
    // column 73 of row 24, and the dots follow for the other 78.
    EXPECT_EQ(h.TextAt(73, 24, 6), " 2-...");
}

}  // namespace
