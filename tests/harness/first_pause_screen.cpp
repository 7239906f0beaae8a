/*
 * Keeps a copy of screen memory from the program's first pause and checks a progress box in it.
 * SleepMs takes the copy, TextAt and AttrsAt read pieces of it, and ExpectModProgressBox compares
 * these with the expected frame, texts and bars. The program must therefore have run before
 * anything is checked.
 */
#include "harness/first_pause_screen.h"

#include <gtest/gtest.h>

#include "ui/console.h"

namespace {

// Columns and rows count from 1, and a cell takes two bytes, character then attribute: column 10
// of row 1 has its character at 18 and its attribute at 19.
size_t CellOffset(int column, int row) { return 2 * static_cast<size_t>((row - 1) * kScreenColumns + column - 1); }

}  // namespace

void FirstPauseHost::SleepMs(uint32_t ms) {
    // Later pauses must not replace the copy, because the box may be closed by then.
    if (!screen) screen = ScreenMemory;
    ManualHost::SleepMs(ms);
}

std::string FirstPauseHost::TextAt(int column, int row, int length) const {
    std::string text;
    if (!screen) return text;
    for (int c = column; c < column + length; ++c) text += static_cast<char>(screen->bytes[CellOffset(c, row)]);
    return text;
}

std::string FirstPauseHost::AttrsAt(int column, int row, int length) const {
    std::string attrs;
    if (!screen) return attrs;
    for (int c = column; c < column + length; ++c) attrs += static_cast<char>(screen->bytes[CellOffset(c, row) + 1]);
    return attrs;
}

void ExpectModProgressBox(const FirstPauseHost& host, const std::string& verb, uint32_t trackBytes,
                          uint32_t sampleBytes, uint8_t sampleFrameAttr) {
    // A failed ASSERT leaves this function, so the checks below run only with a copy present.
    ASSERT_TRUE(host.screen.has_value()) << "the program never paused";
    constexpr char kWhiteOnGreen = Attr(kWhite, kGreen), kLightGreenOnGreen = Attr(kLightGreen, kGreen);
    EXPECT_EQ(host.TextAt(10, 9, 1), "\xC9");
    EXPECT_EQ(host.TextAt(70, 15, 1), "\xBC");
    EXPECT_EQ(host.AttrsAt(10, 9, 61), std::string(61, kWhiteOnGreen));
    const std::string bar = ">" + std::string(55, '\xB1') + "<";
    struct Line {
        int row;
        std::string text;
    };
    for (const Line& line : {Line{10, verb + " " + std::to_string(trackBytes) + " bytes of TRACK-DATA..."},
                             Line{13, verb + " " + std::to_string(sampleBytes) + " bytes of SAMPLE-DATA..."}}) {
        // Texts are centred around column 41: one of 35 characters starts at 41 - 17 = 24.
        int column = 41 - static_cast<int>(line.text.size()) / 2;
        EXPECT_EQ(host.TextAt(column, line.row, static_cast<int>(line.text.size())), line.text);
        EXPECT_EQ(host.AttrsAt(column, line.row, static_cast<int>(line.text.size())),
                  std::string(line.text.size(), kWhiteOnGreen));
    }
    EXPECT_EQ(host.TextAt(12, 11, 57), bar);
    EXPECT_EQ(host.AttrsAt(12, 11, 57), std::string(57, kLightGreenOnGreen));
    EXPECT_EQ(host.TextAt(12, 14, 57), bar);
    // The two end marks, columns 12 and 68, are compared with sampleFrameAttr, and the 55 cells
    // between them stay light green.
    EXPECT_EQ(host.AttrsAt(12, 14, 57), static_cast<char>(sampleFrameAttr) + std::string(55, kLightGreenOnGreen) +
                                            static_cast<char>(sampleFrameAttr));
}
