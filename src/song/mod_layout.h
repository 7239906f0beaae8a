// The MOD file layout shared by the reader and the writer. Every number of
// more than one byte is big-endian; lengths and loop values are in words.
#pragma once
#include <cstdint>

constexpr uint32_t kModTitleBytes = 20;
constexpr uint32_t kModVoiceRecordsOffset = 20;
constexpr uint32_t kModVoiceRecordBytes = 30;
constexpr int kModShortVoices = 15;
constexpr int kModLongVoices = 31;

// Fields of a voice record, relative to its start.
constexpr uint32_t kModVoiceNameBytes = 22;
constexpr uint32_t kModVoiceLengthField = 22;
constexpr uint32_t kModVoiceFinetuneField = 24;
constexpr uint32_t kModVoiceVolumeField = 25;
constexpr uint32_t kModVoiceLoopStartField = 26;
constexpr uint32_t kModVoiceLoopLengthField = 28;
// The loudest volume a voice record may hold.
constexpr uint8_t kModFullVolume = 64;

// Behind the voice records: song length, restart byte, 128 sequence entries.
constexpr uint32_t kModSequenceEntries = 128;
// A long module's format tag; its first byte also decides the variant.
constexpr uint32_t kModTagOffset = 1080;
constexpr uint32_t kModTagBytes = 4;
// A byte above this at the tag's offset makes a file long (31 voices).
constexpr uint8_t kModLongVariantAbove = 20;

constexpr uint32_t kModShortHeaderBytes = 600;
constexpr uint32_t kModLongHeaderBytes = 1084;
// The reader looks at this much of the file before anything else.
constexpr uint32_t kModAnalysedBytes = 1100;
// What the reader looks at before it takes a file as a MOD: far enough for
// the signatures of other formats (Ice Tracker's at 1464) and for the
// pattern tables and first patterns by which packed modules are told.
constexpr uint32_t kModSniffedBytes = 65536;
// Some trackers write a word of channel and track data behind the tags
// "FA04", "FA06" and "FA08".
constexpr uint32_t kModTagTrailerBytes = 4;

constexpr uint32_t kModCellBytes = 4;
constexpr uint32_t kModTrackBytes = 1024;       // 64 steps of 4 cells
constexpr uint32_t kModStepCellBytes = 4 * 64;  // one channel's cells of a track
// Track numbers in the sequence are 0..127.
constexpr uint8_t kModHighestTrackNumber = 127;
// The trackers of 15-voice files held 64 tracks.
constexpr uint8_t kModShortHighestTrack = 63;

constexpr uint32_t ModVoiceRecordOffset(int voiceNo) {
    return kModVoiceRecordsOffset + kModVoiceRecordBytes * static_cast<uint32_t>(voiceNo - 1);
}
// Offset of the song length byte: behind the last voice record (470 or 950).
constexpr uint32_t ModSongLengthOffset(int voiceCount) { return ModVoiceRecordOffset(voiceCount + 1); }
constexpr uint32_t ModRestartByteOffset(int voiceCount) { return ModSongLengthOffset(voiceCount) + 1; }
constexpr uint32_t ModSequenceOffset(int voiceCount) { return ModSongLengthOffset(voiceCount) + 2; }
constexpr uint32_t ModHeaderBytes(bool longFormat) { return longFormat ? kModLongHeaderBytes : kModShortHeaderBytes; }

constexpr uint32_t ModTrackBytes(int channels) { return kModStepCellBytes * static_cast<uint32_t>(channels); }
// Where a cell sits in its track. A split track (tag "FLT8") is two tracks
// of four channels one behind the other; else a step holds every channel.
constexpr uint32_t ModCellOffset(int step, int channel, int channels, bool split) {
    if (split) {
        uint32_t half = channel > 4 ? kModTrackBytes : 0;
        return half + kModCellBytes * static_cast<uint32_t>(4 * step + (channel - 1) % 4);
    }
    return kModCellBytes * static_cast<uint32_t>(step * channels + channel - 1);
}

inline uint16_t ReadModWord(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }
inline void WriteModWord(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}
