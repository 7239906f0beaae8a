// The song as the bytes of a MOD file, made in memory: no screen, no file.
#pragma once
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "song/mod_layout.h"
#include "song/song.h"

// The largest layout a song can have: the long header, every track number
// and 31 voices of the longest sample with their byte of padding.
constexpr size_t kModLargestLayoutBytes = kModLongHeaderBytes + kModTagTrailerBytes +
                                          (kModHighestTrackNumber + 1) * kModTrackBytes +
                                          kMaxVoices * (kMaxSampleBytes + 1);

// The played positions a repair corrected (0-based).
using SequenceRepair = std::bitset<kModSequenceEntries>;

// Makes a sequence of the song (Song.sequence or a copy) name only existing
// tracks and the last track, so that a reader counting tracks from the
// largest entry finds them all. Allocates nothing (the crash copy repairs
// from a signal handler).
SequenceRepair RepairSequence(uint8_t* sequence);

// The bytes a voice takes in the file: a reader takes 2 x the declared
// words, so an odd voice gains one byte of silence and declares it. An
// empty voice as read keeps the bytes it had.
uint16_t ModVoiceBytes(int voiceNo);
// The header with the bytes some tags have behind them.
uint32_t ModSongHeaderBytes();
// The tracks the layout holds: the chain up to the track count.
int ModEncodedTracks();

// Writes the layout into out, which holds at least kModLargestLayoutBytes or
// the song's size: header, tracks in chain order, then the samples of voices
// 1..maxVoice. Returns the bytes written; allocates nothing.
size_t EncodeModLayout(const uint8_t* sequence, uint8_t* out);

// The bytes F2 would write: the sequence repaired on a copy, the song and
// ChangedFlag untouched.
std::vector<uint8_t> EncodeModSong();
// Pieces of those bytes, for a copy brought up to date where the song
// changed: the header, one track's kModTrackBytes, one voice's samples.
std::vector<uint8_t> EncodeModHeader();
void EncodeModTrack(const TrackBlock& block, uint8_t* bytes);
std::vector<uint8_t> EncodeModVoiceData(int voiceNo);
