// The screen copy a dialog keeps while it is open.
#pragma once
#include "ui/screen_primitives.h"

// The copy is counted against the heap while the dialog is open.
struct DialogScreen {
    ScreenState state;
    bool counted;
};

void OpenDialog(DialogScreen& screen);
void CloseDialog(const DialogScreen& screen);
