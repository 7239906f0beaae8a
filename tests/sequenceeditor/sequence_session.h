// Runs the whole program in the sequence editor on a created or a built
// module, and reads the track view the way a user sees it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "harness/harness.h"
#include "harness/mod_builder.h"
#include "sequenceeditor/track_view.h"
#include "settings/run_settings.h"
#include "song/note_tables.h"
#include "song/song.h"
#include "ui/text_utils.h"

namespace seqtest {

inline int CellColumn(int channel) { return 19 * channel - 13; }

// The scripted keys arrive from this time of the manual clock on, so the
// tones of start-up and loading come before it.
constexpr uint64_t kKeysFromMs = 10'000'000;

inline void QueueKeys(Harness& h, const std::vector<PcKey>& keys) {
    for (size_t i = 0; i < keys.size(); ++i) h.host.AddKey(keys[i], i == 0 ? kKeysFromMs : 0);
}

// Starts a created 15-voice song ("NEW.MOD") in the sequence editor; the keys
// queued before the call are typed, then the program waits.
inline void RunCreated(Harness& h, const std::vector<PcKey>& keys, std::vector<std::string> options = {}) {
    h.Key('s');
    QueueKeys(h, keys);
    std::vector<std::string> parameters{"NEW", "/C", "/SEQ"};
    parameters.insert(parameters.end(), options.begin(), options.end());
    ASSERT_EQ(h.Run(parameters), Harness::kKeysExhausted);
}

inline void RunModule(Harness& h, const ModBuilder& module, const std::vector<PcKey>& keys,
                      std::vector<std::string> options = {}) {
    h.WriteFile("SONG.MOD", module.Build());
    QueueKeys(h, keys);
    std::vector<std::string> parameters{"SONG.MOD", "/SEQ"};
    parameters.insert(parameters.end(), options.begin(), options.end());
    ASSERT_EQ(h.Run(parameters), Harness::kKeysExhausted);
}

inline std::vector<PcKey> Repeat(PcKey key, int n) { return std::vector<PcKey>(n, key); }
inline std::vector<PcKey> Join(std::initializer_list<std::vector<PcKey>> parts) {
    std::vector<PcKey> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// "note|voice|effect" of the cell shown in the channel on the screen row.
inline std::string CellOnScreen(const Harness& h, int channel, int row) {
    int x = CellColumn(channel);
    return h.TextAt(x + 1, row, 3) + "|" + h.TextAt(x + 7, row, 2) + "|" + h.TextAt(x + 11, row, 5);
}
inline std::string StepNumberOnScreen(const Harness& h, int row) { return h.TextAt(2, row, 2); }

// The (row, channel) whose note is drawn on the highlight background; (0, 0) when none.
inline std::pair<int, int> HighlightedCell(const Harness& h) {
    for (int r = kFirstViewRow; r <= kLastViewRow; ++r)
        for (int c = 1; c <= kChannels; ++c)
            if ((h.AttrAt(CellColumn(c) + 1, r) & 0xF0) == (Shell.HighlightAttr & 0xF0)) return {r, c};
    return {0, 0};
}

inline const TrackCell& SongCell(int track, int step, int channel) { return TrackAt(track)->Cell(step, channel); }

// Tones since the first scripted key, as (frequency, duration in ms).
inline std::vector<std::pair<uint16_t, uint64_t>> TonesPlayed(const Harness& h) {
    std::vector<std::pair<uint16_t, uint64_t>> tones;
    for (const Harness::Sounded& sound : h.Sounds(kKeysFromMs)) tones.push_back({sound.hz, sound.ms});
    return tones;
}

using ToneList = std::vector<std::pair<uint16_t, uint64_t>>;
const std::pair<uint16_t, uint64_t> kUnknownKeyTone{75, 100}, kLimitTone{50, 75};

}  // namespace seqtest
