#include "platform/frame_writer.h"

#include <cstring>

#include "platform/cp437.h"

namespace {

const char kSyncBegin[] = "\x1b[?2026h";
const char kSyncEnd[] = "\x1b[?2026l";

constexpr int kRowBytes = kScreenColumns * 2;
constexpr uint8_t kMarginAttr = 0x19;  // the backdrop: light blue on blue
constexpr int kRedHue = 4;             // red and, with the bright bit, light red
// A scroll costs about as much as this many cells sent (margins set, the
// cursor moved, the index, margins back).
constexpr int kScrollCostCells = 12;

// The BIOS hides the cursor when bit 5 of the top scan line is set; a cursor
// of more than a few scan lines reads as the block, the rest as underline.
// DECSCUSR 1 is the blinking block, 3 the blinking underline, as on the PC.
int CursorStyle(uint8_t top, uint8_t bottom) {
    if (top & 0x20) return 0;
    return (bottom >= top && bottom - top >= 4) ? 1 : 3;
}

// The cursor as the terminal is to show it: 0 when hidden.
int ShownStyle(const ScreenMemoryState& screen) {
    return screen.cursorVisible ? CursorStyle(screen.cursorTop, screen.cursorBottom) : 0;
}

// A blank shows only its background (and an underline): it can be sent in
// any foreground.
bool Blank(uint8_t ch) { return ch == ' ' || ch == 0x00 || ch == 0xFF; }

void AppendParameter(std::string& sgr, const char* parameter) {
    if (sgr.size() > 2) sgr += ';';
    sgr += parameter;
}

}  // namespace

FrameWriter::FrameWriter(ColourDepth depth) : depth_(depth) {}

void FrameWriter::RequestFullRedraw() { full_ = true; }

void FrameWriter::SetTerminalSize(int columns, int rows) {
    terminalColumns_ = columns;
    terminalRows_ = rows;
    originColumn_ = columns > kScreenColumns ? (columns - kScreenColumns) / 2 : 0;
    originRow_ = rows > kScreenRows ? (rows - kScreenRows) / 2 : 0;
    full_ = true;
}

// At the terminal's top left the screen's own (1, 1) is known; elsewhere the
// position is one to move to afresh.
void FrameWriter::TerminalCursorHomed() {
    bool atOrigin = originColumn_ == 0 && originRow_ == 0;
    termColumn_ = termRow_ = atOrigin ? 1 : 0;
}

void FrameWriter::ClearTerminal() {
    termLookKnown_ = false;
    out_ += "\x1b[0m\x1b[H\x1b[2J";
    if (originColumn_ > 0 || originRow_ > 0) DrawMargins();
    TerminalCursorHomed();
}

// The margins are written as blanks: an erase fills with the terminal's own
// background where it has no background-colour erase (tmux, screen).
void FrameWriter::DrawMargins() {
    SetAttr(' ', kMarginAttr);
    int right = terminalColumns_ - originColumn_ - kScreenColumns;
    for (int row = 1; row <= terminalRows_; ++row) {
        out_ += "\x1b[";
        AppendNumber(out_, row);
        out_ += 'H';
        bool besideScreen = row > originRow_ && row <= originRow_ + kScreenRows;
        if (!besideScreen) {
            out_.append(static_cast<size_t>(terminalColumns_), ' ');
            continue;
        }
        out_.append(static_cast<size_t>(originColumn_), ' ');
        if (right <= 0) continue;
        out_ += "\x1b[";
        AppendNumber(out_, row);
        out_ += ';';
        AppendNumber(out_, originColumn_ + kScreenColumns + 1);
        out_ += 'H';
        out_.append(static_cast<size_t>(right), ' ');
    }
}

FrameWriter::Look FrameWriter::LookOf(uint8_t attr) const {
    Look look;
    look.blink = (attr & 0x80) != 0;
    int foreground = attr & 0x0F, background = (attr >> 4) & 0x07;
    if (depth_ == ColourDepth::kMonochrome) {
        // Black is the plain console's background and blue the editors': both
        // show as plain text, every other background (cursors, highlights,
        // dialogs) as reverse video, and bright foregrounds as bold. Red on a
        // plain background stands out by its hue alone (a muted channel's
        // title beside white ones), so it is underlined there.
        look.bold = foreground >= 8;
        look.reverse = background > 1;
        look.underline = !look.reverse && (foreground & 7) == kRedHue;
        return look;
    }
    // Most terminals' own yellow is close to their bright yellow, and so on
    // for every hue: a bright colour on its own dark form would vanish.
    if (depth_ == ColourDepth::kAnsi16 && background != 0 && foreground == background + 8) foreground = 0;
    look.foreground = foreground;
    look.background = background;
    return look;
}

