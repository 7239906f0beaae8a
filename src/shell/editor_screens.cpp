/*
 * Holds the saved screen of each editor and the quit flag, and books both images against the heap
 * budget together, at most once.
 */
#include "shell/editor_screens.h"

#include "platform/heap.h"

ScreenImage EditorScreens[2];
bool QuitFlag = false;

namespace {
bool allocated = false;
}

void ResetEditorScreens() {
    ReleaseEditorScreens();
    QuitFlag = false;
}

bool AllocEditorScreens() {
    if (!allocated) allocated = HeapTake(2 * kScreenImageBytes);
    return allocated;
}

void ReleaseEditorScreens() {
    if (!allocated) return;
    HeapGive(2 * kScreenImageBytes);
    allocated = false;
}
