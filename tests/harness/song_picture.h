// Everything of the song in memory as plain values, taken field by field on
// the test's side, so that two moments of a run can be compared whole:
// the voices with their samples, the chain as its links give it, the play
// order, and the heap's free figure.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "song/song.h"

struct VoicePicture {
    std::string name;
    uint8_t volume = 0;
    uint16_t length = 0, loopStart = 0, loopLength = 0;
    uint8_t finetune = 0;
    std::vector<uint8_t> data;
    bool operator==(const VoicePicture&) const = default;
};

struct SongPicture {
    std::string title;
    bool longFormat = false;
    uint8_t maxVoice = 0, usedVoices = 0;
    std::vector<VoicePicture> voices;  // slots 0..31
    uint8_t trackCount = 0;
    std::vector<std::vector<TrackCell>> tracks;  // along the next links
    bool linksAgree = false;                     // every prev link names the block before
    // currentTrack is the block at position currentTrackNo (which track the
    // view shows is not part of the song).
    bool currentTrackAgrees = false;
    std::vector<uint8_t> sequence;
    uint8_t songLength = 0, restartByte = 0;
    int32_t heapFree = 0;
    bool operator==(const SongPicture&) const = default;
};

SongPicture TakeSongPicture();
// gtest prints a picture by what it holds, not as bytes.
void PrintTo(const SongPicture& picture, std::ostream* out);
// The fields in which two pictures differ, for failure messages.
std::string PictureDifferences(const SongPicture& a, const SongPicture& b);
