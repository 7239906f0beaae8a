// A rough audition of the current track on the PC speaker: the notes of the
// default cell's voice, one step after the other from the cursor down.
#pragma once
#include <cstdint>

// Hz of the notes C..B of the lowest octave; each octave up doubles them.
extern const uint16_t SpeakerNoteTable[12];

struct ChannelPreviewState {
    uint16_t PreviewDelay = 130;  // ms per step, 10..999; kept for the run
};
extern ChannelPreviewState Preview;

void ResetChannelPreview();
void PlayChannelPreview();
