// Builds what the terminal must receive so that it shows the screen memory:
// only the cells that differ from what it shows already (a shadow copy), the
// cursor and its shape, all in one buffer inside synchronised-output markers
// so the terminal paints the frame at once. Needs no terminal: the bytes are
// only built here.
#pragma once
#include <cstdint>
#include <string>

#include "platform/screen_memory.h"

class FrameWriter {
public:
    explicit FrameWriter(bool monochrome = false);

    bool Monochrome() const { return monochrome_; }
    // The terminal's contents are unknown (first frame, resume, resize): the
    // next frame clears and draws everything.
    void RequestFullRedraw();
    // The bytes that bring the terminal from its shown state to screen; empty
    // when nothing changed. The shown state counts as updated.
    const std::string& Build(const ScreenMemoryState& screen);

private:
    void MoveTo(int column, int row);
    int Look(uint8_t attr) const;
    void SetAttr(uint8_t attr);
    void AppendColourSgr(uint8_t attr);
    void AppendMonochromeSgr(uint8_t attr);
    void AppendCursor(const ScreenMemoryState& screen);

    bool monochrome_;
    bool full_ = true;
    uint8_t shown_[kScreenColumns * kScreenRows * 2] = {};
    int shownCursorColumn_ = 0, shownCursorRow_ = 0;  // 0: unknown
    int shownShape_ = -1;                              // DECSCUSR value or -1
    bool shownHidden_ = false;
    int termColumn_ = 0, termRow_ = 0;  // where the terminal's cursor is; 0: unknown
    int termLook_ = -1;                 // Look() of the terminal's current SGR; -1: unknown
    std::string out_;
};

// True when colours must not be used: NO_COLOR set and not empty, or a TERM
// known to have none.
bool MonochromeWanted(const char* noColor, const char* term);
