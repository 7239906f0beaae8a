// Blocks of the track view through the real main loop: marking from every
// corner, the clipboard's copy, cut, paste and mix-paste with clipping,
// transposition at the note limits, the volume scale, and Esc.
#include <gtest/gtest.h>

#include <array>

#include "operation_keys.h"
#include "shell/editor_screens.h"
#include "shell/song_playback.h"
#include "ui/console.h"
#include "ui/key_commands.h"
#include "voiceeditor/voice_editor.h"

using namespace seqtest;
using namespace seqtest::dialogkeys;

namespace {

const PcKey kUp = Ext(scan::Up), kDown = Ext(scan::Down), kLeft = Ext(scan::Left), kRight = Ext(scan::Right);
const PcKey kAnchor = Ext(scan::AltB), kCopy = Plain(key::CtrlC), kCut = Plain(key::CtrlX), kPaste = Plain(key::CtrlV),
            kMixPaste = Ext(scan::AltV);

// A cell no other cell of the track equals: the note says the step, the
// voice the channel, a set volume the step again.
TrackCell Distinct(int step, int channel) {
    return {PeriodTable[step % kTableNotes], static_cast<uint8_t>(channel), 12, static_cast<uint8_t>(step)};
}

ModCellBytes Bytes(const TrackCell& c) { return {c.period, c.voice, c.effect, c.param}; }

// Track 1 full of distinct cells, track 2 empty.
ModBuilder FullTrack() {
    ModBuilder m;
    m.SetVoice(1, "PIANO", PatternBytes(100, 1));
    for (int s = 0; s < kStepsPerTrack; ++s)
        for (int c = 1; c <= kChannels; ++c) m.Cell(1, s, c) = Bytes(Distinct(s, c));
    m.Cell(2, 0, 1) = {};
    m.songLength = 2;
    m.sequence[1] = 1;
    return m;
}

// The cursor to step 10 of channel 2.
std::vector<PcKey> ToStep10Channel2() { return Join({Repeat(kDown, 10), {kRight}}); }

struct Range {
    int firstStep, lastStep, firstChannel, lastChannel;
    bool Holds(int s, int c) const { return s >= firstStep && s <= lastStep && c >= firstChannel && c <= lastChannel; }
};

uint8_t Background(const Harness& h, int channel, int row) { return h.AttrAt(CellColumn(channel) + 1, row) >> 4; }

TEST(TrackBlocks, TheBlockFromEveryCornerIsDrawnAndCopied) {
    const PcKey kShiftUp = Ext(scan::ShiftUp), kShiftDown = Ext(scan::ShiftDown), kShiftLeft = Ext(scan::ShiftLeft),
                kShiftRight = Ext(scan::ShiftRight);
    struct Case {
        const char* what;
        std::vector<PcKey> keys;  // from step 10 of channel 2
        Range block;
        int cursorStep, cursorChannel;
    };
    const Case cases[] = {
        {"anchor, down and right", Join({{kAnchor}, Repeat(kDown, 3), {kRight}}), {10, 13, 2, 3}, 13, 3},
        {"anchor, up and left", Join({{kAnchor}, Repeat(kUp, 3), {kLeft}}), {7, 10, 1, 2}, 7, 1},
        {"anchor, down and left", Join({{kAnchor}, Repeat(kDown, 3), {kLeft}}), {10, 13, 1, 2}, 13, 1},
        {"anchor, up and right", Join({{kAnchor}, Repeat(kUp, 3), {kRight}}), {7, 10, 2, 3}, 7, 3},
        {"Shift, down and right", Join({Repeat(kShiftDown, 3), {kShiftRight}}), {10, 13, 2, 3}, 13, 3},
        {"Shift, up and left", Join({Repeat(kShiftUp, 3), {kShiftLeft}}), {7, 10, 1, 2}, 7, 1},
        {"Shift, back over the anchor", Join({Repeat(kShiftDown, 2), Repeat(kShiftUp, 4)}), {8, 10, 2, 2}, 8, 2},
        {"one cell", {kAnchor}, {10, 10, 2, 2}, 10, 2},
        {"anchor ended: the block stays", Join({{kAnchor, kDown, kAnchor}, Repeat(kDown, 2)}), {10, 11, 2, 2}, 13, 2},
        {"the whole track", {Ext(scan::AltA)}, {0, 63, 1, 4}, 10, 2},
    };
    for (const Case& c : cases) {
        Harness h;
        RunModule(h, FullTrack(), Join({ToStep10Channel2(), c.keys}));
        ASSERT_EQ(Seq.CurrentStep, c.cursorStep) << c.what;
        ASSERT_EQ(Seq.CurrentChannel, c.cursorChannel) << c.what;
        int firstShown = Seq.CurrentStep - (Seq.CursorRow - kFirstViewRow);
        for (int r = kFirstViewRow; r <= kLastViewRow; ++r)
            for (int ch = 1; ch <= kChannels; ++ch) {
                int step = firstShown + r - kFirstViewRow;
                bool cursor = step == Seq.CurrentStep && ch == Seq.CurrentChannel;
                // In the block the cursor is the plain cells' blue, elsewhere the highlight.
                uint8_t expected =
                    c.block.Holds(step, ch) ? (cursor ? kBlue : kCyan) : (cursor ? Shell.HighlightAttr >> 4 : kBlue);
                EXPECT_EQ(Background(h, ch, r), expected) << c.what << ", step " << step << " channel " << ch;
            }
    }
    // Copied and pasted on the empty track 2 at its first cell: the block's cells, nothing else.
    for (const Case& c : cases) {
        Harness h;
        RunModule(h, FullTrack(),
                  Join({ToStep10Channel2(),
                        c.keys,
                        {kCopy, Ext(scan::CtrlPgDn)},
                        Repeat(kLeft, c.cursorChannel - 1),
                        {kPaste}}));
        ASSERT_EQ(Seq.CurrentChannel, 1) << c.what;
        for (int s = 0; s < kStepsPerTrack; ++s)
            for (int ch = 1; ch <= kChannels; ++ch) {
                int fromStep = s + c.block.firstStep, fromChannel = ch + c.block.firstChannel - 1;
                TrackCell expected = c.block.Holds(fromStep, fromChannel) ? Distinct(fromStep, fromChannel) : EmptyCell;
                ASSERT_EQ(SongCell(2, s, ch), expected) << c.what << ", step " << s << " channel " << ch;
            }
        EXPECT_EQ(SongCell(1, 10, 2), Distinct(10, 2)) << c.what;
    }
}

// Eight steps of channels 1 and 2 pasted with their top-left cell at steps
// 0, 60 and 63 of channels 1 and 4 of the same track: cut off at step 63
// and channel 4, the rest of the track as it was.
TEST(TrackBlocks, PasteIsClippedAtTheLastStepAndChannel) {
    for (int step : {0, 60, 63})
        for (int channel : {1, 4}) {
            Harness h;
            std::vector<PcKey> toTarget = Join({Repeat(kUp, 7), Repeat(kDown, step)});
            if (channel == 4) toTarget.push_back(kLeft);
            RunModule(h, FullTrack(), Join({{kAnchor}, Repeat(kDown, 7), {kRight, kCopy, kLeft}, toTarget, {kPaste}}));
            ASSERT_EQ(Seq.CurrentStep, step);
            ASSERT_EQ(Seq.CurrentChannel, channel);
            Range target{step, std::min(step + 7, 63), channel, std::min(channel + 1, 4)};
            for (int s = 0; s < kStepsPerTrack; ++s)
                for (int c = 1; c <= kChannels; ++c) {
                    TrackCell expected = target.Holds(s, c) ? Distinct(s - step, c - channel + 1) : Distinct(s, c);
                    ASSERT_EQ(SongCell(1, s, c), expected) << "at " << step << "/" << channel << ": " << s << "/" << c;
                }
            // Pasted onto itself (step 0, channel 1), the block leaves the song as loaded.
            const bool changed = step != 0 || channel != 1;
            EXPECT_EQ(ChangedFlag, changed);
            EXPECT_EQ(h.CharAt(79, 25), changed ? 0x13 : 0xFB);
        }
}

TEST(TrackBlocks, CutEmptiesTheBlockAndPastesItElsewhere) {
    Harness h;
    RunModule(h, FullTrack(), Join({ToStep10Channel2(), {kAnchor, kDown, kRight, kCut}}));
    for (int s = 0; s < kStepsPerTrack; ++s)
        for (int c = 1; c <= kChannels; ++c)
            EXPECT_EQ(SongCell(1, s, c), (Range{10, 11, 2, 3}.Holds(s, c) ? EmptyCell : Distinct(s, c))) << s << c;
    // The marking ended with the cut: no cell of the window is on the block's colour.
    for (int r = kFirstViewRow; r <= kLastViewRow; ++r)
        for (int c = 1; c <= kChannels; ++c) EXPECT_NE(Background(h, c, r), kCyan);

    Harness again;
    RunModule(again, FullTrack(), Join({ToStep10Channel2(), {kAnchor, kDown, kRight, kCut, Ext(scan::Home), kPaste}}));
    EXPECT_EQ(SongCell(1, 0, 3), Distinct(10, 2));
    EXPECT_EQ(SongCell(1, 1, 4), Distinct(11, 3));
    EXPECT_EQ(SongCell(1, 10, 2), EmptyCell);
}

// Only the clipboard's fields go where the cell's field is empty; effect
// and parameter are one field.
TEST(TrackBlocks, MixPasteFillsOnlyEmptyFields) {
    ModBuilder m;
    m.SetVoice(1, "PIANO", PatternBytes(100, 1));
    m.SetVoice(2, "BASS", PatternBytes(100, 2));
    const TrackCell from{428, 1, 12, 40};
    for (int s = 0; s < 2; ++s)
        for (int c = 1; c <= 2; ++c) m.Cell(1, s, c) = Bytes(from);
    m.Cell(2, 0, 1) = {};                 // empty
    m.Cell(2, 0, 2) = {339, 0, 0, 0};     // a note only
    m.Cell(2, 1, 1) = {0, 2, 4, 0x37};    // a voice and an effect
    m.Cell(2, 1, 2) = {285, 2, 0, 0x10};  // full: an arpeggio is an effect
    m.Cell(2, 2, 1) = {};                 // beyond the clipboard
    m.songLength = 2;
    m.sequence[1] = 1;
    Harness h;
    RunModule(h, m, {kAnchor, kDown, kRight, kCopy, Ext(scan::CtrlPgDn), kLeft, kMixPaste});
    EXPECT_EQ(SongCell(2, 0, 1), from);
    EXPECT_EQ(SongCell(2, 0, 2), (TrackCell{339, 1, 12, 40}));
    EXPECT_EQ(SongCell(2, 1, 1), (TrackCell{428, 2, 4, 0x37}));
    EXPECT_EQ(SongCell(2, 1, 2), (TrackCell{285, 2, 0, 0x10}));
    EXPECT_EQ(SongCell(2, 2, 1), EmptyCell);
    EXPECT_EQ(SongCell(1, 0, 1), from);
}

// Notes C-1, B-1, C-2 and B-3 with an empty cell between: a note that would
// leave the table stays, and the limit tone sounds once for the block.
TEST(TrackBlocks, TranspositionAtTheNoteLimits) {
    const std::array<int, 4> kNotes{0, 11, 12, 35};
    struct Case {
        PcKey key;
        std::array<int, 4> notes;
        bool limited;
    };
    const Case cases[] = {
        {Ext(scan::AltEquals), {1, 12, 13, 35}, true},
        {Ext(scan::AltMinus), {0, 10, 11, 34}, true},
        {Ext(scan::AltK), {12, 23, 24, 35}, true},
        {Ext(scan::AltJ), {0, 11, 0, 23}, true},
    };
    ModBuilder m;
    m.SetVoice(1, "PIANO", PatternBytes(100, 1));
    for (int i = 0; i < 4; ++i) m.Cell(1, 2 * i, 1) = {PeriodTable[kNotes[i]], 1, 0, 0};
    for (const Case& c : cases)
        for (bool trackerKeys : {false, true}) {
            Harness h;
            std::vector<std::string> options;
            if (trackerKeys) options.push_back("/K");
            RunModule(h, m, Join({{kAnchor}, Repeat(kDown, 6), {c.key}}), options);
            std::string what = KeyName(c.key) + (trackerKeys ? " with tracker keys" : "");
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(SongCell(1, 2 * i, 1).period, PeriodTable[c.notes[i]]) << what << " note " << i;
                EXPECT_EQ(SongCell(1, 2 * i + 1, 1), EmptyCell) << what;
            }
            EXPECT_EQ(TonesPlayed(h), c.limited ? ToneList{kLimitTone} : ToneList{}) << what;
            EXPECT_TRUE(ChangedFlag) << what;
        }
    // Within the table: no tone.
    Harness h;
    RunModule(h, m, {Ext(scan::ShiftDown), Ext(scan::ShiftDown), Ext(scan::AltK)});
    EXPECT_EQ(SongCell(1, 0, 1).period, PeriodTable[12]);
    EXPECT_EQ(SongCell(1, 2, 1).period, PeriodTable[23]);
    EXPECT_EQ(SongCell(1, 4, 1).period, PeriodTable[12]);
    EXPECT_EQ(TonesPlayed(h), ToneList{});
}

