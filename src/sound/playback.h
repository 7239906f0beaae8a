// Playing the SampleBuffer through the sound card, one byte per timer tick.
#pragma once
#include <cstdint>

// Sends one byte per tick while the transfer runs (the timer handler).
void PlayTick();
// Plays SampleBuffer positions from .. length - 1 at rateHz, then, when
// loopLength > 3 (words), the loop section from loopStart (words) over and
// over, until a key is waiting. An unlooped sample ends by itself. The key
// is left waiting for the caller. The caller has put the bytes into the
// SampleBuffer and checked SbPort != 0; speaker and timer are back as they
// were when this returns.
void PlaySample(uint16_t rateHz, uint16_t length, uint16_t loopStart, uint16_t loopLength, uint16_t from = 0);
