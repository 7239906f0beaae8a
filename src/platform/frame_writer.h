// Builds what the terminal must receive so that it shows the screen memory:
// only the cells that differ from what it shows already (a shadow copy),
// rows that moved as a block as a scroll of that region, only the rendition
// that changes, the cursor and its shape, all in one buffer inside
// synchronised-output markers so the terminal paints the frame at once.
// Needs no terminal: the bytes are only built here.
#pragma once
#include <cstdint>
#include <string>

#include "platform/screen_memory.h"
#include "platform/sgr.h"

class FrameWriter {
public:
    explicit FrameWriter(ColourDepth depth = ColourDepth::kAnsi16);

    ColourDepth Depth() const { return depth_; }
    bool Monochrome() const { return depth_ == ColourDepth::kMonochrome; }
    // The terminal's contents are unknown (first frame, resume, resize): the
    // next frame clears and draws everything.
    void RequestFullRedraw();
    // The terminal's size: a larger one shows the screen in its middle, the
    // cells around it blank in the backdrop's blue. Takes a full redraw.
    void SetTerminalSize(int columns, int rows);
    // The bytes that bring the terminal from its shown state to screen; empty
    // when nothing changed. The shown state counts as updated.
    const std::string& Build(const ScreenMemoryState& screen);

    // How a cell's attribute is rendered; two attributes that look the same
    // need no new SGR between them.
    struct Look {
        int foreground = -1, background = -1;  // DOS colours; -1 in monochrome
        bool blink = false, bold = false, reverse = false, underline = false;
        bool operator==(const Look&) const = default;
    };
    Look LookOf(uint8_t attr) const;

private:
    // Rows top..bottom move up by lines (down when negative).
    struct Scroll {
        int top = 0, bottom = 0, lines = 0;
    };
    Scroll FindScroll(const ScreenMemoryState& screen) const;
    void ApplyScroll(const Scroll& scroll);
    int RowDifference(const ScreenMemoryState& screen, int row, int shownRow) const;
    void MoveTo(int column, int row);
    bool FillGap(const ScreenMemoryState& screen, int column, int row);
    // True when the character in this attribute needs no new SGR.
    bool Shows(uint8_t ch, uint8_t attr) const;
    void SetAttr(uint8_t ch, uint8_t attr);
    void AppendCursor(const ScreenMemoryState& screen);
    void ClearTerminal();
    void DrawMargins();
    // After a command that homes the terminal's cursor (to its own top left).
    void TerminalCursorHomed();

    ColourDepth depth_;
    bool full_ = true;
    int terminalColumns_ = kScreenColumns, terminalRows_ = kScreenRows;
    int originColumn_ = 0, originRow_ = 0;  // the screen's offset in the terminal
    uint8_t shown_[kScreenColumns * kScreenRows * 2] = {};
    bool rowUnknown_[kScreenRows] = {};               // blanked by a scroll, in the terminal's own colours
    int shownCursorColumn_ = 0, shownCursorRow_ = 0;  // 0: unknown
    int shownShape_ = -1;                             // DECSCUSR value or -1
    bool shownHidden_ = false;
    int termColumn_ = 0, termRow_ = 0;  // where the terminal's cursor is; 0: unknown
    Look termLook_;                     // the rendition in force, when termLookKnown_
    bool termLookKnown_ = false;
    std::string out_;
};
