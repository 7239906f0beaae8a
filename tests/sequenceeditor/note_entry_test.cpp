// Note entry, the parameter dialog, transposition and step insertion and
// deletion, through the real main loop.
#include <gtest/gtest.h>

#include "sequence_session.h"

using namespace seqtest;

namespace {

// Scripted keys go through the whole program, and the tests then compare the song, the text screen
// and the tones with what the keys should have done. A run ends when the program asks for a key
// after the last scripted one, so a script that stops early leaves its dialog or message box open
// to be read. Song and ChangedFlag are shared by all runs and describe the latest one, so they
// must be checked before the next run starts. Tables of cases use a new Harness per case, while a
// ModBuilder can serve several runs.
std::vector<PcKey> Typed(const std::string& text) {
    std::vector<PcKey> keys;
    for (char c : text) keys.push_back(Plain(c));
    return keys;
}

// A number field's text replaced by the value, then Enter.
std::vector<PcKey> NumberTyped(const std::string& value) { return Join({{Plain(27)}, Typed(value), {Plain(13)}}); }

TEST(EnterNote, RoadOfOneKey) {
    Harness h;
    RunCreated(h, {Plain('e')});
    // The cell's column is 19 * 1 - 13 = 6 and its note text starts one further right, at column
    // 7. Step 0 is drawn on row 7, so step s is found on row s + 7 as long as the view has not
    // scrolled.
    int x = CellColumn(1);
    EXPECT_EQ(h.TextAt(x + 1, 7, 3), "E-2");
    EXPECT_EQ(SongCell(1, 0, 1).period, 339);
    EXPECT_EQ(h.AttrAt(x + 1, 7), Shell.HighlightAttr | 14);
    EXPECT_EQ(h.AttrAt(2, 7), Shell.HighlightAttr | 10);
    EXPECT_TRUE(ChangedFlag);
    EXPECT_EQ(h.CharAt(79, 25), 0x13);
}

// A digit sets the octave and keeps the note name: A#1 (480) with 3 becomes A#3 (120). A letter
// sets the natural note and keeps the octave, so a following d gives D-3 (190), without the sharp.
// With no recognised note in the cell, a digit starts from C and a letter from octave 2. B and H
// enter the same period, 113, but the key used decides which letter is shown.
TEST(EnterNote, KeysOnCells) {
    struct Case {
        TrackCell before;
        std::vector<PcKey> keys;
        TrackCell after;
        std::string shown;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {Plain('2')}, {428, 0, 0, 0}, "C-2|  |     "},
        {{0, 0, 0, 0}, {Plain('E')}, {339, 0, 0, 0}, "E-2|  |     "},
        {{0, 0, 0, 0}, {Plain(' ')}, {0, 0, 0, 0}, " - |  |     "},
        {{480, 2, 0, 0}, {Plain('3')}, {120, 2, 0, 0}, "A#3| 2|     "},
        {{480, 2, 0, 0}, {Plain('3'), Plain('d')}, {190, 2, 0, 0}, "D-3| 2|     "},
        {{400, 0, 0, 0}, {Plain(' ')}, {400, 0, 0, 0}, "???|  |     "},
        {{400, 0, 0, 0}, {Plain('1')}, {856, 0, 0, 0}, "C-1|  |     "},
        {{400, 0, 0, 0}, {Plain('g')}, {285, 0, 0, 0}, "G-2|  |     "},
        {{857, 1, 3, 2}, {Plain(' ')}, {856, 1, 3, 2}, "C-1| 1|ToN02"},
        {{170, 1, 0, 0}, {Plain('b')}, {113, 1, 0, 0}, "B-3| 1|     "},
        {{170, 1, 0, 0}, {Plain('h')}, {113, 1, 0, 0}, "H-3| 1|     "},
        {{170, 1, 0, 0}, {Plain('a'), Plain('1')}, {508, 1, 0, 0}, "A-1| 1|     "},
    };
    for (const Case& c : cases) {
        Harness h;
        ModBuilder m;
        m.Cell(1, 0, 1) = {c.before.period, c.before.voice, c.before.effect, c.before.param};
        RunModule(h, m, c.keys);
        EXPECT_EQ(SongCell(1, 0, 1), c.after) << c.shown;
        EXPECT_EQ(CellOnScreen(h, 1, 7), c.shown);
        // The mark follows whether the song differs from the one loaded.
        EXPECT_EQ(ChangedFlag, !(c.after == c.before)) << c.shown;
    }
}

