// A voice as a WAV file for other programs.
#pragma once
#include <string>

// Writes the voice as unsigned 8-bit mono at the base rate, its loop in the
// sampler chunk, through a temporary file renamed over the target; a failure
// leaves the old file and sets ErrorFlag. The voice must hold samples.
void ExportVoiceWav(const std::string& path, int voiceNo);