TEST(TrackBlocks, VolumeScaleOfTheSetVolumeEffects) {
    ModBuilder m;
    m.SetVoice(1, "PIANO", PatternBytes(100, 1));
    const uint8_t kVolumes[] = {0, 32, 64, 40};
    for (int s = 0; s < 4; ++s) m.Cell(1, s, 1) = {428, 1, 12, kVolumes[s]};
    m.Cell(1, 4, 1) = {428, 1, 4, 0x37};  // vibrato: not a volume
    m.Cell(1, 5, 1) = {428, 1, 12, 50};   // outside the block
    struct Case {
        int percent;
        std::array<uint8_t, 4> volumes;
    };
    const Case cases[] = {{0, {0, 0, 0, 0}}, {50, {0, 16, 32, 20}}, {200, {0, 64, 64, 64}}, {100, {0, 32, 64, 40}}};
    for (const Case& c : cases) {
        Harness h;
        RunModule(h, m, Join({{kAnchor}, Repeat(kDown, 4), {Ext(scan::AltL)}, Number(c.percent)}));
        for (int s = 0; s < 4; ++s) EXPECT_EQ(SongCell(1, s, 1).param, c.volumes[s]) << c.percent << "% step " << s;
        EXPECT_EQ(SongCell(1, 4, 1), (TrackCell{428, 1, 4, 0x37})) << c.percent;
        EXPECT_EQ(SongCell(1, 5, 1).param, 50) << c.percent;
        EXPECT_FALSE(h.ScreenShows("--- Volume ---")) << c.percent;
    }
}

