#include "platform/frame_writer.h"

#include <string_view>

#include "platform/cp437.h"

namespace {

// DOS colour numbers run blue-green-red in bits 0-2; ANSI's run red-green-blue.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

const char kSyncBegin[] = "\x1b[?2026h";
const char kSyncEnd[] = "\x1b[?2026l";

void AppendNumber(std::string& out, int n) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (count > 0) out += digits[--count];
}

// The BIOS hides the cursor when bit 5 of the top scan line is set; a cursor
// of more than a few scan lines reads as the block, the rest as underline.
// DECSCUSR 1 is the blinking block, 3 the blinking underline, as on the PC.
int CursorStyle(uint8_t top, uint8_t bottom) {
    if (top & 0x20) return 0;
    return (bottom >= top && bottom - top >= 4) ? 1 : 3;
}

}  // namespace

FrameWriter::FrameWriter(bool monochrome) : monochrome_(monochrome) {}

void FrameWriter::RequestFullRedraw() { full_ = true; }

void FrameWriter::MoveTo(int column, int row) {
    if (termRow_ == row && termColumn_ == column) return;
    if (termRow_ == row && termColumn_ > 0 && column > termColumn_) {
        out_ += "\x1b[";
        if (column - termColumn_ > 1) AppendNumber(out_, column - termColumn_);
        out_ += 'C';
    } else {
        out_ += "\x1b[";
        AppendNumber(out_, row);
        out_ += ';';
        AppendNumber(out_, column);
        out_ += 'H';
    }
    termColumn_ = column;
    termRow_ = row;
}

void FrameWriter::AppendColourSgr(uint8_t attr) {
    out_ += "\x1b[0;";
    if (attr & 0x80) out_ += "5;";
    int fg = attr & 0x0F;
    AppendNumber(out_, (fg >= 8 ? 90 : 30) + kAnsiColour[fg & 7]);
    out_ += ';';
    AppendNumber(out_, 40 + kAnsiColour[(attr >> 4) & 7]);
    out_ += 'm';
}

void FrameWriter::AppendMonochromeSgr(uint8_t attr) {
    out_ += "\x1b[0";
    if (attr & 0x08) out_ += ";1";
    if (attr & 0x80) out_ += ";5";
    if (attr & 0x70) out_ += ";7";
    out_ += 'm';
}

// What an attribute looks like on this terminal: in monochrome only bold,
// blink and reverse video tell attributes apart.
int FrameWriter::Look(uint8_t attr) const {
    return monochrome_ ? (attr & 0x88) | ((attr & 0x70) != 0 ? 1 : 0) : attr;
}

void FrameWriter::SetAttr(uint8_t attr) {
    if (termLook_ == Look(attr)) return;
    if (monochrome_) AppendMonochromeSgr(attr);
    else AppendColourSgr(attr);
    termLook_ = Look(attr);
}

void FrameWriter::AppendCursor(const ScreenMemoryState& screen) {
    int style = CursorStyle(screen.cursorTop, screen.cursorBottom);
    bool hidden = style == 0;
    if (hidden != shownHidden_ || full_) {
        out_ += hidden ? "\x1b[?25l" : "\x1b[?25h";
        shownHidden_ = hidden;
    }
    if (!hidden && style != shownShape_) {
        out_ += "\x1b[";
        AppendNumber(out_, style);
        out_ += " q";
        shownShape_ = style;
    }
    MoveTo(screen.cursorColumn, screen.cursorRow);
    shownCursorColumn_ = screen.cursorColumn;
    shownCursorRow_ = screen.cursorRow;
}

const std::string& FrameWriter::Build(const ScreenMemoryState& screen) {
    out_.clear();
    out_ += kSyncBegin;
    size_t empty = out_.size();
    if (full_) {
        out_ += "\x1b[0m\x1b[H\x1b[2J";
        termLook_ = -1;
        termColumn_ = termRow_ = 0;
        shownShape_ = -1;
    }
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            int offset = ((row - 1) * kScreenColumns + (column - 1)) * 2;
            uint8_t ch = screen.bytes[offset], attr = screen.bytes[offset + 1];
            if (!full_ && shown_[offset] == ch && shown_[offset + 1] == attr) continue;
            MoveTo(column, row);
            SetAttr(attr);
            out_ += Cp437GlyphUtf8(ch);
            shown_[offset] = ch;
            shown_[offset + 1] = attr;
            // After the last column the terminal waits to wrap; its cursor
            // position is then not one we can count on.
            termColumn_ = column < kScreenColumns ? column + 1 : 0;
            if (termColumn_ == 0) termRow_ = 0;
        }
    }
    bool cellsSent = out_.size() > empty;
    if (cellsSent || full_ || screen.cursorColumn != shownCursorColumn_ ||
        screen.cursorRow != shownCursorRow_ ||
        CursorStyle(screen.cursorTop, screen.cursorBottom) != (shownHidden_ ? 0 : shownShape_))
        AppendCursor(screen);
    full_ = false;
    if (out_.size() == empty) {
        out_.clear();
        return out_;
    }
    out_ += kSyncEnd;
    return out_;
}

bool MonochromeWanted(const char* noColor, const char* term) {
    if (noColor != nullptr && noColor[0] != '\0') return true;
    if (term == nullptr) return false;
    // Terminals of the dumb and vt100 kind, and the "-m"/"-mono" entries.
    std::string_view name(term);
    static const char* const kWithoutColour[] = {"dumb", "vt52", "vt100", "vt102", "vt220"};
    for (const char* known : kWithoutColour)
        if (name == known) return true;
    return name.ends_with("-mono") || name.ends_with("-m");
}
