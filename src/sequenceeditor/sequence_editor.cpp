#include "sequenceeditor/sequence_editor.h"

#include "ui/screen_primitives.h"

void SequenceEditorKey(bool, uint8_t) { Tone(75, 100); }
void ShowSequenceStatusLine(bool) {}
void RefreshSequenceEditor() {}