// Enter on step 0 makes that cell the default. Space on the empty step 1 then copies all of it, C
// on step 2 sets the note and takes only the missing effect, and Space on the full step 3 alters
// nothing.
TEST(EnterNote, CompletesEmptyFieldsFromTheDefaultCell) {
    ModBuilder m;
    m.Cell(1, 0, 1) = {254, 7, 12, 0x30};  // the default, taken with Enter
    m.Cell(1, 2, 1) = {0, 5, 0, 0};        // voice, no effect
    m.Cell(1, 3, 1) = {339, 4, 10, 0x21};  // all fields set
    Harness h;
    RunModule(
        h, m,
        Join({{Plain(13), Ext(scan::Down), Plain(' '), Ext(scan::Down), Plain('C')}, {Ext(scan::Down), Plain(' ')}}));
    // The status row shows the default cell itself, with the parameter 0x30 in hexadecimal.
    EXPECT_EQ(h.TextAt(66, 25, 12), "A-2: 7:VL=30");
    EXPECT_EQ(CellOnScreen(h, 1, 8), "A-2| 7|VL=30");
    // Voice 5 was already there and wins over the default's 7; only the effect VL=30 is filled in.
    EXPECT_EQ(CellOnScreen(h, 1, 9), "C-2| 5|VL=30");
    EXPECT_EQ(CellOnScreen(h, 1, 10), "E-2| 4|VLs21");
    EXPECT_EQ(SongCell(1, 1, 1), (TrackCell{254, 7, 12, 0x30}));
}

TEST(ChangeParameter, DialogByTheSecondLabel) {
    struct Case {
        uint8_t effect, param;
        std::vector<std::string> labels;  // what the open dialog shows
        std::vector<std::string> values;
    };
    // Effect 4 splits its byte into two digits, so 0x37 is offered as 3 and 7. The other two show
    // the whole byte in decimal: 0xA0 is 160.
    const Case cases[] = {
        {4, 0x37, {"1. Speed", "2. Depth"}, {"3", "7"}},
        {15, 0x06, {"1. New speed"}, {"6"}},
        {6, 0xA0, {"1. Parameter"}, {"160"}},
    };
    for (const Case& c : cases) {
        Harness h;
        ModBuilder m;
        m.Cell(1, 0, 1) = {0, 0, c.effect, c.param};
        // One Enter fewer than there are fields stops the script in the last field. One more would
        // close the dialog before it could be read.
        RunModule(h, m, Join({{Plain('p')}, Repeat(Plain(13), int(c.labels.size()) - 1)}));
        std::string title = "Change \"" +
                            std::string(c.effect == 4    ? "Vibrato"
                                        : c.effect == 15 ? "Set speed"
                                                         : "?(Cmd 6)") +
                            "\"";
        EXPECT_TRUE(h.ScreenShows(title)) << title;
        for (size_t i = 0; i < c.labels.size(); ++i) {
            // The labels stand four rows apart: the first on row 10, the second on row 14.
            int row = 4 * static_cast<int>(i + 1) + 6;
            EXPECT_EQ(h.TextAt(27, row, static_cast<int>(c.labels[i].size())), c.labels[i]);
            EXPECT_NE(h.TextAt(47, row, 5).find(c.values[i]), std::string::npos) << h.TextAt(47, row, 5);
        }
        // Row 13 holds the top left corner of the second box, which must be absent when the effect
        // has a single value.
        EXPECT_EQ(h.CharAt(25, 13) == 0xDA, c.labels.size() == 2) << "second value box";
    }
}

