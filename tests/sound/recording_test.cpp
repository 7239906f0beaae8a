// The recording dialog: the level meter, the triggered start and the
// recording itself, with the card's input scripted on the manual clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "platform/screen_memory.h"
#include "platform/tick_source.h"
#include "song/song.h"
#include "sound/recording.h"
#include "sound/sound_blaster.h"
#include "ui/console.h"

namespace {

constexpr uint8_t kVoice = 3;
constexpr int kMeterRow = 17;

class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        h.reset();
        h = std::make_unique<Harness>();
        h->host.screenPhase = true;
        h->host.cardPort = 0x220;
        SbPort = 0x220;
        InitSong();
        AllocVoiceData(kVoice, 1000);
        VoiceSlot& v = Song.voices[kVoice];
        v.data.assign(1000, 50);
        v.name = "OLD";
        v.volume = 40;
        v.loopStart = 10;
        v.loopLength = 200;
        ChangedFlag = false;
    }
    // Input: `quiet` samples of 128 ± 8, then what follows.
    void Input(size_t quiet, const std::vector<uint8_t>& then) {
        for (size_t i = 0; i < quiet; ++i) h->host.cardInput.push_back(i % 2 ? 136 : 120);
        h->host.cardInput.insert(h->host.cardInput.end(), then.begin(), then.end());
    }
    void Record(uint16_t rateHz = 8000) {
        ASSERT_EQ(h->Call([&] { RecordVoice(kVoice, rateHz); }), 0);
    }
    bool Untouched() const {
        const VoiceSlot& v = Song.voices[kVoice];
        return v.data == std::vector<uint8_t>(1000, 50) && v.loopStart == 10 && v.loopLength == 200 && !ChangedFlag;
    }
    void TearDown() override { h.reset(); }
    std::unique_ptr<Harness> h;
};

TEST_F(RecordingTest, EscLeavesTheVoiceAlone) {
    struct Case {
        const char* what;
        std::vector<PcKey> keys;  // 100 ms apart
    };
    const Case cases[] = {
        {"Esc first", {{false, 27}}},
        {"Enter, silence, then Esc", {{false, 13}, {false, 27}}},
    };
    for (const Case& c : cases) {
        SetUp();
        Input(48000, {});
        for (const PcKey& key : c.keys) h->host.AddKey(key, 100);
        Record();
        EXPECT_TRUE(Untouched()) << c.what;
        EXPECT_FALSE(h->ScreenShows("I N P U T")) << c.what << ": the dialog is gone";
        EXPECT_FALSE(KeyAvailable()) << c.what;
    }
}

// As after /220 on a machine without a card: the dialog opens, finds no DSP
// and closes at once, the voice untouched, without hanging.
TEST_F(RecordingTest, APortWithoutADspClosesTheDialog) {
    h->host.cardPort = 0;  // nothing on the bus
    h->host.AddKey({false, 'r'}, 5000);
    Record();
    EXPECT_TRUE(Untouched());
    EXPECT_TRUE(DspTimedOut);
    EXPECT_FALSE(h->ScreenShows("I N P U T"));
    EXPECT_LT(h->host.nowMs, 10u);
    EXPECT_EQ(h->host.keys.size(), 1u) << "a later key is left alone";
}

// Tick n of the recording takes input sample n; the meter's direct reads
// count on their own.
TEST_F(RecordingTest, AnyOtherKeyRecordsTheWholeLength) {
    std::vector<uint8_t> input(1000);
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i % 251);
    h->host.cardInput = input;
    h->host.AddKey({false, 'r'}, 100);
    h->host.AddKey({true, 80}, 10);  // typed while recording: dropped
    Record();
    const VoiceSlot& v = Song.voices[kVoice];
    EXPECT_EQ(v.data, input);
    EXPECT_EQ(v.length, 1000);
    EXPECT_EQ(v.loopStart, 0);
    EXPECT_EQ(v.loopLength, 1);
    EXPECT_EQ(v.name, "OLD");
    EXPECT_EQ(v.volume, 40);
    EXPECT_TRUE(ChangedFlag);
    EXPECT_FALSE(KeyAvailable());
    EXPECT_FALSE(TicksRunning());
}

