// The program's own drawing primitives on the console and the video services.
#pragma once
#include <cstdint>
#include <string>

#include "platform/screen_memory.h"

struct ScreenImage {
    uint8_t bytes[kScreenBytes];
};
// Byte 0 the saved attribute, bytes 1..4001 the screen.
struct ScreenState {
    uint8_t bytes[kScreenBytes + 1];
};
constexpr uint32_t kScreenImageBytes = kScreenBytes;
constexpr uint32_t kScreenStateBytes = kScreenBytes + 1;

enum BoxStyle : uint8_t { kSingle = 0, kDouble = 1 };

void SaveScreen(ScreenImage& image);
void RestoreScreen(const ScreenImage& image);
void PushScreen(ScreenState& state);
void PopScreen(const ScreenState& state);
void WriteAt(int column, int row, const std::string& text);
void WriteCentered(const std::string& text);
void DrawBox(int x1, int y1, int x2, int y2, uint8_t style, bool clear, bool shadow);
void ClearWindow(int x1, int y1, int x2, int y2, uint8_t attr);
void ScrollUp(int x1, int y1, int x2, int y2, uint8_t attr, int lines);
void ScrollDown(int x1, int y1, int x2, int y2, uint8_t attr, int lines);
void FillCells(uint16_t count, uint8_t ch);
void SetCursorShape(uint8_t top, uint8_t bottom);

void FlushKeys();

void Tone(uint16_t hz, uint16_t ms);
// The feedback tones: a key without meaning, a move or change refused at a
// limit, and the click of every key in a field.
void UnknownKeyTone();
void LimitTone();
void ClickTone();
void AlarmSignal();
void DoneSignal();
constexpr const char* ProgramVersion = "2.12";
std::string CreditText();

// Tracvox + " V" + version + the credit part ending with CreditText.
std::string BannerLine();
