// The track view, the status and play order lines, navigation and the
// one-key changes of the sequence editor, through the real main loop.
#include <gtest/gtest.h>

#include "platform/key_decoder.h"
#include "sequence_session.h"

using namespace seqtest;

namespace {

// A 31-voice module of two tracks with a few cells filled in.
ModBuilder TwoTrackModule() {
    // A cell is addressed as track, step, channel, with steps counted from 0 and the other two
    // from 1, and holds period, voice, effect and parameter. Until the window scrolls, step s
    // stands on screen row 7 + s, so the B-3 of step 2, channel 3 is read back from row 9.
    ModBuilder m;
    m.SetVoice(1, "PIANO", PatternBytes(100, 1));
    m.SetVoice(3, "BASS DRUM", PatternBytes(60, 2));
    m.Cell(1, 0, 1) = {857, 1, 12, 0x40};  // C-1 one above its table period
    m.Cell(1, 1, 2) = {400, 3, 1, 0x05};   // no note of the table
    m.Cell(1, 2, 3) = {113, 0, 2, 0x10};   // B-3
    m.Cell(1, 1, 1) = {428, 1, 0, 0};
    m.Cell(2, 0, 1) = {170, 3, 15, 0x06};
    m.songLength = 3;
    // Sequence entries count tracks from 0 while Cell counts them from 1: the entries 0, 1, 0 show
    // as 1- 2- 1 on the play order line.
    m.sequence[0] = 0;
    m.sequence[1] = 1;
    m.sequence[2] = 0;
    return m;
}

TEST(TrackView, CellsStepNumbersAndColours) {
    Harness h;
    // Down and Right take the cursor off the cell of step 0, channel 1, so that its colours can be
    // checked without the highlight.
    RunModule(h, TwoTrackModule(), {Ext(scan::Down), Ext(scan::Right)});
    EXPECT_EQ(CellOnScreen(h, 1, 7), "C-1| 1|VL=40");
    // The literal is split because a hex escape takes in every hex digit that follows it: written
    // in one piece, the digits 05 would become part of \x18.
    EXPECT_EQ(CellOnScreen(h, 2, 8),
              "???| 3|Sl\x18"
              "05");
    EXPECT_EQ(CellOnScreen(h, 3, 9),
              "B-3|  |Sl\x19"
              "10");
    EXPECT_EQ(CellOnScreen(h, 4, 7), " - |  |     ");
    for (int r = 7; r <= 21; ++r) EXPECT_EQ(StepNumberOnScreen(h, r), RightAligned(r - 7, 2));
    // Offsets inside a cell, from its column x: note at 1 to 3, bar at 5, voice at 7 and 8, bar at
    // 10, effect at 11 to 15. The colour checks below sample one place in each part.
    int x = CellColumn(1);
    EXPECT_EQ(h.AttrAt(x, 7), Attr(kYellow, kBlue));
    EXPECT_EQ(h.AttrAt(x + 2, 7), Attr(kYellow, kBlue));
    EXPECT_EQ(h.CharAt(x + 5, 7), 0xB3);
    EXPECT_EQ(h.AttrAt(x + 5, 7), Attr(kWhite, kBlue));
    EXPECT_EQ(h.AttrAt(x + 8, 7), Attr(kYellow, kBlue));
    EXPECT_EQ(h.CharAt(x + 10, 7), 0xB3);
    EXPECT_EQ(h.AttrAt(x + 13, 7), Attr(kLightCyan, kBlue));
    EXPECT_EQ(h.AttrAt(3, 7), Attr(kLightGreen, kBlue));
    // The cursor cell (step 1, channel 2) and its step number are highlighted.
    EXPECT_EQ(HighlightedCell(h), std::make_pair(8, 2));
    // The highlight supplies the background while the text keeps its own foreground: 14 is the
    // yellow of the note, 11 the light cyan of the effect and 10 the light green of the step
    // number.
    EXPECT_EQ(h.AttrAt(CellColumn(2) + 1, 8), Shell.HighlightAttr | 14);
    EXPECT_EQ(h.AttrAt(CellColumn(2) + 12, 8), Shell.HighlightAttr | 11);
    EXPECT_EQ(h.AttrAt(2, 8), Shell.HighlightAttr | 10);
    EXPECT_EQ(h.AttrAt(CellColumn(1) + 1, 8), Attr(kYellow, kBlue));
}

TEST(TrackView, StatusLine) {
    Harness h;
    // Step 1 of channel 2 holds voice 3 and a slide up; Enter makes step 0 of channel 1 the default.
    RunModule(h, TwoTrackModule(), {Plain(13), Ext(scan::Down), Ext(scan::Right), Ext(scan::Alt1 + 6)});
    std::string row = h.Row(25);
    EXPECT_EQ(row.substr(0, 20), "Nr.  1\xBAStep 7\xBAVoice:");
    // The 39 characters are a name padded to 22 (9 letters and 13 blanks), 9 more blanks and the 8
    // of the effect's description. A change to one width moves everything to its right.
    EXPECT_EQ(row.substr(20, 39), std::string("BASS DRUM") + std::string(13, ' ') + std::string(9, ' ') + "Slide up");
    // Offset 78 of the row is column 79, the change mark: 0xFB while the song is unchanged, 0x13
    // once it has changed. The literal is split after \xBA because D, e and f are hex digits too.
    EXPECT_EQ(row.substr(60, 19),
              "\xBA"
              "Def:C-1: 1:VL=40\xBA\xFB");
    EXPECT_EQ(h.AttrAt(5, 25), Attr(kWhite, kCyan));
    EXPECT_EQ(h.AttrAt(79, 25), Attr(kWhite, kCyan));
    // Taking a cell as the default leaves the song itself alone, so Enter must not set the flag.
    EXPECT_FALSE(ChangedFlag);
}

TEST(TrackView, PlayOrderLine) {
    struct Case {
        int length;
        int firstTrack;  // the positions alternate between this track and the next
        std::string row23, row24;
        int lastColumn, lastRow;  // of the marker
    };
    // An entry is the track number in at least two columns and a dash: three characters up to
    // track 99, four from track 100 on.
    auto entries = [](int first, int n) {
        std::string text;
        for (int p = 0; p < n; ++p) text += RightAligned(first + p % 2, 2) + "-";
        return text;
    };
    // The text has 72 columns after "To play:" on row 23 and 80 on row 24, 152 in all. 49 entries
    // of three characters and the marker make 150; a fiftieth would need 153. The marker then ends
    // at 150 - 72 = column 78 of row 24.
    std::string sixty = entries(1, 49) + "...";
    // Three-digit track numbers: the entries stop where the marker still fits on row 24.
    std::string wide = entries(100, 37) + "...";
    std::string backdrop(80, '\xB2');
    const Case cases[] = {
        {3, 1, "To play: 1- 2- 1-END" + backdrop.substr(20), backdrop, 20, 23},
        {60, 1, "To play:" + sixty.substr(0, 72), sixty.substr(72) + backdrop.substr(0, 2), 78, 24},
        {3, 100, "To play:100-101-100-END" + backdrop.substr(23), backdrop, 23, 23},
        {40, 100, "To play:" + wide.substr(0, 72), wide.substr(72) + backdrop.substr(0, 1), 79, 24},
    };
    for (const Case& c : cases) {
        Harness h;
        ModBuilder m = TwoTrackModule();
        // Puts an empty cell into the higher of the two alternating tracks, track 101 when
        // firstTrack is 100. For firstTrack 1 it blanks the E-3 of track 2, which these checks do
        // not look at.
        m.Cell(c.firstTrack + 1, 0, 1) = {};
        m.songLength = static_cast<uint8_t>(c.length);
        // Converts to the sequence's count from 0: with firstTrack 100 the entries alternate
        // between 99 and 100.
        for (int p = 0; p < c.length; ++p) m.sequence[p] = static_cast<uint8_t>(c.firstTrack - 1 + p % 2);
        RunModule(h, m, {});
        EXPECT_EQ(h.Row(23), c.row23) << c.length;
        EXPECT_EQ(h.Row(24), c.row24) << c.length;
        EXPECT_EQ(h.Row(25).substr(0, 20), "Nr.  1\xBAStep 1\xBAVoice:") << c.length;
        EXPECT_EQ(h.AttrAt(1, 23), Attr(kBlack, kGreen));  // "To play:"
        EXPECT_EQ(h.AttrAt(10, 23), Attr(kWhite, kGreen));
        EXPECT_EQ(h.AttrAt(c.lastColumn, c.lastRow), Attr(kWhite, kGreen));
        // Column 80 of row 24 is backdrop in all four cases, because the longest text ends at
        // column 79.
        EXPECT_EQ(h.AttrAt(80, 24), Attr(kLightBlue, kBlue));
    }
}

// A step that would leave 0 to 63 is refused as a whole, not shortened to the edge: with width 4,
// Down from 59 reaches 63, but from 60 it would need 64, so the cursor stays and the limit tone
// sounds.
TEST(Navigation, StepWidthLimits) {
    struct Case {
        int downs;  // steps walked first with width 1
        uint8_t key;
        int stepAfter;
        bool refused;
    };
    const Case cases[] = {
        {3, scan::Up, 3, true},
        {4, scan::Up, 0, false},
        {59, scan::Down, 63, false},
        {60, scan::Down, 60, true},
    };
    for (const Case& c : cases) {
        Harness h;
        // The walk has to come before Alt+4 sets the width. With width 4 already in force, three
        // Downs would end on step 12 instead of 3.
        RunCreated(h, Join({Repeat(Ext(scan::Down), c.downs), {Ext(scan::Alt1 + 3), Ext(c.key)}}));
        EXPECT_EQ(Seq.CurrentStep, c.stepAfter) << c.downs;
        auto [row, channel] = HighlightedCell(h);
        // The number is read from the row where the highlight was found, so the check also holds
        // for steps 59 and above, where the window has scrolled.
        EXPECT_EQ(StepNumberOnScreen(h, row), RightAligned(c.stepAfter, 2)) << c.downs;
        EXPECT_EQ(h.TextAt(13, 25, 1), "4");
        EXPECT_EQ(TonesPlayed(h), c.refused ? ToneList{kLimitTone} : ToneList{}) << c.downs;
    }
}

// Terminals that send Alt as the eighth bit: "´" (U+00B4, not in the PC's
// set) is Alt+4, "²" (U+00B2) Alt+2, for the editors' command keys.
TEST(Navigation, EightBitMetaCharactersAreAltKeys) {
    // The third member of the key is the Alt scan code. It has to win both over a key without a PC
    // character and over 0xFD, which is a character of the PC's set.
    const std::pair<PcKey, const char*> cases[] = {
        {PcKey{true, kNoPcCharacterScan, scan::Alt1 + 3}, "4"},
        {PcKey{false, 0xFD, scan::Alt1 + 1}, "2"},
    };
    for (const auto& [key, width] : cases) {
        Harness h;
        RunCreated(h, {key});
        EXPECT_EQ(h.TextAt(13, 25, 1), width);
        // A key taken as a plain character without meaning would answer with a tone, so silence
        // belongs to the proof.
        EXPECT_EQ(TonesPlayed(h), ToneList{}) << width;
    }
}

// Twenty Ups pasted at step 0: each refusal sounds, none waits while more
// keys wait, each replaces the one before, and the last sounds its full
// 75 ms. A refused key followed by a move: the tone still ends after 75 ms.
TEST(Navigation, RefusalsDoNotHoldUpKeysAlreadyWaiting) {
    Harness pasted;
    RunCreated(pasted, Repeat(Ext(scan::Up), 20));
    ToneList tones = TonesPlayed(pasted);
    ASSERT_EQ(tones.size(), 20u);
    EXPECT_EQ(tones.back(), kLimitTone);
    // A tone is recorded as frequency and milliseconds sounded. The next waiting key replaces it
    // before the clock moves, hence the length 0.
    for (size_t i = 0; i + 1 < tones.size(); ++i) EXPECT_EQ(tones[i], (std::pair<uint16_t, uint64_t>{50, 0})) << i;
    // The clock advances for the last tone alone. If the refusals waited their turn, twenty of
    // them would take 20 * 75 = 1500 ms.
    EXPECT_EQ(pasted.host.nowMs, kKeysFromMs + 75);

    Harness moved;
    RunCreated(moved, {Ext(scan::Up), Ext(scan::Down)});
    EXPECT_EQ(TonesPlayed(moved), ToneList{kLimitTone});
    EXPECT_EQ(Seq.CurrentStep, 1);
}

// Fifteen rows, 7 to 21, show the steps. Step 14 still fits on row 21; step 15 is the first that
// has to move the window, and the cursor then stays on row 21 while the steps pass under it.
TEST(Navigation, WindowScrollsFirstAtStep15) {
    Harness h;
    ModBuilder m = TwoTrackModule();
    // A cell on step 15 shows whether the row that scrolls in is really drawn from the song and
    // not left blank.
    m.Cell(1, 15, 4) = {254, 7, 0, 0};
    RunModule(h, m, Repeat(Ext(scan::Down), 14));
    EXPECT_EQ(HighlightedCell(h), std::make_pair(21, 1));
    EXPECT_EQ(StepNumberOnScreen(h, 7), " 0");
    Harness scrolled;
    RunModule(scrolled, m, Repeat(Ext(scan::Down), 15));
    EXPECT_EQ(HighlightedCell(scrolled), std::make_pair(21, 1));
    for (int r = 7; r <= 21; ++r) EXPECT_EQ(StepNumberOnScreen(scrolled, r), RightAligned(r - 6, 2));
    EXPECT_EQ(CellOnScreen(scrolled, 1, 7), "C-2| 1|     ");   // step 1 moved up a row
    EXPECT_EQ(CellOnScreen(scrolled, 4, 21), "A-2| 7|     ");  // the new row is drawn
    EXPECT_EQ(scrolled.CharAt(22, 21), 0xBA);                  // frames stay
    EXPECT_EQ(scrolled.CharAt(CellColumn(2) + 5, 14), 0xB3);
    // Back up: the window scrolls down again at its top.
    Harness back;
    // After 20 Downs the window shows steps 6 to 20. The first 14 Ups walk the cursor to row 7,
    // and the last 6 scroll the window back to step 0.
    RunModule(back, m, Join({Repeat(Ext(scan::Down), 20), Repeat(Ext(scan::Up), 20)}));
    for (int r = 7; r <= 21; ++r) EXPECT_EQ(StepNumberOnScreen(back, r), RightAligned(r - 7, 2));
    EXPECT_EQ(CellOnScreen(back, 1, 7), "C-1| 1|VL=40");
    EXPECT_EQ(HighlightedCell(back), std::make_pair(7, 1));
}

TEST(Navigation, HomeEndAndChannelWrap) {
    Harness h;
    // End on the last step and Home on the first are not refusals: repeating them stays silent,
    // unlike Up and Down at the edges. The last window starts at 63 - 14 = step 49.
    RunCreated(h, {Ext(scan::End), Ext(scan::End), Ext(scan::Left)});
    EXPECT_EQ(HighlightedCell(h), std::make_pair(21, 4));
    EXPECT_EQ(StepNumberOnScreen(h, 7), "49");
    EXPECT_EQ(StepNumberOnScreen(h, 21), "63");
    EXPECT_TRUE(TonesPlayed(h).empty());

    Harness home;
    // Left from channel 1 wraps to channel 4 and Right wraps from there back to channel 1, so the
    // cursor ends where it began.
    RunCreated(home, {Ext(scan::Home), Ext(scan::End), Ext(scan::Home), Ext(scan::Left), Ext(scan::Right)});
    EXPECT_EQ(HighlightedCell(home), std::make_pair(7, 1));
    EXPECT_EQ(StepNumberOnScreen(home, 21), "14");
    EXPECT_TRUE(TonesPlayed(home).empty());
}

TEST(Navigation, Tracks) {
    struct Case {
        std::vector<PcKey> keys;
        int track;
        ToneList tones;
    };
    // Ctrl+PgUp and Ctrl+PgDn sound the limit tone at the first and last track, while Ctrl+End on
    // the last track is accepted in silence.
    const Case cases[] = {
        {{Ext(scan::CtrlPgUp)}, 1, {kLimitTone}},
        {{Ext(scan::CtrlPgDn)}, 2, {}},
        {{Ext(scan::CtrlPgDn), Ext(scan::CtrlPgDn)}, 2, {kLimitTone}},
        {{Ext(scan::CtrlEnd), Ext(scan::CtrlPgUp)}, 1, {}},
        {{Ext(scan::CtrlEnd), Ext(scan::CtrlHome)}, 1, {}},
        {{Ext(scan::CtrlEnd), Ext(scan::CtrlEnd)}, 2, {}},
    };
    for (const Case& c : cases) {
        Harness h;
        // Cursor on step 20 of channel 2 first: a track change goes to step 0 and keeps the channel.
        RunModule(h, TwoTrackModule(), Join({Repeat(Ext(scan::Down), 20), {Ext(scan::Right)}, c.keys}));
        EXPECT_EQ(h.TextAt(1, 25, 6), "Nr.  " + std::to_string(c.track));
        EXPECT_EQ(TonesPlayed(h), c.tones);
        // A tone alone does not tell where the cursor is. With two Ctrl+PgDn the first has already
        // gone to step 0 and the second is refused there, so the highlight is on row 7; a single
        // refused key leaves step 20 on row 21.
        bool refused = !c.tones.empty() && c.keys.size() == 1;  // still on step 20
        EXPECT_EQ(HighlightedCell(h), std::make_pair(refused ? 21 : 7, 2));
        // After a lone refusal the window still starts at step 6, so row 7 does not show the
        // track's first cell.
        if (!refused) {
            EXPECT_EQ(CellOnScreen(h, 1, 7), c.track == 1 ? "C-1| 1|VL=40" : "E-3| 3|sd=06");
        }
        EXPECT_FALSE(ChangedFlag);
    }
}

TEST(Navigation, ThreeDigitTrackNumbers) {
    ModBuilder m = TwoTrackModule();
    m.Cell(101, 0, 1) = {170, 3, 15, 0x06};
    // Entry 100 is track 101, which makes that the last track. Ctrl+PgUp from it reaches track 100
    // although no sequence entry names it: these keys go by track number, not by play order.
    m.sequence[2] = 100;
    const std::pair<std::vector<PcKey>, std::string> cases[] = {
        {{Ext(scan::CtrlEnd)}, "Nr.101\xBA"},
        {{Ext(scan::CtrlEnd), Ext(scan::CtrlHome)}, "Nr.  1\xBA"},
        {{Ext(scan::CtrlEnd), Ext(scan::CtrlPgUp)}, "Nr.100\xBA"},
    };
    for (const auto& [keys, shown] : cases) {
        Harness h;
        RunModule(h, m, keys);
        EXPECT_EQ(h.Row(25).substr(0, 7), shown);
    }
}

TEST(KeyMap, EffectCommandKeys) {
    struct Case {
        std::string shownBefore;
        std::vector<PcKey> keys;
        std::string shown;
        ToneList tones;
    };
    ModBuilder m;
    m.Cell(1, 0, 1) = {0, 0, 15, 0x21};
    m.Cell(1, 1, 1) = {0, 0, 0, 0x37};
    // PgDn counts the effect up and wraps from 15 to 0, keeping the parameter. PgUp on effect 0
    // with parameter 37 sounds the limit tone and clears the parameter; a second PgUp, now on an
    // empty effect, goes to 15 in silence, which gives sd=00.
    const Case cases[] = {
        {"sd=21", {Ext(scan::PgDn)}, "ARP21", {}},
        {"sd=21", {Ext(scan::PgUp)}, "?E?21", {}},
        {"ARP37", {Ext(scan::PgUp)}, "     ", {kLimitTone}},
        {"ARP37", {Ext(scan::PgUp), Ext(scan::PgUp)}, "sd=00", {kLimitTone}},
        {"ARP37",
         {Ext(scan::PgDn)},
         "Sl\x18"
         "37",
         {}},
        {"ARP37", {Plain('=')}, "     ", {}},
    };
    for (const Case& c : cases) {
        Harness h;
        // The ARP37 cell is on step 1, so these cases need a Down first and are read from row 8.
        bool second = c.shownBefore == "ARP37";
        std::vector<PcKey> keys = second ? std::vector<PcKey>{Ext(scan::Down)} : std::vector<PcKey>{};
        RunModule(h, m, Join({keys, c.keys}));
        int row = second ? 8 : 7;
        EXPECT_EQ(h.TextAt(CellColumn(1) + 11, row, 5), c.shown) << c.shownBefore;
        EXPECT_EQ(TonesPlayed(h), c.tones);
        // The flag is expected even where the limit tone sounded, since the parameter was cleared
        // there.
        EXPECT_TRUE(ChangedFlag);
        EXPECT_EQ(h.CharAt(79, 25), 0x13);
    }
}

TEST(KeyMap, HalfToneUp) {
    // A period near a table entry counts as that note, and the next entry of the table is written:
    // 857 is read as C-1 and becomes 808, and 453, the B-1, crosses the octave to 428. An empty
    // cell and a period that matches no note are refused with a tone.
    struct Case {
        uint16_t period;
        std::string shown;
        uint16_t periodAfter;
        bool changed;
        ToneList tones;
    };
    // The highest note, B-3, stays: no change.
    // clang-format off
    const Case cases[] = {
        {0, " - ", 0, false, {{50, 100}}},
        {400, "???", 400, false, {{50, 100}}},
        {113, "B-3", 113, false, {}},
        {857, "C#1", 808, true, {}},
        {453, "C-2", 428, true, {}},
        {339, "F-2", 320, true, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Harness h;
        ModBuilder m;
        m.Cell(1, 0, 1) = {c.period, 2, 0, 0};
        RunModule(h, m, {Plain('#')});
        EXPECT_EQ(h.TextAt(CellColumn(1) + 1, 7, 3), c.shown) << c.period;
        EXPECT_EQ(SongCell(1, 0, 1).period, c.periodAfter) << c.period;
        EXPECT_EQ(ChangedFlag, c.changed) << c.period;
        EXPECT_EQ(TonesPlayed(h), c.tones) << c.period;
    }
}

TEST(KeyMap, VoiceNumberWrapsAtMaxVoice) {
    struct Case {
        bool longFormat;
        uint8_t voice;
        char key;
        std::string shown;
    };
    // The count runs through 0, which means no voice and shows blank: + goes from the highest
    // voice to 0, and - from 0 to the highest. That is 15 in the short format and 31 in the long
    // one.
    const Case cases[] = {
        {false, 15, '+', "  "}, {false, 0, '-', "15"}, {false, 14, '+', "15"},
        {true, 0, '-', "31"},   {true, 15, '+', "16"}, {true, 31, '+', "  "},
    };
    for (const Case& c : cases) {
        Harness h;
        ModBuilder m;
        m.longFormat = c.longFormat;
        m.Cell(1, 0, 1) = {428, c.voice, 0, 0};
        RunModule(h, m, {Plain(c.key)});
        EXPECT_EQ(h.TextAt(CellColumn(1) + 7, 7, 2), c.shown) << c.longFormat << " " << int(c.voice) << c.key;
        EXPECT_TRUE(ChangedFlag);
    }
}

TEST(KeyMap, CellKeysAndDefaultCell) {
    ModBuilder m = TwoTrackModule();
    struct Case {
        std::vector<PcKey> keys;
        std::string step0;  // channel 1 on row 7 afterwards
        bool changed;
    };
    // Backspace empties the cell, 0 clears the note alone, and = clears effect and parameter
    // together. Alt+S brings in the cell of channel 4, which is empty on this step.
    const Case cases[] = {
        {{Plain(key::Backspace)}, " - |  |     ", true},
        {{Plain('0')}, " - | 1|VL=40", true},
        {{Plain('=')}, "C-1| 1|     ", true},
        {{Plain(13)}, "C-1| 1|VL=40", false},
        {{Ext(scan::AltS)}, " - |  |     ", true},
    };
    for (const Case& c : cases) {
        Harness h;
        RunModule(h, m, c.keys);
        EXPECT_EQ(CellOnScreen(h, 1, 7), c.step0);
        EXPECT_EQ(ChangedFlag, c.changed);
        EXPECT_EQ(h.CharAt(79, 25), c.changed ? 0x13 : 0xFB);
    }
}

TEST(KeyMap, RotateChannelsMovesTheStepRight) {
    Harness h;
    ModBuilder m = TwoTrackModule();
    m.Cell(1, 2, 4) = {254, 9, 0, 0};
    // Step 2 holds B-3 in channel 3 and A-2 in channel 4. Moving right, B-3 goes to channel 4 and
    // A-2 wraps round to channel 1.
    RunModule(h, m, {Ext(scan::Down), Ext(scan::Down), Ext(scan::AltS)});
    EXPECT_EQ(CellOnScreen(h, 1, 9), "A-2| 9|     ");
    EXPECT_EQ(CellOnScreen(h, 2, 9), " - |  |     ");
    EXPECT_EQ(CellOnScreen(h, 3, 9), " - |  |     ");
    EXPECT_EQ(CellOnScreen(h, 4, 9),
              "B-3|  |Sl\x19"
              "10");
    EXPECT_EQ(CellOnScreen(h, 2, 8),
              "???| 3|Sl\x18"
              "05");  // other steps stay
    EXPECT_TRUE(ChangedFlag);
}

TEST(KeyMap, KeysWithoutMeaning) {
    // 4 is the first digit past the octave keys 1 to 3.
    const PcKey keys[] = {Plain('Z'), Plain('4'), Plain('!'), Ext(scan::F12), Ext(21), Plain(17)};
    for (const PcKey& key : keys) {
        Harness h;
        RunModule(h, TwoTrackModule(), {key});
        EXPECT_EQ(TonesPlayed(h), ToneList{kUnknownKeyTone}) << int(key.code);
        EXPECT_FALSE(ChangedFlag) << int(key.code);
        EXPECT_EQ(CellOnScreen(h, 1, 7), "C-1| 1|VL=40");
        EXPECT_EQ(h.TextAt(1, 25, 6), "Nr.  1");
    }
}

TEST(KeyMap, NavigationNeverChangesTheSong) {
    Harness h;
    // Enter and the step width are included because they alter the editor's state without touching
    // a cell.
    std::vector<PcKey> keys = {Ext(scan::Down),    Ext(scan::End),      Ext(scan::Up),       Ext(scan::Home),
                               Ext(scan::Left),    Ext(scan::Right),    Ext(scan::CtrlPgDn), Ext(scan::CtrlPgUp),
                               Ext(scan::CtrlEnd), Ext(scan::CtrlHome), Ext(scan::Alt1 + 8), Plain(13)};
    RunModule(h, TwoTrackModule(), keys);
    EXPECT_FALSE(ChangedFlag);
    EXPECT_EQ(h.CharAt(79, 25), 0xFB);
    EXPECT_EQ(h.TextAt(13, 25, 1), "9");
}

TEST(NoteNames, TwelfthLetterFollowsTheLastNoteKey) {
    ModBuilder m = TwoTrackModule();
    m.Cell(1, 5, 2) = {226, 0, 0, 0};  // B-2 in another cell
    Harness h;
    // H puts the twelfth note into the cell, in the octave it already had, and switches the letter
    // for the whole view: the untouched B-2 on row 12 turns into H-2.
    RunModule(h, m, {Plain('h')});
    EXPECT_EQ(h.TextAt(CellColumn(2) + 1, 12, 3), "H-2");
    EXPECT_EQ(h.TextAt(CellColumn(1) + 1, 7, 3), "H-1");
    Harness b;
    // The option starts with the letter H; the later B key switches the names back, so the last of
    // the two keys decides.
    RunModule(b, m, {Plain('h'), Ext(scan::Down), Plain('b')}, {"/H"});
    EXPECT_EQ(b.TextAt(CellColumn(2) + 1, 12, 3), "B-2");
    Harness option;
    RunModule(option, m, {}, {"/H"});
    EXPECT_EQ(option.TextAt(CellColumn(2) + 1, 12, 3), "H-2");
    EXPECT_EQ(option.TextAt(CellColumn(3) + 1, 9, 3), "H-3");
}

}  // namespace
