#include <gtest/gtest.h>

#include "harness/harness.h"
#include "sequenceeditor/note_tables.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "song/song.h"
#include "sound/sound_blaster.h"

namespace {

TEST(StartUp, NoParameterShowsUsageAndEndsWithOne) {
    Harness h;
    EXPECT_EQ(h.Run({}), 1);
    const std::string& out = h.host.lineOutput;
    EXPECT_NE(out.find("Tracvox V2.12"), std::string::npos);
    EXPECT_NE(out.find("   Syntax: Tracvox filename[.MOD] [/MOD /SEQ /TAB /A /C /D /H /R /220]\n"),
              std::string::npos);
    EXPECT_NE(out.find("           /H    : Use note \"H\" instead of \"B\"\n"), std::string::npos);
    EXPECT_NE(out.find("/220  : Set SoundBlaster I/O-port to 220h\n\n"), std::string::npos);
    EXPECT_FALSE(h.host.screenPhase);
}

TEST(StartUp, MissingFileIsFatal) {
    Harness h;
    EXPECT_EQ(h.Run({"nothere"}), 2);
    EXPECT_NE(h.host.lineOutput.find("ERROR! \xAFMOD-file not found. Check path & filename!\xAE"),
              std::string::npos);
}

TEST(StartUp, CreateAsksShortOrLongAndDrawsTheBackdrop) {
    Harness h;
    h.Key('s');
    EXPECT_EQ(h.Run({"demo", "/C"}), Harness::kKeysExhausted);
    EXPECT_NE(h.host.lineOutput.find("(15 voices) MOD-file (l/s)?S\n"), std::string::npos);
    EXPECT_FALSE(Song.longFormat);
    EXPECT_EQ(Song.maxVoice, 15);
    EXPECT_TRUE(ChangedFlag);
    ASSERT_NE(TrackAt(1), nullptr);
    EXPECT_EQ(TrackAt(2), nullptr);
    EXPECT_EQ(Shell.ModPath, "DEMO.MOD");
    EXPECT_EQ(Shell.ModFile, "demo.MOD");
    // Backdrop, where the main screen leaves it free: three shades light blue on blue, row 25 cyan.
    EXPECT_EQ(h.TextAt(1, 5, 26), std::string(26, '\xB0'));
    EXPECT_EQ(h.Row(14), std::string(80, '\xB1'));
    EXPECT_EQ(h.Row(24), std::string(80, '\xB2'));
    EXPECT_EQ(h.AttrAt(40, 14), 0x19);
    EXPECT_EQ(h.AttrAt(80, 25) >> 4, 3);
    EXPECT_EQ(Shell.HighlightAttr, 0x60);
    // The animation: 500 ms, then twelve boxes of 38 ms.
    EXPECT_EQ(h.host.nowMs, 500u + 12 * 38);
}

TEST(StartUp, CreateOverExistingAsksAndNoKeepsTheFile) {
    Harness h;
    h.WriteFile("OLD.MOD", "x");
    h.Key('n');
    EXPECT_EQ(h.Run({"old.mod", "/c"}), 2);  // not a valid module: opened instead of created
    EXPECT_NE(h.host.lineOutput.find("OLD.MOD already exists. Overwrite (y/n)?N\n"), std::string::npos);
    EXPECT_TRUE(h.Exists("OLD.MOD"));
}

TEST(StartUp, CreateOverExistingWithYesDeletesItAtOnce) {
    Harness h;
    h.WriteFile("OLD.MOD", "x");
    h.Key('y').Key('l');
    EXPECT_EQ(h.Run({"OLD.MOD", "/C", "/TAB"}), 0);
    EXPECT_FALSE(h.Exists("OLD.MOD"));
    EXPECT_TRUE(Song.longFormat);
}

TEST(StartUp, ModPathSplit) {
    struct Case {
        const char* parameter;
        const char* path;
        const char* name;
        const char* ext;
        const char* file;
    } cases[] = {
        {"song", "SONG.MOD", "SONG", ".MOD", "song.MOD"},
        {"dir.x/My_Long_Song_Name.mod", "DIR.X/MY_LONG_.MOD", "MY_LONG_", ".MOD", "dir.x/My_Long_Song_Name.mod"},
        {"a/b/tune.module", "A/B/TUNE.MOD", "TUNE", ".MOD", "a/b/tune.module"},
        {"x.nst", "X.NST", "X", ".NST", "x.nst"},
    };
    for (const Case& c : cases) {
        Harness h;
        h.Key('s');
        h.Run({c.parameter, "/C"});
        EXPECT_EQ(Shell.ModPath, c.path);
        EXPECT_EQ(Shell.ModName, c.name);
        EXPECT_EQ(Shell.ModExt, c.ext);
        EXPECT_EQ(Shell.ModFile, c.file);
    }
}

TEST(StartUp, OptionsBySecondCharacterLaterWins) {
    struct Case {
        std::vector<std::string> options;
        uint16_t baseRate;
        EditorKind editor;
    } cases[] = {
        {{"/SEQ"}, 8000, kSequenceEditor},      {{"-S"}, 8000, kSequenceEditor},
        {{"/SX", "/MOD"}, 8000, kVoiceEditor},  {{"/R12000"}, 12000, kVoiceEditor},
        {{"/R12001"}, 8000, kVoiceEditor},      {{"/R2999"}, 8000, kVoiceEditor},
        {{"/R123456"}, 8000, kVoiceEditor},     {{"/R70000"}, 8000, kVoiceEditor},
        {{"/R8K"}, 8000, kVoiceEditor},         {{"/R 3000"}, 3000, kVoiceEditor},
        {{"/R+4000", "/R-5"}, 4000, kVoiceEditor}, {{"/", "S"}, 8000, kVoiceEditor},
    };
    for (const Case& c : cases) {
        Harness h;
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
    EXPECT_EQ(Shell.VoiceDir, "VOICES/");
    EXPECT_EQ(Shell.SaveAllDir, "/");
    EXPECT_EQ(SbPort, 0x220);
    EXPECT_EQ(NoteNames[11], "H-");
}

TEST(StartUp, RateTables) {
    struct Case {
        uint16_t base;
        uint16_t expected[13];
    } cases[] = {
        {8000, {8000, 8476, 8980, 9513, 10079, 10678, 11313, 11986, 12699, 13454, 14254, 15102, 16000}},
        {12000, {12000, 12714, 13470, 14270, 15118, 16017, 16970, 17979, 19048, 20181, 21381, 22653, 24000}},
    };
    for (const Case& c : cases) {
        Harness h;
        Shell.BaseRate = c.base;
        BuildRateTable();
        for (int k = 0; k < 13; ++k) EXPECT_EQ(Shell.RateTable[k], c.expected[k]) << c.base << " " << k;
        EXPECT_EQ(Shell.CurrentRate, c.base);
    }
}

TEST(StartUp, ArbitraryParametersNeverCrash) {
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
        EXPECT_TRUE(code == 2 || code == Harness::kKeysExhausted) << code;
    }
}

}  // namespace