TEST(ChangeParameter, WritesTheByteAndRestoresTheScreen) {
    struct Case {
        uint8_t effect;
        std::vector<PcKey> keys;
        std::string shown;
    };
    // In the first case 16 does not fit a half byte and is refused, so the same field takes 9 and
    // the next one 15: 9 * 16 + 15 = 0x9F. A whole-byte parameter accepts up to 255, shown as FF.
    // Two plain Enters accept the proposals 3 and 7 and write 0x37 back unchanged.
    const Case cases[] = {
        {4, Join({NumberTyped("16"), NumberTyped("9"), NumberTyped("15")}), "VIB9F"},
        {15, NumberTyped("255"), "sd=FF"},
        {10, {Plain(13), Plain(13)}, "VLs37"},
    };
    for (const Case& c : cases) {
        Harness h;
        ModBuilder m;
        m.Cell(1, 0, 1) = {428, 1, c.effect, 0x37};
        RunModule(h, m, Join({{Plain('P')}, c.keys}));
        EXPECT_EQ(CellOnScreen(h, 1, 7), "C-2| 1|" + c.shown);
        EXPECT_FALSE(h.ScreenShows("Change \""));
        EXPECT_EQ(h.CharAt(23, 6), 0xB0);  // the backdrop is back
        EXPECT_EQ(ChangedFlag, c.shown != "VLs37") << "two Enters keep the parameter";
    }
}

// A single note that would leave the three octaves stops the whole operation, so the notes that
// would fit keep their periods too. Each offending step gets its own message box, in step order.
TEST(TransposeChannel, AllOrNothing) {
    ModBuilder m;
    m.Cell(1, 0, 2) = {856, 1, 0, 0};  // C-1
    m.Cell(1, 5, 2) = {113, 1, 0, 0};  // B-3
    m.Cell(1, 9, 2) = {120, 1, 0, 0};  // A#3
    m.Cell(1, 7, 2) = {400, 1, 0, 0};  // no note: skipped
    m.Cell(1, 0, 3) = {113, 1, 0, 0};  // another channel
    // Right moves the cursor from channel 1 to channel 2, because the transposition applies to the
    // cursor's channel.
    const std::vector<PcKey> toChannel2 = {Ext(scan::Right), Ext(scan::AltT)};
    {
        // B-3 is the highest note and A#3 lies one below it, so +2 is too much for both. The three
        // runs stop at the first box, at the second box and after both are dismissed.
        Harness h;  // +2: two steps too high, one box each
        RunModule(h, m, Join({toChannel2, NumberTyped("2")}));
        EXPECT_TRUE(h.ScreenShows("Note 5 is too high"));
        Harness second;
        RunModule(second, m, Join({toChannel2, NumberTyped("2"), {Plain(' ')}}));
        EXPECT_TRUE(second.ScreenShows("Note 9 is too high"));
        Harness done;
        RunModule(done, m, Join({toChannel2, NumberTyped("2"), {Plain(' '), Plain(' ')}}));
        EXPECT_EQ(SongCell(1, 5, 2).period, 113);
        EXPECT_EQ(SongCell(1, 0, 2).period, 856);
        EXPECT_FALSE(ChangedFlag);
        EXPECT_FALSE(done.ScreenShows("Transpose"));
    }
    {
        Harness h;
        // Down by one, only C-1 has no room, so a single Space is enough to get back to the track.
        RunModule(h, m, Join({toChannel2, NumberTyped("-1"), {Plain(' ')}}));
        EXPECT_EQ(SongCell(1, 0, 2).period, 856);
        EXPECT_FALSE(ChangedFlag);
    }
    {
        Harness h;
        // Without the two high notes the octave up fits: C-1 (856) becomes C-2 (428). The copy
        // leaves m as it was.
        ModBuilder low = m;
        low.Cell(1, 5, 2) = {0, 0, 0, 0};
        low.Cell(1, 9, 2) = {0, 0, 0, 0};
        RunModule(h, low, Join({toChannel2, NumberTyped("+12")}));
        EXPECT_EQ(SongCell(1, 0, 2).period, 428);
        EXPECT_EQ(SongCell(1, 7, 2).period, 400);
        EXPECT_EQ(SongCell(1, 0, 3).period, 113);
        EXPECT_EQ(CellOnScreen(h, 2, 7), "C-2| 1|     ");
        ToneList tones = TonesPlayed(h);
        // The iterator arithmetic below needs at least three tones, so a shorter list has to end
        // the test here.
        ASSERT_GE(tones.size(), 3u);
        EXPECT_EQ(ToneList(tones.end() - 3, tones.end()), ToneList(3, {1000, 80}));  // the done signal
        EXPECT_TRUE(ChangedFlag);
        EXPECT_FALSE(h.ScreenShows("Transpose"));
    }
}

