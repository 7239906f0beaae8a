// Keys 1..8 and Space with a sound card: the current voice played at eight
// pitches through the whole program, on the manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/harness.h"
#include "platform/screen_memory.h"
#include "settings/run_settings.h"
#include "shell/startup.h"
#include "song/note_tables.h"
#include "song/song.h"
#include "ui/text_utils.h"
#include "voiceeditor/voice_editor.h"

namespace {

// Looks at the screen when the program first waits during a playback, and
// presses Down a second later.
class WatchingHost : public ManualHost {
public:
    bool looked = false;
    uint8_t voiceAttr = 0;
    std::string note, rate;

    bool WaitKeyOrWake(int timeoutMs) override {
        if (!looked) {
            looked = true;
            voiceAttr = VideoReadAttr(4, 7);
            for (int c = 39; c < 44; ++c) rate += static_cast<char>(VideoReadChar(c, 22));
            for (int c = 49; c < 51; ++c) note += static_cast<char>(VideoReadChar(c, 22));
            AddKey(Ext(scan::Down), 1000);
        }
        return ManualHost::WaitKeyOrWake(timeoutMs);
    }
};

TEST(VoiceSoundKeys, EachKeyPlaysAtItsPitchAndTheKeyThatEndsItIsCarriedOut) {
    struct Case {
        char key;
        int step;  // half-tones above the base rate
        const char* note;
    };
    const Case cases[] = {{'1', 0, "C-"}, {'3', 4, "E-"}, {'7', 11, "B-"}, {'8', 12, "C-"}};
    for (const Case& c : cases) {
        Harness h;
        WatchingHost host;
        SetActiveHost(&host);
        host.cardPort = 0x220;
        // A new short song; voice 1 of 4000 silent bytes looped as a whole.
        for (PcKey key : {Plain('s'), Ext(scan::Ins), Plain(key::Enter)}) host.AddKey(key);
        host.AddText("pLOOPED\r64\r0\r2000\r");
        host.AddKey(Plain(static_cast<uint8_t>(c.key)));
        EXPECT_EQ(h.Call([&] { RunTracvox({"NEW", "/C"}); }), Harness::kKeysExhausted) << c.key;
        SetActiveHost(&h.host);
        EXPECT_EQ(Shell.CurrentRate, Shell.RateTable[c.step]) << c.key;
        EXPECT_EQ(host.rate, RightAligned(Shell.CurrentRate, 5)) << c.key;
        EXPECT_EQ(host.note, c.note) << c.key;
        EXPECT_EQ(host.voiceAttr, Shell.HighlightAttr | 0x0F) << c.key << ": the voice highlighted while it sounds";
        // Looped for a second at the true tick rate, then Down moved the cursor.
        const double ticks = 1193180.0 / (1193180 / Shell.CurrentRate);
        EXPECT_NEAR(static_cast<double>(host.cardPlayed.size()), ticks, 2) << c.key;
        EXPECT_EQ(VoiceEditor.CurrentVoice, 4) << c.key;
        EXPECT_EQ(h.TextAt(39, 22, 5), RightAligned(Shell.CurrentRate, 5)) << c.key << ": the rate stays shown";
    }
}

// Space records into the current voice through the main loop; the
// recording is one change that Alt+U takes back.
TEST(VoiceSoundKeys, ARecordingIsUndoneByAltU) {
    for (bool undo : {false, true}) {
        Harness h;
        h.host.cardPort = 0x220;
        h.host.cardInput.assign(10000, 200);
        h.Key('s').Extended(scan::Ins).Text("300\r");
        h.Key(key::Space).Key('r');
        if (undo) h.host.AddKey(Ext(scan::AltU), 60000);  // after the dialog, which drops keys typed in it
        ASSERT_EQ(h.Run({"NEW", "/C"}), Harness::kKeysExhausted);
        EXPECT_EQ(Song.voices[1].data, std::vector<uint8_t>(300, undo ? 128 : 200)) << undo;
        EXPECT_FALSE(h.ScreenShows("I N P U T")) << undo;
    }
}

// After a key 1..8 chose a pitch, Space records at that rate: the voice's
// 8000 ticks take 8000 / rate seconds before the done signal.
TEST(VoiceSoundKeys, SpaceRecordsAtTheRateAKeyChose) {
    struct Case {
        char key;
        int step;
    };
    for (const Case& c : {Case{'3', 4}, Case{'8', 12}}) {
        Harness h;
        h.host.cardPort = 0x220;
        h.host.cardInput.assign(10000, 200);
        h.Key('s').Extended(scan::Ins).Text("8000\r").Key(static_cast<uint8_t>(c.key));
        // The new voice's done signal ends at 1.2 s; Space at 2 s.
        h.host.AddKey(Plain(key::Space), 2000);
        h.host.AddKey(Plain('r'), 1000);
        ASSERT_EQ(h.Run({"NEW", "/C"}), Harness::kKeysExhausted);
        const uint16_t rate = Shell.RateTable[c.step];
        const double recordingMs = 8000 * (1193180 / rate) / 1193.18;
        const std::vector<Harness::Sounded> signal = h.Sounds(3000);
        ASSERT_FALSE(signal.empty()) << c.key;
        EXPECT_EQ(signal[0].hz, 1000) << c.key;
        EXPECT_NEAR(static_cast<double>(signal[0].atMs), 3000 + recordingMs, 2) << c.key << " at " << rate << " Hz";
        EXPECT_EQ(Song.voices[1].data, std::vector<uint8_t>(8000, 200)) << c.key;
        EXPECT_EQ(Shell.CurrentRate, rate) << c.key;
    }
}

// Keys typed while the recording runs or its done signal sounds are
// dropped; the editor carries out those typed after it.
TEST(VoiceSoundKeys, KeysTypedDuringARecordingAreDropped) {
    Harness h;
    h.host.cardPort = 0x220;
    h.host.cardInput.assign(10000, 200);
    h.Key('s').Extended(scan::Ins).Text("300\r");
    // Space and 'r' at 2 s, after the new voice's done signal; 300 ticks at
    // 8000 Hz take 38 ms, the done signal 285 ms more (to 2323 ms). Down
    // moves by a row of three voices: at 2010, 2110 and 2315 ms it is
    // dropped, at 2335 ms and later carried out.
    h.host.AddKey(Plain(key::Space), 2000);
    h.host.AddKey(Plain('r'));
    h.host.AddKey(Ext(scan::Down), 10);
    h.host.AddKey(Ext(scan::Down), 100);
    h.host.AddKey(Ext(scan::Down), 205);
    h.host.AddKey(Ext(scan::Down), 20);
    h.host.AddKey(Ext(scan::Down), 60000);
    ASSERT_EQ(h.Run({"NEW", "/C"}), Harness::kKeysExhausted);
    const std::vector<Harness::Sounded> signal = h.Sounds(2000);
    ASSERT_FALSE(signal.empty());
    EXPECT_NEAR(static_cast<double>(signal[0].atMs), 2038, 2);
    EXPECT_EQ(Song.voices[1].data, std::vector<uint8_t>(300, 200));
    EXPECT_EQ(VoiceEditor.CurrentVoice, 7) << "only the two Downs after the signal moved the cursor";
}

// Space needs a card and a voice with samples: otherwise it is refused and
// no input level dialog opens.
TEST(VoiceSoundKeys, SpaceIsRefusedWithoutACardOrWithoutSamples) {
    for (bool card : {false, true}) {
        Harness h;
        h.host.cardPort = card ? 0x220 : 0;
        h.host.cardInput.assign(10000, 200);
        h.Key('s');
        if (!card) h.Extended(scan::Ins).Text("300\r");  // samples, but no card
        h.Key(key::Space);
        ASSERT_EQ(h.Run({"NEW", "/C"}), Harness::kKeysExhausted);
        EXPECT_FALSE(h.ScreenShows("I N P U T")) << card;
        ASSERT_FALSE(h.Tones().empty()) << card;
        EXPECT_EQ(h.Tones().back(), 50) << card << ": the refusal sounds";
        EXPECT_EQ(Song.voices[1].length, card ? 0 : 300) << card;
    }
}

}  // namespace
