// The dialogs that set a voice's name, volume and loop, give an empty slot a
// silent sample, or empty a slot.
#pragma once
#include <cstdint>

struct VoiceSlot;

void EditVoiceParameters();
void InsertVoice();
void DeleteVoice();

// The loop from byte start to byte end (start <= end <= length), both cut
// down to whole words; a loop under three words becomes no loop.
void SetLoopBytes(VoiceSlot& slot, int32_t start, int32_t end);

// Round half away from zero, as the volume conversions need it.
int32_t RoundHalfAway(double value);
// A percentage as the volume 0..64 it stands for (100 % is 64).
uint8_t VolumeFromPercent(int32_t percent);
