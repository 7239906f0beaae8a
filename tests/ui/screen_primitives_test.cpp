/*
 * Checks the text screen routines, and the key and sound routines beside them, against a simulated
 * machine. The drawing routines share the screen memory, the cursor and CurrentAttr, so the order
 * of calls matters: colours set earlier apply to what is written later, and writing moves the
 * cursor. Positions are column first, then row, both counted from 1 on a screen of 80 by 25.
 * Sounds and key reads go through the harness, whose clock and logs show what was played and for
 * how long.
 */
#include <gtest/gtest.h>

#include "harness/harness.h"
#include "ui/console.h"
#include "ui/screen_primitives.h"

namespace {

class ScreenPrimitives : public ::testing::Test {
protected:
    void SetUp() override { h.host.screenPhase = true; }
    Harness h;
};

TEST_F(ScreenPrimitives, ForegroundBlinkRuleAndBackgroundKeepTheRest) {
    SetBackground(1);
    // 140 is 128 + 12: colour 12 is light red, and a value above 15 asks for blink.
    SetForeground(140);
    EXPECT_EQ(CurrentAttr, Attr(kLightRed + kBlink, kBlue));  // light red, blinking, on blue
    SetForeground(7);
    EXPECT_EQ(CurrentAttr, Attr(kLightGrey, kBlue));  // blink cleared, background kept
    SetForeground(0x2E);                              // a stray background bit asks for blink
    EXPECT_EQ(CurrentAttr, Attr(kYellow + kBlink, kBlue));
    // 12 & 7 is 4, which is red. The blink bit set just before has to survive the change of
    // background.
    SetBackground(12);  // only the low three bits count
    EXPECT_EQ(CurrentAttr, Attr(kYellow + kBlink, kRed));
}

TEST_F(ScreenPrimitives, WriteTextWrapsAndScrollsAtTheBottom) {
    SetForeground(14);
    // "a" and "b" fill columns 79 and 80, "c" goes to the start of row 2, and the cursor ends in
    // column 2.
    WriteAt(79, 1, "abc");
    EXPECT_EQ(h.TextAt(79, 1, 2), "ab");
    EXPECT_EQ(h.TextAt(1, 2, 1), "c");
    EXPECT_EQ(CursorColumn(), 2);
    WriteAt(1, 24, "top?");
    // Filling the last cell scrolls the screen by one row, so "top?" moves from row 24 to 23 and X
    // from 25 to 24.
    WriteAt(80, 25, "XY");  // X in the last cell, Y after a scroll
    EXPECT_EQ(h.TextAt(1, 23, 4), "top?");
    EXPECT_EQ(h.TextAt(80, 24, 1), "X");
    EXPECT_EQ(h.TextAt(1, 25, 2), "Y ");
    EXPECT_EQ(h.AttrAt(2, 25), CurrentAttr);  // new bottom row blank in the current attribute
    PlaceCursor(81, 3);
    PlaceCursor(5, 0);
    EXPECT_EQ(CursorLine(), 25);  // off-screen positions leave the cursor
}

TEST_F(ScreenPrimitives, NewLineClearToLineEndAndClearScreen) {
    WriteAt(1, 7, std::string(80, 'x'));
    // Changed after the row is written, so the attributes show exactly which cells were cleared: 5
    // to 80, but not 4.
    CurrentAttr = Attr(kYellow, kGreen);
    // Needed because the 80 characters have wrapped the cursor to row 8.
    PlaceCursor(5, 7);
    ClearToLineEnd();
    EXPECT_EQ(h.Row(7), "xxxx" + std::string(76, ' '));
    EXPECT_EQ(h.AttrAt(5, 7), Attr(kYellow, kGreen));
    EXPECT_EQ(h.AttrAt(80, 7), Attr(kYellow, kGreen));
    EXPECT_EQ(h.AttrAt(4, 7), Attr(kLightGrey, kBlack));
    EXPECT_EQ(CursorColumn(), 5);  // the cursor stays
    NewLine();
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorLine(), 8);
    // On the last row a new line scrolls the screen instead of moving down.
    PlaceCursor(30, 25);
    NewLine();
    EXPECT_EQ(CursorLine(), 25);
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(h.Row(6), "xxxx" + std::string(76, ' '));
    EXPECT_EQ(h.AttrAt(40, 25), Attr(kYellow, kGreen));  // the new bottom row in the current attribute
    CurrentAttr = Attr(kWhite, kBlue);
    ClearScreen();
    EXPECT_FALSE(h.ScreenShows("x"));
    EXPECT_EQ(h.AttrAt(1, 1), Attr(kWhite, kBlue));
    EXPECT_EQ(h.AttrAt(80, 25), Attr(kWhite, kBlue));
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorLine(), 1);
}

