// What a change touched, marked where it is made: a voice, the cells of a
// track, the chain of tracks. The undo history and the playing song look
// only at what is marked, so a key costs the same on a small song as on the
// largest one. The title and the play order are small and compared whole.
// Each reader takes the marks made since it last took them.
#pragma once
#include <cstdint>
#include <vector>

struct TrackBlock;

struct TrackMark {
    const TrackBlock* block = nullptr;
    int trackNo = 0;  // the block's place in the chain when it was marked
    bool operator==(const TrackMark&) const = default;
};

struct SongMarks {
    uint32_t voices = 0;  // bit n: voice n
    // Tracks were added or removed: every track counts as marked, and the
    // track numbers of `tracks` no longer hold.
    bool chain = false;
    std::vector<TrackMark> tracks;  // tracks whose cells changed
    bool Empty() const { return voices == 0 && !chain && tracks.empty(); }
};

enum class MarkReader : uint8_t { kHistory, kPlayback, kCount };

void MarkVoiceChanged(int voiceNo);
void MarkTrackChanged(const TrackBlock* block, int trackNo);
void MarkChainChanged();
// Every voice and track (a song loaded or made anew).
void MarkWholeSong();

SongMarks TakeSongMarks(MarkReader reader);
// Whether a voice was marked since the song was read (a reader's record of
// it holds only while it was not).
bool VoiceMarkedSinceRead(int voiceNo);
void SongReadComplete();
void ResetSongMarks();
