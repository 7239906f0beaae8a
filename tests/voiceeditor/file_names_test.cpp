// Names in the file prompts of I and X, as the whole program takes them:
// typed in UTF-8 and written so, characters the PC set lacks refused, a
// name from disk that is no UTF-8 kept byte for byte, letters in the case
// typed for a new file and found in any case for an old one, a long path.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "harness/harness.h"
#include "harness/sound_files.h"
#include "settings/run_settings.h"
#include "shell/program_state.h"
#include "song/song.h"

namespace {

namespace fs = std::filesystem;

class FileNames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteSound(h.Path("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, ToneFrames(8000, 2000, 1),
                               nullptr));
    }
    // A new song (its short layout) with tone.wav imported as voice 1, then
    // the keys the test scripts after.
    Harness& WithVoice() { return h.Key('s').Key('i').Text("tone.wav\r"); }
    int Run(const std::vector<std::string>& options = {}) {
        ResetProgramState();
        std::vector<std::string> parameters{"NEW", "/C"};
        parameters.insert(parameters.end(), options.begin(), options.end());
        return h.Run(parameters);
    }
    std::set<std::string> Names(const std::string& directory) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
        return names;
    }
    bool Sounded(uint16_t hz) const {
        std::vector<uint16_t> tones = h.Tones();
        return std::find(tones.begin(), tones.end(), hz) != tones.end();
    }
    Harness h;
};

TEST_F(FileNames, TypedNamesReachTheDiskInUtf8) {
    struct Case {
        const char* what;
        std::string typed;   // as the terminal sends it
        std::string onDisk;  // the bytes of the new file's name
        bool refused;        // the unknown-character tone sounded
    } cases[] = {
        {"accents", "Grüße àçé.wav",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xC3\xA0\xC3\xA7\xC3\xA9.wav",
         false},
        {"capitals with accents", "ÅÄÖÆ.wav", "\xC3\x85\xC3\x84\xC3\x96\xC3\x86.wav", false},
        {"letters in the case typed", "BassOut.wav", "BassOut.wav", false},
        {"the extension added to a name typed without one", "ünter", "\xC3\xBCnter.WAV", false},
        {"CJK characters refused", "Bass音色.wav", "Bass.wav", true},
        {"an emoji refused", "kick🥁.wav", "kick.wav", true},
    };
    for (const Case& c : cases) {
        h.host.speaker.clear();
        WithVoice().Key('x').Esc().Typed(c.typed).Enter();
        ASSERT_EQ(Run(), Harness::kKeysExhausted) << c.what;
        std::set<std::string> names = Names(h.dir);
        EXPECT_EQ(names.count(c.onDisk), 1u) << c.what;
        EXPECT_TRUE(ReadSound(h.Path(c.onDisk)).opened) << c.what;
        EXPECT_EQ(Sounded(75), c.refused) << c.what;
        fs::remove(h.Path(c.onDisk));
    }
}

TEST_F(FileNames, OldFilesAreFoundInAnyCaseNewOnesTakeTheCaseTyped) {
    fs::create_directory(h.Path("Sounds"));
    // An old file found in another case: the import takes it, the export asks.
    WithVoice().Key('i').Esc().Text("TONE.WAV\r").Key('x').Esc().Text("sounds/Tone.Wav\r");
    ASSERT_EQ(Run(), Harness::kKeysExhausted);
    EXPECT_EQ(Song.voices[1].name, "tone");
    EXPECT_EQ(Names(h.Path("Sounds")), (std::set<std::string>{"Tone.Wav"}));
    EXPECT_EQ(Shell.VoiceDir, h.dir + "/Sounds/");
    WithVoice().Key('x').Esc().Text("SOUNDS/TONE.WAV\r");
    ASSERT_EQ(Run(), Harness::kKeysExhausted);
    EXPECT_TRUE(h.ScreenShows("File \xAFTone.Wav\xAE already exists!"));
}

TEST_F(FileNames, ANameFromDiskThatIsNoUtf8IsOfferedAndUsedUnchanged) {
    const std::string latin1 = h.dir + "/caf\xE9/";  // é in ISO 8859-1
    fs::create_directory(latin1);
    fs::copy_file(h.Path("tone.wav"), latin1 + "tone.wav");
    // Imported from there (reached with Tab), the directory is offered for X.
    auto importThenExport = [&] { h.Key('s').Key('i').Esc().Text("caf\ttone.wav\r").Key('x'); };
    importThenExport();
    ASSERT_EQ(Run(), Harness::kKeysExhausted);
    EXPECT_EQ(Shell.VoiceDir, latin1);
    std::string shown = h.dir + "/caf?/tone.WAV ";
    EXPECT_EQ(h.TextAt(14, 18, static_cast<int>(shown.size())), shown);
    // The offer names the file imported (found in any case): Y replaces it.
    importThenExport();
    h.Enter().Key('y');
    ASSERT_EQ(Run(), Harness::kKeysExhausted);
    EXPECT_EQ(ReadSound(latin1 + "tone.wav").format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8) << "the export";
    EXPECT_EQ(Names(latin1), (std::set<std::string>{"tone.wav"}));
}

TEST_F(FileNames, APathOf200CharactersIsTypedAndUsed) {
    std::string path = h.dir;
    while (path.size() < 150) path.append("/").append(40, 'd');
    fs::create_directories(path);
    path.append("/").append(200 - path.size() - 4, 'n').append(".wav");
    ASSERT_EQ(path.size(), 200u);
    WithVoice().Key('x').Esc().Text(path);
    ASSERT_EQ(Run(), Harness::kKeysExhausted);
    // The end of the path in view, the mark of more on the left.
    EXPECT_EQ(h.TextAt(14, 18, 53), std::string("\x11") + path.substr(149) + " ");
    WithVoice().Key('x').Esc().Text(path + "\r").Key('i').Esc().Text(path + "\r");
    ASSERT_EQ(Run(), Harness::kKeysExhausted);
    EXPECT_TRUE(ReadSound(path).opened);
    EXPECT_FALSE(h.ScreenShows("ERROR"));
    EXPECT_EQ(Song.voices[1].name, fs::path(path).stem().string());
}

}  // namespace
