/*
 * Runs the path and file name prompts on scripted keys and compares the answer, the screen, the
 * current attribute and the heap with what they should be. Keys are queued first, then Call runs
 * the prompt. With an Enter in the script Call gives 0 and the answer can be checked; without one
 * it gives kKeysExhausted and leaves the box on the screen to be looked at. The last tests call
 * the file check and the text helpers directly, without a prompt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "harness/harness.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/screen_memory.h"
#include "ui/console.h"
#include "ui/prompts.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {

class Prompts : public ::testing::Test {
protected:
    void SetUp() override {
        h.host.screenPhase = true;
        // One name in lower case and one with a capital, so an answer that merely echoed the typed
        // case would be caught.
        std::filesystem::create_directory(h.Path("music"));
        std::filesystem::create_directory(h.Path("Voices"));
    }
    // Queues the text and an Enter, then runs the prompt to its end. The queue has to be filled
    // before Call, since nothing adds keys while the prompt runs.
    std::string Ask(const std::string& typed, const std::string& initial = "") {
        h.Text(typed).Enter();
        std::string result = "unset";
        EXPECT_EQ(h.Call([&] { result = PromptPath(initial); }), 0) << typed;
        return result;
    }
    // Relies on h.dir having no final slash; parent_path of "/a/b/" is "/a/b", not "/a".
    std::string Parent() const { return std::filesystem::path(h.dir).parent_path().string(); }
    Harness h;
};

TEST_F(Prompts, PathAnswersBecomeFullDirectories) {
    struct Case {
        std::string typed;
        std::string expected;
    } cases[] = {
        {"MUSIC", h.dir + "/music/"},     // found in any case, as spelled on disk
        {"voices/", h.dir + "/Voices/"},  // a final slash is not doubled
        {"./music/../voices", h.dir + "/Voices/"},
        {".", h.dir + "/"},
        {"..", Parent() + "/"},
        {"new", h.dir + "/new/"},  // a directory not there yet keeps the text typed
        {h.dir + "/MUSIC", h.dir + "/music/"},
        {"/", "/"},
        {"music   ", h.dir + "/music/"},  // trailing blanks dropped
        {"   ", ""},                      // blanks only: abort
    };
    for (const Case& c : cases) EXPECT_EQ(Ask(c.typed), c.expected) << c.typed;
}

TEST_F(Prompts, PathEscEnterAborts) {
    h.Esc().Enter();
    std::string result = "unset";
    // A path is offered here so that an Esc without effect would show up as that path in the
    // answer.
    ASSERT_EQ(h.Call([&] { result = PromptPath(h.dir + "/music/"); }), 0);
    EXPECT_EQ(result, "");
}

TEST_F(Prompts, PathEnterKeepsTheInitialDirectory) {
    h.Enter();
    std::string result;
    ASSERT_EQ(h.Call([&] { result = PromptPath(h.dir + "/music"); }), 0);
    EXPECT_EQ(result, h.dir + "/music/");
}

TEST_F(Prompts, PathBoxLayoutAndBackup) {
    // Measured before the prompt starts. The prompt is cut off before its answer, so the 4002
    // bytes it took are still in use at the last check.
    int32_t freeBefore = HeapLargestFree();
    h.Text("ab");
    EXPECT_EQ(h.Call([] { PromptPath(""); }), Harness::kKeysExhausted);
    std::string heading = "Enter path-specification ([ESC]+[ENTER]=Abort)";
    // The heading is centred by its length: 46 characters start at column 41 - 23 = 18.
    EXPECT_EQ(h.TextAt(41 - static_cast<int>(heading.size()) / 2, 16, static_cast<int>(heading.size())), heading);
    // C9 is the corner of the outer double frame and DA that of the inner single frame around the
    // field.
    EXPECT_EQ(h.CharAt(12, 15), 0xC9);
    EXPECT_EQ(h.CharAt(13, 17), 0xDA);
    EXPECT_EQ(h.AttrAt(12, 15), Attr(kWhite, kRed));
    EXPECT_EQ(h.AttrAt(41, 16), Attr(kYellow, kRed));
    // The field is 53 cells wide, columns 14 to 66, and the part after the text must be blank.
    EXPECT_EQ(h.TextAt(14, 18, 53), "ab" + std::string(51, ' '));  // letters as typed
    EXPECT_EQ(h.AttrAt(14, 18), Attr(kLightCyan, kBlue));
    EXPECT_EQ(HeapLargestFree(), freeBefore - 4002);
}

TEST_F(Prompts, PathPromptRestoresScreenAttributeAndHeap) {
    WriteAt(1, 18, std::string(80, '#'));
    // Green and yellow are not the colours of the box, so an attribute left behind by the prompt
    // would be noticed.
    SetBackground(kGreen);
    SetForeground(kYellow);
    ScreenImage before;
    SaveScreen(before);
    int32_t freeBefore = HeapLargestFree();
    Ask("music");
    EXPECT_EQ(std::memcmp(before.bytes, ScreenMemory.bytes, kScreenBytes), 0);
    EXPECT_EQ(CurrentAttr, Attr(kYellow, kGreen));
    EXPECT_EQ(HeapLargestFree(), freeBefore);
}

TEST_F(Prompts, FileNameIsReturnedAsTypedInUtf8) {
    SetBackground(kBlue);
    SetForeground(kLightGrey);
    ScreenImage before;
    SaveScreen(before);
    // Text takes screen characters, here 84 for ä, and the answer has its two UTF-8 bytes. The
    // first typed key replaces the offered name, and the blanks inside the text stay.
    h.Text("song.vce  \x84").Enter();
    std::string result;
    ASSERT_EQ(h.Call([&] { result = PromptFileName("OLD.VCE"); }), 0);
    EXPECT_EQ(result, "song.vce  \xC3\xA4");
    EXPECT_EQ(std::memcmp(before.bytes, ScreenMemory.bytes, kScreenBytes), 0);
    EXPECT_EQ(CurrentAttr, Attr(kLightGrey, kBlue));
}

TEST_F(Prompts, ALongPathScrollsSidewaysWithAMarkAtAnEndWithMore) {
    const std::string initial = std::string("/").append(60, 'd').append("/").append(39, 'e');  // 101 characters
    // Queues the given keys, lets the prompt run dry and returns the 53 cells of the field. Each
    // call starts a new prompt, so positions do not carry over from the one before.
    auto shown = [&](const std::function<void()>& keys) {
        keys();
        EXPECT_EQ(h.Call([&] { PromptFileName(initial); }), Harness::kKeysExhausted);
        return h.TextAt(14, 18, 53);
    };
    EXPECT_EQ(shown([] {}), initial.substr(0, 52) + "\x10");
    EXPECT_EQ(CursorColumn(), 14);
    // The cursor stands behind the last character, at position 101 in column 66. That leaves
    // columns 15 to 65 for positions 50 to 100, and the mark takes column 14.
    EXPECT_EQ(shown([&] { h.Extended(scan::End); }), std::string("\x11") + initial.substr(50) + " ");
    EXPECT_EQ(CursorColumn(), 66);
    EXPECT_EQ(h.CharAt(67, 18), 0xB3) << "the box's frame stays";
    // Back from the end: the view moves when the cursor reaches the mark.
    EXPECT_EQ(shown([&] {
                  h.Extended(scan::End);
                  // 53 steps back from position 101 lead to 48. Position 50 is the last one
                  // visible beside the mark, so the final two steps each scroll the view by one.
                  for (int i = 0; i < 53; ++i) h.Extended(scan::Left);
              }),
              std::string("\x11") + initial.substr(48, 51) + "\x10");
    EXPECT_EQ(CursorColumn(), 15);
    EXPECT_EQ(shown([&] { h.Extended(scan::End).Extended(scan::Home); }), initial.substr(0, 52) + "\x10");
    // Typing at the end scrolls on; the whole text is the answer.
    h.Extended(scan::End).Text("xy").Enter();
    std::string result;
    ASSERT_EQ(h.Call([&] { result = PromptFileName(initial); }), 0);
    EXPECT_EQ(result, initial + "xy");
}

TEST_F(Prompts, AFieldAsLongAsTheLongestPathTakesNoMore) {
    // One byte below the limit, which is counted in bytes and not in letters: a "b" still fits,
    // but ä needs two and is refused whole, never cut in half.
    const std::string almost(kPathCapacity - 1, 'a');
    struct Case {
        const char* what;
        std::string initial, typed, expected;
    } cases[] = {
        {"one byte more fits", almost, "b", almost + "b"},
        {"two bytes do not", almost, "\xC3\xA4", almost},
        {"a full field refuses", almost + "b", "c", almost + "b"},
    };
    for (const Case& c : cases) {
        h.host.speaker.clear();
        // End comes first because a character typed as the first key would replace the offered
        // text instead of adding to it.
        h.Extended(scan::End).Typed(c.typed).Enter();
        std::string result;
        ASSERT_EQ(h.Call([&] { result = PromptFileName(c.initial); }), 0);
        EXPECT_EQ(result, c.expected) << c.what;
        std::vector<uint16_t> tones = h.Tones();
        // A refused key leaves the text as it was and sounds the 50 Hz tone exactly once, also for
        // a letter of two bytes.
        EXPECT_EQ(std::count(tones.begin(), tones.end(), 50), result == c.initial ? 1 : 0) << c.what;
    }
}

TEST_F(Prompts, FileNameBoxShowsItsHeadingAndInitial) {
    EXPECT_EQ(h.Call([] { PromptFileName("OLD.VCE"); }), Harness::kKeysExhausted);
    std::string heading = "Please enter filename ([ESC]+[ENTER] to abort)";
    EXPECT_EQ(h.TextAt(41 - static_cast<int>(heading.size()) / 2, 16, static_cast<int>(heading.size())), heading);
    EXPECT_EQ(h.TextAt(14, 18, 8), "OLD.VCE ");
}

TEST_F(Prompts, FileExists) {
    h.WriteFile("song.mod", "data");
    h.WriteFile("readonly.mod", "data");
    // The check must not need the right to write to the file.
    std::filesystem::permissions(h.Path("readonly.mod"), std::filesystem::perms::owner_read);
    EXPECT_TRUE(FileExists(h.Path("song.mod")));
    EXPECT_TRUE(FileExists("SONG.MOD"));  // found in any spelling
    EXPECT_TRUE(FileExists("readonly.mod"));
    EXPECT_FALSE(FileExists("music"));  // a directory
    EXPECT_FALSE(FileExists("missing.mod"));
    EXPECT_EQ(TakeIoResult(), kIoOk);  // no error stays pending
    // A result pending from an earlier step is neither consumed nor mistaken for this file's.
    FileOpenRead("missing.mod");
    EXPECT_TRUE(FileExists("song.mod"));
    EXPECT_EQ(TakeIoResult(), kIoFileNotFound);
}

TEST(TextUtils, SmallHelpers) {
    EXPECT_EQ(TrimRight("   "), "");
    EXPECT_EQ(TrimRight("A B\t \x01"), "A B");
    // FF is negative where char is signed, so a plain comparison with the blank would trim it like
    // a control character.
    EXPECT_EQ(TrimRight("A\xFF"), "A\xFF");
    // The literal is split because "b" is a hex digit and would be read as part of the escape.
    // Only codes below 20 turn into blanks; 7F stays.
    EXPECT_EQ(BlankControlChars("a\x01"
                                "b\x1F\x20\x7F"),
              "a b  \x7F");
    EXPECT_EQ(PadRight("ab", 5), "ab   ");
    EXPECT_EQ(PadRight("", 0), "");
    // Only a to z change. The brace comes right after z in the code table and guards the upper end
    // of the range.
    EXPECT_EQ(UpperCase("az AZ{\x84\x81"), "AZ AZ{\x84\x81");
    EXPECT_EQ(AddBackslash(""), "/");
    EXPECT_EQ(AddBackslash("/"), "/");
    EXPECT_EQ(AddBackslash("/home/me"), "/home/me/");
    EXPECT_EQ(AddBackslash(std::string(100, 'd')), std::string(100, 'd') + "/");  // Linux paths are long
    EXPECT_EQ(ProposedName(" bassdrm"), "bassdrm");
    // A slash cannot be part of a file name and becomes an underscore, the control character
    // becomes a blank, and the blanks at the end go.
    EXPECT_EQ(ProposedName("a/b\x01"
                           "c  "),
              "a_b c");
    // The length is given because a C string would end at the zero byte.
    EXPECT_EQ(ProposedName(std::string("x\0y", 3)), "x y");
    // Code page bytes 81 and E1 come back as ü and ß in UTF-8.
    EXPECT_EQ(ProposedName("Gr\x81\xE1"
                           "e"),
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    EXPECT_EQ(ProposedName("  "), "");
    EXPECT_EQ(FormatFiveDigits(42), "00042");
    EXPECT_EQ(FormatFiveDigits(0), "00000");
    EXPECT_EQ(FormatFiveDigits(65535), "65535");
}

}  // namespace
