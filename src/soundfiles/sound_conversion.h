// A sound file's contents in the form of a voice: mixed to mono, resampled
// to the base rate, unsigned 8-bit with 128 as silence, its loop in words.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/sound_codec.h"

struct ConvertedSound {
    std::vector<uint8_t> samples;
    uint16_t loopStart = 0;   // words
    uint16_t loopLength = 1;  // words; below 3: no loop
    // The file ended (or could be read no further) before the frames its
    // header announced: how many were read.
    bool cutShort = false;
    int64_t framesRead = 0;
};

// How many bytes the whole sound gives at toHz (not cut to any limit).
double ConvertedLength(int64_t frames, int fromHz, int toHz);

// Reads the sound from its start until maxBytes are made or it ends.
ConvertedSound ConvertSound(SoundFileReader& reader, int toHz, uint32_t maxBytes);

// A loop of the file in frames as a voice loop in words at toHz, within
// lengthBytes; loopLength stays 1 (no loop) when less than 3 words remain.
void ScaleLoop(const SoundFileFacts& facts, int toHz, uint32_t lengthBytes, uint16_t& loopStart, uint16_t& loopLength);
