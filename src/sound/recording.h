// Recording a voice from the sound card's input: the input-level meter, the
// triggered start, and one byte per timer tick into the SampleBuffer.
#pragma once
#include <cstdint>

// The meter's state, all 0 when the dialog opens.
struct LevelMeterState {
    uint8_t sampleCount = 0;  // samples since the display was last updated
    uint8_t groupPeak = 0;    // highest level among them
    uint8_t heldPeak = 0;     // where the peak mark stands; 0: none
    uint8_t holdCount = 0;    // updates since the mark was last cleared
};
extern LevelMeterState LevelMeter;

// The dialog: meter, then recording into voice voiceNo at rateHz (it keeps
// its length; the loop is reset). The caller has checked that the voice has
// a length and SbPort != 0, and redraws the voice's figures afterwards.
void RecordVoice(uint8_t voiceNo, uint16_t rateHz);
// Feeds one level (0..42) into the meter; redraws it every 251st call.
void LevelMeterStep(uint8_t level);
// Stores one input byte per tick while the transfer runs (the timer handler).
void RecordTick();