TEST(InsertDeleteStep, OnlyTheCursorChannelMoves) {
    ModBuilder m;
    // Notes repeat after 36 steps and voices after 31, so no two of the 64 cells are alike and a
    // cell moved to the wrong step is noticed. Channel 2 is uniform: a shift there would show up
    // as an empty cell.
    for (int s = 0; s < 64; ++s) {
        m.Cell(1, s, 1) = {PeriodTable[s % 36], static_cast<uint8_t>(s % 31 + 1), 0, 0};
        m.Cell(1, s, 2) = {428, 2, 0, 0};
    }
    struct Case {
        std::vector<PcKey> keys;
        int step;
        TrackCell at, below, last;  // cells step, step + 1 and 63 of channel 1 afterwards
    };
    // This must use the same formula as the loop that fills channel 1, since the expected cells
    // are derived from it.
    auto original = [&](int s) { return TrackCell{PeriodTable[s % 36], static_cast<uint8_t>(s % 31 + 1), 0, 0}; };
    // Insert at step 1 pushes the old step 1 to step 2 and drops the old step 63 off the end.
    // Delete pulls the following steps up and leaves step 63 empty. At step 63 there is nothing
    // below to move, so both keys just empty that cell.
    const Case cases[] = {
        {{Ext(scan::Down), Ext(scan::Ins)}, 1, EmptyCell, original(1), original(62)},
        {{Ext(scan::Down), Ext(scan::Del)}, 1, original(2), original(3), EmptyCell},
        {{Ext(scan::End), Ext(scan::Ins)}, 63, EmptyCell, EmptyCell, EmptyCell},
        {{Ext(scan::End), Ext(scan::Del)}, 63, EmptyCell, EmptyCell, EmptyCell},
    };
    for (const Case& c : cases) {
        Harness h;
        RunModule(h, m, c.keys);
        EXPECT_EQ(SongCell(1, c.step, 1), c.at);
        if (c.step < 63) {
            EXPECT_EQ(SongCell(1, c.step + 1, 1), c.below);
        }
        EXPECT_EQ(SongCell(1, 63, 1), c.last);
        // Working on the last step must not disturb the one above it.
        if (c.step == 63) {
            EXPECT_EQ(SongCell(1, 62, 1), original(62));
        }
        for (int s = 0; s < 64; ++s) EXPECT_EQ(SongCell(1, s, 2), (TrackCell{428, 2, 0, 0}));
        EXPECT_TRUE(ChangedFlag);
    }
    Harness shown;
    RunModule(shown, m, {Ext(scan::Down), Ext(scan::Ins)});
    EXPECT_EQ(CellOnScreen(shown, 1, 8), " - |  |     ");
    EXPECT_EQ(CellOnScreen(shown, 1, 9), "C#1| 2|     ");
    // Row 21 is step 14, which now holds the old step 13: the 14th note, C#2, with voice 14.
    EXPECT_EQ(CellOnScreen(shown, 1, 21), "C#2|14|     ");
    EXPECT_EQ(CellOnScreen(shown, 2, 8), "C-2| 2|     ");
}

}  // namespace
