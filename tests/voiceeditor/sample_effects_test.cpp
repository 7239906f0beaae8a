#include <string>
#include <vector>

#include "platform/heap.h"
#include "settings/run_settings.h"
#include "voice_test_support.h"
#include "voiceeditor/sample_effects.h"

namespace {

using Bytes = std::vector<uint8_t>;

class SampleEffects : public VoiceEditorFixture {
protected:
    void SetUp() override {
        VoiceEditorFixture::SetUp();
        VoiceEditor.CurrentVoice = 3;
    }
    // Runs the effect key on a voice of these samples with the typed fields.
    Bytes Apply(char key, const Bytes& samples, const std::string& typed) {
        GiveSamples(3, samples);
        VoiceSlot& slot = Song.voices[3];
        slot.volume = 50;
        slot.loopStart = 1;
        slot.loopLength = 2;
        ChangedFlag = false;
        h.host.speaker.clear();
        h.Text(typed);
        EXPECT_EQ(h.Call([key] { VoiceEditorKey(Plain(static_cast<uint8_t>(key))); }), 0);
        EXPECT_TRUE(ChangedFlag);
        EXPECT_EQ(slot.length, samples.size());
        EXPECT_EQ(slot.volume, 50);
        EXPECT_EQ(slot.loopStart, 1);
        EXPECT_EQ(slot.loopLength, 2);
        // The done signal closes every effect.
        std::vector<uint16_t> tones = h.Tones();
        EXPECT_GE(tones.size(), 3u);
        EXPECT_EQ(std::vector<uint16_t>(tones.end() - 3, tones.end()), std::vector<uint16_t>(3, 1000));
        return slot.data;
    }
};

struct EffectCase {
    char key;
    std::string typed;
    Bytes before, after;
};

TEST_F(SampleEffects, EachEffectGivesTheSamplesOfItsDefinition) {
    const Bytes noisy = {128, 129, 127, 128, 140, 128};
    const EffectCase cases[] = {
        {'v', "100\r", {0, 60, 126, 129, 200, 255}, {0, 60, 126, 129, 200, 255}},
        {'v', "0\r", {0, 60, 126, 129, 200, 255}, {128, 128, 128, 128, 128, 128}},
        // Scaled amplitudes are cut toward zero before 128 is added back: -1 x 1.5 gives -1, not -2.
        {'v', "150\r", {126, 129, 127, 131}, {125, 129, 127, 132}},
        {'v', "200\r", {200, 60, 127, 130}, {255, 0, 126, 132}},
        {'v', "50\r", {125, 131}, {127, 129}},
        // The quiet run of four and the loud 140 that ends it are silenced.
        {'n', "3\r2\r", noisy, {128, 128, 128, 128, 128, 128}},
        {'n', "3\r4\r", noisy, noisy},
        {'n', "0\r2\r", noisy, noisy},
        // A quiet run at the very end has no loud sample after it.
        {'n', "3\r2\r", {200, 128, 129, 127, 128}, {200, 128, 128, 128, 128}},
        // Forward in place: each echo feeds the next one, at half the level.
        {'e', "2\r", {128, 128, 228, 128, 128, 128, 128}, {128, 128, 178, 128, 153, 128, 140}},
        {'e', "0\r", {1, 2, 3}, {1, 2, 3}},
        {'m', "0\r", {0, 50, 255, 128}, {0, 50, 255, 128}},
    };
    for (const EffectCase& c : cases) EXPECT_EQ(Apply(c.key, c.before, c.typed), c.after) << c.key << " " << c.typed;
}

TEST_F(SampleEffects, ModulationFollowsTheBaseRateNotThePlayingRate) {
    Shell.BaseRate = 8000;
    Shell.CurrentRate = 16000;
    // 2000 Hz at 8000 Hz: a quarter turn per sample, so the sine runs 0, 1, 0, -1.
    EXPECT_EQ(Apply('m', {50, 200, 200, 0, 90}, "2000\r"), (Bytes{128, 200, 128, 255, 128}));
}

TEST_F(SampleEffects, EchoDelayIsLimitedToAThirdOfTheVoice) {
    // 1000 is proposed but a 7-sample voice allows at most 2, so 1000 and 3 are refused.
    EXPECT_EQ(Apply('e', {128, 128, 228, 128, 128, 128, 128}, "\r3\r2\r"), (Bytes{128, 128, 178, 128, 153, 128, 140}));
}

TEST_F(SampleEffects, AnEmptyVoicePassesThroughAndOnlyZeroDelayIsAccepted) {
    VoiceEditor.CurrentVoice = 6;
    h.Text("1\r0\r");
    EXPECT_EQ(h.Call([] { CreateEcho(); }), 0);
    EXPECT_TRUE(ChangedFlag);
    EXPECT_EQ(Song.voices[6].length, 0);
}

TEST_F(SampleEffects, EscAndEnterLeaveTheEchoOfAVoiceTooShortForTheProposal) {
    for (uint8_t voice : {uint8_t{6}, uint8_t{3}}) {
        VoiceEditor.CurrentVoice = voice;
        if (voice == 3) GiveSamples(3, {128, 200, 128, 128, 128, 128});
        const Bytes before = Song.voices[voice].data;
        const std::string rowBefore = h.Row(12);
        ChangedFlag = false;
        h.Esc().Enter();
        EXPECT_EQ(h.Call([] { CreateEcho(); }), 0) << int{voice};
        EXPECT_FALSE(ChangedFlag);
        EXPECT_EQ(Song.voices[voice].data, before);
        EXPECT_EQ(h.Row(12), rowBefore) << "the dialog has gone";
    }
}

TEST_F(SampleEffects, TheDialogFrameComesAndGoes) {
    GiveSamples(3, {128, 140});
    std::string rowBefore = h.Row(12);
    int32_t freeBefore = HeapLargestFree();
    h.Text("0\r");
    EXPECT_EQ(h.Call([] { ModulateVoice(); }), 0);
    EXPECT_EQ(h.Row(12), rowBefore);
    EXPECT_EQ(HeapLargestFree(), freeBefore);

    EXPECT_TRUE(RanOutOfKeys([] { ModulateVoice(); }));
    EXPECT_EQ(h.TextAt(34, 9, 14), "MODULATE VOICE");
    EXPECT_EQ(h.TextAt(24, 12, 30), "Frequency :    60.00000000  Hz");
    EXPECT_EQ(h.AttrAt(24, 12), Attr(kYellow, kRed));      // yellow label on red
    EXPECT_EQ(h.AttrAt(37, 12), Attr(kLightCyan, kBlue));  // the field edits in light cyan on blue
    EXPECT_EQ(h.CharAt(22, 15), 0xDA);                     // the second field box is there though unused
    EXPECT_EQ(h.AttrAt(19, 8), Attr(kWhite, kCyan));       // white on cyan frame and title
    EXPECT_EQ(h.AttrAt(34, 9), Attr(kWhite, kCyan));
    EXPECT_EQ(h.AttrAt(22, 11), Attr(kWhite, kRed));  // white field frames on red
    EXPECT_EQ(h.AttrAt(58, 17), Attr(kWhite, kRed));
    EXPECT_EQ(HeapLargestFree(), freeBefore - 4002);
}

}  // namespace
