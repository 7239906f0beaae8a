// The window of four channels over a song of more or fewer: Ctrl+Left and
// Ctrl+Right move it, the cursor takes it along, and the channel keys act on
// the channels as numbered, through the real main loop.
#include <gtest/gtest.h>

#include "platform/key_decoder.h"
#include "sequence_session.h"

using namespace seqtest;

namespace {

// The table notes C-1..B-1, by channel.
const uint16_t kNotePeriods[] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453};

// One track of 8 channels; step 0 of channel c holds the c-th note of octave 1
// with voice c, step 1 the same note.
ModBuilder EightChannelModule() {
    ModBuilder m;
    m.tag = "8CHN";
    m.SetVoice(1, "ONE", PatternBytes(100, 1));
    for (int c = 1; c <= 8; ++c) {
        m.WideCell(8, 1, 0, c) = {kNotePeriods[c - 1], static_cast<uint8_t>(c), 0, 0};
        m.WideCell(8, 1, 1, c) = {kNotePeriods[c - 1], static_cast<uint8_t>(c), 0, 0};
    }
    return m;
}

std::string Titles(const Harness& h) {
    std::string titles;
    for (int place = 1; place <= 4; ++place) titles += std::string("[") + h.TextAt(19 * place - 10, 5, 10) + "]";
    return titles;
}

// The notes of step 0 as the four places show them.
std::string ShownNotes(const Harness& h) {
    std::string notes;
    for (int place = 1; place <= 4; ++place) notes += h.TextAt(CellColumn(place) + 1, 7, 3) + ";";
    return notes;
}

TEST(ChannelWindow, MovesByOneAndStopsAtBothEnds) {
    struct Case {
        std::vector<PcKey> keys;
        const char* titles;
        const char* notes;
        int limitTones;
    } const cases[] = {
        {{}, "[Channel 1\xB0][Channel 2\xB0][Channel 3\xB0][Channel 4\xB0]", "C-1;C#1;D-1;D#1;", 0},
        {{Ext(scan::CtrlLeft)}, "[Channel 1\xB0][Channel 2\xB0][Channel 3\xB0][Channel 4\xB0]", "C-1;C#1;D-1;D#1;", 1},
        {{Ext(scan::CtrlRight)}, "[Channel 2\xB0][Channel 3\xB0][Channel 4\xB0][Channel 5\xB0]", "C#1;D-1;D#1;E-1;", 0},
        {Repeat(Ext(scan::CtrlRight), 5), "[Channel 5\xB0][Channel 6\xB0][Channel 7\xB0][Channel 8\xB0]",
         "E-1;F-1;F#1;G-1;", 1},
        {Join({Repeat(Ext(scan::CtrlRight), 4), {Ext(scan::CtrlLeft)}}),
         "[Channel 4\xB0][Channel 5\xB0][Channel 6\xB0][Channel 7\xB0]", "D#1;E-1;F-1;F#1;", 0},
        // The cursor takes the window along: Left from channel 1 is channel 8.
        {{Ext(scan::Left)}, "[Channel 5\xB0][Channel 6\xB0][Channel 7\xB0][Channel 8\xB0]", "E-1;F-1;F#1;G-1;", 0},
        {{Ext(scan::Left), Ext(scan::Right)},
         "[Channel 1\xB0][Channel 2\xB0][Channel 3\xB0][Channel 4\xB0]",
         "C-1;C#1;D-1;D#1;",
         0},
    };
    for (const Case& c : cases) {
        Harness h;
        RunModule(h, EightChannelModule(), c.keys);
        EXPECT_EQ(Titles(h), c.titles) << c.titles;
        EXPECT_EQ(ShownNotes(h), c.notes) << c.titles;
        ToneList tones = TonesPlayed(h);
        EXPECT_EQ(static_cast<int>(std::count(tones.begin(), tones.end(), kLimitTone)), c.limitTones) << c.titles;
        EXPECT_EQ(tones.size(), static_cast<size_t>(c.limitTones)) << c.titles;
        // The highlighted cell is the cursor's channel, within the window.
        int place = HighlightedCell(h).second;
        EXPECT_EQ(Seq.CurrentChannel, Seq.FirstChannel + place - 1) << c.titles;
    }
}

