// A voice as a WAV file for other programs.
#pragma once
#include <cstdint>
#include <string>

// Writes the voice as unsigned 8-bit mono at the base rate, its loop in the
// sampler chunk, through a temporary file renamed over the target. Returns
// the file layer's code (kIoNoMemory when the file could not be made in
// memory; an older result still pending refuses too); a failure leaves the
// old file. Shows nothing: the caller reports the code. The voice must hold
// samples.
uint16_t ExportVoiceWav(const std::string& path, int voiceNo);
