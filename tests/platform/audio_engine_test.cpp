#include "platform/audio_engine.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "harness/environment.h"

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kStartNs = 1000000000000;  // any moment of the monotonic clock

// When the device would ask for block k: exactly on time, plus jitter.
int64_t BlockTime(int64_t k, int64_t jitterNs = 0) {
    return kStartNs + (k * kAudioBlockFrames * 1000000000 + kAudioRateHz - 1) / kAudioRateHz + jitterNs;
}

std::vector<int16_t> RenderBlock(int64_t k, int64_t jitterNs = 0) {
    std::vector<int16_t> block(kAudioBlockFrames);
    RenderAudio(block.data(), kAudioBlockFrames, BlockTime(k, jitterNs));
    return block;
}

void Append(std::vector<int16_t>& all, const std::vector<int16_t>& block) {
    all.insert(all.end(), block.begin(), block.end());
}

// The output as runs of equal samples: (value, length).
using Runs = std::vector<std::pair<int, int>>;
Runs RunsOf(const std::vector<int16_t>& samples) {
    Runs runs;
    for (int16_t s : samples) {
        if (runs.empty() || runs.back().first != s) runs.emplace_back(s, 0);
        ++runs.back().second;
    }
    return runs;
}

// Half periods of a square wave, starting high or low.
void AddWave(Runs& runs, int halfFrames, int halves, bool high) {
    for (int i = 0; i < halves; ++i, high = !high) {
        runs.emplace_back(high ? kSpeakerAmplitude : -kSpeakerAmplitude, halfFrames);
    }
}

class AudioMixTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAudioMix(); }
};

// The first block fixes the mapping: its moment plays 1.5 blocks (1536
// frames) on, so a change 1 ms later lands at frame 1536 + 48.
TEST_F(AudioMixTest, NineMillisecondClickIsSquareWaveOf432Frames) {
    std::vector<int16_t> all = RenderBlock(0);
    QueueSpeakerChange(kStartNs + 1 * kMs, 2000);
    QueueSpeakerChange(kStartNs + 10 * kMs, 0);
    for (int k = 1; k < 4; ++k) Append(all, RenderBlock(k));
    Runs expected = {{0, 1584}};
    AddWave(expected, 12, 36, true);
    expected.emplace_back(0, 4 * 1024 - 1584 - 432);
    EXPECT_EQ(RunsOf(all), expected);
}

// Callbacks that come a little early or late change no tone's length, and
// each pitch takes over the wave's phase where the last one left it.
TEST_F(AudioMixTest, BackToBackTonesKeepTheirLengthsUnderCallbackJitter) {
    const int64_t jitter[] = {0, 2 * kMs, -2 * kMs, 1 * kMs, -1 * kMs};
    std::vector<int16_t> all = RenderBlock(0);
    QueueSpeakerChange(kStartNs + 5 * kMs, 2000);  // 9 ms
    QueueSpeakerChange(kStartNs + 14 * kMs, 75);   // 100 ms
    QueueSpeakerChange(kStartNs + 114 * kMs, 50);  // 75 ms
    QueueSpeakerChange(kStartNs + 189 * kMs, 0);
    for (int k = 1; k < 14; ++k) Append(all, RenderBlock(k, jitter[k % 5]));
    Runs expected = {{0, 1536 + 240}};
    AddWave(expected, 12, 36, true);                // 432 frames, 18 whole periods
    AddWave(expected, 320, 15, true);               // 4800 frames, 7.5 periods: ends high
    AddWave(expected, 480, 7, false);               // so 50 Hz goes on with the low half
    expected.emplace_back(kSpeakerAmplitude, 240);  // 3600 frames in all
    expected.emplace_back(0, 14 * 1024 - 1776 - 432 - 4800 - 3600);
    EXPECT_EQ(RunsOf(all), expected);
}