bool FrameWriter::Shows(uint8_t ch, uint8_t attr) const {
    if (!termLookKnown_) return false;
    Look look = LookOf(attr);
    if (Blank(ch))
        return look.background == termLook_.background && look.reverse == termLook_.reverse &&
               look.underline == termLook_.underline;
    return look == termLook_;
}

void FrameWriter::SetAttr(uint8_t ch, uint8_t attr) {
    if (Shows(ch, attr)) return;
    Look look = LookOf(attr);
    std::string sgr = "\x1b[";
    // Monochrome turns an attribute off with a reset, which every terminal
    // knows; colour terminals all know 25, "blink off".
    bool reset = !termLookKnown_ || (termLook_.bold && !look.bold) || (termLook_.reverse && !look.reverse) ||
                 (termLook_.underline && !look.underline) ||
                 (depth_ == ColourDepth::kMonochrome && termLook_.blink && !look.blink);
    if (reset) AppendParameter(sgr, "0");
    Look from = reset ? Look{} : termLook_;
    if (look.bold && !from.bold) AppendParameter(sgr, "1");
    if (look.blink != from.blink) AppendParameter(sgr, look.blink ? "5" : "25");
    if (look.reverse && !from.reverse) AppendParameter(sgr, "7");
    if (look.underline && !from.underline) AppendParameter(sgr, "4");
    if (depth_ != ColourDepth::kMonochrome) {
        if (reset || look.foreground != from.foreground) {
            if (sgr.size() > 2) sgr += ';';
            AppendColour(sgr, look.foreground, false, depth_);
        }
        if (reset || look.background != from.background) {
            if (sgr.size() > 2) sgr += ';';
            AppendColour(sgr, look.background, true, depth_);
        }
    }
    out_ += sgr;
    out_ += 'm';
    termLook_ = look;
    termLookKnown_ = true;
}

void FrameWriter::MoveTo(int column, int row) {
    if (termRow_ == row && termColumn_ == column) return;
    out_ += "\x1b[";
    if (termRow_ == row && termColumn_ > 0 && column > termColumn_) {
        if (column - termColumn_ > 1) AppendNumber(out_, column - termColumn_);
        out_ += 'C';
    } else {
        int terminalRow = row + originRow_, terminalColumn = column + originColumn_;
        if (terminalRow > 1 || terminalColumn > 1) AppendNumber(out_, terminalRow);
        if (terminalColumn > 1) {
            out_ += ';';
            AppendNumber(out_, terminalColumn);
        }
        out_ += 'H';
    }
    termColumn_ = column;
    termRow_ = row;
}

// Between two changed cells of a row, sending the unchanged ones again can be
// shorter than a cursor move: then they are sent.
bool FrameWriter::FillGap(const ScreenMemoryState& screen, int column, int row) {
    if (termRow_ != row || termColumn_ <= 0 || termColumn_ >= column) return false;
    size_t moveCost = column - termColumn_ > 1 ? (column - termColumn_ >= 10 ? 5 : 4) : 3;
    std::string gap;
    for (int c = termColumn_; c < column; ++c) {
        int offset = ((row - 1) * kScreenColumns + (c - 1)) * 2;
        if (!Shows(screen.bytes[offset], screen.bytes[offset + 1])) return false;
        gap += Cp437GlyphUtf8(screen.bytes[offset]);
        if (gap.size() > moveCost) return false;
    }
    out_ += gap;
    termColumn_ = column;
    return true;
}

int FrameWriter::RowDifference(const ScreenMemoryState& screen, int row, int shownRow) const {
    if (rowUnknown_[shownRow - 1]) return kScreenColumns;
    const uint8_t* now = screen.bytes + (row - 1) * kRowBytes;
    const uint8_t* was = shown_ + (shownRow - 1) * kRowBytes;
    int differing = 0;
    for (int i = 0; i < kRowBytes; i += 2)
        if (now[i] != was[i] || now[i + 1] != was[i + 1]) ++differing;
    return differing;
}

