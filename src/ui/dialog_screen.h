// The screen copy a dialog keeps while it is open.
#pragma once
#include <exception>

#include "ui/screen_primitives.h"

// The copy is counted against the heap while the dialog is open.
struct DialogScreen {
    ScreenState state;
    bool counted;
};

void OpenDialog(DialogScreen& screen);
void CloseDialog(const DialogScreen& screen);

// A dialog open from its construction to Close() or the end of its scope,
// whichever comes first. The program's exit does not close it: the real
// program ends without unwinding, and an exit that unwinds (the test
// host's) must leave the same last screen.
class OpenedDialog {
public:
    OpenedDialog() : exceptionsAtOpen_(std::uncaught_exceptions()) { OpenDialog(screen_); }
    ~OpenedDialog() {
        if (std::uncaught_exceptions() == exceptionsAtOpen_) Close();
    }
    OpenedDialog(const OpenedDialog&) = delete;
    OpenedDialog& operator=(const OpenedDialog&) = delete;

    void Close() {
        if (!open_) return;
        open_ = false;
        CloseDialog(screen_);
    }

private:
    DialogScreen screen_;
    int exceptionsAtOpen_;
    bool open_ = true;
};