// After a stall the mapping is set afresh; a change that is already too
// late is heard from the first frame of the next block, not lost.
TEST_F(AudioMixTest, AfterAStallLateChangesStartTheNextBlock) {
    std::vector<int16_t> all = RenderBlock(0);
    QueueSpeakerChange(kStartNs + 400 * kMs, 2000);
    const int64_t resumedNs = kStartNs + 500 * kMs;
    QueueSpeakerChange(resumedNs + 9 * kMs, 0);
    for (int k = 0; k < 3; ++k) {
        std::vector<int16_t> block(kAudioBlockFrames);
        RenderAudio(block.data(), kAudioBlockFrames, resumedNs + BlockTime(k) - kStartNs);
        Append(all, block);
    }
    // Resumed at frame 1024, "now" maps to 1024 + 1536; the stop 432 on.
    Runs expected = {{0, 1024}};
    AddWave(expected, 12, 164, true);
    expected.emplace_back(0, 4 * 1024 - 2992);
    EXPECT_EQ(RunsOf(all), expected);
}

// A click that opened the device: its changes were made 40 ms before the
// first block (longer than the lead), and still keep their frames.
TEST_F(AudioMixTest, AToneThatOpensTheDeviceKeepsItsFrames) {
    QueueSpeakerChange(kStartNs - 40 * kMs, 2000);
    QueueSpeakerChange(kStartNs - 31 * kMs, 0);
    std::vector<int16_t> all;
    for (int k = 0; k < 3; ++k) Append(all, RenderBlock(k));
    // In the second block the mapping steps 4 frames towards the device's
    // clock; both changes move with it, so the click keeps its 432 frames.
    Runs expected = {{0, 1532}};
    AddWave(expected, 12, 36, true);
    expected.emplace_back(0, 3 * 1024 - 1532 - 432);
    EXPECT_EQ(RunsOf(all), expected);
}

TEST_F(AudioMixTest, AFullQueueKeepsTheLastState) {
    RenderBlock(0);
    for (int i = 0; i < 199; ++i) QueueSpeakerChange(kStartNs + i * 10000, static_cast<uint16_t>(440 + i));
    QueueSpeakerChange(kStartNs + 2 * kMs, 0);
    std::vector<int16_t> all;
    for (int k = 1; k < 4; ++k) Append(all, RenderBlock(k));
    Runs runs = RunsOf(all);
    EXPECT_GT(runs.size(), 2u) << "the tones before were played";
    EXPECT_EQ(runs.back().first, 0) << "and the speaker is off at the end";
}

// A source that adds a constant and notes the frames it was asked for.
struct ConstantSource : AudioSource {
    int32_t level = 0;
    std::vector<int64_t> firstFrames;
    bool Mix(int32_t* into, uint32_t frames, int64_t firstFrame) override {
        for (uint32_t i = 0; i < frames; ++i) into[i] += level;
        firstFrames.push_back(firstFrame);
        return level != 0;
    }
};

// Every source of the list is added into the speaker's output, clipped to
// 16 bits; a removed source is asked no more.
TEST_F(AudioMixTest, SourcesInTheListAreMixedWithTheSpeaker) {
    ConstantSource card, song;
    card.level = 30000;
    song.level = -100;
    AddAudioSource(&card);
    AddAudioSource(&card);
    AddAudioSource(&song);
    std::vector<int16_t> all = RenderBlock(0);
    QueueSpeakerChange(kStartNs + 1 * kMs, 2000);
    Append(all, RenderBlock(1));
    RemoveAudioSource(&card);
    Append(all, RenderBlock(2));
    RemoveAudioSource(&song);
    Runs runs = RunsOf(all);
    EXPECT_EQ(runs[0], std::make_pair(30000 - 100, 1584));
    EXPECT_EQ(runs[1], std::make_pair(32767, 12)) << "the speaker's high half clips";
    EXPECT_EQ(runs[2], std::make_pair(30000 - 100 - kSpeakerAmplitude, 12));
    EXPECT_EQ(all[2 * 1024], -100 + kSpeakerAmplitude) << "without the card";
    EXPECT_EQ(card.firstFrames, (std::vector<int64_t>{0, 1024}));
    EXPECT_EQ(song.firstFrames, (std::vector<int64_t>{0, 1024, 2048}));
}

