#include "ui/line_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/files.h"
#include "platform/key_decoder.h"
#include "platform/screen_memory.h"
#include "ui/console.h"
#include "ui/field_text.h"
#include "ui/name_completion.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {

CharSet SetOf(const std::string& chars) {
    CharSet set;
    // Taken as unsigned, so that codes above 127 do not become negative positions in the set.
    for (unsigned char c : chars) set.set(c);
    return set;
}

CharSet CodesFrom(int first) {
    CharSet set;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int c = first; c < 256; ++c) set.set(c);
    return set;
}

struct Field {
    int column, row, maxLen;
    // A file or path field: UTF-8 on disk, letters as typed, paths as long
    // as the system takes them, scrolled sideways, Tab completing.
    bool path;
    FieldText initial;
    FieldText work;
    int cursor = 1;    // 1-based position in work
    size_t first = 0;  // path fields: the character at the field's left end
    bool insert = false;
    bool firstKey = true;
    bool done = false;
    bool tabBefore = false;  // path fields: the key before was a Tab that listed nothing
};

// What sounds after a key: the field's click, or a refusal's tone instead.
enum class Answer : uint8_t { kClick, kLimit, kUnknown };

// The marks at an end of a path field that has more text beyond it.
constexpr uint8_t kMoreLeft = 0x11, kMoreRight = 0x10;  // ◄ ►

// The text padded to the field, never drawn past column 80: a long text
// would otherwise wrap into the next row (and scroll the screen on row 25).
void DrawPlain(const Field& f) {
    std::string shown = PadRight(ShownText(f.work), static_cast<size_t>(f.maxLen));
    PlaceCursor(f.column, f.row);
    WriteText(Cut(shown, static_cast<size_t>(kScreenColumns - f.column + 1)));
    PlaceCursor(f.column + f.cursor - 1, f.row);
}

bool MoreOnTheRight(const Field& f) { return f.work.size() > f.first + static_cast<size_t>(f.maxLen); }

void DrawPath(const Field& f) {
    std::string shown;
    for (size_t i = f.first; i < f.first + static_cast<size_t>(f.maxLen); ++i)
        shown += i < f.work.size() ? static_cast<char>(f.work[i].shown) : ' ';
    if (f.first > 0) shown.front() = static_cast<char>(kMoreLeft);
    if (MoreOnTheRight(f)) shown.back() = static_cast<char>(kMoreRight);
    PlaceCursor(f.column, f.row);
    WriteText(shown);
    PlaceCursor(f.column + f.cursor - 1 - static_cast<int>(f.first), f.row);
}

void DrawField(const Field& f) {
    if (f.path)
        DrawPath(f);
    else
        DrawPlain(f);
}

// The last position the cursor may take in view: a mark is no place to type.
size_t LastInView(const Field& f) { return f.first + static_cast<size_t>(f.maxLen) - (MoreOnTheRight(f) ? 2 : 1); }

// The view follows the cursor, off the marks, and shows no blank run at
// the right while text is hidden on the left.
void Scroll(Field& f) {
    size_t width = static_cast<size_t>(f.maxLen), cursor = static_cast<size_t>(f.cursor - 1);
    f.first = f.work.size() + 1 <= width ? 0 : std::min(f.first, f.work.size() + 1 - width);
    if (f.first > 0 && cursor <= f.first) f.first = cursor > 0 ? cursor - 1 : 0;
    while (cursor > LastInView(f)) ++f.first;
}

void DeleteAtCursor(Field& f) {
    if (f.cursor <= static_cast<int>(f.work.size())) f.work.erase(f.work.begin() + (f.cursor - 1));
}

Answer HandleExtended(Field& f, uint8_t scan) {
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
        // A character the PC set lacks cannot be part of a name shown in it.
        case kNoPcCharacterScan: return f.path ? Answer::kUnknown : Answer::kClick;
        default: break;
    }
    return Answer::kClick;
}

size_t DiskLength(const FieldText& text) {
    size_t n = 0;
    for (const FieldChar& c : text) n += c.bytes.size();
    return n;
}