TEST_F(ScreenPrimitives, WriteCenteredStartsByLength) {
    struct Case {
        size_t length;
        // The start column is 41 minus half the length, rounded down: 79 gives 41 - 39 = 2, and an
        // empty text gives 41.
        int column;
    } cases[] = {{80, 1}, {79, 2}, {40, 21}, {0, 41}};
    for (const Case& c : cases) {
        PlaceCursor(1, 10);
        // Ends with a new line of its own. Lengths 80 and 79 both reach column 80, so the wrap and
        // the new line together lead from row 10 to 12; shorter texts end on row 11.
        WriteCentered(std::string(c.length, 'x'));
        // A full row wraps the cursor before the line ends.
        EXPECT_EQ(CursorLine(), c.column + static_cast<int>(c.length) > 80 ? 12 : 11) << c.length;
        if (c.length > 0) {
            EXPECT_EQ(h.CharAt(c.column, 10), 'x') << c.length;
            if (c.column > 1) {
                EXPECT_EQ(h.CharAt(c.column - 1, 10), ' ') << c.length;
            }
        }
        // Otherwise the longer text of the case before would still stand to the left of the next
        // one.
        ClearScreen();
    }
}

TEST_F(ScreenPrimitives, DrawBoxFramesClearsAndShades) {
    SetBackground(0);
    SetForeground(7);
    WriteAt(1, 1, std::string(80 * 6, '.'));
    // Laid down before the box, so that the row inside the frame shows whether DrawBox left it
    // alone.
    WriteAt(4, 3, "keep");
    SetBackground(1);
    SetForeground(15);
    DrawBox(2, 2, 8, 4, kDouble, false, true);
    EXPECT_EQ(h.TextAt(2, 2, 7), "\xC9\xCD\xCD\xCD\xCD\xCD\xBB");
    EXPECT_EQ(h.TextAt(2, 3, 7), "\xBA.keep\xBA");  // not cleared
    EXPECT_EQ(h.TextAt(2, 4, 7), "\xC8\xCD\xCD\xCD\xCD\xCD\xBC");
    // Shadow: one column right and one row below, offset by one, character kept.
    EXPECT_EQ(h.CharAt(9, 3), '.');
    EXPECT_EQ(h.AttrAt(9, 3), 0x07 & 0x87);
    EXPECT_EQ(h.AttrAt(9, 2), Attr(kLightGrey, kBlack));  // the top row beside the box is not shaded
    EXPECT_EQ(h.AttrAt(3, 5), 0x07 & 0x87);
    EXPECT_EQ(h.AttrAt(2, 5), Attr(kLightGrey, kBlack));
    // The shadow of a box ending at column 8, row 4 covers column 9 and row 5, and is finished in
    // their common corner.
    EXPECT_EQ(CursorColumn(), 9);  // the cursor stays on the last shaded cell
    EXPECT_EQ(CursorLine(), 5);

    // Two columns by two rows is the smallest frame: it has no edges between the corners and no
    // inside.
    DrawBox(20, 2, 21, 3, kSingle, true, false);  // corners only
    EXPECT_EQ(h.TextAt(20, 2, 2), "\xDA\xBF");
    EXPECT_EQ(h.TextAt(20, 3, 2), "\xC0\xD9");
}

TEST_F(ScreenPrimitives, ShadeMaskDropsBackgroundAndIntensity) {
    // The mask is 87: 1F & 87 = 07 loses blue and the bright bit, while 8C & 87 = 84 keeps blink
    // and red.
    struct Case {
        uint8_t before, after;
    } cases[] = {{0x1F, 0x07}, {0x8C, 0x84}, {0x47, 0x07}};
    for (const Case& c : cases) {
        CurrentAttr = c.before;
        // Has to be on the screen before the box is drawn, because the shadow changes the
        // attributes of cells already there. Row 10 lies just below the box.
        WriteAt(31, 10, "#####");
        DrawBox(30, 8, 33, 9, kSingle, false, true);
        EXPECT_EQ(h.AttrAt(31, 10), c.after);
        EXPECT_EQ(h.CharAt(31, 10), '#');
    }
}

TEST_F(ScreenPrimitives, FillCellsRunsOnAndKeepsTheCursor) {
    PlaceCursor(1, 3);
    FillCells(0, 'z');
    EXPECT_EQ(h.CharAt(1, 3), ' ');
    // 160 cells are two full rows, so the fill runs on from row 3 into row 4 and stops before row
    // 5.
    FillCells(160, 0xB1);
    EXPECT_EQ(h.Row(3), std::string(80, '\xB1'));
    EXPECT_EQ(h.Row(4), std::string(80, '\xB1'));
    EXPECT_EQ(h.CharAt(1, 5), ' ');
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorLine(), 3);
}

