// Small text helpers shared by every screen. Texts are byte strings in
// code page 437 with a fixed capacity.
#pragma once
#include <cstdint>
#include <string>

// The one place where a text is cut to its capacity.
std::string Cut(const std::string& text, size_t capacity);

std::string TrimRight(const std::string& text);
std::string BlankControlChars(const std::string& text);
std::string PadRight(const std::string& text, size_t width);
// Letters a..z as A..Z, every other code as it is (the PC's upper-casing of keys and names).
uint8_t UpCase(uint8_t code);
std::string UpperCase(const std::string& text);
std::string FormatFiveDigits(uint16_t value);

// Decimal text of value, right-aligned in width columns (longer values are not cut).
std::string RightAligned(int64_t value, size_t width);
std::string Decimal(int64_t value);
// A non-negative value with two decimals, rounded half away from zero (7.625
// is 7.63): the one rounding of seconds wherever they are shown.
std::string TwoDecimals(double value);
// A whole number: leading blanks, an optional sign, then at least one digit
// and nothing after; false when the text is none or beyond 32 bits.
bool ParseWhole(const std::string& text, int32_t& value);
