// The one-line field editor and the typed fields built on it.
#pragma once
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ui/key_commands.h"

using CharSet = std::bitset<256>;

extern const CharSet DigitChars;  // "+", "-", "0".."9"
extern const CharSet RealChars;   // "+", "-", ".", "0".."9"
extern const CharSet TextChars;   // every code from 32 to 255

std::string EditField(int column, int row, int maxLen, const std::string& initial, const CharSet& allowed, bool upcase);
// A file or path field: the text is bytes as the file system takes them
// (typed characters go there as UTF-8, names from disk keep their bytes),
// letters stay as typed, the text may grow to the longest path and scrolls
// sideways within width columns, marked at an end with more beyond it; Tab
// completes the name at its end. Otherwise as EditField.
std::string EditPathField(int column, int row, int width, const std::string& initial);
// The keys of every field as the key reference shows them.
std::span<const KeyCommand> FieldKeys();
int32_t EditNumber(int column, int row, int32_t current, int32_t min, int32_t max);
// The same, but a field left empty (Esc, Enter) while the proposal is out of
// range leaves the dialog: nothing.
std::optional<int32_t> EditNumberOrLeave(int column, int row, int32_t current, int32_t min, int32_t max);
double EditReal(int column, int row, double current, double min, double max);

std::string RepeatChar(uint8_t count, uint8_t ch);
std::string FormatHexByte(uint8_t value);
std::string FormatHexWord(uint16_t value);
