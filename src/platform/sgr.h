// How a terminal is told the DOS text colours (SGR, "select graphic
// rendition"), at the colour depth it offers.
#pragma once
#include <string>

enum class ColourDepth {
    kMonochrome,  // bold, blink and reverse video only
    kAnsi16,      // the terminal's own 16 colours, closest to the DOS ones
    kPalette256,  // the nearest entries of the 256-colour palette
    kTrueColour,  // the exact VGA values in 24-bit SGR
};

// What the terminal's environment asks for, each value as getenv gives it
// (null when unset). TRACVOX_COLORS (16, 256, 24bit) decides on its own;
// otherwise NO_COLOR or a TERM without colours means monochrome, COLORTERM
// truecolor or 24bit the exact values, a TERM naming 256 colours or an xterm
// (XTERM_VERSION) the palette, anything else the 16 colours.
struct TerminalEnvironment {
    const char* tracvoxColors = nullptr;
    const char* noColor = nullptr;
    const char* term = nullptr;
    const char* colorTerm = nullptr;
    const char* xtermVersion = nullptr;
};
ColourDepth ColourDepthWanted(const TerminalEnvironment& env);

void AppendNumber(std::string& out, int n);
// The SGR parameters that set a DOS colour (0..15) as foreground or (0..7)
// background, without separators around them.
void AppendColour(std::string& out, int colour, bool background, ColourDepth depth);
