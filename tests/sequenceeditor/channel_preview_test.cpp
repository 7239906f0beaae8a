// The channel preview on the speaker (Alt+P), through the real main loop
// on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "operation_keys.h"
#include "platform/screen_memory.h"
#include "sequenceeditor/channel_preview.h"

using namespace seqtest;
using namespace seqtest::dialogkeys;

namespace {

struct PlacedCell {
    int step, channel;
    ModCellBytes cell;
};

ModBuilder PreviewModule(const std::vector<PlacedCell>& cells) {
    ModBuilder m;
    m.SetVoice(1, "PIANO", PatternBytes(100, 1));
    m.SetVoice(2, "BASS", PatternBytes(100, 2));
    for (const PlacedCell& placed : cells) m.Cell(1, placed.step, placed.channel) = placed.cell;
    return m;
}

// The notes sounded by the walk: every tone but the field's clicks and the
// closing signal, with its start on the manual clock.
using Sounded = Harness::Sounded;
std::vector<Sounded> WalkTones(const Harness& h) {
    std::vector<Sounded> tones;
    for (const Sounded& sound : h.Sounds(kKeysFromMs))
        if (sound.hz != 2000 && sound.hz != 1000) tones.push_back(sound);
    return tones;
}

// When the closing signal began.
uint64_t DoneSignalAt(const Harness& h) {
    for (const Sounded& sound : h.Sounds(kKeysFromMs))
        if (sound.hz == 1000) return sound.atMs;
    return 0;
}

// When the last key of the delay field had been handled (its click ended).
uint64_t WalkStartAt(const Harness& h) {
    uint64_t start = 0;
    for (const Sounded& sound : h.Sounds())
        if (sound.hz == 2000) start = sound.atMs + sound.ms;
    return start;
}

const ModCellBytes kA1{508, 1, 0, 0}, kA2{254, 1, 0, 0}, kA3{127, 1, 0, 0}, kC3{214, 1, 0, 0};

TEST(ChannelPreview, PitchesAndTiming) {
    // Enter on step 0 makes voice 1 the default; the walk starts on step 0.
    Harness h;
    RunModule(h, PreviewModule({{0, 1, kA1}, {1, 1, kA2}, {2, 1, kA3}, {3, 1, kC3}}),
              Join({{Plain(13), Ext(scan::AltP)}, Number(100)}));
    std::vector<Sounded> tones = WalkTones(h);
    ASSERT_EQ(tones.size(), 4u);
    const uint16_t expected[] = {220, 440, 880, 524};
    uint64_t start = WalkStartAt(h);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tones[i].hz, expected[i]) << i;
        EXPECT_EQ(tones[i].ms, 100u) << i;
        EXPECT_EQ(tones[i].atMs, start + 100u * i) << i;
    }
    // Steps 0..62, 100 ms each.
    EXPECT_EQ(DoneSignalAt(h) - start, 6300u);
    ToneList all = TonesPlayed(h);
    EXPECT_EQ(ToneList(all.end() - 3, all.end()), kDoneTones);
    // Back on step 0, the song unchanged, the delay kept for the run.
    EXPECT_EQ(Seq.CurrentStep, 0);
    EXPECT_EQ(HighlightedCell(h), std::make_pair(7, 1));
    for (int r = 7; r <= 21; ++r) EXPECT_EQ(StepNumberOnScreen(h, r), RightAligned(r - 7, 2));
    EXPECT_FALSE(h.ScreenShows("P L A Y I N G"));
    EXPECT_FALSE(ChangedFlag);
    EXPECT_EQ(Preview.PreviewDelay, 100);
}

