/*
 * Checks a replayed terminal picture against screen memory. Expected turns an attribute byte into
 * the rendition due at a colour depth; Mismatch walks the cells row by row, compares character and
 * rendition, and looks at the cursor last. The first difference ends the walk, so the text names
 * one place only.
 */
#include "harness/mini_terminal.h"

#include "platform/cp437.h"

// What each depth must show for an attribute, written out independently of
// the writer: the VGA values, their nearest 256-colour entries, the ANSI order.
Rendition Expected(uint8_t attr, ColourDepth depth) {
    Rendition r;
    r.blink = (attr & 0x80) != 0;
    // Bits 0 to 3 are the foreground, 4 to 6 the background, and bit 7 blinks: 0x9E is blinking 14
    // on 1, which in 16 colours gives "93" on "44".
    int fg = attr & 15, bg = (attr >> 4) & 7;
    // Attributes count blue as 1 and red as 4, ANSI the other way round, so 1 maps to 4 and 3 to
    // 6.
    static const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    static const int kNearest[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    // clang-format off
    static const char* const kVga[16] = {"0;0;0",     "0;0;170",    "0;170;0",    "0;170;170",
                                         "170;0;0",   "170;0;170",  "170;85;0",   "170;170;170",
                                         "85;85;85",  "85;85;255",  "85;255;85",  "85;255;255",
                                         "255;85;85", "255;85;255", "255;255;85", "255;255;255"};
    // clang-format on
    switch (depth) {
        case ColourDepth::kMonochrome:
            r.bold = fg >= 8;
            r.reverse = bg > 1;
            r.underline = bg <= 1 && (fg & 7) == 4;  // red on a plain background
            break;
        case ColourDepth::kAnsi16:
            // A bright colour on its own dark shade is expected as black: 9 on 1 gives "30" on
            // "44".
            if (bg != 0 && fg == bg + 8) fg = 0;
            r.foreground = std::to_string((fg >= 8 ? 90 : 30) + kAnsi[fg & 7]);
            r.background = std::to_string(40 + kAnsi[bg]);
            break;
        case ColourDepth::kPalette256:
            r.foreground = "5;" + std::to_string(kNearest[fg]);
            r.background = "5;" + std::to_string(kNearest[bg]);
            break;
        case ColourDepth::kTrueColour:
            r.foreground = std::string("2;") + kVga[fg];
            r.background = std::string("2;") + kVga[bg];
            break;
    }
    return r;
}

std::string Mismatch(const MiniTerminal& terminal, ColourDepth depth) {
    for (int row = 1; row <= kScreenRows; ++row)
        for (int column = 1; column <= kScreenColumns; ++column) {
            std::string where = std::to_string(column) + "," + std::to_string(row);
            char32_t shownChar = terminal.chars[row - 1][column - 1];
            if (shownChar != Cp437ToUnicode(VideoReadChar(column, row))) return "character at " + where;
            Rendition shown = terminal.look[row - 1][column - 1];
            Rendition expected = Expected(VideoReadAttr(column, row), depth);
            // A blank has no glyph to show foreground, bold or blink, so these are dropped from
            // both sides.
            if (shownChar == U' ' || shownChar == U'\u00A0') {
                shown = Rendition{"", shown.background, false, false, shown.reverse, shown.underline};
                expected = Rendition{"", expected.background, false, false, expected.reverse, expected.underline};
            }
            if (!(shown == expected)) return "rendition at " + where;
        }
    // The terminal counts from 0, screen memory from 1.
    if (terminal.row != ScreenMemory.cursorRow - 1 || terminal.column != ScreenMemory.cursorColumn - 1) return "cursor";
    return "";
}
