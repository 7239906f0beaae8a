// Sound files of other programs (WAV, AIFF, FLAC, Ogg and the rest that
// libsndfile reads) as voices.
#pragma once
#include <string>

// Replaces the voice by the sound in the file in one step: its samples at
// the base rate, the file's name, full volume, finetune 0, the file's loop.
// On a refusal or an error the box has said why, ErrorFlag is set and the
// voice is as it was.
void ImportSoundFile(const std::string& path, int voiceNo);

// The voice name a sound file gives: its own name in code page 437, cut to 22.
std::string VoiceNameOfFile(const std::string& path);
