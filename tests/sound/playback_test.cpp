// Playing the SampleBuffer through the card, tick by tick on the manual clock.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "harness/harness.h"
#include "platform/tick_source.h"
#include "song/song.h"
#include "sound/playback.h"
#include "sound/sample_timer.h"
#include "sound/sound_blaster.h"

namespace {

std::vector<uint8_t> Ramp(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

std::vector<uint8_t> Bytes(const std::vector<uint8_t>& from, size_t first, size_t end) {
    return std::vector<uint8_t>(from.begin() + static_cast<long>(first), from.begin() + static_cast<long>(end));
}

struct Played {
    std::vector<uint8_t> bytes;
    uint64_t endMs;
};

// Plays `samples` with a key arriving after keyAfterMs (none: 0).
Played Play(Harness& h, const std::vector<uint8_t>& samples, uint16_t loopStart, uint16_t loopLength,
            uint64_t keyAfterMs, uint16_t rateHz = 8000) {
    h.host.cardPort = 0x220;
    SbPort = 0x220;
    std::copy(samples.begin(), samples.end(), SampleBuffer);
    if (keyAfterMs > 0) h.host.AddKey({true, 80}, keyAfterMs);
    h.Call([&] { PlaySample(rateHz, static_cast<uint16_t>(samples.size()), loopStart, loopLength); });
    return {h.host.cardPlayed, h.host.nowMs};
}

TEST(PlaySample, SendsTheBytesAndTheLoopSection) {
    const std::vector<uint8_t> voice = Ramp(3000);
    struct Case {
        const char* what;
        uint16_t loopStart, loopLength;
        std::vector<uint8_t> repeated;  // what follows the first pass, over and over
    };
    const Case cases[] = {
        {"no loop", 0, 0, {}},
        {"loop 100/500 words repeats bytes 200..1199", 100, 500, Bytes(voice, 200, 1200)},
        {"a loop length of 3 is no loop", 100, 3, {}},
        {"a loop length of 4 repeats its 8 bytes", 100, 4, Bytes(voice, 200, 208)},
        {"a loop start beyond the end leaves the card silent", 1600, 500, {}},
        {"a loop end beyond the end stops at the end", 1000, 1000, Bytes(voice, 2000, 3000)},
    };
    for (const Case& c : cases) {
        Harness h;
        // 3000 bytes take 375 ms at 8007.9 ticks a second; the key comes at 1 s.
        Played played = Play(h, voice, c.loopStart, c.loopLength, 1000);
        ASSERT_GE(played.bytes.size(), voice.size()) << c.what;
        EXPECT_EQ(Bytes(played.bytes, 0, voice.size()), voice) << c.what;
        std::vector<uint8_t> rest = Bytes(played.bytes, voice.size(), played.bytes.size());
        if (c.repeated.empty()) {
            EXPECT_TRUE(rest.empty()) << c.what;
            continue;
        }
        // One tick a byte and no gap at the restart: 1 s holds 8007 ticks.
        EXPECT_NEAR(static_cast<double>(played.bytes.size()), 8007, 2) << c.what;
        for (size_t i = 0; i < rest.size(); ++i)
            ASSERT_EQ(rest[i], c.repeated[i % c.repeated.size()]) << c.what << " at " << i;
    }
}

TEST(PlaySample, EndsByItselfOrByAKeyThatStaysWaiting) {
    struct Case {
        const char* what;
        size_t length;
        uint16_t loopLength;
        uint64_t keyAfterMs;
        size_t sent;
    };
    const Case cases[] = {
        {"length 0 sends nothing", 0, 0, 0, 0},
        {"an unlooped voice ends after its last byte", 800, 0, 0, 800},
        {"a key cuts it short", 8000, 0, 100, 801},
        {"a key during the first pass of a looped voice ends it", 8000, 100, 100, 801},
    };
    for (const Case& c : cases) {
        Harness h;
        Played played = Play(h, Ramp(c.length), 0, c.loopLength, c.keyAfterMs);
        EXPECT_EQ(played.bytes.size(), c.sent) << c.what;
        EXPECT_EQ(h.host.KeyWaiting(), c.keyAfterMs > 0) << c.what;
        // Back to the standard tick and the previous handler.
        EXPECT_EQ(TimerVector(), StandardTimerTick) << c.what;
        EXPECT_EQ(TickDivisor(), 0) << c.what;
        EXPECT_FALSE(TicksRunning()) << c.what;
        EXPECT_FALSE(h.host.card.SpeakerOn()) << c.what;
        // Every tick was acknowledged once; the one that ended the transfer
        // went to the standard tick, which acknowledged it itself.
        const uint64_t ended = c.keyAfterMs > 0 ? 0 : 1;
        EXPECT_EQ(TicksHandedOn(), ended) << c.what;
        EXPECT_EQ(TicksAcknowledged(), TickCount()) << c.what;
    }
}

// The divisor is 1193180 div rate; the ticks come 1193180 / divisor a second.
TEST(SampleTimer, DivisorsAndTheirTrueRates) {
    struct Case {
        uint16_t rateHz, divisor;
        uint64_t ticksIn3s;
    };
    // Ticks at 0, 1/rate, ... up to 3 s, when the key comes.
    const Case cases[] = {
        {8000, 149, 24024}, {16000, 74, 48373}, {24000, 49, 73052}, {3000, 397, 9017}, {22050, 54, 66288}};
    for (const Case& c : cases) {
        EXPECT_EQ(TimerDivisor(c.rateHz), c.divisor) << c.rateHz;
        Harness h;
        // A long loop keeps the ticks running until the key at 3 s.
        Played played = Play(h, Ramp(60000), 0, 30000, 3000, c.rateHz);
        EXPECT_NEAR(static_cast<double>(played.bytes.size()), static_cast<double>(c.ticksIn3s), 1) << c.rateHz;
    }
}

TEST(PlaySample, APortWithoutADspEndsAtOnce) {
    Harness h;
    SbPort = 0x220;  // as after /220, with nothing there
    std::copy_n(Ramp(3000).begin(), 3000, SampleBuffer);
    h.host.AddKey({false, 'x'}, 60000);
    EXPECT_EQ(h.Call([] { PlaySample(8000, 3000, 0, 100); }), 0);
    EXPECT_TRUE(DspTimedOut);
    EXPECT_LT(h.host.nowMs, 10u);
    EXPECT_FALSE(TicksRunning());
}

}  // namespace
