// The voice file browser inside the whole program: L, O and the path
// prompt open it on the current directory; keys through the main loop, the
// screen as the user sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "harness/harness.h"
#include "harness/sound_files.h"
#include "library/library_fixture.h"
#include "library/voice_browser.h"
#include "library/voice_index.h"
#include "settings/run_settings.h"
#include "shell/program_state.h"
#include "shell/startup.h"
#include "song/song.h"
#include "soundfiles/sound_import.h"

#include <sndfile.h>

namespace fs = std::filesystem;

namespace {

// The tones of the error alarm, in the order in which they must sound.
const std::vector<uint16_t> kAlarm = {1000, 500, 250, 750};

// A new short song; L (or Ctrl+L), O and Enter on the offered directory open the browser.
void OpenBrowser(Harness& h, uint8_t key = 'l') { h.Key('s').Key(key).Key('o').Enter(); }

std::string Line(const Harness& h, int r) { return h.TextAt(5, 10 + r, 71); }
// The name starts one column into the line; 12 columns hold an 8.3 file name.
std::string FileOnLine(const Harness& h, int r) { return TrimRight(h.TextAt(6, 10 + r, 12)); }
// Compares the background half of the attribute, since the foreground changes from piece to piece
// along a line.
bool Highlighted(const Harness& h, int r) { return (h.AttrAt(5, 10 + r) & 0xF0) == (Shell.HighlightAttr & 0xF0); }
// Goes by the key hints at the foot of the screen, which the browser shows while it is open.
bool BrowserShown(const Harness& h) { return h.ScreenShows("[ESC]: Abort; [SPACE]: Select"); }

long TonesOf(const Harness& h, uint16_t hz) {
    std::vector<uint16_t> tones = h.Tones();
    return std::count(tones.begin(), tones.end(), hz);
}

// The four tones must follow one another directly; other tones before or after them do no harm.
bool Alarmed(const Harness& h) {
    std::vector<uint16_t> tones = h.Tones();
    return std::search(tones.begin(), tones.end(), kAlarm.begin(), kAlarm.end()) != tones.end();
}

// The keys must be queued before this call. A run that ends with kKeysExhausted used up its script
// with the program still running, so the screen can be checked as the last key left it.
int RunNewSong(Harness& h) { return h.Run({"NEW", "/C"}); }

TEST(VoiceBrowser, EntriesShowNameLengthLoopAndVolumeInTheirColours) {
    Harness h;
    h.WriteFile("BASS.VCE", TaggedFile("Bass", 7, 8, 32, Ramp(40)));
    h.WriteFile("TINY.RAW", AsText(Ramp(40)));
    OpenBrowser(h);
    ASSERT_EQ(RunNewSong(h), Harness::kKeysExhausted);
    EXPECT_EQ(Line(h, 0), " BASS.VCE     : BASS                   = 0049 bytes \xB3 0007/0008 \xB3  50% ");
    EXPECT_EQ(Line(h, 1), " TINY.RAW     : TINY.RAW               = 0028 bytes \xB3 0000/0001 \xB3 100% ");
    EXPECT_EQ(Line(h, 2), std::string(71, ' '));
    EXPECT_EQ(h.TextAt(3, 24, 74), "[\x18,\x19,POS1]: Move; [S]: Search; [0..9]: Play; [ESC]: Abort; [SPACE]: Select");
    EXPECT_EQ(h.CharAt(4, 9), 0xC9);
    EXPECT_EQ(h.AttrAt(4, 9), 0x3F);
    // The cursor line on the highlight's background, the others on cyan.
    const std::pair<int, int> pieces[] = {{5, 0xB}, {19, 0xF}, {20, 0xF}, {46, 0xA}, {57, 0xF}, {58, 0x0}, {71, 0x0}};
    for (auto [column, foreground] : pieces) {
        EXPECT_EQ(h.AttrAt(column, 10), (Shell.HighlightAttr & 0xF0) | foreground) << column;
        EXPECT_EQ(h.AttrAt(column, 11), 0x30 | foreground) << column;
    }
}

TEST(VoiceBrowser, MovesScrollAndRefuseAtBothEnds) {
    struct Case {
        const char* what;
        std::function<void(Harness&)> keys;
        long refusals;
        std::vector<std::string> firstAndLast;  // window lines 0 and 12
        int cursorLine;
    };
    auto downs = [](int n) {
        return [n](Harness& h) {
            for (int i = 0; i < n; ++i) h.Extended(scan::Down);
        };
    };
    const Case cases[] = {
        {"Up on the first entry, then down to line 12",
         [&](Harness& h) {
             h.Extended(scan::Up);
             downs(12)(h);
         },
         1,
         {"V00.RAW", "V12.RAW"},
         12},
        {"Down on line 12 scrolls", downs(13), 0, {"V01.RAW", "V13.RAW"}, 12},
        {"Down on the last entry", downs(15), 1, {"V02.RAW", "V14.RAW"}, 12},
        {"Home",
         [&](Harness& h) {
             downs(14)(h);
             h.Extended(scan::Home);
         },
         0,
         {"V00.RAW", "V12.RAW"},
         0},
        {"Up on line 0 scrolls back",
         [&](Harness& h) {
             downs(14)(h);
             for (int i = 0; i < 13; ++i) h.Extended(scan::Up);
         },
         0,
         {"V01.RAW", "V13.RAW"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        for (int i = 0; i < 15; ++i) h.WriteFile((i < 10 ? "V0" : "V") + std::to_string(i) + ".RAW", AsText(Ramp(100)));
        OpenBrowser(h);
        c.keys(h);
        ASSERT_EQ(RunNewSong(h), Harness::kKeysExhausted);
        EXPECT_EQ(TonesOf(h, 60), c.refusals);
        EXPECT_EQ(FileOnLine(h, 0), c.firstAndLast[0]);
        EXPECT_EQ(FileOnLine(h, 12), c.firstAndLast[1]);
        for (int r = 0; r <= 12; ++r) EXPECT_EQ(Highlighted(h, r), r == c.cursorLine) << r;
    }
}

TEST(VoiceBrowser, SearchFindsTheNextEntryAndKeepsTheCursorWhenThereIsNone) {
    struct Case {
        const char* what;
        std::string keys;
        std::string first;  // the cursor's entry, on line 0
        long lowTones;
    };
    // The cursor starts on 2.VCE, as the case with nothing typed shows. Its voice name contains
    // "drum" as well, so the first search must begin after the cursor to reach 1.VCE. The second
    // does not wrap round to 2.VCE: the cursor stays and one 40 Hz tone sounds. The first s or S
    // in each script opens the search prompt, the rest is typed into it.
    const Case cases[] = {
        {"DRUM from the first of two", "sdrum\r", "1.VCE", 0},
        {"DRUM again from the second", "sdrum\rS\r", "1.VCE", 1},
        {"a file name, in any case", "s3.v\r", "3.VCE", 0},
        {"nothing typed", "s\r", "2.VCE", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.WriteFile("1.VCE", TaggedFile("Drum", 0, 1, 64, Ramp(50)));
        h.WriteFile("2.VCE", TaggedFile("Bass drum", 0, 1, 64, Ramp(50)));
        h.WriteFile("3.VCE", TaggedFile("Piano", 0, 1, 64, Ramp(50)));
        OpenBrowser(h);
        h.Text(c.keys);
        ASSERT_EQ(RunNewSong(h), Harness::kKeysExhausted);
        EXPECT_EQ(FileOnLine(h, 0), c.first);
        EXPECT_TRUE(Highlighted(h, 0));
        EXPECT_EQ(TonesOf(h, 40), c.lowTones);
        // The search prompt must be gone again, whether or not something was found.
        EXPECT_FALSE(h.ScreenShows("Search for file- or voice-name"));
    }
    EXPECT_EQ(LastSearchText, "");  // each run starts afresh
}

TEST(VoiceBrowser, EscReturnsToThePathPromptAndSpaceLoadsTheChosenFile) {
    Harness h;
    // The files lie in a subdirectory, so the browser finds them only if the typed path is used.
    fs::create_directory(h.Path("lib"));
    h.WriteFile("lib/BASS.VCE", TaggedFile("Bass", 7, 8, 32, Ramp(200)));
    h.WriteFile("lib/KICK.WAV", AsText(Ramp(300)));
    // Esc in the browser comes back to the prompt, which offers the same directory.
    h.Key('s').Key('l').Key('o').Text("\x1Blib\r").Esc().Enter().Key(' ');
    ASSERT_EQ(RunNewSong(h), Harness::kKeysExhausted);
    EXPECT_FALSE(BrowserShown(h));
    EXPECT_FALSE(h.ScreenShows("Enter path-specification"));
    // The loaded file goes to voice 1, the current voice of a new song.
    const VoiceSlot& v = Song.voices[1];
    EXPECT_EQ(v.name, "Bass");
    EXPECT_EQ(v.loopStart, 7);
    EXPECT_EQ(v.volume, 32);
    // The samples alone arrive in the voice, without the 33 header bytes.
    EXPECT_EQ(v.data, Ramp(200));
    EXPECT_EQ(Shell.VoiceDir, h.dir + "/lib/");
    EXPECT_EQ(h.TextAt(11, 25, 22), "Bass                  ");
    EXPECT_EQ(h.TextAt(4, 7, 22), "Bass                  ");
    EXPECT_EQ(h.CharAt(79, 25), 0x13);  // changed
}

TEST(VoiceBrowser, DigitsWithoutACardPlayNothingAndAFileGoneShowsItsError) {
    for (bool onGoneFile : {false, true}) {
        SCOPED_TRACE(onGoneFile);
        Harness h;
        // The index lists B.RAW, which is gone; its totals still match the directory.
        h.WriteFile("A.RAW", AsText(Ramp(100)));
        h.WriteFile("X.RAW", AsText(Ramp(100)));
        h.WriteFile(IndexFileName,
                    IndexFile("2", "200", RawRecord("A.RAW", "A.RAW", 100) + RawRecord("B.RAW", "B.RAW", 100)));
        OpenBrowser(h);
        if (onGoneFile) h.Extended(scan::Down).Key('0').Key(' ').Extended(scan::Up);
        h.Key('0').Key('9');
        ASSERT_EQ(RunNewSong(h), Harness::kKeysExhausted);
        EXPECT_EQ(Alarmed(h), onGoneFile);
        EXPECT_FALSE(h.ScreenShows("File not found"));  // Space closed it
        EXPECT_TRUE(BrowserShown(h));
        EXPECT_TRUE(Highlighted(h, 0));
        if (!onGoneFile) continue;
        // It was there: without the key that closes it, the box waits on the screen.
        OpenBrowser(h);
        h.Extended(scan::Down).Key('0');
        ASSERT_EQ(RunNewSong(h), Harness::kKeysExhausted);
        EXPECT_TRUE(h.ScreenShows("File not found"));
    }
}

// Notes the rate the program has set whenever it waits during a playback.
class RateWatchingHost : public ManualHost {
public:
    std::vector<uint16_t> rates;

    bool WaitKeyOrWake(int timeoutMs) override {
        // A rate is added only when it differs from the last one noted, so many waits at one rate
        // leave a single entry.
        if (rates.empty() || rates.back() != Shell.CurrentRate) rates.push_back(Shell.CurrentRate);
        return ManualHost::WaitKeyOrWake(timeoutMs);
    }
};

TEST(VoiceBrowser, DigitsPlayTheWholeFileHeaderIncludedAtTheirPitch) {
    Harness h;
    RateWatchingHost host;
    // From here the program talks to this host instead of the harness's own, which is why the keys
    // below are added to it directly.
    SetActiveHost(&host);
    host.cardPort = 0x220;
    // The header names a loop at 4 of length 100; the browser must play past it to the end of the
    // file.
    const std::string file = TaggedFile("Bass", 4, 100, 64, Ramp(4000));
    h.WriteFile("BASS.VCE", file);
    for (PcKey k : {Plain('s'), Plain('l'), Plain('o'), Plain(key::Enter), Plain('0')}) host.AddKey(k);
    // Long after the first playback has ended by itself.
    host.AddKey(Plain('9'), 100000);
    EXPECT_EQ(h.Call([] { RunTracvox({"NEW", "/C"}); }), Harness::kKeysExhausted);
    // Must come before the test ends: host is declared after h and destroyed first, and the active
    // host must not point to it then.
    SetActiveHost(&h.host);
    // Unlooped, the 33 header bytes in front of the samples, twice.
    EXPECT_EQ(std::string(host.cardPlayed.begin(), host.cardPlayed.end()), file + file);
    // The digit picks the entry of the rate table: 0 the first, 9 the tenth.
    EXPECT_EQ(host.rates, (std::vector<uint16_t>{Shell.RateTable[0], Shell.RateTable[9]}));
    // After the playback the base rate is in force again.
    EXPECT_EQ(Shell.CurrentRate, Shell.BaseRate);
    EXPECT_TRUE(BrowserShown(h));
}

// Sound files the import reads are listed whatever their size, shown as
// the voice they give at the base rate (length, loop, full volume), played
// and loaded as the import converts them; the index keeps their own sizes.
TEST(VoiceBrowser, SoundFilesAreShownPlayedAndLoadedAsTheImportConvertsThem) {
    Harness h;
    const SoundLoop loop{22050, 44100};
    ASSERT_TRUE(
        WriteSound(h.Path("big.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, ToneFrames(44100, 44100, 2), &loop));
    ASSERT_TRUE(WriteSound(h.Path("kick.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, ToneFrames(22050, 5512, 1)));
    h.WriteFile("tiny.raw", AsText(Ramp(40)));
    const auto bigBytes = static_cast<uint32_t>(fs::file_size(h.Path("big.wav")));
    const auto kickBytes = static_cast<uint32_t>(fs::file_size(h.Path("kick.wav")));
    ASSERT_GT(bigBytes, 61000u);
    OpenBrowser(h);
    ASSERT_EQ(RunNewSong(h), Harness::kKeysExhausted);
    ASSERT_EQ(Shell.BaseRate, 8000);
    // 1 s and 0.25 s at 8000 Hz; the loop over the second half of big.wav.
    EXPECT_EQ(Line(h, 0), " big.wav      : big.wav                = 1F40 bytes \xB3 07D0/07D0 \xB3 100% ");
    EXPECT_EQ(Line(h, 1), " kick.wav     : kick.wav               = 07D0 bytes \xB3 0000/0001 \xB3 100% ");
    EXPECT_EQ(Line(h, 2), " tiny.raw     : tiny.raw               = 0028 bytes \xB3 0000/0001 \xB3 100% ");
    // Record 1, the totals; record 2, big.wav, with its size's low 16 bits.
    std::string index = h.ReadFile(IndexFileName);
    auto text = [&](size_t at) { return index.substr(at + 1, static_cast<uint8_t>(index[at])); };
    EXPECT_EQ(text(43), "3");
    EXPECT_EQ(text(56), std::to_string(bigBytes + kickBytes + 40));
    EXPECT_EQ(text(86), "big.wav");
    EXPECT_EQ(static_cast<uint8_t>(index[122]) | static_cast<uint8_t>(index[123]) << 8, bigBytes & 0xFFFF);

    // 0 plays big.wav converted, Space loads it, as I would import it.
    RateWatchingHost host;
    SetActiveHost(&host);
    host.cardPort = 0x220;
    ResetProgramState();  // a second run, now on the card's bus
    for (PcKey k : {Plain('s'), Plain('l'), Plain('o'), Plain(key::Enter), Plain('0')}) host.AddKey(k);
    host.AddKey(Plain(' '), 100000);
    EXPECT_EQ(h.Call([] { RunTracvox({"NEW", "/C"}); }), Harness::kKeysExhausted);
    SetActiveHost(&h.host);
    EXPECT_FALSE(BrowserShown(h));
    const VoiceSlot loaded = Song.voices[1];
    ASSERT_EQ(h.Call([&] { ImportSoundFile(h.Path("big.wav"), 2); }), 0);
    const VoiceSlot& imported = Song.voices[2];
    EXPECT_EQ(loaded.length, 8000);
    EXPECT_EQ(loaded.data, imported.data);
    EXPECT_EQ(std::vector<uint8_t>(host.cardPlayed.begin(), host.cardPlayed.end()), imported.data);
    EXPECT_EQ(loaded.name, imported.name);
    EXPECT_EQ(loaded.loopStart, 2000);
    EXPECT_EQ(loaded.loopLength, 2000);
    EXPECT_EQ(loaded.volume, 64);
}

TEST(VoiceBrowser, CtrlLBuildsTheIndexAnew) {
    // 12 is the code of Ctrl+L.
    for (uint8_t key : {uint8_t{'l'}, uint8_t{12}}) {
        SCOPED_TRACE(key);
        Harness h;
        h.WriteFile("A.RAW", AsText(Ramp(100)));
        // Count and total match the directory, so plain L keeps this index. The stored name is one
        // that reading the file could not give, which shows where the listed name came from.
        h.WriteFile(IndexFileName, IndexFile("1", "100", RawRecord("A.RAW", "STORED NAME", 100)));
        OpenBrowser(h, key);
        ASSERT_EQ(RunNewSong(h), Harness::kKeysExhausted);
        EXPECT_EQ(TrimRight(h.TextAt(21, 10, 22)), key == 12 ? "A.RAW" : "STORED NAME");
        EXPECT_EQ(h.ScreenShows("Creating new VOICE-Info file"), key == 12);
    }
}

}  // namespace
