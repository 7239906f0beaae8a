// The four effects on the sample data of the current voice, and the sample
// arithmetic each one applies to the working copy.
#pragma once
#include <cstdint>
#include <string>

void EliminateNoise();
void ChangeVolume(double proposal);
void CreateEcho();
void ModulateVoice();

// The frame every effect shares: its dialog box and the working copy of the
// current voice in the SampleBuffer, taken at the start and written back at the end.
void BeginEffect(const std::string& title);
void EndEffect();

// Silences quiet runs (|s - 128| < minLevel) longer than window samples,
// together with the loud sample that ends each run.
void GateNoise(uint8_t* samples, uint32_t length, int32_t minLevel, int32_t window);
void ScaleVolume(uint8_t* samples, uint32_t length, double percent);
// Forward in place: every delay samples the echo returns at half the level.
void MixEcho(uint8_t* samples, uint32_t length, int32_t delay);
// Multiplies the samples by a sine of hz, the voice taken as sampled at rateHz.
void ModulateSamples(uint8_t* samples, uint32_t length, double hz, uint16_t rateHz);
