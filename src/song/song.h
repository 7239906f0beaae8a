// The one song being edited: title, voices with their samples, the chain of
// tracks and the play order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/panels.h"

constexpr int kMaxVoices = 31;
constexpr int kStepsPerTrack = 64;
// The channels a track block holds in its own cells, and the channels the
// sequence editor shows at a time; a song of more keeps the others apart.
constexpr int kChannels = 4;
constexpr int kCellsPerTrack = kStepsPerTrack * kChannels;
constexpr int kMaxChannels = 32;
constexpr int kSequenceLength = 128;
constexpr uint32_t kTrackBlockBytes = 1288;  // 256 cells of 5 bytes and two far links
// What a channel beyond the fourth adds to a track block: 64 cells of 5 bytes.
constexpr uint32_t kExtraChannelBytes = kStepsPerTrack * 5;
constexpr uint32_t kMaxSampleBytes = 61000;
constexpr uint32_t kSampleBufferBytes = 61012;
constexpr uint8_t kFullVolume = 64;  // a voice's volume at 100 %
// A loop of 3 words or less is no loop: the voice editor's player plays
// such a voice once, the voice list shows "No loop", and neither X nor the
// import makes a sampler loop of it.
constexpr uint16_t kNoLoopWords = 3;
constexpr bool IsLoop(uint32_t loopLengthWords) { return loopLengthWords > kNoLoopWords; }
// The loop dialog's threshold (and the waveform window's, which sets loops
// by the dialog's rules), one word below the player's: a loop shorter than
// 3 words is cleared, one of 3 is kept as typed, stored but never played.
constexpr uint16_t kShortestKeptLoopWords = kNoLoopWords;

struct VoiceSlot {
    std::string name;  // at most 22 characters stored
    uint8_t volume = 0;
    uint16_t length = 0;        // bytes; 0 = no sample
    uint16_t loopStart = 0;     // words
    uint16_t loopLength = 1;    // words
    uint8_t finetune = 0;       // low 4 bits of the MOD record's finetune byte
    std::vector<uint8_t> data;  // unsigned samples, 128 = silence; empty when length is 0
};

struct TrackCell {
    uint16_t period = 0;
    uint8_t voice = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
    // Bits 5..7 of the cell's first byte in the file, which name no voice:
    // kept as read so that a save leaves them as they were.
    uint8_t spareBits = 0;
    bool operator==(const TrackCell&) const = default;
};

constexpr TrackCell EmptyCell{};

struct TrackBlock {
    TrackCell cells[kCellsPerTrack];  // step by step, channels 1..4 within a step
    // Channels 5 and on of a song of more than four, step by step.
    std::vector<TrackCell> extra;
    TrackBlock* next = nullptr;
    TrackBlock* prev = nullptr;

    int ExtraChannels() const { return static_cast<int>(extra.size()) / kStepsPerTrack; }
    TrackCell& Cell(int step, int channel) {
        if (channel <= kChannels) return cells[step * kChannels + (channel - 1)];
        return extra[static_cast<size_t>(step * ExtraChannels() + (channel - kChannels - 1))];
    }
    const TrackCell& Cell(int step, int channel) const { return const_cast<TrackBlock*>(this)->Cell(step, channel); }
};

struct TrackChain {
    TrackBlock* chainHead = nullptr;
    TrackBlock* currentTrack = nullptr;
    uint8_t currentTrackNo = 1;
};

struct ModSong {
    std::string title = "Untitled";
    bool longFormat = false;
    uint8_t maxVoice = 15;
    uint8_t usedVoices = 0;
    VoiceSlot voices[kMaxVoices + 1];
    uint8_t trackCount = 1;
    TrackChain chain;
    uint8_t sequence[kSequenceLength] = {};
    uint8_t songLength = 1;
    uint8_t restartByte = 0;
    uint8_t formatTag[4] = {'M', '.', 'K', '.'};
    // 1..32; a track holds kChannels cells a step even when there are fewer.
    uint8_t channelCount = kChannels;
    // Each track stored as two of four channels (tag "FLT8"), the sequence
    // naming the first half.
    bool splitTracks = false;
    // The bytes some taggers write behind the tag ("FA04"), kept for the save.
    uint8_t tagTrailerBytes = 0;
    uint8_t tagTrailer[4] = {};
    uint32_t sampleDataOffset = 0;
    uint32_t sampleBytesTotal = 0;
};

extern ModSong Song;
extern bool ChangedFlag;
// Scratch area for whoever works on one voice; never relied on between operations.
extern uint8_t SampleBuffer[kSampleBufferBytes];
// The identification text of the voice-info index file (22 characters).
extern std::string InfoFileTag;

// Releases everything and puts the song back to its state at program start.
void ResetSong();

void InitSong();
void CountVoices();
// Gives the voice n bytes of silence (its old data released first); n = 0
// only releases. Refused, the voice left empty and ErrorFlag set, when the
// heap cannot spare them beside its reserve or an earlier step of the same
// action failed: the caller shows the memory box (ReportNoMemory).
bool AllocVoiceData(int voiceNo, uint16_t n);
void ReleaseVoiceData(int voiceNo);
void FlipSampleSign(uint8_t* bytes, uint16_t n);
// A volume 0..64 as the percentage shown (64 is 100 %), halves rounded up.
int32_t VolumePercent(uint8_t volume);

// What the counts panel shows of the song.
SongCounts CurrentSongCounts();

// Track blocks of the song's channel count: taken from the heap budget
// (nullptr when it is exhausted).
TrackBlock* NewTrackBlock();
void FreeTrackBlock(TrackBlock* block);
// The heap bytes one track block of the song's channel count takes.
uint32_t TrackBlockBytes();
// Track n (1-based) of the chain, or nullptr.
TrackBlock* TrackAt(int n);
// Links a new block of empty cells behind `after`; nullptr when there is no memory.
TrackBlock* InsertTrackAfter(TrackBlock* after);
