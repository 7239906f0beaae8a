#include "platform/frame_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "harness/mini_terminal.h"
#include "platform/cp437.h"
#include "platform/screen_memory.h"
#include "platform/sgr.h"

namespace {

// Each call uses up the pending changes: a second call with nothing written in between returns an
// empty string. A test that needs the bytes twice must keep the result.
std::string Frame(FrameWriter& writer) { return writer.Build(ScreenMemory); }

class FrameWriterTest : public ::testing::Test {
protected:
    // ScreenMemory is global, so without this reset a test would start with the cells and cursor
    // its predecessor left.
    void SetUp() override { ResetScreenMemory(); }
};

TEST_F(FrameWriterTest, OneChangedCellSendsOnlyThatCell) {
    FrameWriter writer;
    std::string first = Frame(writer);
    // rfind with position 0 can match only at the start, so this is a "begins with" check.
    EXPECT_EQ(first.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(Frame(writer), "") << "nothing changed, nothing sent";

    // The Video functions take column before row while the escape sequence has row first, so (10,
    // 5) becomes "5;10H". The closing "\x1b[H" puts the cursor back where screen memory has it, in
    // the top left corner.
    VideoWriteChars(10, 5, 0xB0, 0x07, 1);
    EXPECT_EQ(Frame(writer), "\x1b[?2026h\x1b[5;10H\xe2\x96\x91\x1b[H\x1b[?2026l");

    // Neighbours in one run; a short gap in the same rendition is sent
    // again, a longer one skipped by moving forward.
    VideoWriteChars(20, 6, 'A', 0x07, 2);
    VideoWriteChars(25, 6, 'B', 0x07, 1);
    VideoWriteChars(40, 6, 'C', 0x07, 1);
    // After the two A's, columns 22 to 24 are resent as three blanks before B at 25. That leaves
    // the cursor at 26, and 14 columns forward reach C at 40.
    EXPECT_EQ(Frame(writer), "\x1b[?2026h\x1b[6;20HAA   B\x1b[14CC\x1b[H\x1b[?2026l");

    // The cursor alone.
    VideoSetCursor(3, 4);
    EXPECT_EQ(Frame(writer), "\x1b[?2026h\x1b[4;3H\x1b[?2026l");
}

// From one attribute to the next only what differs is sent.
TEST_F(FrameWriterTest, AttributeChangesSendOnlyWhatChanged) {
    struct Step {
        ColourDepth depth;
        uint8_t from, to;
        const char* sgr;  // between the two cells
    } steps[] = {
        {ColourDepth::kAnsi16, 0x1E, 0x1F, "\x1b[97m"},            // foreground alone
        {ColourDepth::kAnsi16, 0x1E, 0x4E, "\x1b[41m"},            // background alone
        {ColourDepth::kAnsi16, 0x1E, 0x9E, "\x1b[5m"},             // blink on
        {ColourDepth::kAnsi16, 0x9E, 0x1E, "\x1b[25m"},            // blink off
        {ColourDepth::kAnsi16, 0x1E, 0xCF, "\x1b[5;97;41m"},       // all three
        {ColourDepth::kPalette256, 0x1E, 0x16, "\x1b[38;5;130m"},  // brown, not yellow
        {ColourDepth::kPalette256, 0x1E, 0x7E, "\x1b[48;5;248m"},
        {ColourDepth::kTrueColour, 0x1E, 0x16, "\x1b[38;2;170;85;0m"},
        {ColourDepth::kTrueColour, 0x1E, 0x3E, "\x1b[48;2;0;170;170m"},
        {ColourDepth::kMonochrome, 0x17, 0x1F, "\x1b[1m"},    // bold on
        {ColourDepth::kMonochrome, 0x1F, 0x70, "\x1b[0;7m"},  // bold off: reset
        {ColourDepth::kMonochrome, 0x70, 0x71, ""},           // same look, nothing
        {ColourDepth::kMonochrome, 0x07, 0x87, "\x1b[5m"},
        {ColourDepth::kMonochrome, 0x87, 0x17, "\x1b[0m"},
        // Red on a plain background is underlined, white beside it not; on
        // a coloured background reverse video tells it apart already.
        {ColourDepth::kMonochrome, 0x1F, 0x1C, "\x1b[4m"},
        {ColourDepth::kMonochrome, 0x1C, 0x1F, "\x1b[0;1m"},
        {ColourDepth::kMonochrome, 0x07, 0x04, "\x1b[4m"},
        {ColourDepth::kMonochrome, 0x4F, 0x4C, ""},
        {ColourDepth::kAnsi16, 0x1F, 0x1C, "\x1b[91m"},  // colours alone
    };
    for (const Step& step : steps) {
        ResetScreenMemory();
        FrameWriter writer(step.depth);
        Frame(writer);
        VideoWriteChars(1, 2, 'x', step.from, 1);
        VideoWriteChars(2, 2, 'y', step.to, 1);
        std::string frame = Frame(writer);
        EXPECT_NE(frame.find(std::string("x") + step.sgr + "y"), std::string::npos)
            << std::hex << int(step.from) << " to " << int(step.to) << ": " << frame;
    }
}

TEST_F(FrameWriterTest, BrightOnItsOwnHueReadsAsBlackInSixteenColours) {
    FrameWriter writer(ColourDepth::kAnsi16);
    Frame(writer);
    VideoWriteChars(1, 2, 'x', 0x6E, 1);  // yellow on brown: black on ANSI yellow
    VideoWriteChars(2, 2, 'y', 0x66, 1);  // brown on brown stays what it is
    VideoWriteChars(3, 2, 'z', 0x08, 1);  // dark grey on black stays visible
    std::string frame = Frame(writer);
    // 0x6E has foreground 14, the bright form of its background 6, and becomes 30 on 43. For 'y'
    // only the foreground changes, to 33. 0x08 is also a bright colour on its own hue, but keeps
    // 90 on 40, since black on black would hide it.
    EXPECT_NE(frame.find("\x1b[30;43mx\x1b[33my\x1b[90;40mz"), std::string::npos) << frame;
    // A new writer has sent nothing yet, so its first frame includes the cells written earlier.
    // With exact colours yellow and brown differ enough to be sent as they are.
    FrameWriter exact(ColourDepth::kTrueColour);
    EXPECT_NE(Frame(exact).find("\x1b[38;2;255;255;85;48;2;170;85;0mx"), std::string::npos);
}

TEST_F(FrameWriterTest, CursorShownOnlyInAField) {
    FrameWriter writer;
    EXPECT_NE(Frame(writer).find("\x1b[?25l"), std::string::npos) << "hidden from the first frame";
    VideoSetCursor(30, 12);
    std::string moved = Frame(writer);
    EXPECT_EQ(moved.find("\x1b[?25h"), std::string::npos) << moved;
    VideoShowCursor(true);
    EXPECT_NE(Frame(writer).find("\x1b[?25h\x1b[3 q"), std::string::npos) << "shown, underline";
    VideoShowCursor(false);
    EXPECT_NE(Frame(writer).find("\x1b[?25l"), std::string::npos) << "hidden again";
}

TEST_F(FrameWriterTest, CursorShapes) {
    FrameWriter writer;
    VideoShowCursor(true);  // as in a field
    Frame(writer);
    VideoSetCursorShape(0, 7);
    EXPECT_NE(Frame(writer).find("\x1b[1 q"), std::string::npos) << "block";
    VideoSetCursorShape(6, 7);
    EXPECT_NE(Frame(writer).find("\x1b[3 q"), std::string::npos) << "underline";
    VideoSetCursorShape(0x20, 0);
    EXPECT_NE(Frame(writer).find("\x1b[?25l"), std::string::npos) << "hidden";
}

TEST_F(FrameWriterTest, CodePage437Glyphs) {
    const std::pair<uint8_t, const char*> glyphs[] = {
        {0x00, " "}, {0x01, "☺"}, {0x0F, "☼"}, {0x1A, "→"}, {0x7F, "⌂"}, {0x80, "Ç"},
        {0xAF, "»"}, {0xB1, "▒"}, {0xC9, "╔"}, {0xDB, "█"}, {0xE1, "ß"}, {0xFE, "■"},
    };
    FrameWriter writer;
    Frame(writer);
    for (auto [ch, utf8] : glyphs) {
        VideoWriteChars(40, 12, ch, 0x07, 1);
        VideoWriteChars(41, 12, ch, 0x70, 1);
        std::string frame = Frame(writer);
        EXPECT_NE(frame.find(std::string("\x1b[12;40H") + utf8 + "\x1b[30;47m" + utf8), std::string::npos)
            << int(ch) << frame;
        // Puts both cells back to attribute 0x07 and sends them, so the writer no longer stands at
        // 0x70. The next glyph can then follow its cursor position directly, as the search
        // expects.
        VideoWriteChars(40, 12, '.', 0x07, 2);
        Frame(writer);
        // Codes must survive the way to Unicode and back, such as 0xB1 to "▒" to 0xB1. Code 0 is
        // the exception: it is shown as a blank and so comes back as 0x20.
        EXPECT_EQ(Cp437FromUnicode(Cp437ToUnicode(ch)), ch == 0 ? 0x20 : ch);
    }
    EXPECT_EQ(Cp437FromUnicode(U'€'), -1);
}

// Something different in every cell of the screen.
void FillScreen() {
    for (int row = 1; row <= kScreenRows; ++row)
        for (int column = 1; column <= kScreenColumns; ++column)
            VideoWriteChars(column, row, static_cast<uint8_t>('A' + (row * 7 + column) % 26),
                            column == 1 || column == 80 ? 0x1F : 0x1E, 1);
}

// That screen drawn into the writer.
void FillAndShow(FrameWriter& writer, MiniTerminal& terminal) {
    FillScreen();
    terminal.Apply(Frame(writer));
}

// The track view: rows 7..21 scroll up one row inside a frame that stays;
// the highlighted cell of row 21 stays where it is. The terminal scrolls the
// region, and only the cells that still differ follow.
TEST_F(FrameWriterTest, RowsMovedAsABlockAreScrolled) {
    for (int lines : {1, -1, 3}) {
        ResetScreenMemory();
        FrameWriter writer;
        MiniTerminal terminal;
        FillAndShow(writer, terminal);
        if (lines > 0)
            VideoScrollUp(1, 7, 80, 21, 0x1E, lines);
        else
            VideoScrollDown(1, 7, 80, 21, 0x1E, -lines);
        int blank = lines > 0 ? 21 - lines + 1 : 7;
        for (int row = blank; row < blank + (lines > 0 ? lines : -lines); ++row) VideoWriteChars(1, row, '#', 0x1F, 80);
        VideoWriteChars(30, 21, 'H', 0x60, 5);  // a highlight that did not move
        std::string frame = Frame(writer);
        std::string expectedScroll = lines > 0 ? "\x1b[7;21r\x1b[21H" : "\x1b[7;21r\x1b[7H";
        for (int k = 0; k < (lines > 0 ? lines : -lines); ++k)
            expectedScroll += lines > 0 ? "\x1b"
                                          "D"
                                        : "\x1bM";
        expectedScroll += "\x1b[r";
        EXPECT_NE(frame.find(expectedScroll), std::string::npos) << lines << ": " << frame;
        EXPECT_LT(frame.size(), 120u + 110u * static_cast<size_t>(lines > 0 ? lines : 1)) << frame;
        terminal.Apply(frame);
        for (int row = 1; row <= kScreenRows; ++row)
            for (int column = 1; column <= kScreenColumns; ++column)
                ASSERT_EQ(terminal.chars[row - 1][column - 1], Cp437ToUnicode(VideoReadChar(column, row)))
                    << lines << ": " << column << "," << row;
    }
}

// In a larger terminal the screen sits in the middle: every position moves by
// the margins, the margins are blanks in the backdrop's blue, and rows
// beside left and right margins are not scrolled (that would blank them).
TEST_F(FrameWriterTest, CentredInALargerTerminal) {
    FrameWriter writer;
    writer.SetTerminalSize(100, 30);
    VideoWriteChars(1, 1, 'A', 0x07, 1);
    VideoWriteChars(80, 25, 'Z', 0x07, 1);
    std::string full = Frame(writer);
    EXPECT_NE(full.find("\x1b[0;30;44m\x1b[1H" + std::string(100, ' ')), std::string::npos) << "top margin";
    EXPECT_NE(full.find("\x1b[3H" + std::string(10, ' ') + "\x1b[3;91H" + std::string(10, ' ')), std::string::npos)
        << "side margins";
    EXPECT_NE(full.find("\x1b[3;11H\x1b[37;40mA"), std::string::npos) << full;
    EXPECT_NE(full.find("\x1b[27;11H" + std::string(79, ' ') + "Z"), std::string::npos) << full;
    FillScreen();
    Frame(writer);
    VideoScrollUp(1, 7, 80, 21, 0x1E, 1);
    EXPECT_EQ(Frame(writer).find('r'), std::string::npos) << "no scroll region";

    FrameWriter taller;  // no side margins: scrolls stay, moved down by the top margin
    taller.SetTerminalSize(80, 31);
    FillScreen();
    Frame(taller);
    VideoScrollUp(1, 7, 80, 21, 0x1E, 1);
    EXPECT_NE(Frame(taller).find("\x1b[10;24r"), std::string::npos);
}

// Random changes and scrolls, including runs to the last column, shown on
// the mini terminal frame after frame at every depth: it must always show
// the screen memory in the renditions of that depth.
TEST_F(FrameWriterTest, FramesKeepTheTerminalEqualToScreenMemory) {
    for (ColourDepth depth :
         {ColourDepth::kMonochrome, ColourDepth::kAnsi16, ColourDepth::kPalette256, ColourDepth::kTrueColour}) {
        ResetScreenMemory();
        FrameWriter writer(depth);
        MiniTerminal terminal;
        std::mt19937 random(7);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        int scrolls = 0;
        for (int round = 0; round < 150; ++round) {
            int changes = pick(20);
            for (int k = 0; k < changes; ++k)
                VideoWriteChars(1 + pick(80), 1 + pick(25), static_cast<uint8_t>(random()),
                                static_cast<uint8_t>(random()), 1 + pick(100));
            if (round % 3 == 0) {
                int top = 1 + pick(25), bottom = top + pick(26 - top);
                int x1 = pick(2) == 0 ? 1 : 1 + pick(80);
                if (pick(2) == 0)
                    VideoScrollUp(x1, top, 80, bottom, static_cast<uint8_t>(random()), 1 + pick(4));
                else
                    VideoScrollDown(x1, top, 80, bottom, static_cast<uint8_t>(random()), 1 + pick(4));
            }
            if (round % 50 == 25) writer.RequestFullRedraw();
            VideoSetCursor(1 + pick(80), 1 + pick(25));
            std::string frame = Frame(writer);
            if (frame.find("\x1b[r") != std::string::npos) ++scrolls;
            terminal.Apply(frame);
            ASSERT_FALSE(HasFailure());
            for (int row = 1; row <= kScreenRows; ++row)
                for (int column = 1; column <= kScreenColumns; ++column) {
                    ASSERT_EQ(terminal.chars[row - 1][column - 1], Cp437ToUnicode(VideoReadChar(column, row)))
                        << column << "," << row << " round " << round;
                    // A blank needs only its background.
                    Rendition shown = terminal.look[row - 1][column - 1];
                    Rendition expected = Expected(VideoReadAttr(column, row), depth);
                    if (terminal.chars[row - 1][column - 1] == U' ' ||
                        terminal.chars[row - 1][column - 1] == U'\u00A0') {
                        shown = Rendition{"", shown.background, false, false, shown.reverse, shown.underline};
                        expected =
                            Rendition{"", expected.background, false, false, expected.reverse, expected.underline};
                    }
                    ASSERT_EQ(shown, expected) << column << "," << row << " round " << round << " depth " << int(depth);
                }
            EXPECT_EQ(terminal.row, ScreenMemory.cursorRow - 1);
            EXPECT_EQ(terminal.column, ScreenMemory.cursorColumn - 1);
        }
        EXPECT_GT(scrolls, 10) << "the frames took few scrolls";
    }
}

TEST(ColourDepthWanted, FromTheEnvironment) {
    struct Case {
        // nullptr stands for a variable that is not set, "" for one set to nothing; the first two
        // cases differ in just that. A recognised colors value outranks the rest: "256" wins over
        // both noColor "1" and vt100.
        const char *colors, *noColor, *term, *colorTerm, *xterm;
        ColourDepth depth;
    } cases[] = {
        {nullptr, "1", "xterm-256color", nullptr, nullptr, ColourDepth::kMonochrome},
        {nullptr, "", "xterm-256color", nullptr, nullptr, ColourDepth::kPalette256},  // empty NO_COLOR
        {nullptr, nullptr, "tmux-256color", nullptr, nullptr, ColourDepth::kPalette256},
        {nullptr, nullptr, nullptr, nullptr, nullptr, ColourDepth::kAnsi16},
        {nullptr, nullptr, "vt100", nullptr, nullptr, ColourDepth::kMonochrome},
        {nullptr, nullptr, "xterm-mono", nullptr, nullptr, ColourDepth::kMonochrome},
        {nullptr, nullptr, "linux-m", nullptr, nullptr, ColourDepth::kMonochrome},
        {nullptr, nullptr, "linux", nullptr, nullptr, ColourDepth::kAnsi16},
        {nullptr, nullptr, "screen", nullptr, nullptr, ColourDepth::kAnsi16},
        {nullptr, nullptr, "xterm", nullptr, "379", ColourDepth::kPalette256},  // a real xterm
        {nullptr, nullptr, "xterm", nullptr, nullptr, ColourDepth::kAnsi16},
        {nullptr, nullptr, "xterm-256color", "truecolor", nullptr, ColourDepth::kTrueColour},
        {nullptr, nullptr, "screen", "24bit", nullptr, ColourDepth::kTrueColour},
        {nullptr, nullptr, "screen", "yes", nullptr, ColourDepth::kAnsi16},
        {"16", nullptr, "xterm-256color", "truecolor", nullptr, ColourDepth::kAnsi16},
        {"256", "1", "vt100", nullptr, nullptr, ColourDepth::kPalette256},
        {"24bit", nullptr, "linux", nullptr, nullptr, ColourDepth::kTrueColour},
        {"lots", nullptr, "linux", nullptr, nullptr, ColourDepth::kAnsi16},  // unknown: the guess
    };
    for (const Case& c : cases) {
        // The values are passed in a struct, so the result does not depend on the environment the
        // tests run in. All five are plain strings, so the compiler would not notice a wrong order
        // here.
        TerminalEnvironment env{c.colors, c.noColor, c.term, c.colorTerm, c.xterm};
        EXPECT_EQ(ColourDepthWanted(env), c.depth) << (c.term ? c.term : "-") << " " << (c.colors ? c.colors : "-");
    }
}

}  // namespace
