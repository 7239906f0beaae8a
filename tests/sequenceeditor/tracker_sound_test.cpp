// Notes heard as they are typed with tracker keys: the engine's test device
// renders the mix while the manual clock runs, and what it played is
// compared with the voices' bytes stepped through at the notes' pitches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "harness/mod_builder.h"
#include "platform/audio_engine.h"
#include "sequence_session.h"
#include "song/note_tables.h"

using namespace seqtest;

namespace {

constexpr size_t kBlock = kAudioBlockFrames;
// The test device renders the block due at the first key before that key
// is read: a note of the first key starts with the second block.
constexpr size_t kFirstKeyBlock = kBlock;

struct Voice {
    std::string bytes;  // signed, as in the file
    uint8_t volume;
};

// What a voice sounds like at the period from its first byte on: the Amiga
// reads period clocks of 3546895 Hz per sample byte; each output frame of
// 48000 Hz takes the byte under it, times the volume.
std::vector<int32_t> Expected(const Voice& voice, uint16_t period, size_t frames) {
    std::vector<int32_t> out(frames, 0);
    double bytesPerFrame = 3546895.0 / period / 48000.0;
    for (size_t i = 0; i < frames; ++i) {
        auto at = static_cast<size_t>(std::floor(static_cast<double>(i) * bytesPerFrame));
        if (at < voice.bytes.size()) out[i] = static_cast<int8_t>(voice.bytes[at]) * voice.volume;
    }
    return out;
}

std::vector<int32_t> Played(const Harness& h, size_t from, size_t frames) {
    std::vector<int32_t> out;
    for (size_t i = from; i < from + frames; ++i) out.push_back(i < h.host.audio.size() ? h.host.audio[i] : -99999);
    return out;
}

std::vector<int32_t> Sum(std::vector<int32_t> a, const std::vector<int32_t>& b) {
    for (size_t i = 0; i < a.size(); ++i) a[i] += b[i];
    return a;
}

class TrackerSound : public ::testing::Test {
protected:
    void SetUp() override {
        h.host.OpenAudioDevice(kKeysFromMs);
        for (int v = 1; v <= 4; ++v) voices[v] = {PatternBytes(4000, static_cast<uint8_t>(v)), uint8_t(16 * v)};
    }
    ModBuilder Song() const {
        ModBuilder m;
        for (int v = 1; v <= 4; ++v) m.SetVoice(v, "V", voices[v].bytes, voices[v].volume);
        return m;
    }
    // Keys: (key, ms after the one before).
    void Run(const ModBuilder& m, const std::vector<std::pair<PcKey, uint64_t>>& keys) {
        h.WriteFile("SONG.MOD", m.Build());
        for (size_t i = 0; i < keys.size(); ++i) h.host.AddKey(keys[i].first, i == 0 ? kKeysFromMs : keys[i].second);
        ASSERT_EQ(h.Run({"SONG.MOD", "/SEQ", "/K"}), Harness::kKeysExhausted);
    }

    Harness h;
    Voice voices[5];
};

TEST_F(TrackerSound, APianoKeyStartsTheVoiceAtItsPitchInTheNextBlock) {
    // Voice 2 typed on step 0, then E-2 (C) on step 1 with it.
    Run(Song(), {{Ext(scan::Right), 0},
                 {Plain('0'), 0},
                 {Plain('2'), 0},
                 {Ext(scan::Left), 0},
                 {Plain('c'), 0},
                 {Ext(scan::Down), 400}});
    uint16_t period = PeriodTable[12 + 4];
    EXPECT_EQ(SongCell(1, 1, 1), (TrackCell{period, 2, 0, 0}));
    EXPECT_EQ(Played(h, 0, kFirstKeyBlock), std::vector<int32_t>(kFirstKeyBlock, 0));
    EXPECT_EQ(Played(h, kFirstKeyBlock, 4 * kBlock), Expected(voices[2], period, 4 * kBlock));
}

TEST_F(TrackerSound, TheNextNoteCutsTheFirst) {
    // Z (C-2) at once, X (D-2) 100 ms later: the block after the second key
    // starts D-2 from its first byte, with nothing of C-2 left in it.
    Run(Song(), {{Plain('z'), 0}, {Plain('x'), 100}, {Ext(scan::Down), 400}});
    const size_t second = 5 * kBlock;  // the first block rendered after 100 ms (4800 frames)
    EXPECT_EQ(Played(h, kFirstKeyBlock, second - kFirstKeyBlock),
              Expected(voices[1], PeriodTable[12], second - kFirstKeyBlock));
    EXPECT_EQ(Played(h, second, 2 * kBlock), Expected(voices[1], PeriodTable[14], 2 * kBlock));
}

TEST_F(TrackerSound, TheStepKeyPlaysFourChannelsAndMovesDown) {
    ModBuilder m = Song();
    const uint16_t periods[] = {0, 428, 320, 254, 170};
    for (int c = 1; c <= 4; ++c) m.Cell(1, 0, c) = {periods[c], uint8_t(c), 0, 0};
    m.Cell(1, 0, 3).effect = 12;  // its volume 20 in place of the voice's 48
    m.Cell(1, 0, 3).param = 20;
    Run(m, {{Plain('\''), 0}, {Ext(scan::Down), 400}});
    std::vector<int32_t> expected(2 * kBlock, 0);
    for (int c = 1; c <= 4; ++c) {
        Voice voice = voices[c];
        if (c == 3) voice.volume = 20;
        expected = Sum(expected, Expected(voice, periods[c], 2 * kBlock));
    }
    EXPECT_EQ(Played(h, kFirstKeyBlock, 2 * kBlock), expected);
    EXPECT_EQ(Seq.CurrentStep, 2);  // the step key, then Down
}

TEST_F(TrackerSound, WithoutADeviceNothingSoundsAndNothingWaits) {
    UseTestAudioDevice(false);
    ScopedEnvironment env;
    env.Set("SDL_AUDIODRIVER", "no-such-driver");
    Run(Song(), {{Plain('z'), 0}, {Plain('x'), 0}});
    EXPECT_EQ(SongCell(1, 1, 1).period, PeriodTable[14]);
    EXPECT_EQ(h.host.nowMs, kKeysFromMs);
    AudioShutdown();
}

}  // namespace