TEST(ChannelWindow, ChannelKeysActOnChannelsFiveToEight) {
    Harness h;
    const std::vector<PcKey> toChannel5 = Repeat(Ext(scan::CtrlRight), 4);
    RunModule(h, EightChannelModule(),
              Join({toChannel5,
                    {Plain('B'), Plain('3')},                   // channel 5, step 0: B-3
                    {Ext(scan::Right), Ext(scan::Del)},         // channel 6: step 1 moves up, step 1 empties
                    {Ext(scan::Right), Ext(scan::Ins)},         // channel 7: step 0 moves down
                    {Ext(scan::Right), Plain(key::Backspace)},  // channel 8, step 0 cleared
                    {Ext(scan::Down), Ext(scan::AltS)}}));      // step 1 rotated: channel 8's cell to 1
    EXPECT_EQ(Seq.CurrentChannel, 8);
    EXPECT_EQ(SongCell(1, 0, 5).period, 113);
    EXPECT_EQ(SongCell(1, 0, 6).period, kNotePeriods[5]);  // step 1 moved up
    EXPECT_EQ(SongCell(1, 0, 7), EmptyCell);               // step 0 moved down
    EXPECT_EQ(SongCell(1, 2, 7).period, kNotePeriods[6]);
    EXPECT_EQ(SongCell(1, 0, 8), EmptyCell);
    // Rotated step 1: each channel holds its left neighbour's cell, channel 1 channel 8's.
    EXPECT_EQ(SongCell(1, 1, 1).period, kNotePeriods[7]);
    EXPECT_EQ(SongCell(1, 1, 2).period, kNotePeriods[0]);
    EXPECT_EQ(SongCell(1, 1, 6).period, kNotePeriods[4]);
    EXPECT_EQ(SongCell(1, 1, 7), EmptyCell);  // channel 6's, emptied by Del
    EXPECT_EQ(SongCell(1, 1, 8).period, kNotePeriods[6]);
    // Channels 1..4 of step 0 as they were.
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(SongCell(1, 0, c).period, kNotePeriods[c - 1]) << c;
    EXPECT_EQ(Seq.CurrentChannel, 8);
    EXPECT_EQ(CellOnScreen(h, 1, 7), "B-3| 5|     ");
    EXPECT_EQ(CellOnScreen(h, 4, 7), " - |  |     ");
    EXPECT_EQ(HighlightedCell(h), std::make_pair(8, 4));
}

TEST(ChannelWindow, AnUndoShowsTheChannelItChanged) {
    Harness h;
    RunModule(h, EightChannelModule(), {Ext(scan::Left), Plain(key::Backspace), Ext(scan::Right), Ext(scan::AltU)});
    EXPECT_EQ(SongCell(1, 0, 8).period, kNotePeriods[7]);
    EXPECT_EQ(Seq.CurrentChannel, 8);
    EXPECT_EQ(Titles(h), "[Channel 5\xB0][Channel 6\xB0][Channel 7\xB0][Channel 8\xB0]");
}

// Tracker keys: Right after the parameter of channel 8 is channel 1's note.
TEST(ChannelWindow, TrackerFieldsWalkIntoTheNextWindow) {
    Harness h;
    RunModule(h, EightChannelModule(), Join({{Plain(key::CtrlK), Ext(scan::Left)}, Repeat(Ext(scan::Right), 6)}));
    EXPECT_EQ(Seq.CurrentChannel, 1);
    EXPECT_EQ(Titles(h), "[Channel 1\xB0][Channel 2\xB0][Channel 3\xB0][Channel 4\xB0]");
}

// A song of two channels: places 3 and 4 are blank, with no title, and no key reaches them.
TEST(ChannelWindow, FewerChannelsLeaveThePlacesAbsent) {
    ModBuilder m;
    m.tag = "2CHN";
    m.SetVoice(1, "ONE", PatternBytes(100, 1));
    Harness h;
    RunModule(h, m, {Ext(scan::Right), Ext(scan::Right), Plain('C'), Plain('2'), Ext(scan::CtrlRight)});
    EXPECT_EQ(Seq.CurrentChannel, 1);
    EXPECT_EQ(SongCell(1, 0, 1).period, 428);
    const std::string backdrop(10, '\xB0');
    EXPECT_EQ(Titles(h), "[Channel 1\xB0][Channel 2\xB0][" + backdrop + "][" + backdrop + "]");
    for (int place : {3, 4}) {
        EXPECT_EQ(h.TextAt(CellColumn(place), 7, 16), std::string(16, ' ')) << place;
        EXPECT_EQ(h.TextAt(CellColumn(place), 21, 16), std::string(16, ' ')) << place;
    }
    EXPECT_EQ(TonesPlayed(h), ToneList{kLimitTone});
}

}  // namespace