Answer HandleTyped(Field& f, uint8_t ch, const CharSet& allowed, bool upcase) {
    if (upcase) ch = UpCase(ch);
    if (!allowed.test(ch)) return Answer::kClick;
    if (f.firstKey) {
        f.work.clear();
        f.cursor = 1;
    }
    FieldChar typed = f.path ? TypedOnDisk(ch) : FieldChar{ch, std::string(1, static_cast<char>(ch))};
    size_t at = static_cast<size_t>(f.cursor - 1);
    bool inserts = f.insert && (f.path || static_cast<int>(f.work.size()) < f.maxLen);
    bool overwrites = at < f.work.size() && !inserts;
    size_t replaced = overwrites ? f.work[at].bytes.size() : 0;
    if (f.path && DiskLength(f.work) - replaced + typed.bytes.size() > kPathCapacity) return Answer::kLimit;
    if (overwrites)
        f.work[at] = typed;
    else
        f.work.insert(f.work.begin() + static_cast<long>(at), typed);
    if (f.work.size() > 255 && !f.path) f.work.resize(255);
    ++f.cursor;
    return Answer::kClick;
}

// Tab: the name at the end completed; when nothing more can be added, a
// second Tab in a row lists the matches to choose from.
Answer Complete(Field& f, bool again) {
    std::string text = DiskBytes(f.work);
    NameCompletion c = CompleteName(text);
    std::string chosen = c.completed;
    if (chosen == text) {
        if (c.names.empty() || !again) {
            f.tabBefore = true;
            return Answer::kLimit;
        }
        int i = ChooseName(c.names);
        if (i < 0) return Answer::kClick;
        chosen = c.directory + c.names[static_cast<size_t>(i)];
    } else {
        f.tabBefore = true;
    }
    if (chosen.size() > kPathCapacity) return Answer::kLimit;
    f.work = DiskFieldText(chosen);
    f.cursor = static_cast<int>(f.work.size()) + 1;
    return Answer::kClick;
}

Answer HandleKey(Field& f, PcKey k, const CharSet& allowed, bool upcase) {
    bool tabAgain = f.tabBefore;
    f.tabBefore = false;
    if (k.extended) return HandleExtended(f, k.code);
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
            f.work = f.work.empty() ? f.initial : FieldText();
            break;
        case key::Tab:
            if (f.path) return Complete(f, tabAgain);
            break;
        default: return HandleTyped(f, k.code, allowed, upcase);
    }
    return Answer::kClick;
}

void Sound(Answer answer) {
    switch (answer) {
        case Answer::kClick: ClickTone(); break;
        case Answer::kLimit: LimitTone(); break;
        case Answer::kUnknown: UnknownKeyTone(); break;
    }
}

void RunField(Field& f, const CharSet& allowed, bool upcase) {
    bool cursorWasVisible = ScreenMemory.cursorVisible;
    VideoShowCursor(true);
    {
        KeptAttribute kept;
        SetBackground(kBlue);
        SetForeground(kLightCyan);
        while (!f.done) {
            DrawField(f);
            Answer answer = HandleKey(f, ReadKeyCode(), allowed, upcase);
            f.firstKey = false;
            if (f.path)
                Scroll(f);
            else if (f.cursor > f.maxLen)
                f.cursor = f.maxLen;
            Sound(answer);
        }
    }
    DrawField(f);
    SetCursorShape(6, 7);
    VideoShowCursor(cursorWasVisible);
}

// Optional sign, then digits with an optional point and digits, or a point
// with or without digits (a lone point reads as 0); nothing after.
bool ParseReal(const std::string& text, double& value) {
    // FixedEight pads on the left, so a preset edited in place still begins with blanks.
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
    // A sign alone fails here, having neither digit nor point. The check by hand also keeps out
    // forms that strtod would take, such as 1e5 or inf.
    if (points > 1 || (points == 0 && digits == 0)) return false;
    // strtod reads a point without digits as no number at all, which is 0.
    value = std::strtod(text.c_str() + start, nullptr);
    return true;
}

