// Playing and recording need the sound card driver; until it is built these
// keys answer as they do on a PC without a card.
#include "ui/screen_primitives.h"
#include "voiceeditor/voice_editor.h"

void RecordKey() { Tone(50, 75); }

void PlayAtPitch(uint8_t) { Tone(50, 75); }
