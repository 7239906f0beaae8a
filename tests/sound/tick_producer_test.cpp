// The real tick source: the producer thread, paced by SDL's dummy device or
// by the clock, with the card's WAV ports. Checks what is played and
// recorded, not how fast.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "harness/environment.h"
#include "harness/harness.h"
#include "harness/real_time_host.h"
#include "platform/audio_engine.h"
#include "platform/sound_codec.h"
#include "platform/tick_source.h"
#include "song/song.h"
#include "sound/playback.h"
#include "sound/recording.h"
#include "sound/sample_timer.h"
#include "sound/sound_blaster.h"

namespace {

uint64_t FramesAfter(uint64_t ticks, uint64_t divisor) { return ticks * divisor * 48000 / 1193180; }

// The data chunk of an unsigned 8-bit WAV file.
std::string WavData(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    size_t at = bytes.find("data");
    return at == std::string::npos ? "" : bytes.substr(at + 8);
}

class TickProducerTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        env.Set("SDL_AUDIODRIVER", GetParam());
        env.Set("TRACVOX_SB", "220");
        out_ = h.Path("out.wav");
        env.Set("TRACVOX_SB_OUT", out_);
        env.Unset("TRACVOX_SB_IN");
        AudioShutdown();
        SetActiveHost(&host);
        SbPort = ProbeSoundBlaster();
        ASSERT_EQ(SbPort, 0x220);
    }
    void TearDown() override {
        ResetTickSource();
        SetActiveHost(&h.host);
        AudioShutdown();
    }
    // One transfer of `length` bytes through handler at rateHz, to its end.
    void RunTransfer(TickHandler handler, uint16_t length, uint16_t rateHz) {
        TransferEnd = length;
        TransferPosition = 0;
        TransferDone = 0;
        StartSampleTimer(handler, rateHz);
        while (TransferDone == 0) host.WaitKeyOrWake(-1);
        StopSampleTimer();
    }
    ScopedEnvironment env;
    Harness h;
    RealTimeHost host;
    std::string out_;
};

// An unlooped voice ends by itself; the output port holds each byte for its
// tick's share of 48000 frames a second, in order.
TEST_P(TickProducerTest, AnUnloopedVoicePlaysOnceIntoTheOutputPort) {
    std::string voice(3000, '\0');
    for (size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<char>(i * 7 + i / 256);
    std::copy(voice.begin(), voice.end(), SampleBuffer);
    PlaySample(24000, 3000, 0, 0);
    EXPECT_EQ(TickCount(), 3000u);
    EXPECT_EQ(TicksHandedOn(), 1u);
    EXPECT_FALSE(TicksRunning());
    std::string expected;
    for (uint64_t i = 0; i < voice.size(); ++i) expected.append(FramesAfter(i + 1, 49) - FramesAfter(i, 49), voice[i]);
    EXPECT_EQ(WavData(out_), expected);
}

// A looped voice plays until the key; the loop restarts as often as it ends.
TEST_P(TickProducerTest, ALoopedVoicePlaysUntilTheKey) {
    std::fill_n(SampleBuffer, 400, uint8_t{200});
    host.keyAt = RealTimeHost::Clock::now() + std::chrono::milliseconds(300);
    PlaySample(8000, 400, 100, 50);
    EXPECT_GT(TickCount(), 400u + 10 * 100u) << "the 100-byte loop ran many times";
    EXPECT_FALSE(TicksRunning());
    EXPECT_FALSE(host.card.SpeakerOn());
    EXPECT_FALSE(DspTimedOut);
}

// The input port's file is one stream in time: tick n of a recording at
// divisor d takes the file's frame at n x d clocks (so a file at the ticks'
// rate gives one frame a tick), after the frames direct reads took, and
// direct reads go on after the recording.
TEST_P(TickProducerTest, ARecordingTakesTheInputFileAtItsMoments) {
    constexpr uint64_t kDivisor = 74;  // 16000 Hz
    for (int fileHz : {16125, 44100, 8000}) {
        SCOPED_TRACE(fileHz);
        std::vector<uint8_t> samples(6000);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>((i * 13) % 256);
        const std::string in = h.Path("in.wav");
        std::vector<uint8_t> wav = EncodeWav8(samples.data(), samples.size(), fileHz, false, 0, 0);
        h.WriteFile("in.wav", std::string(wav.begin(), wav.end()));
        env.Set("TRACVOX_SB_IN", in);
        ResetPortBus();
        ResetTickSource();
        SbPort = ProbeSoundBlaster();
        constexpr uint64_t kDirect = 10;
        for (uint64_t i = 0; i < kDirect; ++i) ASSERT_EQ(ReadAdcSample(), samples[i]);
        RunTransfer(RecordTick, 1000, 16000);
        auto frameAtTick = [&](uint64_t n) { return kDirect + n * kDivisor * static_cast<uint64_t>(fileHz) / 1193180; };
        std::vector<uint8_t> expected(1000);
        for (uint64_t n = 0; n < 1000; ++n) expected[n] = samples[frameAtTick(n)];
        EXPECT_EQ(std::vector<uint8_t>(SampleBuffer, SampleBuffer + 1000), expected);
        if (fileHz == 16125) {
            EXPECT_EQ(frameAtTick(999), kDirect + 999) << "one frame a tick";
        }
        EXPECT_EQ(ReadAdcSample(), samples[frameAtTick(1000)]) << "direct reads go on after the recording";
    }
}

// Without an input file the input device is read (SDL's dummy device
// delivers silence), or, without one, 80h: either way the meter's direct
// reads and the recording's ticks both get silence and nothing waits long.
TEST_P(TickProducerTest, WithoutAnInputFileTheDeviceOrSilenceIsRead) {
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(ReadAdcSample(), 0x80) << i;
    RunTransfer(RecordTick, 800, 8000);
    EXPECT_EQ(std::vector<uint8_t>(SampleBuffer, SampleBuffer + 800), std::vector<uint8_t>(800, 0x80));
    EXPECT_FALSE(DspTimedOut);
    EXPECT_EQ(AudioCaptureRunning(), std::string(GetParam()) == "dummy") << "the input device was read";
}

// A tick that takes a seventh of a second starves the device, which then
// finds blocks without samples: the engine counts them. Paced by the clock
// (no device) there is nothing to starve. Either way every tick still has
// its frames: the time lost is made up, not skipped.
void SlowTick() {
    if (TransferPosition == 2000) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    PlayTick();
}

TEST_P(TickProducerTest, BlocksLeftWithoutSamplesAreCountedShort) {
    std::fill_n(SampleBuffer, 4000, uint8_t{200});
    const uint64_t before = AudioCounts().shortOfSamples;
    RunTransfer(SlowTick, 4000, 8000);
    if (std::string(GetParam()) == "dummy")
        EXPECT_GT(AudioCounts().shortOfSamples, before);
    else
        EXPECT_EQ(AudioCounts().shortOfSamples, before);
    EXPECT_EQ(WavData(out_).size(), FramesAfter(4000, 149));
}

INSTANTIATE_TEST_SUITE_P(DeviceOrClock, TickProducerTest, ::testing::Values("dummy", "no-such-driver"));

}  // namespace