// Esc stops the playing song first (the block stays), then clears the
// block, and only then asks to quit.
TEST(TrackBlocks, EscStopsTheSongThenClearsTheBlockThenQuits) {
    auto blockShown = [](const Harness& h) {
        for (int r = kFirstViewRow; r <= kLastViewRow; ++r)
            if (Background(h, 1, r) == kCyan) return true;
        return false;
    };
    const PcKey kEsc = Plain(key::Esc);
    {
        Harness h;
        RunModule(h, FullTrack(), {kAnchor, kDown, kAnchor, kEsc});
        EXPECT_FALSE(blockShown(h));
        EXPECT_FALSE(QuitFlag);
    }
    for (bool esc : {false, true}) {
        Harness h;
        h.host.OpenAudioDevice(kKeysFromMs);
        std::vector<PcKey> keys{Ext(scan::F5), kAnchor, kDown};
        if (esc) keys.push_back(kEsc);
        RunModule(h, FullTrack(), keys);
        EXPECT_EQ(SongIsPlaying(), !esc);
        EXPECT_TRUE(blockShown(h)) << esc;
    }
    for (bool block : {false, true}) {
        Harness h;
        h.WriteFile("SONG.MOD", FullTrack().Build());
        std::vector<PcKey> keys{kEsc};
        if (block) keys = {kAnchor, kDown, kEsc, kEsc};
        QueueKeys(h, keys);
        EXPECT_EQ(h.Run({"SONG.MOD", "/SEQ"}), 0) << block;
    }
}

