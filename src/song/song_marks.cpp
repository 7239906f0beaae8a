/*
 * Each change is written into one set of marks per reader, so taking a set empties it for that
 * reader alone. A separate voice mask belongs to no reader and is cleared when a song read
 * completes.
 */
#include "song/song_marks.h"

#include <algorithm>
#include <array>
#include <utility>

#include "song/song.h"

namespace {

std::array<SongMarks, static_cast<size_t>(MarkReader::kCount)> marks;
// All bits set: until a first read completes, every voice counts as marked.
uint32_t voicesMarkedSinceRead = ~uint32_t{0};

}  // namespace

// voiceNo must lie in 0..31, the width of the masks.
void MarkVoiceChanged(int voiceNo) {
    for (SongMarks& m : marks) m.voices |= uint32_t{1} << voiceNo;
    voicesMarkedSinceRead |= uint32_t{1} << voiceNo;
}

bool VoiceMarkedSinceRead(int voiceNo) { return (voicesMarkedSinceRead >> voiceNo & 1) != 0; }

void SongReadComplete() { voicesMarkedSinceRead = 0; }

void MarkTrackChanged(const TrackBlock* block, int trackNo) {
    TrackMark mark{block, trackNo};
    // A track edited again before the marks are taken keeps its single entry.
    for (SongMarks& m : marks)
        if (!m.chain && std::find(m.tracks.begin(), m.tracks.end(), mark) == m.tracks.end()) m.tracks.push_back(mark);
}

void MarkChainChanged() {
    for (SongMarks& m : marks) {
        m.chain = true;
        m.tracks.clear();
    }
}

void MarkWholeSong() {
    MarkChainChanged();
    for (int v = 0; v <= kMaxVoices; ++v) MarkVoiceChanged(v);
}

SongMarks TakeSongMarks(MarkReader reader) { return std::exchange(marks[static_cast<size_t>(reader)], SongMarks{}); }

void ResetSongMarks() {
    marks = {};
    voicesMarkedSinceRead = ~uint32_t{0};
}