TEST_F(RecordingTest, EnterWaitsForASignalBeyondTheQuietZone) {
    for (uint8_t signal : {uint8_t{137}, uint8_t{119}}) {
        SetUp();
        // The meter reads 4801 samples until Enter comes at 100 ms.
        Input(10000, {signal});
        h->host.AddKey({false, 13}, 100);
        Record();
        EXPECT_FALSE(Untouched()) << int(signal) << " started the recording";
        // The recording takes the input from its start again.
        EXPECT_EQ(Song.voices[kVoice].data[0], 120) << int(signal);
        EXPECT_NEAR(static_cast<double>(h->host.speaker.at(0).atMs), 100 + 5200 / 48 + 125, 2)
            << int(signal) << ": the signal is found at once, the recording takes 1000 ticks";
    }
}

TEST_F(RecordingTest, SixteenThousandBytesAtEightThousandHzTakeTwoSeconds) {
    Song.voices[kVoice].length = 16000;
    Song.voices[kVoice].data.assign(16000, 0);
    h->host.cardInput.assign(20000, 200);
    h->host.AddKey({false, 'r'}, 0);
    Record();
    // 16000 ticks of 149 / 1193180 s, then the done signal.
    EXPECT_NEAR(static_cast<double>(h->host.speaker.at(0).atMs), 1998, 1);
    EXPECT_EQ(Song.voices[kVoice].data, std::vector<uint8_t>(16000, 200));
}

// Notes the meter's row as it stands each time a new key arrives.
class MeterAtKeyHost : public ManualHost {
public:
    std::vector<std::string> meters;

    bool KeyWaiting() override {
        const bool waiting = ManualHost::KeyWaiting();
        if (waiting && keys.front().dueMs != seenDueMs_) {
            seenDueMs_ = keys.front().dueMs;
            std::string row;
            for (int c = 18; c < 62; ++c) row += static_cast<char>(VideoReadChar(c, kMeterRow));
            meters.push_back(row);
        }
        return waiting;
    }

private:
    uint64_t seenDueMs_ = UINT64_MAX;
};

// A second dialog starts its meter afresh: a loud first one leaves neither
// its bar nor its peak mark in a quiet second one.
TEST_F(RecordingTest, EachDialogStartsWithAFreshMeter) {
    MeterAtKeyHost host;
    SetActiveHost(&host);
    host.cardPort = 0x220;
    host.cardInput.assign(48000, 255);  // level 42
    host.AddKey({false, 27}, 100);
    Record();
    host.cardInput.clear();  // 80h from here on: level 0
    host.AddKey({false, 27}, 100);
    Record();
    SetActiveHost(&h->host);
    ASSERT_EQ(host.meters.size(), 2u);
    EXPECT_EQ(host.meters[0], std::string(43, '\xB2') + "\xDB");
    EXPECT_EQ(host.meters[1], "\xB2" + std::string(43, '\xF9'));
}

// The meter redraws on every 251st level fed into it.
TEST_F(RecordingTest, LevelMeterBarsAndThePeakMark) {
    auto feed = [](uint8_t level, int updates) {
        for (int i = 0; i < 251 * updates; ++i) LevelMeterStep(level);
    };
    SetBackground(4);
    LevelMeter = LevelMeterState{};
    feed(42, 1);
    EXPECT_EQ(h->TextAt(18, kMeterRow, 44), std::string(43, '\xB2') + "\xDB") << "level 42: 43 cells, mark in 61";
    EXPECT_EQ(h->AttrAt(18, kMeterRow), 0x4A) << "the quiet levels green on red";
    EXPECT_EQ(h->AttrAt(21, kMeterRow), 0x4E) << "the rest yellow on red";
    EXPECT_EQ(h->AttrAt(61, kMeterRow), 0x4C) << "the mark light red";
    LevelMeterStep(0);
    EXPECT_EQ(h->TextAt(18, kMeterRow, 44), std::string(43, '\xB2') + "\xDB") << "250 more before a redraw";
    feed(1, 1);
    EXPECT_EQ(h->TextAt(18, kMeterRow, 44), std::string(2, '\xB2') + std::string(41, '\xF9') + "\xDB")
        << "the peak stays while the bar falls";
    feed(1, 97);
    EXPECT_EQ(h->CharAt(61, kMeterRow), 0xDB) << "99 updates";
    feed(1, 1);
    EXPECT_EQ(h->CharAt(61, kMeterRow), 0xF9) << "cleared after the 100th";
    EXPECT_EQ(LevelMeter.heldPeak, 0);
    feed(3, 1);
    EXPECT_EQ(h->TextAt(18, kMeterRow, 44), std::string(4, '\xB2') + std::string(40, '\xF9')) << "no mark for 3";
}

}  // namespace
