/*
 * Runs the program with a settings file in the test's own directory and checks the globals it set
 * and the lines it printed at the start. The file's options apply first and the command line's
 * after them, so the command line wins. With /TAB a run ends by itself with 0 once the format key
 * is answered. Each case also checks settings it does not touch, so a run has to begin from the
 * defaults and not from what the run before left.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "harness/harness.h"
#include "settings/run_settings.h"
#include "settings/settings_file.h"
#include "song/note_tables.h"
#include "sound/song_player.h"

namespace {

// The initial values are the program's defaults, so a case lists only what its options change, up
// to the last member it needs.
struct Outcome {
    uint16_t baseRate = 8000;
    EditorKind editor = kVoiceEditor;
    std::string voiceDir = "";  // empty: not checked
    SongInterpolation interpolation = SongInterpolation::kAmiga;
    std::string twelfthNote = "B-";
};

// Runs a new short song with /TAB after the settings file's text and the
// command line's options; returns the start-up lines.
std::string RunWithSettings(Harness& h, const std::string& text, const std::vector<std::string>& options) {
    // The harness's configuration directory is "config" below its own, so the program finds this
    // file and not the user's.
    std::filesystem::create_directories(h.Path("config/tracvox"));
    h.WriteFile("config/tracvox/tracvox.conf", text);
    std::vector<std::string> parameters{"x", "/C", "/TAB"};
    parameters.insert(parameters.end(), options.begin(), options.end());
    h.Key('s');
    EXPECT_EQ(h.Run(parameters), 0);
    return h.host.lineOutput;
}

TEST(SettingsFile, LinesAreOptionsAndTheCommandLineOverrides) {
    // The cases cover comments, blank and indented lines, a CR before the line end, and a dash
    // with a lower-case letter for /SEQ. A relative /D directory in the file is taken from beside
    // the file, but one on the command line stays relative; both come out in upper case with a
    // slash at the end.
    struct Case {
        const char* text;
        std::vector<std::string> options;
        Outcome expected;
    } cases[] = {
        {"/R11025\n/H\n/SEQ\n/ISMOOTH\n", {}, {11025, kSequenceEditor, "", SongInterpolation::kSmooth, "H-"}},
        {"# my settings\n\n   \t\n  /R4000   # low rate\r\n-s\n", {}, {4000, kSequenceEditor}},
        {"/Dvoices\n", {}, {8000, kVoiceEditor, "config/tracvox/VOICES/"}},
        {"/D/srv/voices\n", {}, {8000, kVoiceEditor, "/SRV/VOICES/"}},
        {"/SEQ\n/R11000\n/IS\n", {"/MOD", "/R9000", "/IAMIGA"}, {9000, kVoiceEditor}},
        {"/Dvoices\n", {"/Dmine"}, {8000, kVoiceEditor, "MINE/"}},
        {"/R5000", {}, {5000}},  // no line end after the last line
    };
    for (const Case& c : cases) {
        Harness h;
        std::string lines = RunWithSettings(h, c.text, c.options);
        SCOPED_TRACE(c.text);
        // Complaints name the settings file, so its name in the output would mean that a line was
        // refused.
        EXPECT_EQ(lines.find("tracvox.conf"), std::string::npos) << lines;
        EXPECT_EQ(Shell.BaseRate, c.expected.baseRate);
        EXPECT_EQ(Shell.ActiveEditor, c.expected.editor);
        // Directories beside the settings file are named from the test's own.
        const std::string& want = c.expected.voiceDir;
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix; "/SRV/VOICES/" and "MINE/" are compared as they stand.
        std::string dir = want.rfind("config/", 0) == 0 ? h.Path(want) : want;
        if (!dir.empty()) {
            EXPECT_EQ(Shell.VoiceDir, dir);
        }
        EXPECT_EQ(CurrentSongInterpolation(), c.expected.interpolation);
        EXPECT_EQ(NoteNames[11], c.expected.twelfthNote);
    }
}

TEST(SettingsFile, BadLinesAreReportedWithTheirNumberAndSkipped) {
    Harness h;
    std::string lines = RunWithSettings(h, "/Q\n/R99\nSONG.MOD\n/C\n/TAB\n/H /SEQ\n/R5000\n/IX\n", {});
    std::string file = h.Path("config/tracvox/tracvox.conf");
    EXPECT_NE(lines.find(file + ":1: /Q: no such option; skipped\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find(file + ":2: /R99: the value is not one the option takes; skipped\n"), std::string::npos);
    EXPECT_NE(lines.find(file + ":3: SONG.MOD: a module is named on the command line, not here; skipped\n"),
              std::string::npos);
    EXPECT_NE(lines.find(file + ":4: /C: /C belongs on the command line only; skipped\n"), std::string::npos);
    EXPECT_NE(lines.find(file + ":5: /TAB: /TAB belongs on the command line only; skipped\n"), std::string::npos);
    EXPECT_NE(lines.find(file + ":6: /H /SEQ: one option a line; skipped\n"), std::string::npos);
    EXPECT_NE(lines.find(file + ":8: /IX: the value is not one the option takes; skipped\n"), std::string::npos);
    // The good line between them counts; the refused ones changed nothing.
    EXPECT_EQ(Shell.BaseRate, 5000);
    EXPECT_EQ(NoteNames[11], "B-");
    EXPECT_EQ(Shell.ActiveEditor, kVoiceEditor);
    // Shown in yellow on the console's black, after the banner.
    EXPECT_EQ(h.AttrAt(1, 2), Attr(kYellow, kBlack));
}

TEST(SettingsFile, UnreadableFileIsReportedAndAMissingOneIsNot) {
    Harness h;
    // The directory takes the settings file's own name, so the path exists but cannot be read as
    // text.
    std::filesystem::create_directories(h.Path("config/tracvox/tracvox.conf"));  // a directory reads as an error
    h.Key('s');
    EXPECT_EQ(h.Run({"x", "/C", "/TAB"}), 0);
    EXPECT_NE(
        h.host.lineOutput.find(h.Path("config/tracvox/tracvox.conf") + ": Is a directory; no settings taken from it\n"),
        std::string::npos)
        << h.host.lineOutput;

    Harness missing;
    missing.Key('s');
    EXPECT_EQ(missing.Run({"x", "/C", "/TAB"}), 0);
    EXPECT_EQ(missing.host.lineOutput.find("tracvox.conf"), std::string::npos);
}

TEST(SettingsFile, PathFollowsXdgConfigHomeElseHome) {
    Harness h;
    ScopedEnvironment env;
    env.Set("HOME", "/home/someone");
    // HOME is set as well, but the harness's XDG_CONFIG_HOME goes before it.
    EXPECT_EQ(SettingsFilePath(), h.dir + "/config/tracvox/tracvox.conf");
    env.Set("XDG_CONFIG_HOME", "relative/dir");  // not absolute: to be ignored
    EXPECT_EQ(SettingsFilePath(), "/home/someone/.config/tracvox/tracvox.conf");
    env.Unset("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFilePath(), "/home/someone/.config/tracvox/tracvox.conf");
    env.Unset("HOME");
    EXPECT_EQ(SettingsFilePath(), "");
}

}  // namespace
