/*
 * Cuts, pads, converts and parses the short texts that the screens show and the fields return. The
 * helpers work byte by byte, hold no state and return new strings, leaving their arguments as they
 * were. ParseWhole alone can fail, and it writes its result only on success.
 */
#include "ui/text_utils.h"

#include <cmath>

std::string Cut(const std::string& text, size_t capacity) {
    return text.size() <= capacity ? text : text.substr(0, capacity);
}

// The loop compares unsigned codes; as signed chars, those from 128 up would be negative and be
// trimmed like blanks.
std::string TrimRight(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
    return text.substr(0, end);
}

std::string BlankControlChars(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return result;
}

std::string PadRight(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

uint8_t UpCase(uint8_t code) { return code >= 'a' && code <= 'z' ? static_cast<uint8_t>(code - 'a' + 'A') : code; }

std::string UpperCase(const std::string& text) {
    std::string result = text;
    for (char& c : result) c = static_cast<char>(UpCase(static_cast<uint8_t>(c)));
    return result;
}

std::string Decimal(int64_t value) { return std::to_string(value); }

std::string TwoDecimals(double value) {
    // Rounding comes before the split, so a carry reaches the whole part: 1.999 becomes 200 and
    // prints as "2.00".
    const int64_t hundredths = std::llround(value * 100.0);
    const int64_t fraction = hundredths % 100;
    // A fraction below 10 needs its zero: 705 gives "7" and 5, printed as "7.05".
    return Decimal(hundredths / 100) + (fraction < 10 ? ".0" : ".") + Decimal(fraction);
}

std::string RightAligned(int64_t value, size_t width) {
    std::string digits = Decimal(value);
    return digits.size() >= width ? digits : std::string(width - digits.size(), ' ') + digits;
}

std::string FormatFiveDigits(uint16_t value) {
    std::string digits = Decimal(value);
    // A uint16_t has at most five digits (65535), so the count of zeros cannot go below 0.
    return std::string(5 - digits.size(), '0') + digits;
}

bool ParseWhole(const std::string& text, int32_t& value) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    // A sign alone is no number.
    if (i >= text.size()) return false;
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        magnitude = magnitude * 10 + (text[i] - '0');
        // Checked at each digit, so a long row of digits cannot overflow the 64-bit sum. The limit
        // is one above INT32_MAX because "-2147483648" is valid; the same number without the minus
        // fails the test after the loop.
        if (magnitude > 2147483648LL) return false;
    }
    int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT32_MAX) return false;
    value = static_cast<int32_t>(signedValue);
    return true;
}
