/*
 * Keeps the text screen as one global array of character and attribute pairs, with the cursor's
 * place, shape and visibility beside it. The Video functions take 1-based coordinates and turn
 * them into array offsets. Positions off the screen are ignored or read as 0, and scroll windows
 * are cut to the screen before any row is moved.
 */
#include "platform/screen_memory.h"

#include <cstring>

ScreenMemoryState ScreenMemory;

void ResetScreenMemory() {
    for (int i = 0; i < kScreenColumns * kScreenRows; ++i) {
        ScreenMemory.bytes[2 * i] = ' ';
        ScreenMemory.bytes[2 * i + 1] = 0x07;
    }
    // The 80 x 25 cells fill bytes 0 to 3999; this is the extra byte at 4000, which the loop does
    // not reach.
    ScreenMemory.bytes[kScreenBytes - 1] = 0;
    ScreenMemory.cursorColumn = 1;
    ScreenMemory.cursorRow = 1;
    ScreenMemory.cursorTop = 6;
    ScreenMemory.cursorBottom = 7;
    ScreenMemory.cursorVisible = false;
}

namespace {

// Does no range check, so callers must test or clamp first. Column 80 of row 25 gives offset 3998.
uint8_t* Cell(int column, int row) { return &ScreenMemory.bytes[((row - 1) * kScreenColumns + (column - 1)) * 2]; }

bool OnScreen(int column, int row) { return column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows; }

}  // namespace

void VideoSetCursor(int column, int row) {
    if (!OnScreen(column, row)) return;
    ScreenMemory.cursorColumn = static_cast<uint8_t>(column);
    ScreenMemory.cursorRow = static_cast<uint8_t>(row);
}

uint8_t VideoReadChar(int column, int row) { return OnScreen(column, row) ? Cell(column, row)[0] : 0; }

uint8_t VideoReadAttr(int column, int row) { return OnScreen(column, row) ? Cell(column, row)[1] : 0; }

void VideoWriteChars(int column, int row, uint8_t ch, uint8_t attr, int count) {
    if (!OnScreen(column, row)) return;
    int index = (row - 1) * kScreenColumns + (column - 1);
    // Stops at the last cell without scrolling. Five characters from column 79 of row 1 end in
    // column 3 of row 2.
    for (int i = 0; i < count && index < kScreenColumns * kScreenRows; ++i, ++index) {
        ScreenMemory.bytes[2 * index] = ch;
        ScreenMemory.bytes[2 * index + 1] = attr;
    }
}

namespace {

// Limits only the outer edges, so a window wholly off the screen comes out reversed: columns 90 to
// 95 become 90 to 80, which the callers reject.
void ClampWindow(int& x1, int& y1, int& x2, int& y2) {
    if (x1 < 1) x1 = 1;
    if (y1 < 1) y1 = 1;
    if (x2 > kScreenColumns) x2 = kScreenColumns;
    if (y2 > kScreenRows) y2 = kScreenRows;
}

void CopyRow(int x1, int x2, int fromRow, int toRow) {
    std::memmove(Cell(x1, toRow), Cell(x1, fromRow), static_cast<size_t>(x2 - x1 + 1) * 2);
}

void BlankRow(int x1, int x2, int row, uint8_t attr) {
    for (int c = x1; c <= x2; ++c) {
        Cell(c, row)[0] = ' ';
        Cell(c, row)[1] = attr;
    }
}

}  // namespace

void VideoScrollUp(int x1, int y1, int x2, int y2, uint8_t attr, int lines) {
    ClampWindow(x1, y1, x2, y2);
    if (x1 > x2 || y1 > y2) return;
    int height = y2 - y1 + 1;
    if (lines <= 0 || lines > height) lines = height;
    // Goes from the top down so that each row is read before it is overwritten. For rows 5 to 10
    // and 2 lines, 7 goes to 5 and so on to 10 to 8, then 9 and 10 are blanked.
    for (int r = y1; r + lines <= y2; ++r) CopyRow(x1, x2, r + lines, r);
    for (int r = y2 - lines + 1; r <= y2; ++r) BlankRow(x1, x2, r, attr);
}

void VideoScrollDown(int x1, int y1, int x2, int y2, uint8_t attr, int lines) {
    ClampWindow(x1, y1, x2, y2);
    if (x1 > x2 || y1 > y2) return;
    int height = y2 - y1 + 1;
    if (lines <= 0 || lines > height) lines = height;
    // Goes from the bottom up for the same reason; with lines equal to the height nothing is
    // copied and the whole window is blanked.
    for (int r = y2; r - lines >= y1; --r) CopyRow(x1, x2, r - lines, r);
    for (int r = y1; r < y1 + lines; ++r) BlankRow(x1, x2, r, attr);
}

void VideoSetCursorShape(uint8_t top, uint8_t bottom) {
    ScreenMemory.cursorTop = top;
    ScreenMemory.cursorBottom = bottom;
}

void VideoShowCursor(bool visible) { ScreenMemory.cursorVisible = visible; }
