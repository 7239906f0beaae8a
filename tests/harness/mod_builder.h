// Builds the bytes of a MOD file for tests, field by field, independently of
// the program's own reader and writer. Nothing is checked or corrected: a
// test can build any file, broken ones included.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ModCellBytes {
    uint16_t period = 0;  // 12 bits are stored
    uint8_t voice = 0;    // 5 bits are stored
    uint8_t effect = 0;   // 4 bits are stored
    uint8_t param = 0;
};

struct ModVoiceRecord {
    std::string name;  // cut or padded with zero bytes to 22
    uint16_t lengthWords = 0;
    uint8_t finetune = 0;
    uint8_t volume = 0;
    uint16_t loopStart = 0;   // words
    uint16_t loopLength = 1;  // words
    // The bytes of this voice in the sample data, as they stand in the file
    // (signed); written as given, whatever lengthWords says.
    std::string sampleBytes;
};

using ModTrackCells = std::array<ModCellBytes, 256>;  // step by step, channels 1..4

struct ModBuilder {
    bool longFormat = true;  // 31 voice records and a tag, else 15 and none
    std::string title;       // cut or padded with zero bytes to 20
    std::string tag = "M.K.";
    ModVoiceRecord voices[32];  // records 1..31; 0 is unused
    uint8_t songLength = 1;
    uint8_t restartByte = 0x7F;
    uint8_t sequence[128] = {};
    // Written in this order, 1024 bytes each; one empty track to start with.
    std::vector<ModTrackCells> tracks = std::vector<ModTrackCells>(1);

    // A voice whose record matches its sample bytes (an even count).
    ModVoiceRecord& SetVoice(int voiceNo, const std::string& name, const std::string& sampleBytes, uint8_t volume = 64);
    // The cell of a track (1-based), step 0..63, channel 1..4; adds empty tracks as needed.
    ModCellBytes& Cell(int track, int step, int channel);
    // The cell of a track of `channels` (a multiple of 4) cells a step, made
    // of as many 1024-byte tracks as it takes; set the tag to match.
    ModCellBytes& WideCell(int channels, int track, int step, int channel);

    std::string Build() const;
};

// n signed sample bytes following a simple pattern that differs per seed.
std::string PatternBytes(size_t n, uint8_t seed);
