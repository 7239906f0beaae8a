// The two screen images of the main screen, one per editor.
#pragma once
#include "ui/screen_primitives.h"

extern ScreenImage EditorScreens[2];
extern bool QuitFlag;

void ResetEditorScreens();
// Takes the two images from the heap budget; false when it cannot give them.
bool AllocEditorScreens();
void ReleaseEditorScreens();
