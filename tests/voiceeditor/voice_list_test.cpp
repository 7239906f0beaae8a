/*
 * Checks the voice list, the status line and the maximise command by calling the editor's
 * functions directly, without the main loop. A test sets up the global Song, VoiceEditor and
 * Shell, sends a key or calls a drawing function, then reads back the state, the screen cells or
 * the recorded tones. Code that waits for keys runs inside h.Call with its keys queued beforehand,
 * or inside RanOutOfKeys when the open dialog itself is to be looked at. A change of
 * Song.longFormat is followed by CountVoices before the editor is used.
 */
#include <string>
#include <vector>

#include "settings/run_settings.h"
#include "voice_test_support.h"

namespace {

using VoiceList = VoiceEditorFixture;

// The slots are numbered from 1 and lie in rows of three, so Up and Down move by 3 while Left and
// Right move by 1.
struct MoveCase {
    bool longFormat;
    int from;
    uint8_t key;
    int to;
};

TEST_F(VoiceList, CursorKeysStopAtTheEdgesWithoutATone) {
    // A move beyond the last slot is dropped, not shortened: from 13 Down would give 16 of 15 and
    // stays, while from 12 it reaches 15. In the long layout 28 reaches 31 but 29 stays. Right
    // also passes the end of a row, from 30 to 31.
    const MoveCase cases[] = {
        {false, 13, scan::Down, 13},  {false, 12, scan::Down, 15}, {false, 15, scan::Right, 15},
        {false, 14, scan::Right, 15}, {false, 3, scan::Up, 3},     {false, 4, scan::Up, 1},
        {false, 1, scan::Left, 1},    {false, 9, scan::Home, 1},   {true, 28, scan::Down, 31},
        {true, 29, scan::Down, 29},   {true, 31, scan::Right, 31}, {true, 30, scan::Right, 31},
    };
    for (const MoveCase& c : cases) {
        Song.longFormat = c.longFormat;
        CountVoices();
        VoiceEditor.CurrentVoice = static_cast<uint8_t>(c.from);
        VoiceEditorKey(Ext(c.key));
        EXPECT_EQ(VoiceEditor.CurrentVoice, c.to) << "from " << c.from << " key " << int(c.key);
    }
    // The tones of all the cases gather in one record, so one check after the loop covers them.
    EXPECT_TRUE(h.Tones().empty());
}

// Without any samples End falls back to slot 1. Slot 4 is filled after slot 9 to show that the
// highest number counts, not the latest change.
TEST_F(VoiceList, EndGoesToTheHighestVoiceWithData) {
    VoiceEditor.CurrentVoice = 7;
    VoiceEditorKey(Ext(scan::End));
    EXPECT_EQ(VoiceEditor.CurrentVoice, 1);
    GiveSamples(9, std::vector<uint8_t>(10, 128));
    GiveSamples(4, std::vector<uint8_t>(10, 128));
    VoiceEditorKey(Ext(scan::End));
    EXPECT_EQ(VoiceEditor.CurrentVoice, 9);
}

TEST_F(VoiceList, KeysWithoutAnActionAnswerWithTheirTone) {
    struct KeyTone {
        bool extended;
        uint8_t code;
        // The exact sequence expected; an empty one demands silence.
        std::vector<uint16_t> tones;
    };
    const KeyTone cases[] = {
        {true, 59, {75}},  // F1
        {true, scan::PgDn, {75}}, {false, 'q', {75}},
        {false, 9, {75}},    // Tab reaches the editor only when the main loop leaves it
        {false, 13, {}},     // Enter does nothing
        {false, ' ', {50}},  // no playing or recording yet, card or none
        {false, '1', {50}},       {false, '8', {50}},
        {false, '9', {75}},
    };
    for (const KeyTone& c : cases) {
        // The record would otherwise still hold the tones of the cases before.
        h.host.speaker.clear();
        VoiceEditorKey(PcKey{c.extended, c.code});
        EXPECT_EQ(h.Tones(), c.tones) << "code " << int(c.code);
    }
}

TEST_F(VoiceList, StatusLineShowsTheCurrentVoice) {
    VoiceSlot& slot = Song.voices[5];
    GiveSamples(5, std::vector<uint8_t>(16000, 128));
    slot.name = "Bass drum";
    slot.volume = 64;
    // Loop values are kept in words and shown in bytes: start 100 gives 200, and the end is (100 +
    // 500) x 2 = 1200.
    slot.loopStart = 100;
    slot.loopLength = 500;
    VoiceEditor.CurrentVoice = 5;
    Shell.CurrentRate = 8000;
    ChangedFlag = false;
    ShowVoiceStatusLine(false);
    EXPECT_EQ(h.TextAt(1, 25, 2), " 5");
    EXPECT_EQ(h.TextAt(11, 25, 22), "Bass drum             ");
    EXPECT_EQ(h.TextAt(41, 25, 12), "16000\xF7 2.00s");
    // The volume is stored as 0 to 64 and shown in percent, so 64 reads 100 and 32 further down
    // reads 50.
    EXPECT_EQ(h.TextAt(58, 25, 3), "100");
    EXPECT_EQ(h.TextAt(67, 25, 11), "00200-01200");
    // This last cell follows ChangedFlag: 0xFB while the song is unchanged, 0x13 once it has
    // changed.
    EXPECT_EQ(h.CharAt(79, 25), 0xFB);
    EXPECT_EQ(h.AttrAt(41, 25), Attr(kWhite, kCyan));

    slot.volume = 32;
    slot.loopLength = 3;  // a loop of 3 words is not played, so none is shown
    // The length in bytes stays while the time halves, since the seconds come from the current
    // rate.
    Shell.CurrentRate = 16000;
    ChangedFlag = true;
    ShowVoiceStatusLine(false);
    EXPECT_EQ(h.TextAt(41, 25, 12), "16000\xF7 1.00s");
    EXPECT_EQ(h.TextAt(58, 25, 3), " 50");
    EXPECT_EQ(h.TextAt(67, 25, 11), "  No loop  ");
    EXPECT_EQ(h.CharAt(79, 25), 0x13);

    // 7.625 s: rounded half away from zero, as the import's question rounds it.
    GiveSamples(5, std::vector<uint8_t>(61000, 128));
    // 61000 / 8000 is exactly 7.625 in binary too, so rounding half to even would show 7.62
    // instead.
    Shell.CurrentRate = 8000;
    ShowVoiceStatusLine(false);
    EXPECT_EQ(h.TextAt(41, 25, 12), "61000\xF7 7.63s");
}

TEST_F(VoiceList, TheCurrentEntryIsHighlightedAndDrawnPlainAgain) {
    Song.voices[5].name = "Snare";
    GiveSamples(5, {128, 128});
    // Columns start at 4, 29 and 54 and rows at 7, so slot 5 is at 29, 8 and slot 6 at 54, 8.
    VoiceEditor.CurrentVoice = 5;  // second column, second row
    uint8_t before = CurrentAttr;
    // The argument chooses how the list entry is drawn, highlighted or plain; the status line is
    // written either way.
    ShowVoiceStatusLine(true);
    EXPECT_EQ(h.TextAt(29, 8, 22), "Snare                 ");
    EXPECT_EQ(h.AttrAt(29, 8), (Shell.HighlightAttr & 0xF0) | 0x0F);
    // Drawing must put the global text attribute back, or later output would take on the highlight
    // colours.
    EXPECT_EQ(CurrentAttr, before);
    ShowVoiceStatusLine(false);
    EXPECT_EQ(h.AttrAt(29, 8), Attr(kWhite, kBlue));

    VoiceEditor.CurrentVoice = 6;  // an empty slot shows white on cyan
    ShowVoiceStatusLine(true);
    EXPECT_EQ(h.AttrAt(54, 8), Attr(kWhite, kCyan));
    EXPECT_EQ(h.TextAt(41, 25, 12), "    0\xF7 0.00s");
}

TEST_F(VoiceList, RefreshDrawsEverySlotAndTheTitle) {
    Song.longFormat = true;
    CountVoices();
    Song.title = "My song";
    Song.voices[1].name = "one";
    Song.voices[31].name = "thirty-one";
    RefreshVoiceEditor();
    EXPECT_EQ(h.TextAt(29, 5, 20), "My song             ");
    EXPECT_EQ(h.AttrAt(29, 5), Attr(kWhite, kBlue));
    EXPECT_EQ(h.TextAt(4, 7, 22), "one                   ");
    // Slot 31 stands alone in the eleventh row: 7 + 30 / 3 = 17.
    EXPECT_EQ(h.TextAt(4, 17, 22), "thirty-one            ");
    EXPECT_EQ(h.AttrAt(4, 17), Attr(kWhite, kBlue));
}

struct PeakCase {
    uint8_t sample;
    std::string proposal;  // as the volume field shows it
};

TEST_F(VoiceList, MaximiseProposesTheVolumeThatReachesFullScale) {
    // The proposal is 100 x 128 / peak, the peak being the largest distance from the middle value
    // 128 in either direction. A distance of 21 gives 609.52, 0 lies 128 away and gives 100, and
    // 192 lies 64 away and gives 200.
    const PeakCase cases[] = {
        {128 + 21, " 609.52380952 "}, {128 - 21, " 609.52380952 "}, {0, " 100.00000000 "}, {192, " 200.00000000 "}};
    for (const PeakCase& c : cases) {
        // The 130 is only 2 away from the middle, so the sample of the case decides the peak.
        GiveSamples(1, {128, c.sample, 130});
        EXPECT_TRUE(RanOutOfKeys([] { VoiceEditorKey(Plain('d')); }));
        EXPECT_EQ(h.TextAt(41, 12, 14), c.proposal) << int(c.sample);
        EXPECT_TRUE(h.ScreenShows("CHANGE VOLUME"));
    }
}

TEST_F(VoiceList, MaximiseRefusesQuietVoices) {
    // One step below the 21 that the test above still accepts, so the two pin the limit from both
    // sides.
    GiveSamples(1, {128, 108, 148});  // peak 20
    // Queued before the call because the error box waits for a key; this one closes it, and the
    // call can return.
    h.Key(' ');
    EXPECT_EQ(h.Call([] { MaximiseVolume(); }), 0);
    EXPECT_TRUE(ErrorFlag);
    EXPECT_EQ(Samples(1), (std::vector<uint8_t>{128, 108, 148}));
    EXPECT_FALSE(ChangedFlag);
    EXPECT_FALSE(h.ScreenShows("Can't set volume"));

    // Cleared so that the second call has to set it again. With no key queued the box stays open
    // and its text can be read.
    ErrorFlag = false;
    EXPECT_TRUE(RanOutOfKeys([] { MaximiseVolume(); }));
    EXPECT_TRUE(ErrorFlag);
    EXPECT_TRUE(h.ScreenShows("Can't set volume"));
}

// With no samples there is no distance to divide by, so the slot is refused with the error flag
// instead of getting a proposal.
TEST_F(VoiceList, MaximiseOnAnEmptySlotFindsNoPeak) {
    h.Key(' ');
    EXPECT_EQ(h.Call([] { MaximiseVolume(); }), 0);
    EXPECT_TRUE(ErrorFlag);
}

}  // namespace
