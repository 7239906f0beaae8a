// The dialogs that set a voice's name, volume and loop, give an empty slot a
// silent sample, or empty a slot.
#pragma once
#include <cstdint>

void EditVoiceParameters();
void InsertVoice();
void DeleteVoice();

// Round half away from zero, as the volume conversions need it.
int32_t RoundHalfAway(double value);
// Volume 0..64 as the percentage shown (64 is 100 %), and back.
int32_t VolumePercent(uint8_t volume);
uint8_t VolumeFromPercent(int32_t percent);
