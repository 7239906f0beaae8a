/*
 * Runs the whole program on scripted keys and then checks what it left behind: the characters and
 * attributes in ScreenMemory, the song and shell globals, the free heap, the tones and the files.
 * A run that returns kKeysExhausted stopped while waiting for a key, so its screen and memory are
 * still in use; a return of 0 means the program quit. Keys and files have to be set up before Run.
 * The globals are shared by all Harness objects, so a value to be compared across runs is copied
 * before the next run starts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "harness/environment.h"
#include "harness/harness.h"
#include "harness/mod_builder.h"
#include "platform/heap.h"
#include "platform/screen_memory.h"
#include "settings/run_settings.h"
#include "song/song.h"
#include "sound/sound_blaster.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {

// An attribute byte holds the background in its high four bits and the foreground in the low four,
// as on the PC's text screen: yellow (14) on red (4) is 0x4E.
constexpr uint8_t kYellowOnRed = Attr(kYellow, kRed), kYellowOnGrey = Attr(kYellow, kLightGrey),
                  kBlackOnGrey = Attr(kBlack, kLightGrey), kWhiteOnGrey = Attr(kWhite, kLightGrey),
                  kYellowOnBlue = Attr(kYellow, kBlue), kWhiteOnBlue = Attr(kWhite, kBlue),
                  kGreyOnBlue = Attr(kLightGrey, kBlue), kBlackOnCyan = Attr(kBlack, kCyan),
                  kBlackOnGreen = Attr(kBlack, kGreen), kBackdrop = Attr(kLightBlue, kBlue);

// A copy of characters and attributes together, so comparing two of them finds a change of colour
// as well as of text.
std::vector<uint8_t> ScreenBytes() { return {ScreenMemory.bytes, ScreenMemory.bytes + kScreenBytes}; }

// Starts a created song of the given format ('s' or 'l') and leaves the
// program waiting for the first key after the scripted ones.
int StartCreated(Harness& h, char format, std::vector<std::string> options = {}) {
    std::vector<std::string> parameters{"NEW", "/C"};
    parameters.insert(parameters.end(), options.begin(), options.end());
    // The format letter answers the question a new song starts with, so it must be queued before
    // Run and ahead of any other key.
    h.Key(format);
    return h.Run(parameters);
}

// Columns and rows count from 1. The attribute is checked cell by cell, so a text with one wrongly
// coloured character fails at that column.
void ExpectText(const Harness& h, int column, int row, const std::string& text, uint8_t attr) {
    EXPECT_EQ(h.TextAt(column, row, static_cast<int>(text.size())), text) << column << "," << row;
    for (int c = column; c < column + static_cast<int>(text.size()); ++c)
        EXPECT_EQ(h.AttrAt(c, row), attr) << "attribute at " << c << "," << row;
}

TEST(MainScreen, CommonPartAndShortVoiceFrame) {
    Harness h;
    {
        // The variable has to hold only during the run; the checks after the block read what the
        // run left.
        ScopedEnvironment env;
        env.Set("TRACVOX_SB", "none");
        ASSERT_EQ(StartCreated(h, 's'), Harness::kKeysExhausted);
    }
    // Banner box and its two centred lines.
    EXPECT_EQ(h.CharAt(20, 1), 0xC9);
    // The banner spans columns 20 to 60 and rows 1 to 4, which leaves columns 21 to 59, 39
    // characters, for the text.
    EXPECT_EQ(h.CharAt(60, 4), 0xBC);
    EXPECT_EQ(h.AttrAt(40, 4), kYellowOnRed);
    ExpectText(h, 35, 2, "Tracvox V2.12", kYellowOnRed);
    std::string credit = h.TextAt(21, 3, 39);
    EXPECT_NE(credit.find(CreditText()), std::string::npos);
    // The blanks on both sides are cut off to get the start and length of the credit itself.
    size_t first = credit.find_first_not_of(' '), length = credit.find_last_not_of(' ') + 1 - first;
    // The same rule puts the 13 characters of "Tracvox V2.12" at 41 - 6 = 35, the column checked
    // above.
    EXPECT_EQ(21 + first, 41 - length / 2);  // centred on column 41
    EXPECT_EQ(h.CharAt(60, 3), 0xBA);
    // Memory and count panels.
    EXPECT_EQ(h.CharAt(62, 1), 0xDA);
    EXPECT_EQ(h.AttrAt(79, 4), kYellowOnGrey);
    ExpectText(h, 63, 2, "Memory available", kBlackOnGrey);
    ExpectText(h, 72, 3, "bytes", kBlackOnGrey);
    // Only the background is compared, because the foreground depends on how much memory is free.
    EXPECT_EQ(h.AttrAt(70, 3) >> 4, 7);  // the figure, coloured by its size, on grey
    // The panel shows the largest free block less 25000: with 325000 bytes free it would read
    // "300000".
    EXPECT_EQ(h.TextAt(65, 3, 6), RightAligned(HeapLargestFree() - 25000, 6));
    // The song was named NEW on the command line; the panel shows the name with .MOD added.
    ExpectText(h, 2, 1, "\xDA\xB4NEW.MOD\xC3\xC4", kYellowOnGrey);
    ExpectText(h, 3, 2, "Tracks :", kBlackOnGrey);
    ExpectText(h, 3, 3, "Voices :", kBlackOnGrey);
    ExpectText(h, 12, 2, " 1/ 1", kWhiteOnGrey);
    // The figure after the slash is the number of voices the format holds: 15 in a short song, 31
    // in a long one.
    ExpectText(h, 12, 3, " 1/15", kWhiteOnGrey);
    // The short voice box: rows 6..12 with its shadow, the title tab, no filler.
    EXPECT_EQ(h.CharAt(2, 6), 0xC9);
    EXPECT_EQ(h.CharAt(78, 12), 0xBC);
    EXPECT_EQ(h.AttrAt(2, 12), kYellowOnBlue);
    ExpectText(h, 27, 5, "\xC9\xB5", kYellowOnBlue);
    ExpectText(h, 49, 5, "\xC6\xBB", kYellowOnBlue);
    // The tab's outer edges, columns 27 and 50, meet the top line of the box in row 6 with
    // junction characters.
    EXPECT_EQ(h.TextAt(27, 6, 1) + h.TextAt(50, 6, 1), "\xCA\xCA");
    EXPECT_EQ(h.CharAt(79, 7), 0xB0);
    EXPECT_EQ(h.AttrAt(79, 7), Attr(kBlue, kBlack));  // shadow: the backdrop darkened
    EXPECT_EQ(h.AttrAt(40, 13), Attr(kBlue, kBlack));
    // The shadow is one row deep: row 13 is dark and row 14 is backdrop again.
    EXPECT_EQ(h.AttrAt(40, 14), kBackdrop);
    // Columns 29 to 75 of row 17 hold the filler in a long song; here the box has ended above
    // them.
    ExpectText(h, 29, 17, std::string(47, '\xB2'), kBackdrop);
    // Row 25 labels.
    ExpectText(h, 3, 25, ".Instr.:", kBlackOnCyan);
    ExpectText(h, 33, 25, "\xB3Length:", kBlackOnCyan);
    ExpectText(h, 53, 25, "\xB3Vol:", kBlackOnCyan);
    ExpectText(h, 61, 25, "\xB3Loop:", kBlackOnCyan);
    ExpectText(h, 78, 25, "\xBA", kBlackOnCyan);
    // No card: no rate panel.
    EXPECT_EQ(SbPort, 0);
    // Columns 5 to 75 of row 20 are where the tops of the three sound boxes would be.
    ExpectText(h, 5, 20, std::string(71, '\xB2'), kBackdrop);
    EXPECT_FALSE(h.ScreenShows("Sound Blaster"));
}

TEST(MainScreen, LongVoiceFrameHasTheFiller) {
    Harness h;
    ASSERT_EQ(StartCreated(h, 'l'), Harness::kKeysExhausted);
    EXPECT_EQ(h.CharAt(2, 18), 0xC8);
    EXPECT_EQ(h.CharAt(78, 18), 0xBC);
    // Row 12, the bottom line of the short box, is still a side of the long one, which ends at row
    // 18.
    EXPECT_EQ(h.CharAt(2, 12), 0xBA);
    EXPECT_EQ(h.AttrAt(40, 19), Attr(kBlue, kBlack));
    ExpectText(h, 29, 17, std::string(47, '/'), kGreyOnBlue);
    // The filler starts at column 29; the cell before it keeps the colour of the box.
    EXPECT_EQ(h.AttrAt(28, 17), kYellowOnBlue);
    ExpectText(h, 12, 3, " 1/31", kWhiteOnGrey);
}

TEST(MainScreen, SoundPanelWithPort220) {
    Harness h;
    ASSERT_EQ(StartCreated(h, 'l', {"/220", "/R12000"}), Harness::kKeysExhausted);
    // Three boxes in rows 20 to 23: columns 5 to 23, 27 to 53 and 57 to 75.
    for (int left : {5, 27, 57}) EXPECT_EQ(h.CharAt(left, 20), 0xC9) << left;
    EXPECT_EQ(h.CharAt(23, 23), 0xBC);
    EXPECT_EQ(h.CharAt(53, 23), 0xBC);
    EXPECT_EQ(h.CharAt(75, 23), 0xBC);
    EXPECT_EQ(h.AttrAt(10, 21), kWhiteOnBlue);  // cleared inside
    ExpectText(h, 29, 21, "Base rate:", kWhiteOnBlue);
    ExpectText(h, 29, 22, "Current  :", kWhiteOnBlue);
    ExpectText(h, 45, 21, "Hz (", kWhiteOnBlue);
    ExpectText(h, 51, 22, ")", kWhiteOnBlue);
    ExpectText(h, 39, 21, "12000", kYellowOnBlue);
    // No key has changed the rate, so the current one still equals the base rate from /R12000.
    ExpectText(h, 39, 22, "12000", kYellowOnBlue);
    ExpectText(h, 49, 21, "C-", kYellowOnBlue);
    ExpectText(h, 49, 22, "C-", kYellowOnBlue);
    ExpectText(h, 59, 21, "Sound Blaster", kYellowOnBlue);
    ExpectText(h, 59, 22, "IO-Port = 0220h", kYellowOnBlue);
}

TEST(MainScreen, SequenceFrameAfterTab) {
    Harness h;
    // Key code 9 is Tab, which switches from the voice editor to the sequence editor.
    h.Key('s').Key(uint8_t{9});
    ASSERT_EQ(h.Run({"NEW", "/C"}), Harness::kKeysExhausted);
    EXPECT_EQ(Shell.ActiveEditor, kSequenceEditor);
    for (int i = 0; i < 4; ++i) {
        // The channel boxes are 18 columns wide with one column between them: left edges at 5, 24,
        // 43 and 62, right edges at 22, 41, 60 and 79.
        int left = 19 * i + 5;
        EXPECT_EQ(h.CharAt(left, 6), 0xC9) << i;
        EXPECT_EQ(h.CharAt(left + 17, 22), 0xBC) << i;
        EXPECT_EQ(h.AttrAt(left, 6), kWhiteOnBlue) << i;
        // The dividers inside a box stand 6 and 11 columns from its left edge, and the bottom line
        // must have them in the same columns as the top.
        ExpectText(h, 19 * i + 11, 6, "\xD1", kWhiteOnBlue);
        ExpectText(h, 19 * i + 16, 6, "\xD1", kWhiteOnBlue);
        ExpectText(h, 19 * i + 11, 22, "\xCF", kWhiteOnBlue);
        ExpectText(h, 19 * i + 16, 22, "\xCF", kWhiteOnBlue);
        ExpectText(h, 19 * i + 9, 5, "Channel " + std::to_string(i + 1), kWhiteOnBlue);
    }
    EXPECT_EQ(h.CharAt(1, 6), 0xDA);
    EXPECT_EQ(h.CharAt(4, 22), 0xD9);
    EXPECT_EQ(h.AttrAt(1, 6), kYellowOnBlue);
    ExpectText(h, 1, 25, "Nr.", kBlackOnCyan);
    for (int column : {7, 14, 61, 78}) ExpectText(h, column, 25, "\xBA", kBlackOnCyan);
    ExpectText(h, 8, 25, "Step", kBlackOnCyan);
    ExpectText(h, 15, 25, "Voice:", kBlackOnCyan);
    ExpectText(h, 62, 25, "Def:", kBlackOnCyan);
    ExpectText(h, 1, 23, "To play:", kBlackOnGreen);
    // The common part is there too, and the voice frame is not.
    ExpectText(h, 35, 2, "Tracvox V2.12", kYellowOnRed);
    ExpectText(h, 3, 3, "Voices :", kBlackOnGrey);
    // "Length:" is a row 25 label of the voice frame, so finding it would mean that the old labels
    // were not overdrawn.
    EXPECT_FALSE(h.ScreenShows("Length:"));
}

TEST(MainScreen, TabTabGivesBackTheFirstScreen) {
    for (const char* editor : {"/MOD", "/SEQ"}) {
        Harness first;
        ASSERT_EQ(StartCreated(first, 's', {editor}), Harness::kKeysExhausted);
        std::vector<uint8_t> before = ScreenBytes();
        Harness once;
        once.Key('s').Key(uint8_t{9});
        ASSERT_EQ(once.Run({"NEW", "/C", editor}), Harness::kKeysExhausted);
        // Without this check a Tab that did nothing would pass the comparison after two Tabs.
        EXPECT_NE(ScreenBytes(), before) << editor;
        Harness twice;
        twice.Key('s').Key(uint8_t{9}).Key(uint8_t{9});
        ASSERT_EQ(twice.Run({"NEW", "/C", editor}), Harness::kKeysExhausted);
        EXPECT_EQ(ScreenBytes(), before) << editor;
    }
}

TEST(MainScreen, EscOnAChangedSongAsks) {
    Harness waiting;
    ASSERT_EQ(StartCreated(waiting, 's'), Harness::kKeysExhausted);
    std::vector<uint8_t> mainScreen = ScreenBytes();
    // Measured while the program still holds its two screen images, to be compared with the heap
    // after it has quit.
    int32_t freeWhileRunning = HeapLargestFree();

    Harness asking;
    // No edit is needed before Esc: a newly created song already counts as changed.
    asking.Key('s').Esc();
    ASSERT_EQ(asking.Run({"NEW", "/C"}), Harness::kKeysExhausted);
    EXPECT_TRUE(asking.ScreenShows("Terminating will result in losing"));
    EXPECT_TRUE(asking.ScreenShows("any changes you have made!"));

    Harness no;
    no.Key('s').Esc().Key('n');
    ASSERT_EQ(no.Run({"NEW", "/C"}), Harness::kKeysExhausted);
    // After N the screen under the question must be back byte for byte, attributes included.
    EXPECT_EQ(ScreenBytes(), mainScreen);

    Harness yes;
    yes.Key('s').Esc().Key('y');
    EXPECT_EQ(yes.Run({"NEW", "/C"}), 0);
    // Quitting leaves blanks in light grey on black; the top, a middle and the bottom row stand
    // for the screen.
    for (int row : {1, 12, 25}) ExpectText(yes, 1, row, std::string(80, ' '), 0x07);
    // Both screen images went back to the heap.
    EXPECT_EQ(HeapLargestFree() - freeWhileRunning, 2 * static_cast<int32_t>(kScreenImageBytes));
}

TEST(MainScreen, KeysReachTheActiveEditorAsTyped) {
    // Keys without a meaning in the voice editor answer with its 75 Hz tone,
    // lower case, upper case and extended alike; the global keys never do.
    Harness h;
    h.Key('s').Key('q').Key('Q').Extended(61);
    ASSERT_EQ(h.Run({"NEW", "/C"}), Harness::kKeysExhausted);
    // The exact list also shows that neither the start nor the format key made a tone.
    EXPECT_EQ(h.Tones(), (std::vector<uint16_t>{75, 75, 75}));

    Harness global;
    global.Key('s').Key(uint8_t{9}).Key(uint8_t{9}).Esc().Key('n');
    ASSERT_EQ(global.Run({"NEW", "/C"}), Harness::kKeysExhausted);
    // Other tones are allowed here, since the question after Esc sounds the alarm.
    for (uint16_t hz : global.Tones()) EXPECT_NE(hz, 75);
}

// A short module of two tracks in the order 0 1 and two voices of 1000 and 600 bytes.
void WriteTune(Harness& h) {
    ModBuilder mod;
    mod.longFormat = false;
    mod.title = "Tune";
    mod.SetVoice(1, "Bass", PatternBytes(1000, 1));
    mod.SetVoice(2, "Snare", PatternBytes(600, 2));
    mod.songLength = 2;
    // The play order counts tracks from 0 while Cell counts them from 1, so the value 1 here plays
    // the track given as 2 below.
    mod.sequence[1] = 1;
    mod.Cell(2, 0, 1) = {428, 1, 0, 0};
    h.WriteFile("TUNE.MOD", mod.Build());
}

// Tells whether a question was asked even after the program has quit and cleared the screen.
bool AlarmSounded(const Harness& h) {
    for (uint16_t hz : h.Tones())
        if (hz == 250) return true;  // the third tone of the alarm
    return false;
}

TEST(MainScreen, LoadedModuleIsLoadedAndFramed) {
    Harness h;
    WriteTune(h);
    ASSERT_EQ(h.Run({"TUNE.MOD"}), Harness::kKeysExhausted);
    ExpectText(h, 2, 1, "\xDA\xB4TUNE.MOD\xC3", kYellowOnGrey);
    ExpectText(h, 12, 2, " 2/ 2", kWhiteOnGrey);
    ExpectText(h, 12, 3, " 2/15", kWhiteOnGrey);
    EXPECT_EQ(h.CharAt(78, 12), 0xBC);
    // The data came in, and the first track is the current one.
    EXPECT_EQ(Song.voices[1].data.size(), 1000u);
    EXPECT_EQ(Song.voices[2].data.size(), 600u);
    // Must stop the test when it fails, because the next line reads through the pointer.
    ASSERT_NE(TrackAt(2), nullptr);
    EXPECT_EQ(TrackAt(2)->Cell(0, 1).period, 428);
    EXPECT_EQ(Song.chain.currentTrack, TrackAt(1));
    EXPECT_FALSE(ChangedFlag);
}

TEST(MainScreen, EscOnAnUnchangedSongEndsAtOnce) {
    Harness running;
    WriteTune(running);
    // This run never quits, so it gives the free heap with the samples and screen images still
    // held.
    ASSERT_EQ(running.Run({"TUNE.MOD"}), Harness::kKeysExhausted);
    int32_t freeWhileRunning = HeapLargestFree();

    Harness h;
    WriteTune(h);
    h.Esc();
    EXPECT_EQ(h.Run({"TUNE.MOD"}), 0);
    EXPECT_FALSE(AlarmSounded(h));
    ExpectText(h, 1, 1, std::string(80, ' '), 0x07);
    // The voices' samples and both screen images went back to the heap.
    EXPECT_EQ(HeapLargestFree() - freeWhileRunning, 1000 + 600 + 2 * static_cast<int32_t>(kScreenImageBytes));
    EXPECT_TRUE(Song.voices[1].data.empty());
}

TEST(MainScreen, F2SavesAndASavedSongQuitsWithoutAsking) {
    Harness created;
    created.Key('s').Extended(scan::F2).Esc();
    EXPECT_EQ(created.Run({"NEW", "/C"}), 0);
    EXPECT_FALSE(AlarmSounded(created));
    // The title, 15 voice records of 30 bytes, 2 bytes for song length and restart, 128 play order
    // entries and one track of 64 steps by 4 channels by 4 bytes: 1624 bytes. The short format has
    // no tag.
    EXPECT_EQ(created.ReadFile("NEW.MOD").size(), 20u + 15 * 30 + 2 + 128 + 1024);

    // An unchanged song is written too.
    Harness loaded;
    WriteTune(loaded);
    // The file is dated back a day, so that a write shows in its time however coarse the file
    // system's clock is.
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(loaded.Path("TUNE.MOD"), old);
    loaded.Extended(scan::F2);
    ASSERT_EQ(loaded.Run({"TUNE.MOD"}), Harness::kKeysExhausted);
    EXPECT_GT(std::filesystem::last_write_time(loaded.Path("TUNE.MOD")), old);
    EXPECT_FALSE(ChangedFlag);
}

}  // namespace
