// Key scripts for the dialogs of the track operations, the play order and
// the channel preview.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "sequence_session.h"

namespace seqtest::dialogkeys {

inline std::vector<PcKey> Typed(const std::string& text) {
    std::vector<PcKey> keys;
    for (char c : text) keys.push_back(Plain(c));
    return keys;
}

// A number typed into a field as its first key (which replaces the text), then Enter.
inline std::vector<PcKey> Number(int value) { return Join({Typed(std::to_string(value)), {Plain(13)}}); }

// A module of n tracks; track t holds C-2 of voice 1 at step t - 1 of
// channel 1 and nothing else, so every track can be told apart, also by
// other readers.
inline ModBuilder NumberedTracks(int n) {
    ModBuilder m;
    m.SetVoice(1, "PIANO", PatternBytes(100, 1));
    for (int t = 1; t <= n; ++t) m.Cell(t, t - 1, 1) = {428, 1, 0, 0};
    m.songLength = static_cast<uint8_t>(n);
    for (int t = 0; t < n; ++t) m.sequence[t] = static_cast<uint8_t>(t);
    return m;
}

// NumberedTracks(tracks) playing the given order (track numbers from 1).
// The last table entry, beyond the song, names the last track, so that the
// file holds all of them.
inline ModBuilder Playing(int tracks, const std::vector<int>& order) {
    ModBuilder m = NumberedTracks(tracks);
    m.songLength = static_cast<uint8_t>(order.size());
    std::fill(std::begin(m.sequence), std::end(m.sequence), 0);
    for (size_t p = 0; p < order.size(); ++p) m.sequence[p] = static_cast<uint8_t>(order[p] - 1);
    if (order.size() < kSequenceLength) m.sequence[kSequenceLength - 1] = static_cast<uint8_t>(tracks - 1);
    return m;
}

// The played positions' tracks (numbers from 1).
inline std::vector<int> PlayOrder() {
    std::vector<int> order;
    for (int p = 0; p < std::min<int>(Song.songLength, kSequenceLength); ++p) order.push_back(Song.sequence[p] + 1);
    return order;
}

// Which track of NumberedTracks a block is (0 for an empty one).
inline int OriginalTrack(TrackBlock* block) {
    for (int s = 0; s < kStepsPerTrack; ++s)
        if (block->Cell(s, 1).period != 0) return s + 1;
    return 0;
}
inline std::vector<int> OriginalTracks() {
    std::vector<int> tracks;
    for (int t = 1; t <= Song.trackCount; ++t) tracks.push_back(OriginalTrack(TrackAt(t)));
    return tracks;
}

// The three beeps of a completed operation.
const ToneList kDoneTones{{1000, 80}, {1000, 80}, {1000, 80}};
const ToneList kAlarmTones{{1000, 75}, {500, 75}, {250, 75}, {750, 75}};
const std::pair<uint16_t, uint64_t> kClick{2000, 9};

}  // namespace seqtest::dialogkeys