TEST(TrackBlocks, AnotherTrackEndsTheBlock) {
    Harness h;
    RunModule(h, FullTrack(),
              {kAnchor, kDown, Ext(scan::CtrlPgDn), Ext(scan::CtrlPgUp), kDown, kCopy, Ext(scan::CtrlPgDn), kPaste});
    for (int r = kFirstViewRow; r <= kLastViewRow; ++r)
        for (int c = 1; c <= kChannels; ++c) EXPECT_NE(Background(h, c, r), kCyan);
    // Only the cursor's cell was copied.
    EXPECT_EQ(SongCell(2, 0, 1), Distinct(1, 1));
    EXPECT_EQ(SongCell(2, 1, 1), EmptyCell);
}

// Outside the sequence editor's table Shift with a cursor key is the cursor
// key: in the voice editor and in a field.
TEST(TrackBlocks, ShiftArrowsElsewhereAreTheCursorKeys) {
    struct Outcome {
        int voice;
        std::string title;
        ToneList tones;
    };
    std::vector<Outcome> outcomes;
    for (bool shift : {false, true}) {
        PcKey down = Ext(shift ? scan::ShiftDown : scan::Down), left = Ext(shift ? scan::ShiftLeft : scan::Left);
        Harness h;
        h.WriteFile("SONG.MOD", FullTrack().Build());
        QueueKeys(
            h, {down, down, Plain(key::Tab), Plain('"'), Plain('A'), Plain('B'), left, Plain('X'), Plain(key::Enter)});
        ASSERT_EQ(h.Run({"SONG.MOD"}), Harness::kKeysExhausted);
        outcomes.push_back({VoiceEditor.CurrentVoice, Song.title, TonesPlayed(h)});
    }
    EXPECT_NE(outcomes[0].voice, 1);
    EXPECT_EQ(outcomes[0].title, "AX");  // the field overwrites B with X
    EXPECT_EQ(outcomes[1].voice, outcomes[0].voice);
    EXPECT_EQ(outcomes[1].title, outcomes[0].title);
    EXPECT_EQ(outcomes[1].tones, outcomes[0].tones);
}

}  // namespace
