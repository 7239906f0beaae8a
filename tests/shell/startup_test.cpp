/*
 * Checks program start-up, from the command line to the first editor screen, by running it inside
 * a Harness that stands in for keyboard, terminal, clock and files. A test queues its keys first,
 * runs the program with a parameter list, then reads the exit code, the captured text, the screen
 * cells and the globals (Shell, Song, SbPort) that start-up filled. Some tests skip the full run
 * and call StartUp, ParseOptions, ApplyOption or BuildRateTable directly. Settings live in
 * globals, so each case in a loop gets a Harness of its own. The last tests compare the options
 * the parser takes with the help text and the shipped documents.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "harness/harness.h"
#include "harness/mod_builder.h"
#include "harness/source_text.h"
#include "platform/heap.h"
#include "platform/screen_memory.h"
#include "settings/run_settings.h"
#include "shell/startup.h"
#include "song/note_tables.h"
#include "song/song.h"
#include "sound/sound_blaster.h"
#include "ui/console.h"
#include "ui/text_utils.h"

namespace {

TEST(StartUp, NoParameterShowsUsageAndEndsWithOne) {
    Harness h;
    CurrentAttr = Attr(kYellow, kBlue);  // the attribute in force when the program starts
    EXPECT_EQ(h.Run({}), 1);
    // clang-format off
    EXPECT_EQ(h.host.lineOutput,
              std::string(23, ' ') + "Tracvox V2.12 made by the dev team\n"
              "\n"
              "   Syntax: Tracvox filename[.MOD] [/MOD /SEQ /TAB /A /C /D /H /R /220]\n"
              "   Option: /MOD  : Activate \xAFVoiceEditor\xAE (default)\n"
              "           /SEQ  : Activate \xAFSequenceEditor\xAE\n"
              "           /TAB  : Print MOD-Information to stdout\n"
              "           /Adir : Set initial \"SAVE/LOAD ALL\" directory\n"
              "           /C    : Create new MOD-File\n"
              "           /Ddir : Set initial voice-file directory\n"
              "           /H    : Use note \"H\" instead of \"B\"\n"
              "           /Rhz  : Set base sampling-rate\n"
              "           /220  : Set SoundBlaster I/O-port to 220h\n"
              "\n");
    // clang-format on
    // White banner on black, light red syntax line, white options.
    EXPECT_EQ(h.AttrAt(24, 1), Attr(kWhite, kBlack));
    EXPECT_EQ(h.AttrAt(4, 3), Attr(kLightRed, kBlack));
    EXPECT_EQ(h.AttrAt(4, 4), Attr(kWhite, kBlack));
    EXPECT_EQ(h.AttrAt(12, 12), Attr(kWhite, kBlack));
    EXPECT_EQ(CurrentAttr, Attr(kYellow, kBlue));  // put back before the end
    // Usage is plain line output: the program ends without having switched to the full screen.
    EXPECT_FALSE(h.host.screenPhase);
}

TEST(StartUp, MissingFileIsFatal) {
    Harness h;
    // Fatal errors end with 2, which keeps them apart from the 1 for a missing parameter.
    EXPECT_EQ(h.Run({"nothere"}), 2);
    EXPECT_NE(h.host.lineOutput.find("ERROR! \xAFMOD-file not found. Check path & filename!\xAE"), std::string::npos);
}

TEST(StartUp, CreateAsksShortOrLongAndDrawsTheBackdrop) {
    Harness h;
    // Answers the short/long question. It is typed in lower case and echoed as "S". No key is left
    // after it, so the run ends with kKeysExhausted instead of a normal exit code.
    h.Key('s');
    EXPECT_EQ(h.Run({"demo", "/C"}), Harness::kKeysExhausted);
    EXPECT_NE(h.host.lineOutput.find("(15 voices) MOD-file (l/s)?S\n"), std::string::npos);
    EXPECT_FALSE(Song.longFormat);
    EXPECT_EQ(Song.maxVoice, 15);
    // A created song exists in memory alone, so it counts as changed from the start.
    EXPECT_TRUE(ChangedFlag);
    // A new song starts with one allocated track; the next one stays null.
    ASSERT_NE(TrackAt(1), nullptr);
    EXPECT_EQ(TrackAt(2), nullptr);
    EXPECT_EQ(Shell.ModPath, "demo.MOD");
    EXPECT_EQ(Shell.ModFile, "demo.MOD");
    // Backdrop, where the main screen leaves it free: three shades light blue on blue, row 25 cyan.
    EXPECT_EQ(h.TextAt(1, 5, 26), std::string(26, '\xB0'));
    // The shades change every eight rows. Row 5 above lies in the first third, row 14 in the
    // second and row 24 in the last.
    EXPECT_EQ(h.Row(14), std::string(80, '\xB1'));
    EXPECT_EQ(h.Row(24), std::string(80, '\xB2'));
    EXPECT_EQ(h.AttrAt(40, 14), Attr(kLightBlue, kBlue));
    // The high four bits of an attribute are the background, and 3 is cyan. The text colour is
    // left out of this check.
    EXPECT_EQ(h.AttrAt(80, 25) >> 4, 3);
    EXPECT_EQ(Shell.HighlightAttr, Attr(kBlack, kBrown));
    // The animation: 500 ms, then twelve boxes of 38 ms.
    EXPECT_EQ(h.host.nowMs, 500u + 12 * 38);
}

TEST(StartUp, CreateOverExistingAsksAndNoKeepsTheFile) {
    Harness h;
    // The file is in capitals and the parameter is not, so this also checks that the lookup
    // ignores case, while the question repeats the name as typed.
    h.WriteFile("OLD.MOD", "x");
    h.Key('n');
    EXPECT_EQ(h.Run({"old.mod", "/c"}), 2);  // not a valid module: opened instead of created
    EXPECT_NE(h.host.lineOutput.find("\nold.mod already exists. Overwrite (y/n)?N\n"), std::string::npos);
    EXPECT_TRUE(h.Exists("OLD.MOD"));
}

TEST(StartUp, CreateOverExistingWithYesDeletesItAtOnce) {
    Harness h;
    h.WriteFile("OLD.MOD", "x");
    // Two questions come in this order: overwrite, then long or short. With the keys swapped, "l"
    // would reach the overwrite question.
    h.Key('y').Key('l');
    CurrentAttr = Attr(kYellow, kBlue);
    EXPECT_EQ(h.Run({"OLD.MOD", "/C", "/TAB"}), 0);
    // Nothing was saved in this run, so the file is gone because of the answer itself and not
    // because a new one replaced it.
    EXPECT_FALSE(h.Exists("OLD.MOD"));
    EXPECT_TRUE(Song.longFormat);
    EXPECT_EQ(CurrentAttr, Attr(kYellow, kBlue));  // /TAB puts the start attribute back too
}

// /TAB prints the table and ends: it looks for no card, so the audio system
// behind the card's stand-in is never started.
TEST(StartUp, TheTableAloneLooksForNoSoundCard) {
    for (bool table : {false, true}) {
        Harness h;
        // Port 220h is where the simulated card answers; without /TAB, start-up has to find it
        // there.
        h.host.cardPort = 0x220;
        h.Key('s');
        std::vector<std::string> parameters{"NEW", "/C"};
        if (table) parameters.push_back("/TAB");
        h.Run(parameters);
        // The round that finds the card comes first, so the 0 in the second round also shows that
        // no port is carried over.
        EXPECT_EQ(SbPort, table ? 0 : 0x220) << table;
    }
}

TEST(StartUp, CreateAsksAboutAnyEntryAFileSaveWouldReplace) {
    {
        // Not a readable module, but a save would replace it: asked, and N keeps it.
        Harness h;
        // The link's target is never created. A check that follows links would report no such file
        // and skip the question, although a save would still replace the link.
        std::filesystem::create_symlink(h.Path("elsewhere"), h.Path("OLD.MOD"));
        h.Key('n');
        // After N the program tries to open the entry as a module; the dangling link cannot be
        // read, hence the fatal 2.
        EXPECT_EQ(h.Run({"OLD.MOD", "/C", "/TAB"}), 2);
        EXPECT_NE(h.host.lineOutput.find("OLD.MOD already exists. Overwrite (y/n)?N\n"), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_symlink(h.Path("OLD.MOD")));
    }
    {
        // A directory is no file a save could replace: no question, nothing deleted.
        Harness h;
        std::filesystem::create_directory(h.Path("OLD.MOD"));
        // The one key goes to the short/long question. An overwrite question would have taken it
        // first.
        h.Key('s');
        EXPECT_EQ(h.Run({"OLD.MOD", "/C", "/TAB"}), 0);
        EXPECT_EQ(h.host.lineOutput.find("already exists"), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_directory(h.Path("OLD.MOD")));
    }
}

TEST(StartUp, HeapTooSmallForTheStartBlocksIsFatal) {
    // Too small for the two editor images, then for the chain head.
    for (uint32_t budget : {2u * 4001 - 1, 2u * 4001 + 1288 - 1}) {
        Harness h;
        // Each budget is one byte short. 8001 bytes cannot hold two images of 4001. 9289 bytes
        // hold both but leave 1287 for the 1288 the chain head needs.
        ResetHeap(budget);
        h.Key('s');
        EXPECT_EQ(h.Run({"x", "/C", "/TAB"}), 2) << budget;
        EXPECT_NE(h.host.lineOutput.find("\xAFNot enough memory\xAE"), std::string::npos) << budget;
    }
}

// Keeps a copy of the screen at every delay, to see the opening animation.
class AnimationHost : public ManualHost {
public:
    // One delay: its requested length, the phase at that moment and the whole screen, held by
    // value so that later drawing cannot change it.
    struct Shot {
        uint32_t ms;
        bool screenPhase;
        ScreenMemoryState screen;
    };
    std::vector<Shot> shots;
    void SleepMs(uint32_t ms) override {
        // The copy is taken before the base class handles the delay, so it shows what stays
        // visible during the wait.
        shots.push_back({ms, screenPhase, ScreenMemory});
        ManualHost::SleepMs(ms);
    }
};

// Columns and rows count from 1. A cell takes two bytes, character then attribute, with 80 cells
// to a row: column 40, row 13 is (12 * 80 + 39) * 2 = byte 1998.
uint8_t ShotChar(const AnimationHost::Shot& shot, int column, int row) {
    return shot.screen.bytes[((row - 1) * 80 + column - 1) * 2];
}
// The attribute follows its character, so column 40, row 13 has it at byte 1999.
uint8_t ShotAttr(const AnimationHost::Shot& shot, int column, int row) {
    return shot.screen.bytes[((row - 1) * 80 + column - 1) * 2 + 1];
}

TEST(StartUp, OpeningAnimationGrowsTwelveBoxesThenTheBackdrop) {
    Harness h;
    AnimationHost animation;
    SetActiveHost(&animation);
    animation.AddKey({false, 's'});
    // StartUp is called alone, without the main screen that a full run draws next, so the backdrop
    // can be checked over its whole area below.
    ASSERT_EQ(h.Call([] { StartUp({"demo", "/C"}); }), 0);
    // The harness's host must be active again before the test ends: animation is destroyed before
    // h, and the active pointer would be left dangling.
    SetActiveHost(&h.host);

    // One pause and twelve boxes. No delay follows the backdrop, so no shot holds it; it is read
    // from the screen as it stands at the end.
    ASSERT_EQ(animation.shots.size(), 13u);
    EXPECT_EQ(animation.shots[0].ms, 500u);
    EXPECT_FALSE(animation.shots[0].screenPhase);  // the pause still belongs to the plain console
    for (int i = 1; i <= 12; ++i) {
        const AnimationHost::Shot& shot = animation.shots[i];
        EXPECT_EQ(shot.ms, 38u);
        // Box i has its corners 3 * i columns and i rows from the centre at column 40, row 13. Box
        // 1 spans columns 37 to 43 and rows 12 to 14; box 12 spans columns 4 to 76 and rows 1 to
        // 25. The four codes are the double-line corners of code page 437.
        EXPECT_EQ(ShotChar(shot, 40 - 3 * i, 13 - i), 0xC9) << i;
        EXPECT_EQ(ShotChar(shot, 40 + 3 * i, 13 - i), 0xBB) << i;
        EXPECT_EQ(ShotChar(shot, 40 - 3 * i, 13 + i), 0xC8) << i;
        EXPECT_EQ(ShotChar(shot, 40 + 3 * i, 13 + i), 0xBC) << i;
        EXPECT_EQ(ShotAttr(shot, 40 + 3 * i, 13 + i), Attr(kLightBlue, kBlue)) << i;  // light blue on blue
        // Each box is cleared, so the one before it is gone.
        EXPECT_EQ(ShotChar(shot, 40 - 3 * (i - 1), 13 - (i - 1)), ' ') << i;
        // For i = 1 there is no earlier box: the cell works out to the centre itself, which the
        // first box leaves blank.
        EXPECT_EQ(ShotAttr(shot, 40 - 3 * (i - 1), 13 - (i - 1)), Attr(kLightBlue, kBlue)) << i;
    }
    for (int row = 1; row <= 24; ++row) {
        const char shade = static_cast<char>(row <= 8 ? 0xB0 : row <= 16 ? 0xB1 : 0xB2);
        EXPECT_EQ(h.Row(row), std::string(80, shade)) << row;
        EXPECT_EQ(h.AttrAt(1, row), Attr(kLightBlue, kBlue)) << row;
        EXPECT_EQ(h.AttrAt(80, row), Attr(kLightBlue, kBlue)) << row;
    }
    EXPECT_EQ(h.Row(25), std::string(80, ' '));
    EXPECT_EQ(h.AttrAt(1, 25), Attr(kLightBlue, kCyan));
    EXPECT_EQ(h.AttrAt(80, 25), Attr(kLightBlue, kCyan));
    EXPECT_EQ(Shell.HighlightAttr, Attr(kBlack, kBrown));
}

TEST(StartUp, ModPathSplit) {
    struct Case {
        const char* parameter;
        // The path in code page 437 for display, with .MOD added when the file name has no
        // extension. A dot in a directory name does not count as one.
        const char* path;
        // Upper case and at most eight characters: "My_Long_Song_Name" becomes "MY_LONG_".
        const char* name;
        // Upper case, the dot and at most three characters, so ".module" becomes ".MOD".
        const char* ext;
        // The name in its original bytes, with the same .MOD rule. Converting it as well would
        // lose characters that have no code page equivalent.
        const char* file;
    } cases[] = {
        {"song", "song.MOD", "SONG", ".MOD", "song.MOD"},
        {"dir.x/My_Long_Song_Name.mod", "dir.x/My_Long_Song_Name.mod", "MY_LONG_", ".MOD",
         "dir.x/My_Long_Song_Name.mod"},
        {"a/b/tune.module", "a/b/tune.module", "TUNE", ".MOD", "a/b/tune.module"},
        {"x.nst", "x.nst", "X", ".NST", "x.nst"},
        {"dir.x/song", "dir.x/song.MOD", "SONG", ".MOD", "dir.x/song.MOD"},
        // A path longer than 79 characters: the name is still the file's own.
        {"EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/song.mod",
         "EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/song.mod", "SONG",
         ".MOD", "EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/EEEEEEEEEE/song.mod"},
        // UTF-8 as code page 437, "?" where it has no such character or the bytes are no UTF-8;
        // cut by characters, never inside one.
        {"s\xC3\xA5ng.mod", "s\x86ng.mod", "S\x86NG", ".MOD", "s\xC3\xA5ng.mod"},
        {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4.m\xC3\xB6"
         "d",
         "\x84\x84\x84\x84\x84\x84\x84\x84\x84.m\x94"
         "d",
         "\x84\x84\x84\x84\x84\x84\x84\x84",
         ".M\x94"
         "D",
         "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4.m\xC3\xB6"
         "d"},
        {"a\xE2\x82\xAC\xFF\xC3.mod", "a???.mod", "A???", ".MOD", "a\xE2\x82\xAC\xFF\xC3.mod"},
    };
    for (const Case& c : cases) {
        Harness h;
        h.Key('s');
        h.Run({c.parameter, "/C"});
        EXPECT_EQ(Shell.ModPath, c.path);
        EXPECT_EQ(Shell.ModName, c.name) << c.parameter;
        EXPECT_EQ(Shell.ModExt, c.ext) << c.parameter;
        EXPECT_EQ(Shell.ModFile, c.file);
        // The name panel of the main screen.
        std::string shown = std::string(c.name) + c.ext;
        // The panel is as wide as the name plus one frame character on each side: "SONG.MOD" fills
        // ten cells from column 3.
        EXPECT_EQ(h.TextAt(3, 1, static_cast<int>(shown.size()) + 2), "\xB4" + shown + "\xC3") << c.parameter;
    }
}

TEST(StartUp, OptionsBySecondCharacterLaterWins) {
    struct Case {
        std::vector<std::string> options;
        // Rates from 3000 to 12000 are taken, and a refused one leaves the value before it: "/R-5"
        // keeps the 4000 set earlier. 70000 matters because cut to 16 bits it would be 4464, which
        // is in range.
        uint16_t baseRate;
        // The character after the first one decides and the rest is ignored, so "/SX" acts as
        // "/SEQ". "/" and "S" have no second character and change nothing.
        EditorKind editor;
    } cases[] = {
        {{"/SEQ"}, 8000, kSequenceEditor},
        {{"-S"}, 8000, kSequenceEditor},
        {{"/SX", "/MOD"}, 8000, kVoiceEditor},
        {{"/R12000"}, 12000, kVoiceEditor},
        {{"/R12001"}, 8000, kVoiceEditor},
        {{"/R2999"}, 8000, kVoiceEditor},
        {{"/R123456"}, 8000, kVoiceEditor},
        {{"/R70000"}, 8000, kVoiceEditor},
        {{"/R8K"}, 8000, kVoiceEditor},
        {{"/R 3000"}, 3000, kVoiceEditor},
        {{"/R+4000", "/R-5"}, 4000, kVoiceEditor},
        {{"/", "S"}, 8000, kVoiceEditor},
    };
    for (const Case& c : cases) {
        Harness h;
        // The first parameter is the module name; options follow it.
        std::vector<std::string> parameters{"x"};
        parameters.insert(parameters.end(), c.options.begin(), c.options.end());
        ParseOptions(parameters);
        EXPECT_EQ(Shell.BaseRate, c.baseRate) << c.options[0];
        EXPECT_EQ(Shell.ActiveEditor, c.editor) << c.options[0];
    }
}

TEST(StartUp, DirectoryPortAndNoteOptions) {
    Harness h;
    h.Key('s');
    h.Run({"x", "/C", "/dvoices", "/A", "/220", "/h"});
    // Directories are put in upper case and get a closing slash.
    EXPECT_EQ(Shell.VoiceDir, "VOICES/");
    // /A without a directory still gets the slash, which makes it the root.
    EXPECT_EQ(Shell.SaveAllDir, "/");
    EXPECT_EQ(SbPort, 0x220);
    // Index 11 is the last semitone of the first octave, the note that /H renames from B.
    EXPECT_EQ(NoteNames[11], "H-");
}

TEST(StartUp, VoiceDirectoriesKeepALongCurrentDirectoryWhole) {
    Harness h;
    // The two long parts and their slashes alone take 82 characters, more than a screen row or an
    // 80-byte path buffer holds.
    std::string deep = h.dir + "/" + std::string(40, 'v') + "/" + std::string(40, 'w');
    std::filesystem::create_directories(deep);
    std::filesystem::current_path(deep);
    h.Key('s');
    // Neither /D nor /A is given, so both directories come from the current one.
    h.Run({"x", "/C", "/TAB"});
    EXPECT_EQ(Shell.VoiceDir, deep + "/");
    EXPECT_EQ(Shell.SaveAllDir, deep + "/");
}

TEST(StartUp, RateTables) {
    struct Case {
        uint16_t base;
        // Thirteen semitone steps from the base to exactly twice the base. The values in between
        // are not simply rounded powers of two: for 8000, step 3 would be 9513.66 but 9513 is
        // expected. A change to the arithmetic can therefore fail here even if it is more exact.
        uint16_t expected[13];
    } cases[] = {
        {8000, {8000, 8476, 8980, 9513, 10079, 10678, 11313, 11986, 12699, 13454, 14254, 15102, 16000}},
        {3000, {3000, 3178, 3367, 3567, 3779, 4004, 4242, 4494, 4762, 5045, 5345, 5663, 6000}},
        {12000, {12000, 12714, 13470, 14270, 15118, 16017, 16970, 17979, 19048, 20181, 21381, 22653, 24000}},
    };
    for (const Case& c : cases) {
        Harness h;
        // The table is computed from BaseRate, so the rate has to be set before the call.
        Shell.BaseRate = c.base;
        BuildRateTable();
        for (int k = 0; k < 13; ++k) EXPECT_EQ(Shell.RateTable[k], c.expected[k]) << c.base << " " << k;
        EXPECT_EQ(Shell.CurrentRate, c.base);
    }
}

TEST(StartUp, ArbitraryParametersNeverCrash) {
    // The second case gives its length of 5 explicitly, because the string would otherwise stop at
    // the zero byte in its middle.
    std::vector<std::vector<std::string>> cases = {
        {std::string(5000, 'A')},
        {std::string("\x01\xFF/\x00z", 5), "/C"},
        {"", "/R"},
        {"/", "/"},
    };
    for (const auto& parameters : cases) {
        Harness h;
        h.Key('s');
        int code = h.Run(parameters);
        // Either end is orderly: a fatal message, or an editor that started and ran out of keys.
        EXPECT_TRUE(code == 2 || code == Harness::kKeysExhausted) << code;
    }
}

}  // namespace

TEST(StartUp, HelpAndVersionAnswerOnStandardOutputAlone) {
    for (const char* option : {"--help", "-h"}) {
        Harness h;
        EXPECT_EQ(h.Run({option}), 0) << option;
        EXPECT_EQ(h.host.lineOutput, "") << "nothing on the terminal";
        std::string out = h.host.standardOutput;
        // Help has a syntax line of its own, which names /K and /I where the usage screen for a
        // missing parameter does not.
        EXPECT_EQ(out.substr(0, out.find('\n')),
                  "   Syntax: Tracvox filename[.MOD] [/MOD /SEQ /TAB /A /C /D /H /K /R /220 /I]")
            << option;
        EXPECT_NE(out.find("\n           /220  : Set SoundBlaster I/O-port to 220h\n"), std::string::npos);
        EXPECT_NE(
            out.find(std::string("\n   Config: ") + h.dir + "/config/tracvox/tracvox.conf (options, one a line)\n"),
            std::string::npos)
            << out;
        EXPECT_NE(out.find("\n   Keys  : F1 or ? in either editor lists them\n"), std::string::npos);
        // The line count is fixed, so a line added to the help text has to be counted here too.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 15) << out;
    }
    Harness h;
    EXPECT_EQ(h.Run({"--version"}), 0);
    EXPECT_EQ(h.host.standardOutput, "Tracvox V2.12\n");
    EXPECT_EQ(h.host.lineOutput, "");
}

// Every option the command line takes, as --help and the README write it,
// as the manual page's OPTIONS section marks it up and as the bash
// completion offers it.
struct DocumentedOption {
    // The spelling in --help and the README, with a placeholder for the value where there is one.
    // Its second character is the letter the parser goes by.
    const char* shown;
    // The whole source line in the manual page. .BI sets its arguments in bold and italic by turns
    // and joins them without a blank, so "/A dir" prints as "/Adir".
    const char* roff;
    // The word without its placeholder, since the user types the value.
    const char* completed;
};
// clang-format off
constexpr DocumentedOption kOptions[] = {
    {"/MOD", ".B /MOD", "/MOD"},   {"/SEQ", ".B /SEQ", "/SEQ"},         {"/TAB", ".B /TAB", "/TAB"},
    {"/Adir", ".BI /A dir", "/A"}, {"/C", ".B /C", "/C"},               {"/Ddir", ".BI /D dir", "/D"},
    {"/H", ".B /H", "/H"},         {"/K", ".B /K", "/K"},               {"/Rhz", ".BI /R hz", "/R"},
    {"/220", ".B /220", "/220"},   {"/IAMIGA", ".B /IAMIGA", "/IAMIGA"}, {"/ISMOOTH", ".B /ISMOOTH", "/ISMOOTH"},
};
// clang-format on

// The table holds every letter the parser takes (a new option fails here
// until it is added), and each entry is in --help, the README's table, the
// manual page and the completion.
TEST(StartUp, EveryOptionTakenIsInHelpReadmeAndManualPage) {
    Harness h;
    std::set<char> documented;
    for (const DocumentedOption& option : kOptions) {
        // The placeholder is passed as the value, so "/Rhz" carries no number. A refused value
        // must still give a verdict other than kUnknown, which is kept for options the parser does
        // not have.
        EXPECT_NE(ApplyOption(option.shown, ""), OptionVerdict::kUnknown) << option.shown;
        documented.insert(option.shown[1]);
    }
    // Tries each printable ASCII character except the blank as a bare option.
    for (int c = 0x21; c < 0x7F; ++c) {
        std::string typed = {'/', char(c)};
        if (ApplyOption(typed, "") == OptionVerdict::kUnknown) continue;
        // The parser takes small letters as well, while the table lists capitals.
        EXPECT_TRUE(documented.count(char(UpCase(uint8_t(c))))) << typed << " is taken but not in the table";
    }
    ASSERT_EQ(h.Run({"--help"}), 0);
    // The option lines, below the syntax line that names them all in short.
    const std::string help = h.host.standardOutput.substr(h.host.standardOutput.find('\n'));
    // The search is limited to the options part of each document, so a mention elsewhere does not
    // count.
    const std::string readme = Between(SourceFile("README.md"), "## Usage", "### Settings file");
    const std::string man = Between(SourceFile("docs/tracvox.1"), ".SH OPTIONS", ".SS Settings file");
    // The words the completion offers after a "/", between blanks.
    const std::string completion = SourceFile("packaging/tracvox.bash");
    // Twelve characters lead up to the slash, so the list starts with the "/" of its first word.
    const size_t listStart = completion.find("compgen -W \"/") + 12;
    // A blank at each end lets the first and last words match as whole words, like those between
    // them.
    const std::string words =
        std::string(" ").append(completion.substr(listStart, completion.find('"', listStart) - listStart)).append(" ");
    for (const DocumentedOption& option : kOptions) {
        std::string shown = option.shown, line = std::string(" ").append(shown);
        size_t at = help.find(line), after = at + line.size();
        // The character after the name must end it, or a short option would be found inside a
        // longer one.
        EXPECT_TRUE(at != std::string::npos && (help[after] == ' ' || help[after] == ':'))
            << shown << " not in --help:" << help;
        EXPECT_NE(readme.find(std::string("| `").append(shown).append("` |")), std::string::npos)
            << shown << " not in README's table";
        EXPECT_NE(man.find(std::string("\n").append(option.roff).append("\n")), std::string::npos) << option.roff;
        EXPECT_NE(words.find(std::string(" ").append(option.completed).append(" ")), std::string::npos)
            << option.completed << " not completed:" << words;
    }
    for (const char* documents : {"README.md", "docs/tracvox.1"})
        EXPECT_NE(SourceFile(documents).find("tracvox.conf"), std::string::npos) << documents;
}

TEST(StartUp, HelpWithMoreArgumentsOrAsAPathIsAModuleName) {
    Harness withOption;
    // --help counts only as the sole argument; here it is taken for a module name, and no such
    // file exists.
    EXPECT_EQ(withOption.Run({"--help", "/TAB"}), 2);
    EXPECT_NE(withOption.host.lineOutput.find("MOD-file not found"), std::string::npos);

    Harness asPath;
    asPath.WriteFile("--help.mod", ModBuilder().Build());  // the name gets .MOD, found in any case
    // The text differs from a bare --help, so it is a path even though it is the first parameter.
    EXPECT_EQ(asPath.Run({"./--help", "/TAB"}), 0);
    EXPECT_NE(asPath.host.standardOutput.find("Title :"), std::string::npos) << asPath.host.standardOutput;
}
