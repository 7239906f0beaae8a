#include "platform/frame_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/cp437.h"
#include "platform/screen_memory.h"

namespace {

// A terminal of just the controls the writer uses: cursor position (CUP and
// CUF), erase display, SGR in the 16-colour form, UTF-8 text with the wrap
// pending after the last column. Each cell keeps its character and the SGR
// text in force when it was written.
struct MiniTerminal {
    char32_t chars[kScreenRows][kScreenColumns];
    std::string sgr[kScreenRows][kScreenColumns];
    int row = 0, column = 0;
    std::string currentSgr = "0";

    MiniTerminal() { Erase(); }
    void Erase() {
        for (auto& r : chars)
            for (auto& c : r) c = U' ';
        for (auto& r : sgr)
            for (auto& s : r) s = currentSgr;
    }
    void Apply(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size();) {
            unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1b) {
                ASSERT_EQ(bytes[i + 1], '[');
                size_t end = i + 2;
                while (!(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
                std::string params = bytes.substr(i + 2, end - i - 2);
                Control(params, bytes[end]);
                i = end + 1;
                continue;
            }
            char32_t ch = b;
            int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            if (length > 1) {
                ch = b & (0x7F >> length);
                for (int k = 1; k < length; ++k) ch = (ch << 6) | (bytes[i + k] & 0x3F);
            }
            i += length;
            ASSERT_LT(column, kScreenColumns) << "text written beyond the last column";
            chars[row][column] = ch;
            sgr[row][column] = currentSgr;
            ++column;
        }
    }
    void Control(const std::string& params, char final) {
        if (final == 'H') {
            int r = 1, c = 1;
            if (!params.empty()) std::sscanf(params.c_str(), "%d;%d", &r, &c);
            row = r - 1;
            column = c - 1;
        } else if (final == 'C') {
            column += params.empty() ? 1 : std::stoi(params);
        } else if (final == 'J') {
            Erase();
        } else if (final == 'm') {
            currentSgr = params;
        }
    }
};

std::string Frame(FrameWriter& writer) { return writer.Build(ScreenMemory); }

class FrameWriterTest : public ::testing::Test {
protected:
    void SetUp() override { ResetScreenMemory(); }
};

TEST_F(FrameWriterTest, OneChangedCellSendsOnlyThatCell) {
    FrameWriter writer;
    std::string first = Frame(writer);
    EXPECT_EQ(first.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(Frame(writer), "") << "nothing changed, nothing sent";

    VideoWriteChars(10, 5, 0xB0, 0x07, 1);
    EXPECT_EQ(Frame(writer), "\x1b[?2026h\x1b[5;10H\xe2\x96\x91\x1b[1;1H\x1b[?2026l");

    // Neighbours in one run, a gap on the same row by moving forward.
    VideoWriteChars(20, 6, 'A', 0x07, 2);
    VideoWriteChars(25, 6, 'B', 0x07, 1);
    EXPECT_EQ(Frame(writer), "\x1b[?2026h\x1b[6;20HAA\x1b[3CB\x1b[1;1H\x1b[?2026l");

    // The cursor alone.
    VideoSetCursor(3, 4);
    EXPECT_EQ(Frame(writer), "\x1b[?2026h\x1b[4;3H\x1b[?2026l");
}

TEST_F(FrameWriterTest, ColoursBlinkAndCursorShape) {
    struct {
        uint8_t attr;
        const char* sgr;
    } cases[] = {
        {0x1E, "\x1b[0;93;44m"},    // yellow on blue
        {0x8C, "\x1b[0;5;91;40m"},  // light red, blinking
        {0x70, "\x1b[0;30;47m"},    // black on light grey
        {0x31, "\x1b[0;34;46m"},    // blue on cyan
        {0x46, "\x1b[0;33;41m"},    // brown on red
        {0x5A, "\x1b[0;92;45m"},    // light green on magenta
    };
    FrameWriter writer;
    Frame(writer);
    for (const auto& c : cases) {
        VideoWriteChars(1, 2, 'x', c.attr, 1);
        EXPECT_NE(Frame(writer).find(std::string(c.sgr) + "x"), std::string::npos) << int(c.attr);
    }
    VideoSetCursorShape(0, 7);
    EXPECT_NE(Frame(writer).find("\x1b[1 q"), std::string::npos) << "block";
    VideoSetCursorShape(6, 7);
    EXPECT_NE(Frame(writer).find("\x1b[3 q"), std::string::npos) << "underline";
    VideoSetCursorShape(0x20, 0);
    EXPECT_NE(Frame(writer).find("\x1b[?25l"), std::string::npos) << "hidden";
}

TEST_F(FrameWriterTest, MonochromeUsesReverseBoldAndBlink) {
    struct {
        uint8_t attr;
        const char* sgr;
    } cases[] = {
        {0x70, "\x1b[0;7m"}, {0x0F, "\x1b[0;1m"}, {0x1F, "\x1b[0;1;7m"}, {0x8C, "\x1b[0;1;5m"}, {0x02, "\x1b[0m"},
    };
    FrameWriter writer(true);
    Frame(writer);
    for (const auto& c : cases) {
        VideoWriteChars(1, 2, 'x', c.attr, 1);
        VideoWriteChars(2, 2, 'y', c.attr ^ 0x07, 1);  // other colours, same look: no new SGR
        std::string frame = Frame(writer);
        EXPECT_NE(frame.find(std::string(c.sgr) + "xy"), std::string::npos) << int(c.attr);
    }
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
        EXPECT_NE(frame.find(std::string("\x1b[12;40H") + utf8 + "\x1b[0;30;47m" + utf8), std::string::npos)
            << int(ch);
        VideoWriteChars(40, 12, '.', 0x07, 2);
        Frame(writer);
        EXPECT_EQ(Cp437FromUnicode(Cp437ToUnicode(ch)), ch == 0 ? 0x20 : ch);
    }
    EXPECT_EQ(Cp437FromUnicode(U'€'), -1);
}

// Random changes, including runs to the last column, shown on the mini
// terminal frame after frame: it must always show the screen memory.
TEST_F(FrameWriterTest, FramesKeepTheTerminalEqualToScreenMemory) {
    FrameWriter writer;
    MiniTerminal terminal;
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        int changes = static_cast<int>(random() % 20);
        for (int k = 0; k < changes; ++k) {
            int column = 1 + static_cast<int>(random() % 80), row = 1 + static_cast<int>(random() % 25);
            VideoWriteChars(column, row, static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                            1 + static_cast<int>(random() % 100));
        }
        if (round % 50 == 25) writer.RequestFullRedraw();
        VideoSetCursor(1 + static_cast<int>(random() % 80), 1 + static_cast<int>(random() % 25));
        terminal.Apply(Frame(writer));
        ASSERT_FALSE(HasFailure());
        FrameWriter reference;  // what a fresh writer sends for each attribute
        for (int row = 1; row <= kScreenRows; ++row)
            for (int column = 1; column <= kScreenColumns; ++column) {
                ASSERT_EQ(terminal.chars[row - 1][column - 1], Cp437ToUnicode(VideoReadChar(column, row)))
                    << column << "," << row << " round " << round;
                uint8_t attr = VideoReadAttr(column, row);
                int fg = attr & 15;
                static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
                std::string expected = std::string("0;") + ((attr & 0x80) ? "5;" : "") +
                                       std::to_string((fg >= 8 ? 90 : 30) + kAnsi[fg & 7]) + ";" +
                                       std::to_string(40 + kAnsi[(attr >> 4) & 7]);
                ASSERT_EQ(terminal.sgr[row - 1][column - 1], expected) << column << "," << row;
            }
        EXPECT_EQ(terminal.row, ScreenMemory.cursorRow - 1);
        EXPECT_EQ(terminal.column, ScreenMemory.cursorColumn - 1);
    }
}

TEST(MonochromeWanted, NoColorAndTerminalsWithoutColours) {
    EXPECT_TRUE(MonochromeWanted("1", "xterm-256color"));
    EXPECT_FALSE(MonochromeWanted("", "xterm-256color")) << "empty NO_COLOR does not count";
    EXPECT_FALSE(MonochromeWanted(nullptr, "tmux-256color"));
    EXPECT_FALSE(MonochromeWanted(nullptr, nullptr));
    EXPECT_TRUE(MonochromeWanted(nullptr, "vt100"));
    EXPECT_TRUE(MonochromeWanted(nullptr, "xterm-mono"));
    EXPECT_TRUE(MonochromeWanted(nullptr, "linux-m"));
    EXPECT_FALSE(MonochromeWanted(nullptr, "linux"));
}

}  // namespace
