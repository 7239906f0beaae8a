// The waveform window (W): what its columns show of hand-made voices at each
// zoom, its loop markers, the loop set with S and E, and playing from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/mod_builder.h"
#include "platform/heap.h"
#include "platform/screen_memory.h"
#include "settings/run_settings.h"
#include "shell/startup.h"
#include "ui/text_utils.h"
#include "voice_test_support.h"
#include "voiceeditor/waveform_window.h"

namespace {

constexpr int kFirstColumn = 3, kColumns = 75, kFirstWaveRow = 5, kWaveRows = 12, kLoopRow = 4, kCursorRow = 17;
constexpr uint8_t kSilence = 128, kLowest = 0, kHighest = 255;
// Where those samples stand among the 24 half-rows, counted from the bottom.
constexpr int kSilenceLevel = 12, kLowestLevel = 0, kHighestLevel = 23;

// The half-rows a column fills, as a user reads them off the blocks.
struct Levels {
    int low = -1, high = -1;  // -1: nothing drawn
    bool operator==(const Levels&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Levels& l) { return out << l.low << ".." << l.high; }

Levels ColumnLevels(const Harness& h, int column) {
    Levels levels;
    auto fill = [&](int level) {
        if (levels.low < 0 || level < levels.low) levels.low = level;
        levels.high = std::max(levels.high, level);
    };
    for (int row = 0; row < kWaveRows; ++row) {
        const uint8_t ch = h.CharAt(kFirstColumn + column, kFirstWaveRow + row);
        const int upper = 2 * (kWaveRows - row) - 1;
        if (ch == 0xDB || ch == 0xDF) fill(upper);
        if (ch == 0xDB || ch == 0xDC) fill(upper - 1);
        EXPECT_TRUE(ch == 0xDB || ch == 0xDF || ch == 0xDC || ch == ' ') << "column " << column << ": " << int(ch);
    }
    return levels;
}

class WaveformWindowTest : public VoiceEditorFixture {
protected:
    void SetUp() override {
        VoiceEditorFixture::SetUp();
        VoiceEditor.CurrentVoice = 1;
    }
    // The window on voice 1 after the keys; it stays on the screen.
    void Open(const std::vector<PcKey>& keys = {}) {
        for (PcKey key : keys) h.host.AddKey(key);
        EXPECT_TRUE(RanOutOfKeys([] { ShowWaveformWindow(); }));
    }
    std::string Info(int column, int length) const { return h.TextAt(column, 3, length); }
};

std::vector<PcKey> Repeated(PcKey key, int times) { return std::vector<PcKey>(static_cast<size_t>(times), key); }

std::vector<PcKey> operator+(std::vector<PcKey> a, const std::vector<PcKey>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// From the whole view at byte 0 down to one byte a column, then to byte `at`.
std::vector<PcKey> CursorAtByte(int zoomSteps, int at) {
    return Repeated(Plain('+'), zoomSteps) + Repeated(Ext(scan::PgDn), at / kColumns) +
           Repeated(Ext(scan::Right), at % kColumns);
}

std::vector<uint8_t> Square(size_t length, size_t halfPeriod) {
    std::vector<uint8_t> samples(length);
    for (size_t i = 0; i < length; ++i) samples[i] = (i / halfPeriod) % 2 ? kHighest : kLowest;
    return samples;
}

TEST_F(WaveformWindowTest, ASquareWaveShowsEachColumnsLowestAndHighestSample) {
    // 1500 bytes: 21 bytes a column show the whole voice in 72 columns.
    GiveSamples(1, Square(1500, 50));
    Open();
    EXPECT_EQ(Info(4, 40), "Length: 1500   Zoom:   21 bytes a column");
    for (int c = 0; c < kColumns; ++c) {
        const int first = c * 21, last = std::min(first + 20, 1499);
        Levels expected;
        if (first < 1500) {
            bool low = (first / 50) % 2 == 0 || (last / 50) % 2 == 0;
            bool high = (first / 50) % 2 == 1 || (last / 50) % 2 == 1;
            expected = {low ? kLowestLevel : kHighestLevel, high ? kHighestLevel : kLowestLevel};
        }
        EXPECT_EQ(ColumnLevels(h, c), expected) << "column " << c;
    }
    // One byte a column: bytes 0..49 low, 50..74 high.
    Open({Plain('+'), Plain('+'), Plain('+'), Plain('+'), Plain('+')});
    EXPECT_EQ(Info(19, 10), "Zoom:    1");
    for (int c = 0; c < kColumns; ++c) {
        const int level = c < 50 ? kLowestLevel : kHighestLevel;
        EXPECT_EQ(ColumnLevels(h, c), (Levels{level, level})) << "column " << c;
    }
    // Alternating bytes: every column at any zoom but 1 spans the whole range.
    GiveSamples(1, Square(1500, 1));
    for (int steps = 0; steps < 5; ++steps) {
        Open(Repeated(Plain('+'), steps));
        for (int c = 0; c < 70; ++c) EXPECT_EQ(ColumnLevels(h, c), (Levels{kLowestLevel, kHighestLevel})) << c;
    }
}

TEST_F(WaveformWindowTest, ASingleSpikeShowsAtEveryZoom) {
    std::vector<uint8_t> samples(3000, kSilence);
    samples[1001] = kHighest;
    GiveSamples(1, samples);
    // 41 bytes a column; 24 columns right is byte 984, whose column keeps its place at every zoom.
    const char* zooms[] = {"   41", "   32", "   16", "    8", "    4", "    2", "    1", "    1"};
    for (int steps = 0; steps < 8; ++steps) {
        Open(Repeated(Ext(scan::Right), 24) + Repeated(Plain('+'), steps));
        EXPECT_EQ(Info(24, 5), zooms[steps]) << steps;
        EXPECT_EQ(Info(46, 12), "Cursor:00984");
        int spikes = 0;
        for (int c = 0; c < kColumns; ++c) {
            Levels levels = ColumnLevels(h, c);
            if (levels.high == kHighestLevel) {
                ++spikes;
                EXPECT_EQ(levels.low, steps >= 6 ? kHighestLevel : kSilenceLevel) << steps;
            } else if (steps > 0 || c < 74) {  // the whole view's last column lies beyond the end
                EXPECT_EQ(levels, (Levels{kSilenceLevel, kSilenceLevel})) << steps << " column " << c;
            }
        }
        EXPECT_EQ(spikes, 1) << steps;
    }
    // Out again past the whole view, which stays the widest.
    Open(Repeated(Ext(scan::Right), 24) + Repeated(Plain('+'), 7) + Repeated(Plain('-'), 8));
    EXPECT_EQ(Info(24, 5), "   41");
    EXPECT_EQ(ColumnLevels(h, 24), (Levels{kSilenceLevel, kHighestLevel}));
}

TEST_F(WaveformWindowTest, AVoiceWithoutSamplesSaysSo) {
    Song.voices[1].name = "Empty";
    Open({Ext(scan::Right), Ext(scan::End), Plain('+'), Plain('s'), Plain('e')});
    EXPECT_EQ(h.TextAt(32, 2, 16), " Voice 1: Empty ");
    EXPECT_TRUE(h.ScreenShows("The voice holds no samples"));
    EXPECT_EQ(Info(4, 12), "Length:    0");
    EXPECT_EQ(Info(46, 12), "Cursor:00000");
    EXPECT_EQ(Info(61, 16), "Loop:  No loop  ");
    EXPECT_EQ(h.Tones(), (std::vector<uint16_t>{50, 50})) << "S and E refused";
    EXPECT_EQ(Song.voices[1].loopLength, 1);
}

TEST_F(WaveformWindowTest, ATwoByteVoiceFillsTwoColumnsAndTheCursorReachesItsEnd) {
    GiveSamples(1, {kLowest, kHighest});
    Open({Ext(scan::End)});
    EXPECT_EQ(Info(19, 10), "Zoom:    1");
    EXPECT_EQ(ColumnLevels(h, 0), (Levels{kLowestLevel, kLowestLevel}));
    EXPECT_EQ(ColumnLevels(h, 1), (Levels{kHighestLevel, kHighestLevel}));
    for (int c = 2; c < kColumns; ++c) EXPECT_EQ(ColumnLevels(h, c), Levels{}) << c;
    EXPECT_EQ(Info(46, 12), "Cursor:00002");
    EXPECT_EQ(h.CharAt(kFirstColumn + 2, kCursorRow), 0x1E);
    EXPECT_EQ(h.CharAt(kFirstColumn, kCursorRow), ' ');
}

TEST_F(WaveformWindowTest, TheLoopIsMarkedAndSetApart) {
    // The documents' loop of start 100 and length 500 words: bytes 200..1200,
    // at 41 bytes a column from column 4 to column 29.
    GiveSamples(1, std::vector<uint8_t>(3000, kSilence));
    Song.voices[1].loopStart = 100;
    Song.voices[1].loopLength = 500;
    Open();
    EXPECT_EQ(Info(61, 16), "Loop:00200-01200");
    EXPECT_EQ(h.TextAt(kFirstColumn + 3, kLoopRow, 3), " [\xCD");
    EXPECT_EQ(h.TextAt(kFirstColumn + 28, kLoopRow, 3), "\xCD] ");
    for (int c : {3, 30}) {
        EXPECT_EQ(h.AttrAt(kFirstColumn + c, kLoopRow), Attr(kBlack, kCyan)) << c;
        EXPECT_EQ(h.AttrAt(kFirstColumn + c, kFirstWaveRow + 5), Attr(kLightGrey, kBlack)) << c;
    }
    for (int c : {4, 17, 29})
        for (int row = kLoopRow; row < kCursorRow; ++row)
            EXPECT_EQ(h.AttrAt(kFirstColumn + c, row), Attr(kYellow, kBlue)) << c << "," << row;
}

struct LoopCase {
    const char* what;
    uint16_t loopStart, loopLength;  // before
    std::vector<PcKey> keys;
    uint16_t startAfter, lengthAfter;
    bool refused;
    const char* shown;
};

TEST_F(WaveformWindowTest, SAndESetTheLoopByTheDialogsRules) {
    auto at = [](int byte, char key) {
        return Repeated(Ext(scan::Home), 1) + CursorAtByte(0, byte) + Repeated(Plain(static_cast<uint8_t>(key)), 1);
    };
    const LoopCase cases[] = {
        {"the documents' 1001..1008: 3 words", 0, 1, at(1008, 'e') + at(1001, 's'), 500, 3, false, "01000-01006"},
        {"1000..1005: 2 words, no loop", 0, 1, at(1005, 'e') + at(1000, 's'), 0, 1, false, "  No loop  "},
        {"a start without a loop: to the end", 0, 1, at(1001, 's'), 500, 999, false, "01000-02998"},
        {"an end without a loop: from the start", 0, 1, at(1200, 'e'), 0, 600, false, "00000-01200"},
        {"start and end", 0, 1, at(200, 's') + at(1200, 'e'), 100, 500, false, "00200-01200"},
        {"the start beyond the end", 100, 500, at(1500, 's'), 100, 500, true, "00200-01200"},
        {"the end before the start", 100, 500, at(100, 'e'), 100, 500, true, "00200-01200"},
        {"the start onto the end: no loop", 100, 500, at(1200, 's'), 0, 1, false, "  No loop  "},
        {"the end at the voice's end", 100, 500, {Ext(scan::End), Plain('e')}, 100, 1400, false, "00200-03000"},
    };
    for (const LoopCase& c : cases) {
        GiveSamples(1, std::vector<uint8_t>(3000, kSilence));
        Song.voices[1].loopStart = c.loopStart;
        Song.voices[1].loopLength = c.loopLength;
        ChangedFlag = false;
        h.host.speaker.clear();
        // One byte a column from the start: PgDn moves 75 bytes, Right one.
        Open(Repeated(Plain('+'), 6) + c.keys);
        EXPECT_EQ(Info(19, 10), "Zoom:    1") << c.what;
        EXPECT_EQ(Song.voices[1].loopStart, c.startAfter) << c.what;
        EXPECT_EQ(Song.voices[1].loopLength, c.lengthAfter) << c.what;
        EXPECT_EQ(h.Tones(), c.refused ? std::vector<uint16_t>{50} : std::vector<uint16_t>{}) << c.what;
        EXPECT_EQ(ChangedFlag, !c.refused) << c.what;
        EXPECT_EQ(Info(66, 11), c.shown) << c.what;
        // The status line below shows it at once, but no loop of 3 words or less.
        EXPECT_EQ(h.TextAt(67, 25, 11), c.lengthAfter > 3 ? c.shown : "  No loop  ") << c.what;
    }
}

// The program with a module whose voice 1 is the given bytes (unsigned),
// after the keys, until they run out.
struct Seen {
    std::vector<uint8_t> screen;
    uint8_t attr;
    int32_t heapFree;
};

std::string SignedBytes(const std::vector<uint8_t>& samples) {
    std::string bytes;
    for (uint8_t s : samples) bytes += static_cast<char>(s ^ 0x80);
    return bytes;
}

Seen RunWith(Harness& h, const std::vector<PcKey>& keys, uint16_t loopStart = 0, uint16_t loopLength = 1) {
    ModBuilder m;
    ModVoiceRecord& voice = m.SetVoice(1, "RAMP", SignedBytes(Square(3000, 37)));
    voice.loopStart = loopStart;
    voice.loopLength = loopLength;
    m.SetVoice(2, "OTHER", PatternBytes(400, 1));
    h.WriteFile("SONG.MOD", m.Build());
    for (size_t i = 0; i < keys.size(); ++i) h.host.AddKey(keys[i], i == 0 ? 10'000'000 : 0);
    EXPECT_EQ(h.Run({"SONG.MOD"}), Harness::kKeysExhausted);
    return {std::vector<uint8_t>(ScreenMemory.bytes, ScreenMemory.bytes + kScreenBytes), CurrentAttr,
            HeapLargestFree()};
}

TEST(WaveformWindowSession, EscGivesBackTheScreenAttributeAndMemory) {
    const std::vector<PcKey> visits[] = {
        {Plain('w')},
        {Plain('W'), Plain('+'), Plain('+'), Ext(scan::Right), Ext(scan::PgDn), Ext(scan::End), Plain('-'), Plain('x')},
    };
    for (bool card : {false, true})
        for (const std::vector<PcKey>& visit : visits) {
            Harness before;
            before.host.cardPort = card ? 0x220 : 0;
            Seen under = RunWith(before, {Ext(scan::Right)});
            Harness after;
            after.host.cardPort = before.host.cardPort;
            Seen closed =
                RunWith(after, std::vector<PcKey>{Ext(scan::Right)} + visit + std::vector<PcKey>{Plain(key::Esc)});
            EXPECT_EQ(closed.screen, under.screen) << card << " " << visit.size();
            EXPECT_EQ(closed.attr, under.attr);
            EXPECT_EQ(closed.heapFree, under.heapFree);
        }
}

// Key 8 in the window: the screen after Esc is the one key 8 leaves in the editor.
TEST(WaveformWindowSession, APitchChosenInTheWindowStaysShownAfterIt) {
    Harness editor;
    editor.host.cardPort = 0x220;
    Seen played = RunWith(editor, {Ext(scan::Right), Ext(scan::Left), Plain('8')});
    Harness window;
    window.host.cardPort = 0x220;
    Seen closed = RunWith(window, {Ext(scan::Right), Ext(scan::Left), Plain('w'), Plain('8'), Plain(key::Esc)});
    EXPECT_EQ(window.TextAt(39, 22, 5), RightAligned(Shell.RateTable[12], 5));
    EXPECT_EQ(closed.screen, played.screen);
}

// Remembers what row 7 (under the window) shows whenever the program waits
// with the window open.
class WatchingHost : public ManualHost {
public:
    std::vector<std::string> rowsUnder;
    bool WaitKeyOrWake(int timeoutMs) override {
        if (Text(2).find(" Voice 1: RAMP ") != std::string::npos) rowsUnder.push_back(Text(7));
        return ManualHost::WaitKeyOrWake(timeoutMs);
    }

private:
    static std::string Text(int row) {
        std::string text;
        for (int c = 1; c <= 80; ++c) text += static_cast<char>(VideoReadChar(c, row));
        return text;
    }
};

TEST(WaveformWindowSession, SpacePlaysFromTheCursorWithTheWindowOnTop) {
    Harness h;
    WatchingHost host;
    SetActiveHost(&host);
    host.cardPort = 0x220;
    // 41 bytes a column: 15 columns right is byte 615; the key after Space comes when the sound has ended.
    host.AddKey(Plain('w'), 10'000'000);
    for (PcKey key : Repeated(Ext(scan::Right), 15)) host.AddKey(key);
    host.AddKey(Plain(' '));
    host.AddKey(Plain('1'), 2000);
    host.AddKey(Ext(scan::Left), 2000);
    ModBuilder m;
    m.SetVoice(1, "RAMP", SignedBytes(Square(3000, 37)));
    h.WriteFile("SONG.MOD", m.Build());
    EXPECT_EQ(h.Call([] { RunTracvox({"SONG.MOD"}); }), Harness::kKeysExhausted);
    SetActiveHost(&h.host);
    const std::vector<uint8_t> voice = Square(3000, 37);
    std::vector<uint8_t> expected(voice.begin() + 615, voice.end());
    expected.insert(expected.end(), voice.begin(), voice.end());
    EXPECT_EQ(host.cardPlayed, expected) << "from byte 615, then the whole voice for key 1";
    ASSERT_FALSE(host.rowsUnder.empty());
    for (const std::string& row : host.rowsUnder) EXPECT_EQ(row.find("RAMP"), std::string::npos) << row;
}

// Each S or E is one change: Alt+U takes them back one by one.
TEST(WaveformWindowSession, EachLoopChangeIsOneChangeForUndo) {
    // The loop of bytes 200..1200; at one byte a column S at 300, E at the end.
    const std::vector<PcKey> keys = std::vector<PcKey>{Plain('w')} + Repeated(Plain('+'), 6) +
                                    Repeated(Ext(scan::PgDn), 4) +
                                    std::vector<PcKey>{Plain('s'), Ext(scan::End), Plain('e'), Plain(key::Esc)};
    struct Case {
        int undos;
        uint16_t start, length;
        const char* shown;
        uint8_t mark;
    };
    const Case cases[] = {
        {0, 150, 1350, "00300-03000", 0x13}, {1, 150, 450, "00300-01200", 0x13}, {2, 100, 500, "00200-01200", 0xFB}};
    for (const Case& c : cases) {
        Harness h;
        RunWith(h, keys + Repeated(Ext(scan::AltU), c.undos), 100, 500);
        EXPECT_EQ(Song.voices[1].loopStart, c.start) << c.undos;
        EXPECT_EQ(Song.voices[1].loopLength, c.length) << c.undos;
        EXPECT_EQ(h.TextAt(67, 25, 11), c.shown) << c.undos;
        EXPECT_EQ(h.CharAt(79, 25), c.mark) << c.undos;
    }
}

}  // namespace
