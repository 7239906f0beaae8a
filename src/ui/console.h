// The text console of the PC: one current attribute, one cursor shared with
// the video services, text output with wrapping and scrolling, the keyboard
// and the speaker.
#pragma once
#include <cstdint>
#include <string>

extern uint8_t CurrentAttr;

void ResetConsole();

void SetForeground(uint8_t colour);
void SetBackground(uint8_t colour);
void PlaceCursor(int column, int row);
int CursorLine();
int CursorColumn();
void WriteText(const std::string& text);
void NewLine();
void ClearScreen();
void ClearToLineEnd();
uint8_t ReadKey();
bool KeyAvailable();
void SpeakerOn(uint16_t hz);
void SpeakerOff();
void Delay(uint16_t ms);
