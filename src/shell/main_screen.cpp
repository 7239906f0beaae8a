#include "shell/main_screen.h"

#include "platform/host.h"
#include "ui/console.h"
#include "ui/screen_primitives.h"

void RunMainScreen() {
    ReadKeyCode();
    SetBackground(0);
    SetForeground(7);
    ClearScreen();
    EndProgram(0);
}

bool HandleGlobalKey(bool, uint8_t) { return false; }
void ShowStatusLine(bool) {}
void RefreshEditor() {}
