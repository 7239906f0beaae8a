#include "ui/line_editor.h"

#include <cstdio>
#include <cstdlib>

#include "platform/screen_memory.h"
#include "ui/console.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {

CharSet SetOf(const std::string& chars) {
    CharSet set;
    for (unsigned char c : chars) set.set(c);
    return set;
}

CharSet CodesFrom(int first) {
    CharSet set;
    for (int c = first; c < 256; ++c) set.set(c);
    return set;
}

struct Field {
    int column, row, maxLen;
    std::string initial;
    std::string work;
    int cursor = 1;  // 1-based position in work
    bool insert = false;
    bool firstKey = true;
    bool done = false;
};

// The text padded to the field, never drawn past column 80: a long text
// would otherwise wrap into the next row (and scroll the screen on row 25).
void DrawField(const Field& f) {
    std::string shown = PadRight(f.work, static_cast<size_t>(f.maxLen));
    PlaceCursor(f.column, f.row);
    WriteText(Cut(shown, static_cast<size_t>(kScreenColumns - f.column + 1)));
    PlaceCursor(f.column + f.cursor - 1, f.row);
}

void DeleteAtCursor(Field& f) {
    if (f.cursor <= static_cast<int>(f.work.size())) f.work.erase(static_cast<size_t>(f.cursor - 1), 1);
}

void HandleExtended(Field& f, uint8_t scan) {
    int length = static_cast<int>(f.work.size());
    switch (scan) {
        case scan::Right:
            if (f.cursor <= length) ++f.cursor;
            break;
        case scan::Left:
            if (f.cursor > 1) --f.cursor;
            break;
        case scan::Home: f.cursor = 1; break;
        case scan::End: f.cursor = length + 1; break;
        case scan::Del: DeleteAtCursor(f); break;
        case scan::Ins:
            f.insert = !f.insert;
            if (f.insert)
                SetCursorShape(0, 7);
            else
                SetCursorShape(6, 7);
            break;
        default: break;
    }
}

void HandleTyped(Field& f, uint8_t ch, const CharSet& allowed, bool upcase) {
    if (upcase) ch = UpCase(ch);
    if (!allowed.test(ch)) return;
    if (f.firstKey) {
        f.work.clear();
        f.cursor = 1;
    }
    size_t at = static_cast<size_t>(f.cursor - 1);
    if (at >= f.work.size())
        f.work += static_cast<char>(ch);
    else if (f.insert && static_cast<int>(f.work.size()) < f.maxLen)
        f.work.insert(at, 1, static_cast<char>(ch));
    else
        f.work[at] = static_cast<char>(ch);
    f.work = Cut(f.work, 255);
    ++f.cursor;
}

void HandleKey(Field& f, PcKey k, const CharSet& allowed, bool upcase) {
    if (k.extended) {
        HandleExtended(f, k.code);
        return;
    }
    switch (k.code) {
        case key::Backspace:
            if (f.cursor > 1) {
                --f.cursor;
                DeleteAtCursor(f);
            }
            break;
        case key::Enter: f.done = true; break;
        case key::Esc:
            f.cursor = 1;
            f.work = f.work.empty() ? f.initial : std::string();
            break;
        default: HandleTyped(f, k.code, allowed, upcase); break;
    }
}

// Optional sign, then digits with an optional point and digits, or a point
// with or without digits (a lone point reads as 0); nothing after.
bool ParseReal(const std::string& text, double& value) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    size_t i = start;
    if (text[i] == '+' || text[i] == '-') ++i;
    size_t digits = 0, points = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == '.')
            ++points;
        else if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else
            return false;
    }
    if (points > 1 || (points == 0 && digits == 0)) return false;
    // strtod reads a point without digits as no number at all, which is 0.
    value = std::strtod(text.c_str() + start, nullptr);
    return true;
}

std::string FixedEight(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%13.8f", value);
    return buffer;
}

}  // namespace

const CharSet DigitChars = SetOf("+-0123456789");
const CharSet RealChars = SetOf("+-.0123456789");
const CharSet TextChars = CodesFrom(32);

std::string EditField(int column, int row, int maxLen, const std::string& initial, const CharSet& allowed,
                      bool upcase) {
    Field f{column, row, maxLen, Cut(initial, 255), Cut(initial, 255)};
    {
        KeptAttribute kept;
        SetBackground(kBlue);
        SetForeground(kLightCyan);
        while (!f.done) {
            DrawField(f);
            HandleKey(f, ReadKeyCode(), allowed, upcase);
            f.firstKey = false;
            if (f.cursor > f.maxLen) f.cursor = f.maxLen;
            ClickTone();
        }
    }
    DrawField(f);
    SetCursorShape(6, 7);
    return f.work;
}

int32_t EditNumber(int column, int row, int32_t current, int32_t min, int32_t max) {
    int32_t value = current;
    for (;;) {
        std::string text = EditField(column, row, 5, Decimal(current), DigitChars, false);
        value = current;
        if (text.empty() || ParseWhole(text, value))
            if (value >= min && value <= max) break;
    }
    WriteAt(column, row, RightAligned(value, 5));
    return value;
}

double EditReal(int column, int row, double current, double min, double max) {
    for (;;) {
        std::string text = EditField(column, row, 14, FixedEight(current), RealChars, false);
        double value = current;
        if (text.empty() || ParseReal(text, value))
            if (value >= min && value <= max) return value;
    }
}

std::string RepeatChar(uint8_t count, uint8_t ch) { return std::string(count, static_cast<char>(ch)); }

std::string FormatHexByte(uint8_t value) {
    const char* digits = "0123456789ABCDEF";
    return {digits[value >> 4], digits[value & 15]};
}

std::string FormatHexWord(uint16_t value) {
    return FormatHexByte(static_cast<uint8_t>(value >> 8)) + FormatHexByte(static_cast<uint8_t>(value & 0xFF));
}
