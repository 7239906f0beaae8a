// The play order line as an editor (Ctrl+O) through the real main loop.
#include <gtest/gtest.h>

#include <algorithm>

#include "operation_keys.h"
#include "song/song_history.h"

using namespace seqtest;
using namespace seqtest::dialogkeys;

namespace {

// The play order is edited in place on the screen's order line, and these tests check the
// resulting order together with the cursor, the refusal tones, the drawn text and undo. Modules
// come from Playing, where track t has its only note at step t - 1, so a track can be recognised
// on screen. Ctrl+O puts the cursor on the first position that plays the shown track, which is
// track 1 after loading. Seq.OrderPosition counts from 0 and is -1 while the line is not being
// edited.
std::string LineText(const std::vector<int>& order) {
    std::string text;
    for (int track : order) text += RightAligned(track, 2) + "-";
    return text + "END";
}

// The parentheses matter: in braces the two numbers would become a vector of two elements.
std::vector<int> Positions(int count, int track) { return std::vector<int>(count, track); }

const PcKey kCtrlO = Plain(key::CtrlO), kHome = Ext(scan::Home), kEnd = Ext(scan::End), kLeft = Ext(scan::Left),
            kRight = Ext(scan::Right), kIns = Ext(scan::Ins), kDel = Ext(scan::Del), kEnter = Plain(key::Enter),
            kEsc = Plain(key::Esc), kUndo = Ext(scan::AltU);

struct OrderCase {
    const char* what;
    int tracks;
    std::vector<int> before;
    std::vector<PcKey> keys;  // after Ctrl+O
    std::vector<int> after;
    int refused;  // limit tones (a tone followed by a waiting key is cut short)
    int cursor;   // the order line's position afterwards, -1 off the line
    int changes;  // what undo takes back, one key at a time
};

// Ins doubles the entry under the cursor and moves onto the copy: 2 1 3 1 with the cursor at 1
// becomes 2 1 1 3 1 with the cursor at 2. Del keeps at least one entry, and after deleting the
// last position the cursor steps back. Ins stops at 127 positions, although a song read with 128
// is accepted and can be shortened.
TEST(PlayOrderLine, KeysAndTheirUndo) {
    // With 12 tracks, typing 12 over a 1 changes the song only at the second digit. Typing 13 over
    // the 2 sets 1 and then refuses the 3, since 13 is out of range. That makes two changes and
    // one refusal.
    const OrderCase cases[] = {
        {"Ins at the shown track's first position", 3, {2, 1, 3, 1}, {kIns}, {2, 1, 1, 3, 1}, 0, 2, 1},
        {"Ins at the first position", 3, {2, 1, 3}, {kHome, kIns}, {2, 2, 1, 3}, 0, 1, 1},
        {"Ins at the last position", 3, {2, 1, 3}, {kEnd, kIns}, {2, 1, 3, 3}, 0, 3, 1},
        {"Del down to one, the last refused", 3, {1, 2, 3}, {kDel, kDel, kDel}, {3}, 1, 0, 2},
        {"Del at the last position", 3, {1, 2, 3}, {kEnd, kDel}, {1, 2}, 0, 1, 1},
        {"Ins refused at 127 positions", 3, Positions(127, 1), {kIns}, Positions(127, 1), 1, 0, 0},
        {"Ins makes the 127th", 3, Positions(126, 1), {kIns}, Positions(127, 1), 0, 1, 1},
        {"128 read: Ins refused, Del allowed", 3, Positions(128, 1), {kIns, kDel}, Positions(127, 1), 1, 0, 1},
        {"digits out of range refused", 3, {1, 2}, Typed("403"), {3, 2}, 2, 0, 1},
        {"two digits make one number", 12, {1, 2}, Join({Typed("12"), {kRight}, Typed("13")}), {12, 1}, 1, 1, 2},
        {"+ and - within the tracks", 3, {1, 3}, Join({Typed("+++"), {kRight}, Typed("-")}), {3, 2}, 1, 1, 3},
        {"Left and Right stop at the ends", 3, {1, 2}, {kLeft, kRight, kRight, Plain('+')}, {1, 3}, 2, 1, 1},
        {"Enter shows the position's track", 3, {1, 3, 2}, {kRight, kEnter}, {1, 3, 2}, 0, -1, 0},
        {"Esc leaves the line, the song stays", 3, {1, 3, 2}, {kEsc, Ext(scan::Down)}, {1, 3, 2}, 0, -1, 0},
    };
    for (const OrderCase& c : cases) {
        // Each case runs twice. The second run adds one Alt+U per change and must arrive at the
        // loaded order with the changed flag cleared; tones and cursor are specified for the first
        // run only.
        for (bool undo : {false, true}) {
            Harness h;
            std::vector<PcKey> keys = Join({{kCtrlO}, c.keys});
            if (undo) keys = Join({keys, Repeat(kUndo, c.changes)});
            RunModule(h, Playing(c.tracks, c.before), keys);
            EXPECT_EQ(PlayOrder(), undo ? c.before : c.after) << c.what << (undo ? " (undone)" : "");
            if (undo) {
                EXPECT_FALSE(ChangedFlag) << c.what;
                continue;
            }
            ToneList tones = TonesPlayed(h);
            EXPECT_EQ(tones.size(), static_cast<size_t>(c.refused)) << c.what;
            for (const auto& tone : tones) EXPECT_EQ(tone.first, kLimitTone.first) << c.what;
            EXPECT_EQ(Seq.OrderPosition, c.cursor) << c.what;
            EXPECT_EQ(ChangedFlag, c.changes > 0) << c.what;
            // PlayOrder limits itself to the table's size, so the stored length is compared
            // separately.
            EXPECT_EQ(Song.songLength, c.after.size()) << c.what;
            // An entry takes three characters and END three more. Up to 19 entries need 60
            // columns, which fit on row 23 from column 9.
            if (c.after.size() < 20) {
                EXPECT_EQ(h.TextAt(9, 23, static_cast<int>(3 * c.after.size() + 3)), LineText(c.after)) << c.what;
            }
        }
    }
}

TEST(PlayOrderLine, EnterShowsTheTrackAtStepZeroAndEscKeepsTheTrackView) {
    Harness h;
    // The five Downs move off step 0 first, so that Enter's return to step 0 can be seen.
    std::vector<PcKey> keys = Join({Repeat(Ext(scan::Down), 5), {kCtrlO, kRight, kEnter}});
    RunModule(h, Playing(3, {1, 3, 2}), keys);
    EXPECT_EQ(Song.chain.currentTrackNo, 3);
    EXPECT_EQ(Seq.CurrentStep, 0);
    EXPECT_EQ(h.TextAt(1, 25, 6), "Nr.  3");
    EXPECT_EQ(CellOnScreen(h, 1, 9), "C-2| 1|     ");  // track 3's note at step 2
    EXPECT_EQ(HighlightedCell(h), std::make_pair(7, 1));

    Harness esc;
    RunModule(esc, Playing(3, {1, 3, 2}), {kCtrlO, kRight, kEsc, Ext(scan::Down)});
    EXPECT_EQ(Song.chain.currentTrackNo, 1);
    EXPECT_EQ(Seq.CurrentStep, 1);  // Down moved the track view's cursor again
    EXPECT_EQ(HighlightedCell(esc), std::make_pair(8, 1));
}

TEST(PlayOrderLine, TheCursorEntryIsHighlightedAndTheCellIsNot) {
    Harness h;
    RunModule(h, Playing(3, {2, 3, 1, 3}), {Plain(key::CtrlO)});
    EXPECT_EQ(Seq.OrderPosition, 2);  // the first position naming track 1
    EXPECT_EQ(HighlightedCell(h), std::make_pair(0, 0));
    // Position 2 starts at column 9 + 2 * 3 = 15. Its neighbour at column 12 keeps the normal
    // colours.
    EXPECT_EQ(h.TextAt(15, 23, 3), " 1-");
    EXPECT_EQ(h.AttrAt(15, 23) & 0xF0, Shell.HighlightAttr & 0xF0);
    EXPECT_EQ(h.AttrAt(12, 23), Attr(kWhite, kGreen));
}

// 60 positions: the line shows 49 from the first; End scrolls it so that the
// last shows before END, with "..." in front; Home shows the start again.
TEST(PlayOrderLine, ScrollsWhenTheSongIsLongerThanTheLine) {
    std::vector<int> order;
    for (int p = 0; p < 60; ++p) order.push_back(p % 9 + 1);
    Harness end;
    RunModule(end, Playing(9, order), {kCtrlO, kEnd});
    // The line has 72 columns on row 23 and continues with 80 on row 24; joined, they can be
    // indexed as one text.
    std::string line = end.TextAt(9, 23, 72) + end.TextAt(1, 24, 80);
    EXPECT_EQ(line.substr(0, 6), "... 4-");  // 48 positions from the 13th
    // After the three dots come 47 entries, so the 60th position starts at offset 3 + 47 * 3 =
    // 144. That is column 144 - 72 + 1 = 73 of row 24, where the highlight is checked. Its track
    // is 59 % 9 + 1 = 6.
    EXPECT_EQ(line.substr(3 + 47 * 3, 6), " 6-END");
    EXPECT_EQ(end.AttrAt(73, 24) & 0xF0, Shell.HighlightAttr & 0xF0);

    Harness home;
    RunModule(home, Playing(9, order), {kCtrlO, kEnd, kHome, kEsc});
    EXPECT_EQ(home.TextAt(9, 23, 6), " 1- 2-");
    // The 49 entries fill 147 characters, which puts the dots at column 76 of row 24.
    EXPECT_EQ(home.TextAt(76, 24, 3), "...");
}

TEST(PlayOrderLine, AnEmptyPlayOrderHasNoLineToEdit) {
    Harness h;
    // With no position to stand on, Ctrl+O is refused with one limit tone and the line is not
    // entered.
    RunModule(h, Playing(3, {}), {kCtrlO});
    EXPECT_EQ(TonesPlayed(h), ToneList{kLimitTone});
    EXPECT_EQ(Seq.OrderPosition, -1);
}

}  // namespace
