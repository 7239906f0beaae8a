// Notes heard as they are typed: up to four voices of the song played at the
// pitch of their periods, one more source of the audio mix beside the
// speaker, the card and the song. A new start cuts whatever still sounds.
#pragma once
#include <cstdint>

struct TrackCell;

// A note sounds until its sample ends, the next start, or this many frames
// (a looped voice would otherwise ring on while the user types).
constexpr uint32_t kPreviewFrames = 96000;

// The voice slot at the period's pitch on one channel, at the voice's volume.
void PreviewNote(uint8_t voice, uint16_t period);
// The four cells of a step, each on its channel as the song starts them:
// a cell's period and voice, its volume effect in place of the voice's
// volume. Cells without period or voice stay silent.
void PreviewStep(const TrackCell* cells);

// The engine's resampling: how far a sample moves per output frame, in
// 1/2^32 sample steps, for the period and the voice's finetune (low four
// bits of the record, -8..7 eighths of a half-tone).
uint64_t PreviewStepSize(uint16_t period, uint8_t finetune);
// The output frame of a voice at full scale: the sample byte (128 silence)
// times the volume 0..64.
int32_t PreviewSample(uint8_t byte, uint8_t volume);

// Silence, and the source out of the mix.
void ResetNotePreview();
