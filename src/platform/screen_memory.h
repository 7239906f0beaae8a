// The PC's text screen: 80 x 25 cells of (character, attribute) plus the one
// byte that follows them, exactly as saved screen images copy it.
#pragma once
#include <cstdint>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenBytes = 4001;

struct ScreenMemoryState {
    uint8_t bytes[kScreenBytes];
    uint8_t cursorColumn;  // 1-based
    uint8_t cursorRow;     // 1-based
    uint8_t cursorTop;     // cursor shape, first and last scan line
    uint8_t cursorBottom;
    // The terminal shows its cursor only where the user types (a field);
    // elsewhere the editors' own cursor bars stand for it.
    bool cursorVisible;
};

extern ScreenMemoryState ScreenMemory;

void ResetScreenMemory();

// Video services of the BIOS, 1-based coordinates.
void VideoSetCursor(int column, int row);
uint8_t VideoReadChar(int column, int row);
uint8_t VideoReadAttr(int column, int row);
// Writes ch count times from (column, row) on, running into the following rows.
void VideoWriteChars(int column, int row, uint8_t ch, uint8_t attr, int count);
// Window scrolls; lines 0 (or more than the window holds) blanks the window.
void VideoScrollUp(int x1, int y1, int x2, int y2, uint8_t attr, int lines);
void VideoScrollDown(int x1, int y1, int x2, int y2, uint8_t attr, int lines);
void VideoSetCursorShape(uint8_t top, uint8_t bottom);
void VideoShowCursor(bool visible);
