// I and X in the voice editor of the whole program: a sound file imported
// into a new song, shown as the user sees it, exported again; the prompts,
// the overwrite question, the refusals, and the voice directory following
// the last file that worked.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "harness/harness.h"
#include "harness/sound_files.h"
#include "settings/run_settings.h"
#include "shell/program_state.h"
#include "song/song.h"

namespace {

// The keys are queued first and then played through the whole program. A run ends when the queue
// is empty, so kKeysExhausted is the normal result, and whatever prompt or box was open then is
// still on the screen for the checks.
class SoundFileKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // The numbers are chosen to come out whole at the import's 8000 Hz: 22050 frames at 44100
        // Hz become 4000 samples, and the loop start 11025 becomes 11025 x 8000 / 44100 = 2000.
        SoundLoop loop{11025, 22050};
        ASSERT_TRUE(WriteSound(h.Path("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                               ToneFrames(44100, 22050, 2), &loop));
        // This serves the first run only. A test that runs again must queue its own 's' before the
        // other keys, or the layout question would take the first of them.
        h.Key('s');  // the short layout for the new song
    }

    // Each run starts from the program's start state, as a new process would.
    int RunNewSong() {
        // Song and Shell are global, so a second run in one test would otherwise see the voices
        // and directory of the first. Files in the harness directory stay, and the state after the
        // run is left for the checks.
        ResetProgramState();
        return h.Run({"NEW", "/C"});
    }

    // Finds the tone anywhere in the record, so other sounds before or after it do not matter.
    bool Sounded(uint16_t hz) const {
        std::vector<uint16_t> tones = h.Tones();
        return std::find(tones.begin(), tones.end(), hz) != tones.end();
    }

    Harness h;
};

TEST_F(SoundFileKeys, AnImportedVoiceIsShownAndExportedAgain) {
    h.Key('i').Text("tone.wav\r").Key('x').Text("out\r");
    ASSERT_EQ(RunNewSong(), Harness::kKeysExhausted);
    EXPECT_EQ(h.TextAt(4, 7, 22), "tone                  ");
    EXPECT_EQ(h.TextAt(11, 25, 22), "tone                  ");
    // 4000 bytes at 8000 Hz last 0.50 s.
    EXPECT_EQ(h.TextAt(41, 25, 20), " 4000\xF7 0.50s\xB3Vol:100");
    // Start and end of the loop in bytes, the end being start plus length: 2000 + 2000.
    EXPECT_EQ(h.TextAt(67, 25, 11), "02000-04000");
    EXPECT_EQ(h.CharAt(79, 25), 0x13);  // changed
    EXPECT_EQ(h.TextAt(12, 3, 5), " 1/15");
    EXPECT_TRUE(Sounded(1000));  // the done signal
    EXPECT_EQ(Shell.VoiceDir, h.dir + "/");

    // Without an extension the name gets ".WAV"; the name keeps the case typed.
    SoundRead wav = ReadSound(h.Path("out.WAV"));
    ASSERT_TRUE(wav.opened);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.rateHz, 8000);
    // The voice is stored as unsigned 8-bit samples, as the WAV holds them, so the export must
    // match byte for byte.
    EXPECT_EQ(wav.raw, Song.voices[1].data);
    EXPECT_TRUE(wav.looped);
    EXPECT_EQ(wav.loop.startFrame, 2000u);
    EXPECT_EQ(wav.loop.endFrame, 4000u);
}

// One import changes both the samples and the name. A single Alt+U must bring back both, yet leave
// the earlier naming with P in place, which shows that the two are separate steps.
TEST_F(SoundFileKeys, AnImportIsUndoneAndRedoneAsOneChange) {
    h.Key('p').Text("before\r");  // an empty slot with a name
    h.Key('i').Text("tone.wav\r").Extended(scan::AltU);
    ASSERT_EQ(RunNewSong(), Harness::kKeysExhausted);
    EXPECT_EQ(Song.voices[1].length, 0);
    EXPECT_EQ(Song.voices[1].name, "before");

    // The slot starts without a name here, so the name "tone" at the end can only come from the
    // redo.
    h.Key('s').Key('i').Text("tone.wav\r").Extended(scan::AltU).Extended(scan::AltE);
    ASSERT_EQ(RunNewSong(), Harness::kKeysExhausted);
    EXPECT_EQ(Song.voices[1].length, 4000);
    EXPECT_EQ(Song.voices[1].name, "tone");
}

TEST_F(SoundFileKeys, ThePromptsStartFromTheVoiceDirectory) {
    h.Key('i');
    ASSERT_EQ(RunNewSong(), Harness::kKeysExhausted);
    EXPECT_TRUE(h.ScreenShows("Please enter filename ([ESC]+[ENTER] to abort)"));
    // The space after the slash proves that the field ends there: import proposes a directory but
    // no file name.
    EXPECT_EQ(h.TextAt(14, 18, static_cast<int>(h.dir.size()) + 2), h.dir + "/ ");
}

TEST_F(SoundFileKeys, ExportProposesTheVoiceNameWithWav) {
    h.Key('i').Text("tone.wav\r").Key('x');
    ASSERT_EQ(RunNewSong(), Harness::kKeysExhausted);
    std::string proposal = h.dir + "/tone.WAV";
    // The name is that of the voice, and the added extension is in capitals although the imported
    // file had it in small letters.
    EXPECT_EQ(h.TextAt(14, 18, static_cast<int>(proposal.size()) + 1), proposal + " ");
}

TEST_F(SoundFileKeys, ADirectoryAloneGetsTheProposedName) {
    std::filesystem::create_directory(h.Path("sub"));
    // The typed text ends in a slash and so names no file; the proposed tone.WAV is put behind it.
    h.Key('i').Text("tone.wav\r").Key('x').Text("sub/\r");
    ASSERT_EQ(RunNewSong(), Harness::kKeysExhausted);
    EXPECT_TRUE(ReadSound(h.Path("sub/tone.WAV")).opened);
    EXPECT_EQ(Shell.VoiceDir, h.dir + "/sub/");
}

TEST_F(SoundFileKeys, EscInThePromptChangesNothing) {
    // Esc empties the field without leaving the prompt; it is Enter on the empty field that
    // aborts.
    h.Key('i').Esc().Enter();
    ASSERT_EQ(RunNewSong(), Harness::kKeysExhausted);
    EXPECT_EQ(Song.voices[1].length, 0);
    EXPECT_EQ(Song.voices[1].name, "");
    EXPECT_FALSE(h.ScreenShows("ERROR"));
}

// The refusal comes before the prompt: the tone 50 sounds and no file name is asked for.
TEST_F(SoundFileKeys, AnEmptyVoiceIsNotExported) {
    h.Key('x');
    ASSERT_EQ(RunNewSong(), Harness::kKeysExhausted);
    EXPECT_TRUE(Sounded(50));
    EXPECT_FALSE(h.ScreenShows("Please enter filename"));
}

TEST_F(SoundFileKeys, TheVoiceDirectoryFollowsTheLastFileThatWorked) {
    std::filesystem::create_directory(h.Path("sub"));
    // This directory exists, so only the missing file can make the second import fail, and the
    // voice directory must still not move there.
    std::filesystem::create_directory(h.Path("other"));
    std::filesystem::rename(h.Path("tone.wav"), h.Path("sub/tone.wav"));
    h.Key('i').Text("sub/tone.wav\r");
    // The space closes the error box; without it the box would swallow the next key.
    h.Key('i').Text("other/missing.wav\r").Key(' ');
    ASSERT_EQ(RunNewSong(), Harness::kKeysExhausted);
    EXPECT_EQ(Shell.VoiceDir, h.dir + "/sub/");
    EXPECT_EQ(Song.voices[1].name, "tone");
    EXPECT_FALSE(h.ScreenShows("File not found"));  // the box has closed
    // It was there: without its key, the box waits on the screen.
    h.Key('s').Key('i').Text("other/missing.wav\r");
    ASSERT_EQ(RunNewSong(), Harness::kKeysExhausted);
    EXPECT_TRUE(h.ScreenShows("File not found"));
}

TEST_F(SoundFileKeys, AFileThatIsNoSoundIsRefusedInABox) {
    h.WriteFile("notes.txt", "no sound here");
    // No key follows, so the box is still open when the screen is checked.
    h.Key('i').Text("notes.txt\r");
    ASSERT_EQ(RunNewSong(), Harness::kKeysExhausted);
    EXPECT_TRUE(h.ScreenShows("ERROR !!"));
    EXPECT_TRUE(h.ScreenShows("Not a sound file"));
    EXPECT_EQ(Song.voices[1].length, 0);
}

TEST_F(SoundFileKeys, AnExistingFileIsReplacedOnlyWhenConfirmed) {
    // The name on disk is in capitals while the keys type it in small letters, so the question
    // appears only if the old file is found in any case.
    h.WriteFile("OUT.WAV", "old");
    h.Key('i').Text("tone.wav\r");
    h.Key('x').Text("out.wav\r").Key('n');
    ASSERT_EQ(RunNewSong(), Harness::kKeysExhausted);
    EXPECT_EQ(h.ReadFile("OUT.WAV"), "old");

    // The question is left unanswered to keep it on the screen. It shows the name as it is on
    // disk, not as typed.
    h.Key('s').Key('i').Text("tone.wav\r").Key('x').Text("out.wav\r");
    ASSERT_EQ(RunNewSong(), Harness::kKeysExhausted);
    EXPECT_TRUE(h.ScreenShows("--- PROCEDURE: EXPORT VOICE ---"));
    EXPECT_TRUE(h.ScreenShows("File \xAFOUT.WAV\xAE already exists!"));

    h.Key('s').Key('i').Text("tone.wav\r").Key('x').Text("out.wav\r").Key('y');
    ASSERT_EQ(RunNewSong(), Harness::kKeysExhausted);
    // Reading the samples back from OUT.WAV shows that Y replaced the old file under its own name,
    // not beside it as out.wav.
    EXPECT_EQ(ReadSound(h.Path("OUT.WAV")).raw, Song.voices[1].data);
}

}  // namespace
