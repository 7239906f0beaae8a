/*
 * Draws text, frames and shadows, saves and restores the whole screen, and sounds the signals.
 * Columns and rows count from 1, and text and frames take their colours from CurrentAttr, so
 * callers set the colours first. SaveScreen and RestoreScreen copy only the screen cells, while
 * PushScreen and PopScreen carry CurrentAttr along. An image must be restored by the partner of
 * the call that saved it, since the two layouts differ by one byte.
 */
#include "ui/screen_primitives.h"

#include <cstring>

#include "platform/host.h"
#include "ui/console.h"

namespace {

// Corners top-left, top-right, bottom-left, bottom-right, vertical, horizontal.
const uint8_t kFrameSets[2][6] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD},
};

// Kept as a table so the credit is put together at run time.
const uint8_t kCreditBytes[12] = {'t', 'h', 'e', ' ', 'd', 'e', 'v', ' ', 't', 'e', 'a', 'm'};

// The mask 0x87 keeps the blink bit and the three low foreground bits and drops brightness and
// background, so the character stays readable in dark colours on black. Shading a cell twice gives
// the same result, so a box can be redrawn in place.
void ShadeCell(int column, int row) {
    VideoSetCursor(column, row);
    uint8_t ch = VideoReadChar(column, row);
    uint8_t attr = VideoReadAttr(column, row);
    VideoWriteChars(column, row, ch, attr & 0x87, 1);
}

}  // namespace

void SaveScreen(ScreenImage& image) { std::memcpy(image.bytes, ScreenMemory.bytes, kScreenBytes); }

void RestoreScreen(const ScreenImage& image) { std::memcpy(ScreenMemory.bytes, image.bytes, kScreenBytes); }

void PushScreen(ScreenState& state) {
    state.bytes[0] = CurrentAttr;
    std::memcpy(state.bytes + 1, ScreenMemory.bytes, kScreenBytes);
}

void PopScreen(const ScreenState& state) {
    std::memcpy(ScreenMemory.bytes, state.bytes + 1, kScreenBytes);
    CurrentAttr = state.bytes[0];
}

void WriteAt(int column, int row, const std::string& text) {
    PlaceCursor(column, row);
    WriteText(text);
}

void WriteCentered(const std::string& text) {
    // 36 characters start at 41 - 18 = 23 and end at 58, the middle of 80 columns. From 82
    // characters on the column would fall below 1, so longer text has to be cut before the call.
    PlaceCursor(41 - static_cast<int>(text.size() / 2), CursorLine());
    WriteText(text);
    NewLine();
}

void DrawBox(int x1, int y1, int x2, int y2, uint8_t style, bool clear, bool shadow) {
    if (clear) ClearWindow(x1, y1, x2, y2, CurrentAttr);
    // The mask keeps the index within the two frame sets for every style value.
    const uint8_t* frame = kFrameSets[style & 1];
    // A box too narrow for an inside gets an empty line instead of a negative length, which would
    // turn into a huge string size.
    std::string horizontal(x2 - x1 - 1 > 0 ? x2 - x1 - 1 : 0, static_cast<char>(frame[5]));
    WriteAt(x1, y1, std::string(1, static_cast<char>(frame[0])) + horizontal + static_cast<char>(frame[1]));
    WriteAt(x1, y2, std::string(1, static_cast<char>(frame[2])) + horizontal + static_cast<char>(frame[3]));
    std::string vertical(1, static_cast<char>(frame[4]));
    for (int r = y1 + 1; r <= y2 - 1; ++r) {
        WriteAt(x1, r, vertical);
        WriteAt(x2, r, vertical);
    }
    if (!shadow) return;
    // The shadow lies one cell to the right and one below: a box from 12,2 to 68,14 darkens column
    // 69 in rows 3 to 15 and row 15 in columns 13 to 69.
    for (int r = y1 + 1; r <= y2 + 1; ++r) ShadeCell(x2 + 1, r);
    for (int c = x1 + 1; c <= x2 + 1; ++c) ShadeCell(c, y2 + 1);
}

// A scroll by 0 lines blanks the whole window, as in the PC's video BIOS.
void ClearWindow(int x1, int y1, int x2, int y2, uint8_t attr) { VideoScrollUp(x1, y1, x2, y2, attr, 0); }

void ScrollUp(int x1, int y1, int x2, int y2, uint8_t attr, int lines) { VideoScrollUp(x1, y1, x2, y2, attr, lines); }

void ScrollDown(int x1, int y1, int x2, int y2, uint8_t attr, int lines) {
    VideoScrollDown(x1, y1, x2, y2, attr, lines);
}

void FillCells(uint16_t count, uint8_t ch) {
    if (count == 0) return;
    VideoWriteChars(CursorColumn(), CursorLine(), ch, CurrentAttr, count);
}

void SetCursorShape(uint8_t top, uint8_t bottom) { VideoSetCursorShape(top, bottom); }

void FlushKeys() {
    ActiveHost().DropPendingEsc();
    while (KeyAvailable()) ReadKeyCode();
}

void Tone(uint16_t hz, uint16_t ms) {
    SpeakerOn(hz);
    Delay(ms);
    SpeakerOff();
}

void UnknownKeyTone() {
    FeedbackTone(75, 100);
    RefusalBell();
}

void LimitTone() {
    FeedbackTone(50, 75);
    RefusalBell();
}

void ClickTone() { FeedbackTone(2000, 9); }

// Each Tone waits until it has ended, so the signal takes 4 * 75 = 300 ms before the caller goes
// on to read a key.
void AlarmSignal() {
    Tone(1000, 75);
    Tone(500, 75);
    Tone(250, 75);
    Tone(750, 75);
}

void DoneSignal() {
    for (int i = 0; i < 3; ++i) {
        Tone(1000, 80);
        Delay(15);
    }
}

// The table has no closing zero, so the length must be passed along.
std::string CreditText() { return std::string(reinterpret_cast<const char*>(kCreditBytes), sizeof kCreditBytes); }

std::string BannerLine() { return "Tracvox V" + std::string(ProgramVersion) + " made by " + CreditText(); }