TEST(ChannelPreview, WhichCellSounds) {
    struct Case {
        const char* what;
        std::vector<PlacedCell> cells;
        bool defaultFromStep0;  // else the default cell stays empty (voice 0)
        std::vector<uint16_t> hz;
    };
    const Case cases[] = {
        {"channels 1 and 3 hold the voice: channel 3 wins", {{0, 1, kA1}, {0, 3, kC3}}, true, {524}},
        {"another voice in a higher channel is ignored", {{0, 1, kA1}, {0, 4, {127, 2, 0, 0}}}, true, {220}},
        {"the matching cell holds no table note", {{0, 1, kA1}, {0, 2, {400, 1, 0, 0}}}, true, {}},
        {"voice 0: the empty channel 4 wins, then channel 4's note",
         {{0, 1, {508, 0, 0, 0}}, {1, 4, {254, 0, 0, 0}}},
         false,
         {440}},
    };
    for (const Case& c : cases) {
        Harness h;
        std::vector<PcKey> keys{Ext(scan::AltP), Plain(13)};
        if (c.defaultFromStep0) keys.insert(keys.begin(), Plain(13));
        RunModule(h, PreviewModule(c.cells), keys);
        std::vector<uint16_t> hz;
        for (const Sounded& tone : WalkTones(h)) hz.push_back(tone.hz);
        EXPECT_EQ(hz, c.hz) << c.what;
        EXPECT_NE(DoneSignalAt(h), 0u) << c.what;
    }
}

// What the screen shows while each step sounds: the manual host looks at
// screen memory whenever the walk sleeps for its delay.
class WatchingHost : public ManualHost {
public:
    struct Seen {
        std::vector<int> highlightedRows;  // rows whose four cells are on the highlight background
        std::string stepOnCursorRow;
        std::string banner;
        uint8_t bannerAttr;
    };
    uint32_t watchedMs = 0;
    std::vector<Seen> seen;

    void SleepMs(uint32_t ms) override {
        if (ms == watchedMs) seen.push_back(Look());
        ManualHost::SleepMs(ms);
    }

private:
    static Seen Look() {
        Seen s{{}, "", "", VideoReadAttr(30, 4)};
        for (int r = kFirstViewRow; r <= kLastViewRow; ++r) {
            int lit = 0;
            for (int c = 1; c <= kChannels; ++c)
                lit += (VideoReadAttr(CellColumn(c) + 1, r) & 0x70) == (Shell.HighlightAttr & 0x70);
            if (lit == 0) continue;
            s.highlightedRows.push_back(lit == kChannels ? r : -r);
            s.stepOnCursorRow =
                std::string{static_cast<char>(VideoReadChar(2, r)), static_cast<char>(VideoReadChar(3, r))};
        }
        for (int c = 30; c < 53; ++c) s.banner += static_cast<char>(VideoReadChar(c, 4));
        return s;
    }
};

TEST(ChannelPreview, EachStepHighlightedUnderTheBanner) {
    WatchingHost watcher;
    Harness h;
    SetActiveHost(&watcher);
    ASSERT_NE(Shell.HighlightAttr & 0x70, 0x10);  // told apart from the plain blue
    h.WriteFile("SONG.MOD", PreviewModule({{0, 2, kA1}, {30, 2, kA2}}).Build());
    watcher.watchedMs = 100;
    for (const PcKey& key : Join({{Ext(scan::Right), Plain(13), Ext(scan::AltP)}, Number(100)}))
        watcher.AddKey(key, watcher.keys.empty() ? kKeysFromMs : 0);
    ASSERT_EQ(h.Run({"SONG.MOD", "/SEQ"}), Harness::kKeysExhausted);
    ASSERT_EQ(watcher.seen.size(), 63u);
    for (int step = 0; step < 63; ++step) {
        const WatchingHost::Seen& s = watcher.seen[step];
        int row = std::min(kFirstViewRow + step, kLastViewRow);
        EXPECT_EQ(s.highlightedRows, std::vector<int>{row}) << step;
        EXPECT_EQ(s.stepOnCursorRow, RightAligned(step, 2)) << step;
        EXPECT_EQ(s.banner, "***  P L A Y I N G  ***") << step;
        EXPECT_EQ(s.bannerAttr, 0x80 | 0x30 | 11) << step;
    }
    // Afterwards nothing is left highlighted but the cursor cell on step 0.
    EXPECT_EQ(HighlightedCell(h), std::make_pair(7, 2));
    EXPECT_EQ(StepNumberOnScreen(h, 8), " 1");
}