TEST(AudioDeviceTest, DummyDriverAndMissingDriverBothWork) {
    ScopedEnvironment env;
    env.Set("SDL_AUDIODRIVER", "dummy");
    EXPECT_TRUE(AudioOutputAvailable());
    AudioSetSpeaker(2000);
    AudioSetSpeaker(0);
    AudioShutdown();
    env.Set("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_FALSE(AudioOutputAvailable());
    AudioSetSpeaker(2000);  // silent, and no failure
    AudioShutdown();
}

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// After a second without sound the device closes; closed for idling is not
// "no device": the next sound opens it again. The moments asked about are
// the test's own, so a loaded machine changes nothing: the device is opened
// with nothing queued and the speaker silent, and nothing moves the last
// sound on.
TEST(AudioDeviceTest, AnIdleDeviceClosesAndTheNextSoundOpensIt) {
    ScopedEnvironment env;
    env.Set("SDL_AUDIODRIVER", "dummy");
    AudioShutdown();
    ResetAudioMix();  // nothing left queued by an earlier test
    ASSERT_TRUE(AudioOutputAvailable());
    const int64_t openedNs = SteadyNowNs();
    const int firstMs = AudioIdleCloseInMs(openedNs);
    EXPECT_GT(firstMs, 0);
    EXPECT_LE(firstMs, 1001);
    EXPECT_FALSE(AudioCloseIfIdle(openedNs)) << "too early: still open";
    EXPECT_NEAR(AudioIdleCloseInMs(openedNs + firstMs / 2 * kMs), firstMs - firstMs / 2, 1) << "half-way";
    // As the terminal host does: sleep for as long as it says, then look again.
    int64_t nowNs = openedNs;
    int wakeUps = 0;
    for (int left = firstMs; left > 0 && wakeUps < 20; left = AudioIdleCloseInMs(nowNs), ++wakeUps) nowNs += left * kMs;
    EXPECT_EQ(wakeUps, 1) << "the wait is told the time left, not polled";
    EXPECT_TRUE(AudioCloseIfIdle(nowNs));
    EXPECT_EQ(AudioIdleCloseInMs(nowNs), -1) << "closed";
    EXPECT_FALSE(AudioOutputMissing()) << "closed for idling, not missing";
    AudioSetSpeaker(440);
    EXPECT_GT(AudioIdleCloseInMs(SteadyNowNs()), 0) << "open again";
    AudioSetSpeaker(0);
    AudioShutdown();
}

// A source that does not hold the device (the typed notes) may stay in the
// list while silent: the close still comes; one that holds it stops it.
TEST(AudioDeviceTest, OnlyASourceThatHoldsTheDeviceKeepsItOpen) {
    ScopedEnvironment env;
    env.Set("SDL_AUDIODRIVER", "dummy");
    AudioShutdown();
    AudioSetSpeaker(0);
    const int64_t nowNs = SteadyNowNs();  // asked at the opening, however long the test then takes
    ConstantSource notes, song;
    AddAudioSource(&notes, false);
    EXPECT_GT(AudioIdleCloseInMs(nowNs), 0);
    AddAudioSource(&song);
    EXPECT_EQ(AudioIdleCloseInMs(nowNs), -1);
    RemoveAudioSource(&song);
    EXPECT_GT(AudioIdleCloseInMs(nowNs), 0);
    AddAudioSource(&song);
    RemoveAudioSource(&notes);  // the song's place moves up, its hold with it
    EXPECT_EQ(AudioIdleCloseInMs(nowNs), -1);
    RemoveAudioSource(&song);
    AudioShutdown();
}

// What SDL or ALSA have to say must not reach the terminal. On a machine
// without a sound card ALSA complains loudly when asked for a device.
TEST(AudioDeviceTest, NothingIsPrintedToStandardError) {
    char path[] = "/tmp/tracvox-audio-XXXXXX";
    int log = mkstemp(path);
    ASSERT_GE(log, 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(log, 2);
        for (const char* driver : {"alsa", "pulseaudio", "no-such-driver"}) {
            setenv("SDL_AUDIODRIVER", driver, 1);
            AudioSetSpeaker(440);
            AudioSetSpeaker(0);
            AudioShutdown();
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(path);
    std::stringstream printed;
    printed << in.rdbuf();
    EXPECT_EQ(printed.str(), "");
    close(log);
    unlink(path);
}

}  // namespace
