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
    // The record fields behind the name (length, finetune, volume, loop) and
    // the skipped bytes of each voice read as empty: some players take an
    // empty voice's volume, so a save of an unchanged voice writes them back.
    uint8_t emptyRecord[kMaxVoices + 1][8] = {};
    uint8_t emptyData[kMaxVoices + 1][4] = {};
    bool keptEmpty[kMaxVoices + 1] = {};
    // A 15-voice file counts the loop start in bytes, which may be odd.
    uint16_t loopStartBytes[kMaxVoices + 1] = {};
};

extern ModReaderState ModReader;

void ResetModReader();

struct ModHeaderResult {
    // Why the file cannot be edited, or empty.
    std::string refusal;
    // The voices with data checked before any refusal.
    int voicesWithData = 0;
};

// Checks the header (the file's first kModAnalysedBytes; fewer are refused;
// up to kModSniffedBytes let the packers' structure be seen) and takes the title, the voices' records and the sequence
// into the song. fileSize tells 8-channel files that carry a 4-channel tag by their size. A tag naming no channel count
// of 1 to 32 is refused (kNotFourChannels).
ModHeaderResult DecodeModHeader(std::span<const uint8_t> header, uint32_t fileSize);
inline ModHeaderResult DecodeModHeader(std::span<const uint8_t> header) {
    return DecodeModHeader(header, static_cast<uint32_t>(header.size()));
}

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
// True while the voice is as read, so its kept record still holds.
bool VoiceAsRead(int voiceNo);

// True when the first bytes of a file carry the signature of another module
// format (XM, S3M, IT and the like), which no MOD header holds there.
// A file's first kModSniffedBytes (or fewer) are enough.
bool CarriesOtherFormatSignature(std::span<const uint8_t> header);
// The channel count a format tag names: 4 for the tags of four channels and
// any tag not known to name a count; 0 or above kMaxChannels for a count
// no MOD can hold.
int TagChannelCount(const uint8_t tag[4]);
// True for the tags MOD trackers wrote (four channels, or a count named):
// a file carrying one is taken as a MOD, whatever packer it resembles.
bool TagOfModule(const uint8_t tag[4]);
// The refusal of a tag naming a channel count no MOD can hold.
extern const char kNotFourChannels[];