// The one scroll of a region that saves most cells, if one saves any: rows
// a..b showing what the terminal shows lines rows further down (or up), and
// the rows the scroll blanks sent whole.
FrameWriter::Scroll FrameWriter::FindScroll(const ScreenMemoryState& screen) const {
    int inPlace[kScreenRows + 1];
    // blankCost[r]: cells to send for rows 1..r-1 if a scroll blanked them.
    int blankCost[kScreenRows + 2] = {};
    int changed = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
        inPlace[row] = RowDifference(screen, row, row);
        changed += inPlace[row];
        blankCost[row + 1] = blankCost[row] + kScreenColumns - inPlace[row];
    }
    Scroll best;
    int bestGain = kScrollCostCells;
    // A scroll would blank the margins beside its rows as well.
    if (changed <= bestGain || originColumn_ > 0) return best;
    for (int lines = 1 - kScreenRows; lines < kScreenRows; ++lines) {
        if (lines == 0) continue;
        int n = lines > 0 ? lines : -lines;
        int first = lines > 0 ? 1 : 1 + n, last = lines > 0 ? kScreenRows - n : kScreenRows;
        // saved[r]: cells saved by rows first..r-1 taking the moved contents.
        int saved[kScreenRows + 2] = {};
        for (int row = first; row <= last; ++row)
            saved[row + 1] = saved[row] + inPlace[row] - RowDifference(screen, row, row + lines);
        for (int a = first; a <= last; ++a)
            for (int b = a; b <= last; ++b) {
                int blankFrom = lines > 0 ? b + 1 : a - n;
                int gain = saved[b + 1] - saved[a] - (blankCost[blankFrom + n] - blankCost[blankFrom]);
                if (gain > bestGain) {
                    bestGain = gain;
                    best = lines > 0 ? Scroll{a, b + n, lines} : Scroll{a - n, b, lines};
                }
            }
    }
    return best;
}

// A scroll region (DECSTBM) and index or reverse index at its edge; both
// set the cursor home. The blanked rows take whatever colours the terminal
// fills with, so they count as unknown.
void FrameWriter::ApplyScroll(const Scroll& scroll) {
    int n = scroll.lines > 0 ? scroll.lines : -scroll.lines;
    out_ += "\x1b[";
    AppendNumber(out_, scroll.top + originRow_);
    out_ += ';';
    AppendNumber(out_, scroll.bottom + originRow_);
    out_ += 'r';
    TerminalCursorHomed();
    MoveTo(1, scroll.lines > 0 ? scroll.bottom : scroll.top);
    for (int i = 0; i < n; ++i)
        out_ += scroll.lines > 0 ? "\x1b"
                                   "D"
                                 : "\x1bM";
    out_ += "\x1b[r";
    TerminalCursorHomed();
    int kept = scroll.bottom - scroll.top + 1 - n;
    int to = scroll.lines > 0 ? scroll.top : scroll.top + n;
    int from = scroll.lines > 0 ? scroll.top + n : scroll.top;
    std::memmove(shown_ + (to - 1) * kRowBytes, shown_ + (from - 1) * kRowBytes, static_cast<size_t>(kept) * kRowBytes);
    std::memmove(rowUnknown_ + (to - 1), rowUnknown_ + (from - 1), static_cast<size_t>(kept));
    int blankFrom = scroll.lines > 0 ? scroll.bottom - n + 1 : scroll.top;
    for (int row = blankFrom; row < blankFrom + n; ++row) rowUnknown_[row - 1] = true;
}

void FrameWriter::AppendCursor(const ScreenMemoryState& screen) {
    int style = ShownStyle(screen);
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
        ClearTerminal();
        shownShape_ = -1;
        std::memset(rowUnknown_, 0, sizeof rowUnknown_);
    } else if (Scroll scroll = FindScroll(screen); scroll.lines != 0) {
        ApplyScroll(scroll);
    }
    for (int row = 1; row <= kScreenRows; ++row) {
        bool unknown = full_ || rowUnknown_[row - 1];
        for (int column = 1; column <= kScreenColumns; ++column) {
            int offset = ((row - 1) * kScreenColumns + (column - 1)) * 2;
            uint8_t ch = screen.bytes[offset], attr = screen.bytes[offset + 1];
            if (!unknown && shown_[offset] == ch && shown_[offset + 1] == attr) continue;
            if (!FillGap(screen, column, row)) MoveTo(column, row);
            SetAttr(ch, attr);
            out_ += Cp437GlyphUtf8(ch);
            shown_[offset] = ch;
            shown_[offset + 1] = attr;
            // After the last column the terminal waits to wrap; its cursor
            // position is then not one we can count on.
            termColumn_ = column < kScreenColumns ? column + 1 : 0;
            if (termColumn_ == 0) termRow_ = 0;
        }
        rowUnknown_[row - 1] = false;
    }
    bool cellsSent = out_.size() > empty;
    if (cellsSent || full_ || screen.cursorColumn != shownCursorColumn_ || screen.cursorRow != shownCursorRow_ ||
        ShownStyle(screen) != (shownHidden_ ? 0 : shownShape_))
        AppendCursor(screen);
    full_ = false;
    if (out_.size() == empty) {
        out_.clear();
        return out_;
    }
    out_ += kSyncEnd;
    return out_;
}
