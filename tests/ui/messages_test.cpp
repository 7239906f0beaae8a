/*
 * Checks the program's boxes and end screens: errors, memory shortage, file errors, confirmations,
 * fatal exits and the progress bar. Each test runs one of them through Harness::Call and reads the
 * simulated screen, speaker, heap and error state afterwards. A call without the answering key
 * ends with kKeysExhausted and leaves the box standing for inspection; with the key it returns 0,
 * and the screen, attribute and heap must be as before. The error and file state is shared by the
 * whole program, so tests that loop over cases reset it between them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "harness/harness.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/screen_memory.h"
#include "shell/program_state.h"
#include "song/song.h"
#include "ui/console.h"
#include "ui/messages.h"
#include "ui/panels.h"
#include "ui/screen_primitives.h"

namespace {

// The tones, in order, that both the error box and the confirmation box must sound when they open.
const std::vector<uint16_t> kAlarm = {1000, 500, 250, 750};

class Messages : public ::testing::Test {
protected:
    // Row 10 is filled in white on blue, so that the box's shadow has a colour to change and a
    // badly restored screen differs from a blank one. The attribute is then set to grey on black,
    // apart from the colours just used.
    void SetUp() override {
        h.host.screenPhase = true;
        SetBackground(kBlue);
        SetForeground(kWhite);
        WriteAt(1, 10, std::string(80, '.'));  // something for the boxes to cover
        CurrentAttr = Attr(kLightGrey, kBlack);
    }
    // Compares the raw screen memory, so a wrong colour counts as much as a wrong character.
    bool ScreenIs(const ScreenImage& image) const {
        return std::memcmp(image.bytes, ScreenMemory.bytes, kScreenBytes) == 0;
    }
    // The message row of the error box, inside its frame.
    std::string MessageRow() const { return h.TextAt(22, 10, 45); }
    Harness h;
};

// None of the four keys closes the box, so the call runs out of keys with the box still open. That
// is why the heap is still short of the screen backup at the end. The message starts in column (92
// - 40) / 2 = 26.
TEST_F(Messages, ShowErrorBoxWaitsForSpaceAlone) {
    std::string message(40, 'M');
    int32_t freeBefore = HeapLargestFree();
    h.Key('x').Enter().Esc().Extended(32);  // Alt+D's scan code is 32, but it is no Space
    EXPECT_EQ(h.Call([&] { ShowError(message); }), Harness::kKeysExhausted);
    EXPECT_EQ(h.TextAt(26, 10, 40), message);
    EXPECT_EQ(h.CharAt(25, 10), ' ');
    EXPECT_EQ(h.TextAt(41, 8, 8), "ERROR !!");
    EXPECT_EQ(h.TextAt(31, 12, 26), "Press [SPACE] to continue.");
    EXPECT_EQ(h.CharAt(19, 7), 0xC9);                            // double frame
    EXPECT_EQ(h.CharAt(21, 9), 0xDA);                            // single inner frame
    EXPECT_EQ(h.AttrAt(19, 7), Attr(kLightRed + kBlink, kRed));  // light red blinking on red
    EXPECT_EQ(h.AttrAt(41, 8), Attr(kLightMagenta, kRed));
    EXPECT_EQ(h.AttrAt(26, 10), Attr(kYellow, kRed));
    EXPECT_EQ(h.AttrAt(31, 12), Attr(kWhite, kRed));
    EXPECT_EQ(h.AttrAt(70, 10), Attr(kLightGrey, kBlack));  // shadow: white on blue becomes grey on black
    EXPECT_EQ(h.Tones(), kAlarm);
    EXPECT_EQ(HeapLargestFree(), freeBefore - 4001);  // the backup comes from the heap
}

// The x must be ignored and the Space must close the box. Yellow on blue is set first because it
// is neither the box's colours nor the attribute left by SetUp, so a missing restore would show.
TEST_F(Messages, ShowErrorRestoresScreenAttributeAndHeap) {
    SetBackground(kBlue);
    SetForeground(kYellow);
    ScreenImage before;
    SaveScreen(before);
    int32_t freeBefore = HeapLargestFree();
    h.Key('x').Key(' ');
    ASSERT_EQ(h.Call([&] { ShowError("Read error"); }), 0);
    EXPECT_TRUE(ScreenIs(before));
    EXPECT_EQ(CurrentAttr, Attr(kYellow, kBlue));
    EXPECT_EQ(HeapLargestFree(), freeBefore);
    EXPECT_FALSE(ErrorFlag);  // ShowError alone records nothing
}

// The start column is (92 - length) / 2 but at least 1: 47 characters start in column 22, 80 in
// column 6, and from 93 on the message starts at the left edge. What would pass column 80 is cut,
// so of the 80 characters only 81 - 6 = 75 are shown.
TEST_F(Messages, LongMessagesStayWithinTheScreen) {
    struct Case {
        size_t length;
        int column;
    } cases[] = {{47, 22}, {80, 6}, {93, 1}, {120, 1}};
    for (const Case& c : cases) {
        ClearScreen();
        WriteAt(1, 11, "row eleven");
        std::string message;
        // Running through the alphabet makes a text that is shifted by a few columns differ from
        // the expected one.
        for (size_t i = 0; i < c.length; ++i) message += static_cast<char>('A' + i % 26);
        EXPECT_EQ(h.Call([&] { ShowError(message); }), Harness::kKeysExhausted);
        int shown = std::min<int>(static_cast<int>(c.length), 81 - c.column);
        EXPECT_EQ(h.TextAt(c.column, 10, shown), message.substr(0, shown)) << c.length;
        EXPECT_EQ(h.TextAt(1, 11, 10), "row eleven") << c.length;  // nothing wrapped into the next row
    }
}

// What matters is the free memory less the request: 25000 left is quiet, 24000 is reported. The
// figure in the message is that difference without its sign, so 50000 - 26000 gives 24000 and
// 20000 - 50000 gives 30000.
TEST_F(Messages, ReportNoMemoryKeepsTheReserve) {
    struct Case {
        uint32_t freeBytes;
        int32_t request;
        const char* message;  // nullptr: quiet
    } cases[] = {
        {30000, 0, nullptr},
        {25000, 0, nullptr},
        {20000, 0, "Not enough memory (20000 bytes required)"},
        {20000, 50000, "Not enough memory (30000 bytes required)"},
        {50000, 26000, "Not enough memory (24000 bytes required)"},
    };
    for (const Case& c : cases) {
        ResetProgramState();
        ResetHeap(c.freeBytes);
        int result = h.Call([&] { ReportNoMemory(c.request); });
        if (c.message == nullptr) {
            EXPECT_EQ(result, 0) << c.freeBytes;
            EXPECT_FALSE(ErrorFlag) << c.freeBytes;
            EXPECT_TRUE(h.Tones().empty());
            continue;
        }
        EXPECT_EQ(result, Harness::kKeysExhausted) << c.message;
        EXPECT_TRUE(h.ScreenShows(c.message)) << c.message;
        // Answered, the box goes and ErrorFlag is set.
        ClearScreen();
        // The unanswered box above still holds its screen backup on the heap, so without this
        // reset the second call would compute a smaller figure than the message expected.
        ResetHeap(c.freeBytes);
        h.Key(' ');
        ASSERT_EQ(h.Call([&] { ReportNoMemory(c.request); }), 0);
        EXPECT_TRUE(ErrorFlag) << c.message;
        EXPECT_FALSE(h.ScreenShows(c.message));
        // The quiet cases require that no tone was recorded, so the alarms of this case must not
        // carry over to the next.
        h.host.speaker.clear();
    }
}

// The panel shows the free memory less the 25000 reserve, right-aligned in columns 64 to 70; a
// six-digit number therefore gets one blank in front.
TEST_F(Messages, TheMemoryPanelHoldsSevenDigits) {
    for (auto [freeBytes, shown] : {std::pair{316848 + 25000, " 316848"}, {3901418 + 25000, "3901418"}}) {
        ClearScreen();
        ResetHeap(static_cast<uint32_t>(freeBytes));
        ShowMemory();
        // Column 71 stays the blank before "bytes".
        EXPECT_EQ(h.TextAt(64, 3, 8), std::string(shown) + " ");
    }
}

// The 30000 bytes would fit into 45000 but leave only 15000, below the reserve. The refusal must
// leave the voice empty and take nothing, so once the box has given back its backup the heap is at
// 45000 again.
TEST_F(Messages, AllocVoiceDataRefusesThroughTheMemoryBox) {
    ResetHeap(45000);
    h.Key(' ');
    // The refusal comes back to the caller, which shows the box.
    ASSERT_EQ(h.Call([&] {
        if (!AllocVoiceData(1, 30000)) ReportNoMemory(30000);
    }),
              0);
    EXPECT_TRUE(ErrorFlag);
    EXPECT_EQ(Song.voices[1].length, 0);
    EXPECT_EQ(HeapLargestFree(), 45000);
    EXPECT_EQ(h.Tones(), kAlarm);
}

// A code without a text of its own, such as 103 or 1, is shown by its number.
TEST_F(Messages, ReportIoErrorMessagesByCode) {
    struct Case {
        uint16_t code;
        const char* message;
    } cases[] = {
        {2, "File not found"},
        {3, "Path not found"},
        {4, "Too many files opened"},
        {5, "File access denied"},
        {6, "Invalid handle"},
        {8, "Not enough memory"},
        {100, "Read error"},
        {101, "Disk space full"},
        {150, "Disk is write-protected"},
        {152, "Drive not ready"},
        {103, "? Errorcode 103"},
        {1, "? Errorcode 1"},
        {162, "File size limit reached"},
    };
    for (const Case& c : cases) {
        // ReportIoError shows nothing while ErrorFlag is set, and each case leaves it set, so it
        // has to be cleared before the next code is tried.
        ResetProgramState();
        DosResult = c.code;
        EXPECT_EQ(h.Call([] { ReportIoError(); }), Harness::kKeysExhausted) << c.code;
        int column = (92 - static_cast<int>(std::strlen(c.message))) / 2;
        EXPECT_EQ(h.TextAt(column, 10, static_cast<int>(std::strlen(c.message))), c.message);
        EXPECT_TRUE(ErrorFlag) << c.code;
    }
}

// Two results are waiting, 3 in DosResult and 2 from the failed open. One Space is enough because
// they make a single box with a single alarm, and both are cleared by it.
TEST_F(Messages, ReportIoErrorTakesThePendingFileResultFirst) {
    DosResult = 3;
    FileOpenRead("no-such-file");  // a real failure: pending 2
    h.Key(' ');
    ASSERT_EQ(h.Call([] { ReportIoError(); }), 0);
    EXPECT_TRUE(ErrorFlag);
    EXPECT_EQ(DosResult, 0);
    EXPECT_EQ(TakeIoResult(), kIoOk);
    EXPECT_EQ(h.Tones(), kAlarm);
}

TEST_F(Messages, ReportIoErrorShowsFileNotFoundOnScreen) {
    FileOpenRead("no-such-file");
    EXPECT_EQ(h.Call([] { ReportIoError(); }), Harness::kKeysExhausted);
    // MessageRow begins at column 22, so index 17 is column 39.
    EXPECT_EQ(MessageRow().find("File not found"), 17u);  // (92 - 14) div 2 = column 39
}

// No key is queued, so a box opened by mistake would end the call with kKeysExhausted instead of
// 0. In the last part the pending file result is taken although nothing is shown, while DosResult
// keeps its 5.
TEST_F(Messages, ReportIoErrorQuietCases) {
    // 18 ends every directory search: no error.
    DosResult = 18;
    ASSERT_EQ(h.Call([] { ReportIoError(); }), 0);
    EXPECT_FALSE(ErrorFlag);
    EXPECT_EQ(DosResult, 18);
    // Nothing pending at all.
    DosResult = 0;
    ASSERT_EQ(h.Call([] { ReportIoError(); }), 0);
    EXPECT_FALSE(ErrorFlag);
    // A second error of one operation is consumed but not shown.
    ErrorFlag = true;
    DosResult = 5;
    FileOpenRead("no-such-file");
    ASSERT_EQ(h.Call([] { ReportIoError(); }), 0);
    EXPECT_EQ(TakeIoResult(), kIoOk);
    EXPECT_EQ(DosResult, 5);
    EXPECT_TRUE(h.Tones().empty());
}

// The call has no answer queued, so the box and its heap backup are still there to be examined.
TEST_F(Messages, ConfirmProcedureLayout) {
    SetBackground(kBlue);
    int32_t freeBefore = HeapLargestFree();
    EXPECT_EQ(h.Call([] { ConfirmProcedure("DELETE VOICE", "Voice 3 will be lost.", std::string(60, 'L')); }),
              Harness::kKeysExhausted);
    // A text is centred on column 41: the 36 characters of the first line start at 41 - 18 = 23.
    // The 60 letters are cut to 50 and start at 16, which is why column 15 must be blank.
    auto centred = [&](int row, const std::string& text) {
        EXPECT_EQ(h.TextAt(41 - static_cast<int>(text.size()) / 2, row, static_cast<int>(text.size())), text) << row;
    };
    centred(9, "**** USER CONFIRMATION REQUIRED ****");
    centred(10, "--- PROCEDURE: DELETE VOICE ---");
    centred(12, "Voice 3 will be lost.");
    centred(13, std::string(50, 'L'));  // cut to 50
    EXPECT_EQ(h.CharAt(15, 13), ' ');
    centred(15, "If you are sure you want to continue with");
    centred(16, "this procedure, press [Y] to confirm.");
    EXPECT_EQ(h.TextAt(18, 14, 47), std::string(47, ' '));
    EXPECT_EQ(h.AttrAt(17, 8), Attr(kLightRed, kBrown));     // light red on brown
    EXPECT_EQ(h.AttrAt(23, 9), Attr(kWhite, kBrown));        // white
    EXPECT_EQ(h.AttrAt(26, 10), Attr(kLightCyan, kBrown));   // light cyan
    EXPECT_EQ(h.AttrAt(31, 12), Attr(kYellow, kBrown));      // yellow
    EXPECT_EQ(h.AttrAt(21, 15), Attr(kLightGreen, kBrown));  // light green
    EXPECT_EQ(h.Tones(), kAlarm);
    EXPECT_EQ(HeapLargestFree(), freeBefore - 4002);
}

// Only y and Y confirm; the other keys tried all close the box as a refusal, with no second
// question.
TEST_F(Messages, ConfirmProcedureAnswers) {
    struct Case {
        const char* what;
        PcKey key;
        bool confirmed;
    } cases[] = {
        {"y", {false, 'y'}, true},     {"Y", {false, 'Y'}, true},   {"n", {false, 'n'}, false},
        {"Enter", {false, 13}, false}, {"Esc", {false, 27}, false}, {"Right", {true, scan::Right}, false},
    };
    for (const Case& c : cases) {
        SetBackground(kBlue);
        SetForeground(kYellow);
        ScreenImage before;
        SaveScreen(before);
        int32_t freeBefore = HeapLargestFree();
        h.host.AddKey(c.key);
        // Starts as the opposite of the expected answer, so the check fails if the call does not
        // set it.
        bool answer = !c.confirmed;
        ASSERT_EQ(h.Call([&] { answer = ConfirmProcedure("CLEAR", "a", "b"); }), 0) << c.what;
        EXPECT_EQ(answer, c.confirmed) << c.what;
        EXPECT_TRUE(ScreenIs(before)) << c.what;
        EXPECT_EQ(CurrentAttr, Attr(kYellow, kBlue)) << c.what;
        EXPECT_EQ(HeapLargestFree(), freeBefore) << c.what;
        // The whole key is taken, an extended one too: no scan code is left
        // to reach the editor as a letter.
        EXPECT_FALSE(KeyAvailable()) << c.what;
    }
}

// The question before a save replaces a file: one this run read and
// someone changed since is named as changed (in place of "already
// exists"), an unchanged one as existing, a new one asks nothing.
TEST_F(Messages, ConfirmReplacingSaysWhenTheFileChangedOnDisk) {
    h.WriteFile("SONG.MOD", "read by this run");
    h.WriteFile("OLD.WAV", "never read");
    // Opening the file for reading is what makes it known to this run, so that a later change on
    // disk can be told. OLD.WAV is never opened and can only be reported as existing.
    FileClose(FileOpenRead(h.Path("SONG.MOD")));
    bool answer = false;
    ASSERT_EQ(h.Call([&] { answer = ConfirmReplacing("SAVE SONG", h.Path("SONG.MOD"), "SONG.MOD", false); }), 0);
    EXPECT_TRUE(answer) << "unchanged: nothing to ask";
    h.WriteFile("SONG.MOD", "written by another instance");
    for (bool confirmed : {false, true}) {
        h.host.AddKey({false, static_cast<uint8_t>(confirmed ? 'y' : 'n')});
        // A changed file is asked about whatever the last argument is: true is passed here, false
        // in the call after the loop.
        ASSERT_EQ(h.Call([&] { answer = ConfirmReplacing("SAVE SONG", h.Path("SONG.MOD"), "SONG.MOD", true); }), 0);
        EXPECT_EQ(answer, confirmed);
    }
    EXPECT_EQ(h.Call([&] { ConfirmReplacing("SAVE SONG", h.Path("SONG.MOD"), "SONG.MOD", false); }),
              Harness::kKeysExhausted);
    EXPECT_TRUE(h.ScreenShows("--- PROCEDURE: SAVE SONG ---"));
    EXPECT_TRUE(h.ScreenShows("File \xAFSONG.MOD\xAE was changed on disk!"));
    EXPECT_TRUE(h.ScreenShows("This function will overwrite those changes!"));
    EXPECT_EQ(h.Call([&] { ConfirmReplacing("RENDER SONG", h.Path("OLD.WAV"), "OLD.WAV", true); }),
              Harness::kKeysExhausted);
    EXPECT_TRUE(h.ScreenShows("File \xAFOLD.WAV\xAE already exists!"));
    EXPECT_TRUE(h.ScreenShows("This function will delete the OLD file!"));
}

// With screenPhase off the message goes out as plain lines instead of a box, and no key is waited
// for. The result of Call is then the exit code, 2. The bytes around the message are code page 437
// angle quotes.
TEST_F(Messages, FatalErrorWritesOnThePlainConsoleAndEndsWithTwo) {
    h.host.screenPhase = false;
    h.host.lineOutput.clear();
    EXPECT_EQ(h.Call([] { FatalError("Not a MOD file"); }), 2);
    EXPECT_NE(h.host.lineOutput.find("ERROR! \xAFNot a MOD file\xAE"), std::string::npos);
    EXPECT_EQ(CurrentAttr, Attr(kLightGrey, kBlack));
}

// The program ends with code 1 without waiting for a key, so the screen is left as drawn. The same
// four texts are also handed over as lines to print after the exit, in the order they have on the
// screen.
TEST_F(Messages, AbortScreenStaysAndIsPrintedAgainAfterTheExit) {
    std::string message = "Track data corrupted";
    EXPECT_EQ(h.Call([&] { AbortScreen(message); }), 1);
    auto centred = [&](int row, const std::string& text) {
        EXPECT_EQ(h.TextAt(41 - static_cast<int>(text.size()) / 2, row, static_cast<int>(text.size())), text) << row;
    };
    centred(3, BannerLine());
    centred(6, "** ERROR **");
    centred(7, message);
    centred(11, "P R O G R A M M E  A B O R T E D !");
    EXPECT_EQ(h.CharAt(10, 2), 0xC9);
    EXPECT_EQ(h.AttrAt(10, 2), Attr(kLightRed + kBlink, kRed));
    EXPECT_EQ(h.CharAt(15, 5), 0xDA);
    EXPECT_EQ(h.AttrAt(15, 5), Attr(kLightCyan, kRed));  // light cyan; SetForeground drops the blink
    // The mask keeps the text colour alone, so these four checks say nothing of background or
    // blinking.
    EXPECT_EQ(h.AttrAt(41, 3) & 0x0F, 10);
    EXPECT_EQ(h.AttrAt(40, 6) & 0x0F, 14);
    EXPECT_EQ(h.AttrAt(41, 7) & 0x0F, 15);
    EXPECT_EQ(h.AttrAt(41, 11) & 0x0F, 7);
    EXPECT_EQ(h.TextAt(1, 20, 80), std::string(80, ' '));  // the rest of the screen is cleared
    EXPECT_EQ(CursorLine(), 14);
    EXPECT_EQ(h.host.afterExitLines,
              (std::vector<std::string>{BannerLine(), "** ERROR **", message, "P R O G R A M M E  A B O R T E D !"}));
}

// The message fills row 7 from column 1 to 80 and must not run on into row 8, where the inner
// frame has its lower left corner. Entry 2 of the lines printed after the exit, behind the banner
// and the error heading, keeps all 100 characters.
TEST_F(Messages, AbortScreenCutsALongMessageOnScreenOnly) {
    std::string message(100, 'Q');
    EXPECT_EQ(h.Call([&] { AbortScreen(message); }), 1);
    EXPECT_EQ(h.TextAt(1, 7, 80), std::string(80, 'Q'));
    EXPECT_EQ(h.CharAt(15, 8), 0xC0);  // the inner frame below is intact
    EXPECT_EQ(h.host.afterExitLines.at(2), message);
}

// The frame puts its marks just outside the bar: with the left one in column 12 and a width of 55,
// the cells are columns 13 to 67 and the right mark is in column 68.
TEST_F(Messages, ProgressBarGrowsToItsWidth) {
    ClearScreen();
    ProgressBar bar{12, 11, 55, 3};
    bar.DrawFrame();
    EXPECT_EQ(h.CharAt(12, 11), '>');
    EXPECT_EQ(h.CharAt(68, 11), '<');
    // The filled part is 55 * done / 3 with the remainder dropped: 18, 36 and 55. The last step
    // must fill the bar exactly, without overwriting the right mark, which also stops the counting
    // loop below.
    int expected[] = {18, 36, 55};
    for (int done = 1; done <= 3; ++done) {
        bar.Update(done);
        int cells = 0;
        while (h.CharAt(13 + cells, 11) == 0xB1) ++cells;
        EXPECT_EQ(cells, expected[done - 1]) << done;
    }
    EXPECT_EQ(h.CharAt(68, 11), '<');
    EXPECT_EQ(h.CharAt(12, 11), '>');
}

}  // namespace