std::string FixedEight(double value) {
    char buffer[64];
    // 0.5 becomes three blanks and 0.50000000, 13 characters in all.
    std::snprintf(buffer, sizeof buffer, "%13.8f", value);
    return buffer;
}

}  // namespace

const CharSet DigitChars = SetOf("+-0123456789");
const CharSet RealChars = SetOf("+-.0123456789");
const CharSet TextChars = CodesFrom(32);

std::string EditField(int column, int row, int maxLen, const std::string& initial, const CharSet& allowed,
                      bool upcase) {
    FieldText text = PlainFieldText(Cut(initial, 255));
    Field f{column, row, maxLen, false, text, text};
    RunField(f, allowed, upcase);
    return ShownText(f.work);
}

std::string EditPathField(int column, int row, int width, const std::string& initial) {
    FieldText text = DiskFieldText(Cut(initial, kPathCapacity));
    Field f{column, row, width, true, text, text};
    RunField(f, TextChars, false);
    return DiskBytes(f.work);
}

int32_t EditNumber(int column, int row, int32_t current, int32_t min, int32_t max) {
    int32_t value = current;
    for (;;) {
        std::string text = EditField(column, row, 5, Decimal(current), DigitChars, false);
        // Set anew in each round, so a number refused in the last one cannot pass for the current
        // value when the text is empty.
        value = current;
        if (text.empty() || ParseWhole(text, value))
            if (value >= min && value <= max) break;
    }
    // The text may stand at the left as it was typed; this puts the accepted number in its
    // right-aligned form.
    WriteAt(column, row, RightAligned(value, 5));
    return value;
}

std::optional<int32_t> EditNumberOrLeave(int column, int row, int32_t current, int32_t min, int32_t max) {
    if (current >= min && current <= max) return EditNumber(column, row, current, min, max);
    for (;;) {
        std::string text = EditField(column, row, 5, Decimal(current), DigitChars, false);
        if (text.empty()) return std::nullopt;
        int32_t value = current;
        if (ParseWhole(text, value) && value >= min && value <= max) {
            WriteAt(column, row, RightAligned(value, 5));
            return value;
        }
    }
}

double EditReal(int column, int row, double current, double min, double max) {
    for (;;) {
        std::string text = EditField(column, row, 14, FixedEight(current), RealChars, false);
        double value = current;
        // Enter on the untouched preset returns the value rounded to 8 decimals, a third as
        // 0.33333333; an emptied field returns it exactly.
        if (text.empty() || ParseReal(text, value))
            if (value >= min && value <= max) return value;
    }
}

namespace {
const KeyCommand kFieldKeys[] = {
    {Plain(key::Enter), nullptr, kFields, "Take the text; an empty file name or path aborts"},
    {Plain(key::Esc), nullptr, kFields, "Empty the field; again: the text offered back"},
    {Ext(scan::Left), nullptr, kFields, "Move; a long path scrolls sideways"},
    {Ext(scan::Right), nullptr, kFields, "Move; a long path scrolls sideways"},
    {Ext(scan::Home), nullptr, kFields, "To the start, to the end"},
    {Ext(scan::End), nullptr, kFields, "To the start, to the end"},
    {Ext(scan::Ins), nullptr, kFields, "Insert or overwrite"},
    {Ext(scan::Del), nullptr, kFields, "Delete the character at the cursor"},
    {Plain(key::Backspace), nullptr, kFields, "Delete the character before the cursor"},
    {Plain(key::Tab), nullptr, kFields, "File prompts: complete the name; twice: list"},
};
}  // namespace

std::span<const KeyCommand> FieldKeys() { return kFieldKeys; }

std::string RepeatChar(uint8_t count, uint8_t ch) { return std::string(count, static_cast<char>(ch)); }

std::string FormatHexByte(uint8_t value) {
    const char* digits = "0123456789ABCDEF";
    // The high four bits come first: 175 gives "AF", and 5 keeps its leading zero as "05".
    return {digits[value >> 4], digits[value & 15]};
}

std::string FormatHexWord(uint16_t value) {
    return FormatHexByte(static_cast<uint8_t>(value >> 8)) + FormatHexByte(static_cast<uint8_t>(value & 0xFF));
}
