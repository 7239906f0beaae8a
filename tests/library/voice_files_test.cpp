// Voice files: the layout written and read, raw files, the limits, and the
// all-voices and one-voice forms of S and L.
#include <gtest/gtest.h>

#include <filesystem>

#include "library/library_fixture.h"
#include "library/voice_files.h"
#include "settings/run_settings.h"
#include "song/song.h"
#include "ui/messages.h"

namespace fs = std::filesystem;

namespace {

// Runs voice saving and loading on a scratch directory and checks the bytes on disk, the slots of
// the global Song, and the flags, boxes and tones left behind. GiveVoice fills a slot, keys are
// queued on host, and Call then runs the action, so the keys must be in place first. Tests that
// run several actions clear recorded boxes and tones where a later check depends on them. kDone is
// the tone sequence expected after a completed save or load.
const std::vector<uint16_t> kDone = {1000, 1000, 1000};

// Compared as a whole, so a field changed by mistake shows up as well as a wrong sample.
struct SlotImage {
    std::string name;
    uint16_t length, loopStart, loopLength;
    uint8_t volume, finetune;
    std::vector<uint8_t> data;
    bool operator==(const SlotImage&) const = default;
};

SlotImage Slot(int v) {
    const VoiceSlot& s = Song.voices[v];
    return {s.name, s.length, s.loopStart, s.loopLength, s.volume, s.finetune, s.data};
}

using VoiceFiles = LibraryTest;

TEST_F(VoiceFiles, BassIsWrittenByteForByteAndReadBack) {
    std::vector<uint8_t> samples = Ramp(1000);
    GiveVoice(1, "Bass", samples, 100, 50, 40);
    // Finetune has no place in the file: the expected bytes do not contain the 5, and slot 2 reads
    // back 0.
    Song.voices[1].finetune = 5;
    WriteVoiceFile(h.Path("BASS.VCE"), 1);
    ASSERT_FALSE(ErrorFlag);
    // 33 bytes come before the samples: the tag, the name closed by 0 and 0x1A, zeros up to byte
    // 28, then 100 and 50 as words, low byte first, and 40 as one byte. The lengths 10 and 5 are
    // passed because a plain C string would end at its first zero.
    std::string want = std::string("TvX:Bass\0\x1A", 10) + std::string(18, '\0') + std::string("\x64\0\x32\0\x28", 5);
    EXPECT_EQ(h.ReadFile("BASS.VCE"), want + AsText(samples));

    ChangedFlag = false;
    ReadVoiceFile(h.Path("BASS.VCE"), "BASS.VCE", 2);
    EXPECT_FALSE(ErrorFlag);
    EXPECT_TRUE(ChangedFlag);
    EXPECT_EQ(Slot(2), (SlotImage{"Bass", 1000, 100, 50, 40, 0, samples}));
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(VoiceFiles, HeadersAreCheckedAndRawFilesTakenWhole) {
    struct Case {
        const char* what;
        std::string file;
        SlotImage want;
    };
    std::vector<uint8_t> raw = Ramp(5000, 3);
    std::vector<uint8_t> few = Ramp(200);
    // With its header a file of 200 samples has 233 bytes, and the loop words are measured against
    // that total: 233 is kept for both, a length of 234 becomes 1 and a start of 9999 becomes 0.
    // Volume 127 is kept, while 200 falls back to 64, the value a raw file gets.
    const Case cases[] = {
        {"raw", AsText(raw), {"DRUM.SAM", 5000, 0, 1, 64, 0, raw}},
        {"volume 200, loop start past the file",
         TaggedFile("Snare", 9999, 20, 200, few),
         {"Snare", 200, 0, 20, 64, 0, few}},
        {"loop length past the file", TaggedFile("Snare", 10, 234, 64, few), {"Snare", 200, 10, 1, 64, 0, few}},
        {"loop words up to the length in bytes",
         TaggedFile("Snare", 233, 233, 127, few),
         {"Snare", 200, 233, 233, 127, 0, few}},
        {"control characters and trailing blanks", TaggedFile("a\tb  ", 0, 1, 0, few), {"a b", 200, 0, 1, 0, 0, few}},
        {"tag in the wrong case is raw", "tvx:" + AsText(few), {"DRUM.SAM", 204, 0, 1, 64, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlotImage want = c.want;
        // An empty data field stands for the whole file. In the wrong-case row the four tag bytes
        // are samples too, which gives 204 instead of 200.
        if (want.data.empty()) want.data.assign(c.file.begin(), c.file.end());
        h.WriteFile("DRUM.SAM", c.file);
        ReadVoiceFile(h.Path("DRUM.SAM"), "DRUM.SAM", 3);
        EXPECT_FALSE(ErrorFlag);
        EXPECT_EQ(Slot(3), want);
    }
}

TEST_F(VoiceFiles, FailedLoadsLeaveTheSlotAsItWas) {
    struct Case {
        const char* what;
        size_t bytes;  // 0: no file at all
        const char* box;
    };
    const Case cases[] = {
        {"61001 bytes", 61001, "Voice-file is too long"},
        {"shorter than a header", 20, "Read error"},
        {"missing", 0, "File not found"},
    };
    GiveVoice(4, "Kept", Ramp(300), 10, 20, 30);
    SlotImage before = Slot(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the missing case would find the 20-byte file of the row before.
        fs::remove(h.Path("X.SAM"));
        if (c.bytes != 0) h.WriteFile("X.SAM", std::string(c.bytes, 'x'));
        host.boxes.clear();
        host.Spaces(1);
        ErrorFlag = false;
        ChangedFlag = false;
        // ReadVoiceFile returns a result and ReportVoiceFileResult turns it into the box, which
        // the Space queued above closes.
        ASSERT_EQ(Call([] { ReportVoiceFileResult(ReadVoiceFile("X.SAM", "X.SAM", 4)); }), 0);
        EXPECT_TRUE(ErrorFlag);
        EXPECT_FALSE(ChangedFlag);
        EXPECT_EQ(host.boxes, std::vector<std::string>{c.box});
        EXPECT_EQ(Slot(4), before);
    }
    // The largest voice a slot holds still loads.
    ErrorFlag = false;
    h.WriteFile("X.SAM", std::string(61000, 'x'));
    ReadVoiceFile("X.SAM", "X.SAM", 4);
    EXPECT_FALSE(ErrorFlag);
    EXPECT_EQ(Song.voices[4].length, 61000);
}

TEST_F(VoiceFiles, SaveAllWritesTheUsedSlotsAndLoadAllReadsOnlyTheSongsSlots) {
    GiveVoice(1, "one", Ramp(100, 1));
    GiveVoice(3, "three", Ramp(300, 3), 5, 10, 20);
    host.AddText("a\r");  // all voices, into the directory offered
    ASSERT_EQ(Call([] { SaveVoices(1); }), 0);
    EXPECT_FALSE(ErrorFlag);
    EXPECT_EQ(Tones(), kDone);
    EXPECT_TRUE(h.Exists("SONG.V01"));
    EXPECT_FALSE(h.Exists("SONG.V02"));  // an empty slot leaves no file
    EXPECT_EQ(h.ReadFile("SONG.V03"), TaggedFile("three", 5, 10, 20, Ramp(300, 3)));

    SlotImage first = Slot(1);
    // SONG.V03 stays on disk while its slot is emptied, which leaves voice 1 as the last used one.
    // Load all must stop there: slot 3 keeps length 0 although a file for it exists.
    ReleaseVoiceData(3);
    GiveVoice(1, "changed", Ramp(50, 9));
    ASSERT_EQ(Song.usedVoices, 1);
    host.speaker.clear();
    host.AddText("A\r");
    bool redraw = false;
    ASSERT_EQ(Call([&] { redraw = LoadVoices(false, 1); }), 0);
    EXPECT_TRUE(redraw);
    EXPECT_EQ(Tones(), kDone);
    EXPECT_EQ(Slot(1), (SlotImage{first.name, 100, 0, 1, 64, 0, first.data}));
    EXPECT_EQ(Song.voices[3].length, 0);
    EXPECT_EQ(Song.usedVoices, 1);
}

// Save all makes its names up itself: a link of such a name is replaced,
// never written through. A name the user typed follows its link, after
// the question.
TEST_F(VoiceFiles, SaveAllReplacesALinkAndOneVoiceFollowsIt) {
    fs::create_directory(h.Path("elsewhere"));
    h.WriteFile("elsewhere/kept", "kept");
    // SONG.V01 links to an existing file and SONG.V02 to one that does not exist: writing through
    // the first would change kept, writing through the second would create made.
    fs::create_symlink(h.Path("elsewhere/kept"), h.Path("SONG.V01"));
    fs::create_symlink(h.Path("elsewhere/made"), h.Path("SONG.V02"));
    fs::create_symlink(h.Path("elsewhere/mine.vce"), h.Path("MINE.VCE"));
    h.WriteFile("elsewhere/mine.vce", "old");
    GiveVoice(1, "one", Ramp(100, 1));
    GiveVoice(2, "two", Ramp(200, 2));
    host.AddText("a\r");
    ASSERT_EQ(Call([] { SaveVoices(1); }), 0);
    EXPECT_FALSE(ErrorFlag);
    // symlink_status looks at the name itself; status would follow a surviving SONG.V01 link and
    // report a regular file.
    for (const char* name : {"SONG.V01", "SONG.V02"})
        EXPECT_EQ(fs::symlink_status(h.Path(name)).type(), fs::file_type::regular) << name;
    EXPECT_EQ(h.ReadFile("SONG.V02"), TaggedFile("two", 0, 1, 64, Ramp(200, 2)));
    EXPECT_EQ(h.ReadFile("elsewhere/kept"), "kept");
    EXPECT_FALSE(h.Exists("elsewhere/made"));

    host.AddText("o");
    host.AddKey({false, 27});
    host.AddText("mine\ry");
    ASSERT_EQ(Call([] { SaveVoices(1); }), 0);
    EXPECT_FALSE(ErrorFlag);
    EXPECT_EQ(fs::symlink_status(h.Path("MINE.VCE")).type(), fs::file_type::symlink);
    EXPECT_EQ(h.ReadFile("elsewhere/mine.vce"), TaggedFile("one", 0, 1, 64, Ramp(100, 1)));
}

TEST_F(VoiceFiles, AllVoicesOfAModuleNamedInUtf8GoToNamesInUtf8) {
    // Held in code page 437, where 0x81 is ü and 0xE1 is ß; on disk the same letters are C3 BC and
    // C3 9F. The literal is split because the E would be read as another digit of the hex escape.
    Shell.ModName =
        "GR\x81\xE1"
        "E";  // the module Grüße.mod, as shown
    GiveVoice(1, "one", Ramp(100, 1));
    host.AddText("a\r");
    ASSERT_EQ(Call([] { SaveVoices(1); }), 0);
    EXPECT_TRUE(
        h.Exists("GR\xC3\xBC\xC3\x9F"
                 "E.V01"));
    ReleaseVoiceData(1);
    host.AddText("a\r");
    ASSERT_EQ(Call([] { LoadVoices(false, 1); }), 0);
    EXPECT_FALSE(ErrorFlag);
    EXPECT_EQ(Song.voices[1].name, "one");
}

TEST_F(VoiceFiles, LoadAllAsksForAMissingFile) {
    for (int v = 1; v <= 3; ++v) GiveVoice(v, "old", Ramp(60, v));
    h.WriteFile("SONG.V01", TaggedFile("first", 0, 1, 64, Ramp(40)));
    h.WriteFile("SONG.V03", TaggedFile("third", 0, 1, 64, Ramp(40)));
    // Y skips the missing file and goes on.
    host.AddText("a\ry");
    ASSERT_EQ(Call([] { LoadVoices(false, 1); }), 0);
    EXPECT_FALSE(ErrorFlag);
    EXPECT_EQ(Song.voices[1].name, "first");
    EXPECT_EQ(Song.voices[2].name, "old");
    EXPECT_EQ(Song.voices[3].name, "third");
    // Anything else ends the loading there.
    Shell.SaveAllDir = Dir();
    for (int v = 1; v <= 3; ++v) GiveVoice(v, "old", Ramp(60, v));
    // The n at the missing SONG.V02 stops the loop: voice 1 is already loaded and stays so, voice
    // 3 is not reached, and ErrorFlag is set.
    host.AddText("a\rn");
    ASSERT_EQ(Call([] { LoadVoices(false, 1); }), 0);
    EXPECT_TRUE(ErrorFlag);
    EXPECT_EQ(Song.voices[1].name, "first");
    EXPECT_EQ(Song.voices[3].name, "old");
}

TEST_F(VoiceFiles, OneVoiceIsSavedUnderATypedNameWhoseDirectoryBecomesTheVoiceDirectory) {
    fs::create_directory(h.Path("VOICES"));
    GiveVoice(2, "Grand piano", Ramp(400));
    host.AddText("o");
    host.AddKey({false, 27});  // clears the offered name
    // The directory VOICES is found from voices, while the new file keeps the typed case and gets
    // .VCE, giving VOICES/piano.VCE. VoiceDir takes the spelling on disk and ends in a slash.
    host.AddText("voices/piano\r");
    ASSERT_EQ(Call([] { SaveVoices(2); }), 0);
    EXPECT_FALSE(ErrorFlag);
    EXPECT_EQ(h.ReadFile("VOICES/piano.VCE"), TaggedFile("Grand piano", 0, 1, 64, Ramp(400)));
    EXPECT_EQ(Shell.VoiceDir, Dir() + "VOICES/");
    EXPECT_EQ(Tones(), kDone);

    // The offer is the voice directory and the name's first eight characters;
    // the file exists now, and only Y replaces it.
    GiveVoice(2, "Other", Ramp(100));
    host.speaker.clear();
    host.AddText("o");
    host.AddKey({false, 27});
    host.AddText("voices/piano.vce\rn");
    ASSERT_EQ(Call([] { SaveVoices(2); }), 0);
    EXPECT_TRUE(ErrorFlag);
    EXPECT_NE(Tones(), kDone);
    EXPECT_EQ(h.ReadFile("VOICES/piano.VCE"), TaggedFile("Grand piano", 0, 1, 64, Ramp(400)));
    // Enter alone takes the offer, which is built from the slot's present name and the directory
    // of the first save.
    host.AddText("o\ry");
    ASSERT_EQ(Call([] { SaveVoices(2); }), 0);
    EXPECT_FALSE(ErrorFlag);
    EXPECT_EQ(h.ReadFile("VOICES/OTHER.VCE"), TaggedFile("Other", 0, 1, 64, Ramp(100)));
}

// The browser lists names of at most 12 bytes (the index's field, UTF-8 as
// on disk) that do not start with ".": any other name is refused with its
// box before anything is written.
TEST_F(VoiceFiles, OneVoiceRefusesANameTheBrowserCannotList) {
    struct Case {
        const char* typed;  // code page 437, as typed
        const char* box;    // empty: saved as file
        const char* file;
    } const cases[] = {
        {"GRANDPIANO", "Name too long for VOICE-Info (12 bytes)", ""},
        {"lib/GRANDPIANO.VCE", "Name too long for VOICE-Info (12 bytes)", ""},
        {"\216\231\232ABCDE", "Name too long for VOICE-Info (12 bytes)", ""},  // 8+3 letters, 15 bytes
        {"lib/", "Voice-file name is missing", ""},
        {".VCE", "Voice-file name is missing", ""},
        {"lib/.hidden", "Voice-file name is missing", ""},
        {"GRANDPIA", "", "GRANDPIA.VCE"},
        {"ABCDEFGHIJ.X", "", "ABCDEFGHIJ.X"},
        {"\216\231\232AB", "", "\303\204\303\226\303\234AB.VCE"},  // ÄÖÜAB.VCE: 12 bytes
    };
    fs::create_directory(h.Path("lib"));
    GiveVoice(1, "Grand piano", Ramp(100));
    // The count is taken on the finished UTF-8 name with .VCE added: GRANDPIANO gives 14 bytes and
    // is refused, GRANDPIA gives 12 and passes. In the third row three of the eight letters take
    // two bytes, so 6 + 5 + 4 = 15. ABCDEFGHIJ.X brings its own extension and gets no other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        host.boxes.clear();
        host.speaker.clear();
        host.AddText("o");
        host.AddKey({false, 27});
        host.AddText(std::string(c.typed) + (*c.box ? "\r " : "\r"));  // Space closes a box
        ASSERT_EQ(Call([] { SaveVoices(1); }), 0);
        EXPECT_EQ(ErrorFlag, *c.box != '\0');
        EXPECT_EQ(host.boxes, *c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
        if (*c.file) {
            EXPECT_EQ(h.ReadFile(c.file), TaggedFile("Grand piano", 0, 1, 64, Ramp(100)));
            // Removed so that the entry count below stays at one and no leftover brings up the
            // question about replacing.
            fs::remove(h.Path(c.file));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(h.dir), fs::directory_iterator()), 1) << "only lib/";
        EXPECT_TRUE(fs::is_empty(h.Path("lib")));
    }
}

TEST_F(VoiceFiles, TheOfferedNameHasNoBlanksAtItsEndsAndNoSlash) {
    Shell.VoiceDir = Dir();
    GiveVoice(2, " ba/ss  ", Ramp(100));
    host.AddText("o");
    // Just the scope is answered, so the keys run out while the name prompt is open. That end is
    // wanted, as it leaves the offer on the screen to be read.
    EXPECT_EQ(Call([] { SaveVoices(2); }), Harness::kKeysExhausted);
    // A slash kept in the name would split it into a directory and a file. The blank after BA_SS
    // is part of the expected text and shows that no extension follows.
    std::string offer = Dir() + "BA_SS ";
    EXPECT_EQ(h.TextAt(14, 18, static_cast<int>(offer.size())), offer);
}

TEST_F(VoiceFiles, TheScopeBoxTakesAOrOAndEscAborts) {
    GiveVoice(1, "one", Ramp(100));
    bool one = false;
    host.AddText("o");
    ASSERT_EQ(Call([&] { one = ChooseVoiceScope("Load"); }), 0);
    EXPECT_TRUE(one);
    EXPECT_FALSE(ErrorFlag);
    EXPECT_TRUE(h.ScreenShows("===> Load .VCE voice file <==="));    // stays as the action's background
    EXPECT_FALSE(h.ScreenShows("<O>      Load active voice only"));  // the menu box is gone

    host.AddKey({true, 30});  // Alt+A: an extended key, ignored
    // This key makes no choice either: the box stays open until Esc, which sets ErrorFlag and ends
    // the action without a tone or a file.
    host.AddText("x");
    host.AddKey({false, 27});
    ASSERT_EQ(Call([] { SaveVoices(1); }), 0);
    EXPECT_TRUE(ErrorFlag);
    EXPECT_TRUE(Tones().empty());
    EXPECT_FALSE(h.ScreenShows("===> Save"));  // the whole action's screen is restored
    EXPECT_TRUE(fs::is_empty(h.dir));
}

}  // namespace
