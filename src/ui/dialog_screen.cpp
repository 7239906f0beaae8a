/*
 * Saves the screen for a dialog and restores it, giving back heap only if counted was set.
 */
#include "ui/dialog_screen.h"

#include "platform/heap.h"

void OpenDialog(DialogScreen& screen) {
    screen.counted = HeapTake(kScreenStateBytes);
    PushScreen(screen.state);
}

void CloseDialog(const DialogScreen& screen) {
    PopScreen(screen.state);
    if (screen.counted) HeapGive(kScreenStateBytes);
}