TEST_F(ScreenPrimitives, WindowScrollsMoveOnlyTheWindow) {
    for (int r = 1; r <= 5; ++r) WriteAt(1, r, std::string(10, static_cast<char>('0' + r)));
    // The window is columns 2 to 4 of rows 2 to 4. Row 2 takes the 3s from below inside it and
    // keeps its own 2s outside, and the freed row 4 gets the given attribute, not CurrentAttr.
    ScrollUp(2, 2, 4, 4, 0x17, 1);
    EXPECT_EQ(h.TextAt(1, 2, 5), "23332");
    EXPECT_EQ(h.TextAt(1, 4, 5), "4   4");
    EXPECT_EQ(h.AttrAt(2, 4), Attr(kLightGrey, kBlue));
    // Moving down by two brings the 3s of row 2 to row 4 and empties the two rows above.
    ScrollDown(2, 2, 4, 4, 0x20, 2);
    EXPECT_EQ(h.TextAt(1, 2, 5), "2   2");
    EXPECT_EQ(h.TextAt(1, 4, 5), "43334");
    ClearWindow(1, 1, 3, 1, 0x30);
    EXPECT_EQ(h.TextAt(1, 1, 4), "   1");
    EXPECT_EQ(h.AttrAt(3, 1), Attr(kBlack, kCyan));
}

TEST_F(ScreenPrimitives, PushAndPopRestoreScreenAndAttribute) {
    CurrentAttr = Attr(kYellow, kBlue);
    WriteAt(1, 1, "before");
    ScreenState state;
    PushScreen(state);
    SetBackground(4);
    WriteAt(1, 1, "dialog");
    PopScreen(state);
    EXPECT_EQ(h.TextAt(1, 1, 6), "before");
    EXPECT_EQ(CurrentAttr, Attr(kYellow, kBlue));
}

TEST_F(ScreenPrimitives, ReadKeyCodeTellsExtendedKeysFromCharacters) {
    // The Left key has scan code 75, which is also the character code of K, so only the extended
    // flag tells them apart.
    h.Extended(scan::Left).Key('K');
    PcKey left = ReadKeyCode();
    PcKey k = ReadKeyCode();
    EXPECT_TRUE(left.extended);
    EXPECT_EQ(left.code, 75);
    EXPECT_FALSE(k.extended);
    EXPECT_EQ(k.code, 75);
    h.Extended(scan::Del).Key('a');
    EXPECT_TRUE(KeyAvailable());
    FlushKeys();
    EXPECT_FALSE(KeyAvailable());
}

TEST_F(ScreenPrimitives, SignalsPlayTheirTonesForTheirTimes) {
    AlarmSignal();
    EXPECT_EQ(h.Tones(), (std::vector<uint16_t>{1000, 500, 250, 750}));
    // The clock here is the harness's own and moves on as tones play, so the lengths can be
    // checked exactly.
    EXPECT_EQ(h.host.nowMs, 300u);
    h.host.speaker.clear();
    DoneSignal();
    EXPECT_EQ(h.Tones(), (std::vector<uint16_t>{1000, 1000, 1000}));
    EXPECT_EQ(h.host.nowMs, 300u + 3 * 95);
    // The log ends with frequency 0, the speaker switched off; Tones leaves such entries out.
    EXPECT_EQ(h.host.speaker.back().hz, 0);
    h.host.speaker.clear();
    UnknownKeyTone();
    LimitTone();
    ClickTone();
    ASSERT_EQ(h.Sounds().size(), 3u);
    EXPECT_EQ(h.Sounds()[0].hz, 75);
    EXPECT_EQ(h.Sounds()[0].ms, 100u) << "the unknown-key tone";
    EXPECT_EQ(h.Sounds()[1].hz, 50);
    EXPECT_EQ(h.Sounds()[1].ms, 75u) << "the limit tone";
    EXPECT_EQ(h.Sounds()[2].hz, 2000);
    EXPECT_EQ(h.Sounds()[2].ms, 9u) << "the click";
    EXPECT_EQ(h.host.nowMs, 300u + 3 * 95 + 100 + 75 + 9);
}

TEST(CreditText, IsTwelveCharacters) { EXPECT_EQ(CreditText().size(), 12u); }

TEST_F(ScreenPrimitives, RefusalsRingTheBellOncePerKeyWhenNoSoundDeviceOpened) {
    UnknownKeyTone();
    EXPECT_EQ(h.host.bells, 0) << "a sound device: no bell";
    h.host.audioMissing = true;
    UnknownKeyTone();
    // Both refusals come before any key is read, so they count as one.
    LimitTone();
    EXPECT_EQ(h.host.bells, 1) << "two refusals of one key";
    ClickTone();
    AlarmSignal();
    DoneSignal();
    h.host.AddKey(Plain('x'));
    // Reading a key is what allows the bell to ring again. The click that follows must not use up
    // that ring.
    ReadKeyCode();
    ClickTone();
    EXPECT_EQ(h.host.bells, 1) << "clicks and signals never ring";
    LimitTone();
    EXPECT_EQ(h.host.bells, 2) << "the next key's refusal rings again";
}

}  // namespace
