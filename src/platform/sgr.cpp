/*
 * Picks a colour depth from the environment and writes DOS colours as SGR parameters at that
 * depth. ColourDepthWanted makes the choice by testing the variables in order of precedence.
 * AppendColour takes the result and goes through the ANSI order table, the nearest palette entry
 * or the exact VGA value. The string it appends to needs the escape and the final letter from the
 * caller.
 */
#include "platform/sgr.h"

#include <string_view>

namespace {

// DOS colour numbers run blue-green-red in bits 0-2; ANSI's run red-green-blue.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA's default text palette. Brown is not dark yellow: the card lowers
// its green to 55h.
constexpr unsigned kVgaRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

int Red(unsigned rgb) { return static_cast<int>(rgb >> 16 & 0xFF); }
int Green(unsigned rgb) { return static_cast<int>(rgb >> 8 & 0xFF); }
int Blue(unsigned rgb) { return static_cast<int>(rgb & 0xFF); }

// The 256-colour palette's fixed part: a 6 x 6 x 6 cube (16..231) and 24
// greys (232..255). Entries 0..15 are the terminal's own theme, so never used.
unsigned PaletteRgb(int index) {
    // Greys rise in steps of 10: 232 gives 8 in all three channels, 255 gives 238.
    if (index >= 232) {
        unsigned grey = static_cast<unsigned>(8 + 10 * (index - 232));
        return grey << 16 | grey << 8 | grey;
    }
    static const unsigned kLevels[6] = {0, 95, 135, 175, 215, 255};
    // The cube counts blue fastest, then green, then red. Entry 130 is cube 114: red step 3, green
    // step 1, blue step 0, so (175, 95, 0), the entry nearest to VGA brown.
    int cube = index - 16;
    return kLevels[cube / 36] << 16 | kLevels[cube / 6 % 6] << 8 | kLevels[cube % 6];
}

int NearestPaletteEntry(unsigned rgb) {
    int best = 16;
    // Negative means no candidate yet; real squared distances are zero or more. On a tie the lower
    // index stays.
    long bestDistance = -1;
    for (int index = 16; index < 256; ++index) {
        unsigned entry = PaletteRgb(index);
        long dr = Red(entry) - Red(rgb), dg = Green(entry) - Green(rgb), db = Blue(entry) - Blue(rgb);
        long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

// A variable that is set but empty counts as unset.
bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }

bool TermWithoutColours(std::string_view name) {
    // Terminals of the dumb and vt100 kind, and the "-m"/"-mono" entries.
    static const char* const kWithoutColour[] = {"dumb", "vt52", "vt100", "vt102", "vt220"};
    for (const char* known : kWithoutColour)
        if (name == known) return true;
    return name.ends_with("-mono") || name.ends_with("-m");
}

}  // namespace

ColourDepth ColourDepthWanted(const TerminalEnvironment& env) {
    // An unrecognised value falls through to the rules below.
    if (Set(env.tracvoxColors)) {
        std::string_view wanted(env.tracvoxColors);
        if (wanted == "16") return ColourDepth::kAnsi16;
        if (wanted == "256") return ColourDepth::kPalette256;
        if (wanted == "24bit") return ColourDepth::kTrueColour;
    }
    std::string_view term = Set(env.term) ? env.term : "";
    // Tested before COLORTERM, so NO_COLOR wins even over COLORTERM=truecolor.
    if (Set(env.noColor) || TermWithoutColours(term)) return ColourDepth::kMonochrome;
    if (Set(env.colorTerm)) {
        std::string_view colorTerm(env.colorTerm);
        if (colorTerm == "truecolor" || colorTerm == "24bit") return ColourDepth::kTrueColour;
    }
    if (term.find("256col") != std::string_view::npos || Set(env.xtermVersion)) return ColourDepth::kPalette256;
    return ColourDepth::kAnsi16;
}

// Digits come out lowest first and are appended in reverse. The loop runs at least once, so 0
// gives "0"; n must not be negative.
void AppendNumber(std::string& out, int n) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (count > 0) out += digits[--count];
}

void AppendColour(std::string& out, int colour, bool background, ColourDepth depth) {
    colour &= 15;
    switch (depth) {
        // Nothing is appended, so a caller that writes separators must handle this depth itself.
        case ColourDepth::kMonochrome: return;
        case ColourDepth::kAnsi16:
            // Foreground 12 gives 90 + 1 = 91. A background has no bright form here: 12 and 4 both
            // give 41.
            AppendNumber(out, (background ? 40 : colour >= 8 ? 90 : 30) + kAnsiColour[colour & 7]);
            return;
        case ColourDepth::kPalette256: {
            // Built on first use and kept, so the search over 240 entries runs once per colour.
            static const auto kNearest = [] {
                struct Table {
                    int entry[16];
                } table{};
                for (int c = 0; c < 16; ++c) table.entry[c] = NearestPaletteEntry(kVgaRgb[c]);
                return table;
            }();
            out += background ? "48;5;" : "38;5;";
            AppendNumber(out, kNearest.entry[colour]);
            return;
        }
        case ColourDepth::kTrueColour:
            out += background ? "48;2;" : "38;2;";
            AppendNumber(out, Red(kVgaRgb[colour]));
            out += ';';
            AppendNumber(out, Green(kVgaRgb[colour]));
            out += ';';
            AppendNumber(out, Blue(kVgaRgb[colour]));
            return;
    }
}