TEST(ChannelPreview, StartingOnStep63SoundsNothing) {
    Harness h;
    RunModule(h, PreviewModule({{63, 1, kA1}}), {Ext(scan::End), Plain(13), Ext(scan::AltP), Plain(13)});
    EXPECT_TRUE(WalkTones(h).empty());
    EXPECT_EQ(DoneSignalAt(h), WalkStartAt(h));
    EXPECT_EQ(HighlightedCell(h), std::make_pair(7, 1));
    EXPECT_EQ(StepNumberOnScreen(h, 21), "14");
}

// The walk looks for a key once, at the start of each step.
TEST(ChannelPreview, EscAndOtherKeysDuringTheWalk) {
    struct Case {
        const char* what;
        std::vector<PcKey> before;  // arriving between the starts of steps 1 and 2
        size_t steps;
    };
    const Case cases[] = {
        {"Esc alone", {}, 4},
        {"a letter first is read and ignored", {Plain('e')}, 4},
        // Its two codes are read at steps 2 and 3, so Esc only at step 4.
        {"an extended key first", {Ext(scan::Up)}, 5},
        // Alt+]: its scan code is Esc's character code, and still no Esc.
        {"an extended key with scan code 27 first", {Ext(27)}, 5},
    };
    std::vector<PlacedCell> everyStep;
    for (int s = 0; s < 63; ++s) everyStep.push_back({s, 2, kA1});
    for (const Case& c : cases) {
        Harness h;
        h.WriteFile("SONG.MOD", PreviewModule(everyStep).Build());
        QueueKeys(h, Join({{Ext(scan::Right), Plain(13), Ext(scan::AltP)}, Number(100)}));
        // The field is done at +36 (four clicks); steps start at +36, +136, +236, +336 ...
        uint64_t previous = 0;
        for (const PcKey& key : c.before) {
            h.host.AddKey(key, 200);
            previous = 200;
        }
        h.host.AddKey(Plain(27), 250 - previous);  // read at the start of step 3
        // Waiting when the walk ends: dropped, not typed into the track.
        h.host.AddKey(Plain('e'), 0);
        h.host.AddKey(Ext(scan::Down), 0);
        ASSERT_EQ(h.Run({"SONG.MOD", "/SEQ"}), Harness::kKeysExhausted);
        std::vector<Sounded> tones = WalkTones(h);
        EXPECT_EQ(tones.size(), c.steps) << c.what;
        for (const Sounded& tone : tones) EXPECT_EQ(tone.hz, 220) << c.what;
        EXPECT_EQ(DoneSignalAt(h) - WalkStartAt(h), 100u * c.steps) << c.what;
        EXPECT_EQ(SongCell(1, 0, 2).period, 508) << c.what;
        EXPECT_EQ(Seq.CurrentStep, 0) << c.what;
        EXPECT_FALSE(ChangedFlag) << c.what;
    }
}

TEST(ChannelPreview, DialogAndInvalidDefault) {
    Harness h;
    RunModule(h, PreviewModule({}), {Ext(scan::AltP)});
    EXPECT_EQ(h.CharAt(18, 3), 0xDA);
    EXPECT_EQ(h.CharAt(62, 6), 0xD9);
    EXPECT_EQ(h.AttrAt(18, 3), Attr(kWhite, kCyan));
    EXPECT_EQ(h.TextAt(33, 4, 16), "- Play Channel -");
    EXPECT_EQ(h.TextAt(19, 5, 43), "Delay for each note (10-999 ms)  ==>130  ms");
    EXPECT_EQ(h.AttrAt(55, 5), Attr(kLightCyan, kBlue));

    // The delay field takes only 10..999.
    Harness bounds;
    RunModule(bounds, PreviewModule({}), Join({{Ext(scan::AltP)}, Number(9), Number(1000)}));
    EXPECT_EQ(bounds.TextAt(55, 5, 5), "130  ");
    EXPECT_EQ(Preview.PreviewDelay, 130);

    // Voice 2 holds no data in a song whose last used voice is 1.
    ModBuilder m;
    m.SetVoice(1, "PIANO", PatternBytes(100, 1));
    m.Cell(1, 0, 1) = {508, 2, 0, 0};
    Harness invalid;
    RunModule(invalid, m, {Plain(13), Ext(scan::AltP)});
    EXPECT_TRUE(invalid.ScreenShows("Invalid default-note"));
    EXPECT_FALSE(invalid.ScreenShows("- Play Channel -"));
}

}  // namespace
