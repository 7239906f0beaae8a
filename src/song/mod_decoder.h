// A MOD file's bytes read into the song: the header at start-up, then the
// tracks and the samples. Works on memory and returns what it found; no
// screen, no file.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "song/song.h"

// What the header told about the sample data beyond the voices' lengths.
struct ModReaderState {
    // Bytes in the file of voices too short to keep (length word 1 or 2):
    // they hold no sample, but their bytes still sit in the sample data.
    uint8_t skippedSampleBytes[kMaxVoices + 1] = {};
};

extern ModReaderState ModReader;

void ResetModReader();

struct ModHeaderResult {
    // Why the file cannot be edited, or empty.
    std::string refusal;
    // The voices with data checked before any refusal.
    int voicesWithData = 0;
};

// Checks the header (the file's first kModAnalysedBytes; fewer are refused)
// and takes the title, the voices' records and the sequence into the song.
ModHeaderResult DecodeModHeader(std::span<const uint8_t> header);

// Told while the data is decoded, for a progress display.
struct ModDataSteps {
    virtual ~ModDataSteps() = default;
    virtual void TrackDone(int /*trackNo*/) {}
    // The heap could not spare the voice's n bytes; later voices are not read.
    virtual void VoiceRefused(int /*voiceNo*/, uint16_t /*n*/) {}
    virtual void VoiceDone(int /*voiceNo*/) {}
};

// The tracks the header announced, behind the chain head; cells the file no
// longer holds stay empty. False when the heap has no block for a track.
bool DecodeModTracks(std::span<const uint8_t> file, ModDataSteps& steps);
// The samples of voices 1..maxVoice; what the file no longer holds is
// silence. False when a voice's memory was refused.
bool DecodeModSamples(std::span<const uint8_t> file, ModDataSteps& steps);
// The bytes of the file that the song takes: header, tracks and samples.
uint32_t ModFileBytesUsed();

// True when the first bytes of a file carry the signature of another module
// format (XM, S3M, IT and the like), which no MOD header holds there.
bool CarriesOtherFormatSignature(const uint8_t* header);
// True when a format tag names a channel count other than 4.
bool TagNamesOtherChannelCount(const uint8_t tag[4]);
