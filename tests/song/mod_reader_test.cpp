/*
 * Builds small modules in memory, writes them to disk and checks what the program accepts, cuts or
 * refuses. Each module goes through start-up first, which fills the header fields of the global
 * Song and ends with exit code 2 on a refusal. Tracks and samples are loaded in a second step that
 * builds on what the first left in Song, so the order of the two cannot change. Tests that run a
 * table of cases make a new Harness for each case, the others share the fixture's.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "harness/first_pause_screen.h"
#include "harness/harness.h"
#include "harness/mod_builder.h"
#include "platform/heap.h"
#include "shell/mod_loading.h"
#include "song/song.h"
#include "ui/messages.h"

namespace {

const std::string kNotValid = "ERROR! \xAFThis is not a valid MOD-file!\xAE";
const std::string kTooLong = "ERROR! \xAFSample has more than 62000 bytes!\xAE";
const std::string kNotFourChannels = "ERROR! \xAFOnly 4-channel MOD-files can be edited!\xAE";

class ModReader : public ::testing::Test {
protected:
    // Analyses the file as start-up does (/TAB ends right after the table).
    int Analyse(const std::string& bytes) {
        h.WriteFile("SONG.MOD", bytes);
        return h.Run({"SONG.MOD", "/TAB"});
    }
    int Analyse(const ModBuilder& mod) { return Analyse(mod.Build()); }
    // Then loads tracks and samples on the main screen.
    int Load() {
        h.host.screenPhase = true;
        return h.Call([] { LoadModData(); });
    }
    bool Said(const std::string& text) const { return h.host.lineOutput.find(text) != std::string::npos; }

    Harness h;
};

TEST(ModReaderCases, TheFirst1100BytesMustBeThere) {
    struct Case {
        size_t size;
        int exitCode;
    };
    for (Case c : {Case{0, 2}, Case{1099, 2}, Case{1100, 0}}) {
        Harness local;
        std::string bytes = ModBuilder{}.Build();
        bytes.resize(c.size, '\0');
        local.WriteFile("SONG.MOD", bytes);
        EXPECT_EQ(local.Run({"SONG.MOD", "/TAB"}), c.exitCode) << c.size;
        EXPECT_EQ(local.host.lineOutput.find(kNotValid) != std::string::npos, c.exitCode == 2) << c.size;
    }
}

TEST_F(ModReader, A1100ByteFileLoadsWithEmptyCellsForTheMissingTrackData) {
    ModBuilder mod;
    // Track data starts at 1084 and a cell has 4 bytes, so the 16 bytes up to 1100 are the four
    // cells of step 0: this one is there, the one below at 1084 + 16 is not.
    mod.Cell(1, 0, 1) = {0x1AC, 17, 0xC, 0x40};
    mod.Cell(1, 1, 1) = {0x123, 1, 0, 0};  // byte 1100 on: not in the file
    std::string bytes = mod.Build();
    bytes.resize(1100);
    ASSERT_EQ(Analyse(bytes), 0);
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(TrackAt(1)->Cell(0, 1), (TrackCell{0x1AC, 17, 0xC, 0x40}));
    EXPECT_EQ(TrackAt(1)->Cell(1, 1), EmptyCell);
    EXPECT_EQ(TrackAt(2), nullptr);
}

TEST(ModReaderCases, Byte1080DecidesTheVariant) {
    struct Case {
        char first;
        bool longFormat;
    };
    for (Case c : {Case{20, false}, Case{21, true}, Case{'M', true}}) {
        Harness local;
        ModBuilder mod;
        mod.tag = std::string(1, c.first) + "xyz";
        local.WriteFile("SONG.MOD", mod.Build());
        ASSERT_EQ(local.Run({"SONG.MOD", "/TAB"}), 0);
        EXPECT_EQ(Song.longFormat, c.longFormat) << int(c.first);
        EXPECT_EQ(Song.maxVoice, c.longFormat ? 31 : 15);
        if (c.longFormat) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(Song.formatTag), 4), mod.tag);
        }
    }
}

// Without a tag the header has 20 bytes of title, 15 records of 30, the length, the restart byte
// and 128 sequence entries, 600 in all, and the tracks follow at once. Entry 1 names track 2, so
// the samples begin at 600 + 2 * 1024 = 2648.
TEST_F(ModReader, ShortModulesHaveTheirOwnLayout) {
    ModBuilder mod;
    mod.longFormat = false;
    mod.songLength = 2;
    mod.restartByte = 0x78;
    mod.sequence[0] = 1;
    mod.Cell(2, 63, 4) = {856, 15, 0xF, 6};
    mod.SetVoice(15, "LAST", PatternBytes(10, 3), 40);
    ASSERT_EQ(Analyse(mod), 0);
    EXPECT_EQ(Song.trackCount, 2);
    EXPECT_EQ(Song.songLength, 2);
    EXPECT_EQ(Song.restartByte, 0x78);
    EXPECT_EQ(Song.usedVoices, 15);
    EXPECT_EQ(Song.sampleDataOffset, 600u + 2048);
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(TrackAt(2)->Cell(63, 4), (TrackCell{856, 15, 0xF, 6}));
    // Samples are signed in the file and unsigned in memory; flipping the top bit converts them.
    EXPECT_EQ(Song.voices[15].data[0], uint8_t(PatternBytes(10, 3)[0] ^ 0x80));
}

// Lengths count words of two bytes. One or two words are taken as empty, and the limit lies
// between 30500 and 30501 words. 32768 words are 65536 bytes, which would be 0 in 16 bits, so the
// check has to come before the product is narrowed.
TEST(ModReaderCases, LengthWords) {
    struct Case {
        uint16_t words;
        int exitCode;
        uint16_t length;
    };
    for (Case c : {Case{1, 0, 0}, Case{2, 0, 0}, Case{3, 0, 6}, Case{30500, 0, 61000}, Case{30501, 2, 0},
                   Case{32768, 2, 0}, Case{65535, 2, 0}}) {
        Harness local;
        ModBuilder mod;
        mod.voices[1].lengthWords = c.words;
        mod.voices[1].volume = 50;
        local.WriteFile("SONG.MOD", mod.Build());
        EXPECT_EQ(local.Run({"SONG.MOD", "/TAB"}), c.exitCode) << c.words;
        EXPECT_EQ(local.host.lineOutput.find(kTooLong) != std::string::npos, c.exitCode == 2) << c.words;
        if (c.exitCode != 0) continue;
        EXPECT_EQ(Song.voices[1].length, c.length) << c.words;
        // An emptied voice loses its volume of 50 too. Even with no data in the module, usedVoices
        // stays at 1.
        EXPECT_EQ(Song.voices[1].volume, c.length ? 50 : 0) << c.words;
        EXPECT_EQ(Song.sampleBytesTotal, c.length);
        EXPECT_EQ(Song.usedVoices, 1);
    }
}

// The values are words, and the sample has 2000 of them. The start is cut first and the length
// then to what remains: 100 and 2000 give 1900, 3000 and 5 give 2000 and 0. In the last case a
// 16-bit sum would wrap to 65534, yet the result must still be 2000 and 0.
TEST(ModReaderCases, LoopsAreCutToTheSample) {
    struct Case {
        uint16_t loopStart, loopLength, wantStart, wantLength;
    };
    for (Case c : {Case{3000, 5, 2000, 0}, Case{100, 2000, 100, 1900}, Case{100, 500, 100, 500}, Case{0, 2000, 0, 2000},
                   Case{65535, 65535, 2000, 0}}) {
        Harness local;
        ModBuilder mod;
        mod.voices[1].lengthWords = 2000;  // 4000 bytes
        mod.voices[1].loopStart = c.loopStart;
        mod.voices[1].loopLength = c.loopLength;
        local.WriteFile("SONG.MOD", mod.Build());
        ASSERT_EQ(local.Run({"SONG.MOD", "/TAB"}), 0);
        EXPECT_EQ(Song.voices[1].loopStart, c.wantStart) << c.loopStart << " " << c.loopLength;
        EXPECT_EQ(Song.voices[1].loopLength, c.wantLength) << c.loopStart << " " << c.loopLength;
    }
}

// The song is one position long, yet entry 100 names track 6, so six tracks are read and the
// samples start at 1084 + 6 * 1024 = 7228. Counting the played entries alone would take track data
// for samples.
TEST_F(ModReader, EveryEntryOfTheSequenceCountsForTheTracks) {
    ModBuilder mod;
    mod.songLength = 1;
    mod.sequence[100] = 5;
    mod.Cell(6, 10, 3) = {0xFFF, 31, 0xE, 0x91};
    mod.SetVoice(2, "KICK", PatternBytes(8, 1));
    ASSERT_EQ(Analyse(mod), 0);
    EXPECT_EQ(Song.trackCount, 6);
    EXPECT_EQ(Song.sampleDataOffset, 1084u + 6 * 1024);
    ASSERT_EQ(Load(), 0);
    ASSERT_NE(TrackAt(6), nullptr);
    EXPECT_EQ(TrackAt(7), nullptr);
    EXPECT_EQ(TrackAt(6)->prev, TrackAt(5));
    EXPECT_EQ(TrackAt(6)->Cell(10, 3), (TrackCell{0xFFF, 31, 0xE, 0x91}));
    const std::string expected = PatternBytes(8, 1);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(Song.voices[2].data[k], uint8_t(expected[k] ^ 0x80));
    EXPECT_FALSE(ChangedFlag);
}

TEST(ModReaderCases, TrackNumbersAbove127AreRefused) {
    for (uint8_t entry : {uint8_t{128}, uint8_t{255}}) {
        Harness local;
        ModBuilder mod;
        mod.sequence[127] = entry;  // behind the song, still refused
        local.WriteFile("SONG.MOD", mod.Build());
        EXPECT_EQ(local.Run({"SONG.MOD", "/TAB"}), 2);
        EXPECT_NE(local.host.lineOutput.find(kNotValid), std::string::npos);
    }
}

TEST_F(ModReader, SongLengthsAbove128AreKept) {
    ModBuilder mod;
    mod.songLength = 200;  // kept, never refused
    mod.sequence[127] = 127;
    mod.tracks.resize(128);
    ASSERT_EQ(Analyse(mod), 0);
    EXPECT_EQ(Song.songLength, 200);
    EXPECT_EQ(Song.trackCount, 128);
}

// Voices 1, 3 and 31 have data and give three dots; the 4 bytes of voice 2 are taken as empty and
// give none. usedVoices is the highest voice with data, not their number.
TEST_F(ModReader, TheConsoleShowsOneDotPerVoiceWithData) {
    ModBuilder mod;
    mod.SetVoice(1, "A", PatternBytes(6, 1));
    mod.voices[2].lengthWords = 2;  // empty
    mod.SetVoice(3, "C", PatternBytes(100, 2));
    mod.SetVoice(31, "Z", PatternBytes(20, 3));
    ASSERT_EQ(Analyse(mod), 0);
    EXPECT_TRUE(Said("Analysing SONG.MOD \xF9\xF9\xF9 o.k.\n")) << h.host.lineOutput;
    EXPECT_EQ(Song.usedVoices, 31);
}

TEST_F(ModReader, TitlesAndNamesLoseControlCharactersAndTrailingBlanks) {
    ModBuilder mod;
    // The explicit 12 takes in the literal's closing zero, which with 8 more fills the 20-byte
    // title field. A control character inside becomes a blank, those at the end go.
    mod.title = std::string("My\x01song\x1F   ", 12) + std::string(8, '\0');
    mod.voices[4].name = std::string("bass\0\0x ", 8) + std::string(5, ' ') + std::string(9, '\0');
    ASSERT_EQ(Analyse(mod), 0);
    EXPECT_EQ(Song.title, "My song");
    EXPECT_EQ(Song.voices[4].name, "bass  x");
}

TEST_F(ModReader, AFullTitleIsKeptWhole) {
    ModBuilder mod;
    mod.title = "ABCDEFGHIJKLMNOPQRST";
    ASSERT_EQ(Analyse(mod), 0);
    EXPECT_EQ(Song.title, "ABCDEFGHIJKLMNOPQRST");
}

// Voices 1 and 2 are emptied in memory, but their 4 + 2 bytes still lie in the file. Voice 3
// begins behind them, so the reader has to step over the declared length, not the kept one.
TEST_F(ModReader, EmptiedVoicesKeepTheirBytesOutOfTheNextVoice) {
    ModBuilder mod;
    mod.voices[1].lengthWords = 2;
    mod.voices[1].sampleBytes = "\x11\x22\x33\x44";
    mod.voices[2].lengthWords = 1;
    mod.voices[2].sampleBytes = "\x55\x66";
    mod.SetVoice(3, "REAL", "\x01\x02\x03\x04\x05\x06");
    ASSERT_EQ(Analyse(mod), 0);
    EXPECT_EQ(Song.sampleBytesTotal, 6u);
    ASSERT_EQ(Load(), 0);
    EXPECT_TRUE(Song.voices[1].data.empty());
    EXPECT_TRUE(Song.voices[2].data.empty());
    EXPECT_EQ(Song.voices[3].data, (std::vector<uint8_t>{0x81, 0x82, 0x83, 0x84, 0x85, 0x86}));
}

// The 40000 words of voice 1 would bring the too-long message; getting the channel message and no
// dot shows that the tag is judged first.
TEST(ModReaderCases, TagsNameTheChannelCount) {
    // A count no MOD can hold is refused before any voice is looked at.
    for (const char* tag : {"0CHN", "00CH", "33CH", "99CN", "TDZ0"}) {
        Harness local;
        ModBuilder mod;
        mod.tag = tag;
        mod.voices[1].lengthWords = 40000;  // would be refused too, but later
        local.WriteFile("SONG.MOD", mod.Build());
        EXPECT_EQ(local.Run({"SONG.MOD", "/TAB"}), 2) << tag;
        EXPECT_NE(local.host.lineOutput.find(kNotFourChannels), std::string::npos) << tag;
        EXPECT_EQ(local.host.lineOutput.find("\xF9"), std::string::npos) << tag;
    }
    // A tag with a count from 1 to 32 passes and sets channelCount, also when it is not 4. Tags
    // with no readable count, such as TDZX or XYZW, are taken as 4 channels.
    struct Case {
        const char* tag;
        int channels;
    } const cases[] = {{"6CHN", 6}, {"8CHN", 8}, {"1CHN", 1}, {"10CH", 10}, {"16CN", 16}, {"32CH", 32}, {"TDZ6", 6},
                       {"TDZ1", 1}, {"FLT8", 8}, {"OCTA", 8}, {"OKTA", 8},  {"CD61", 6},  {"CD81", 8},  {"FA06", 6},
                       {"FA08", 8}, {"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4},  {"4CHN", 4},  {"04CH", 4},  {"04CN", 4},
                       {"TDZ4", 4}, {"TDZX", 4}, {"6CHX", 4}, {"XYZW", 4}};
    for (const Case& c : cases) {
        Harness local;
        ModBuilder mod;
        mod.tag = c.tag;
        local.WriteFile("SONG.MOD", mod.Build());
        EXPECT_EQ(local.Run({"SONG.MOD", "/TAB"}), 0) << c.tag;
        EXPECT_EQ(Song.channelCount, c.channels) << c.tag;
    }
}

// Other module formats named .mod: refused before any voice is looked at,
// and the file stays as it is. Each signature sits on a module whose bytes
// would otherwise pass as a MOD.
TEST(ModReaderCases, OtherFormatsAreRefusedBeforeTheVoices) {
    struct Case {
        uint32_t offset;
        std::string signature;
    } const cases[] = {
        {0, "Extended Module: "}, {44, "SCRM"}, {0, "IMPM"},    {0, std::string("MTM\x10", 4)}, {0, "MMD1"},
        {0, "OKTASONG"},          {0, "DBM0"},  {0, "ziRCONia"}};
    ModBuilder mod;
    mod.SetVoice(1, "kick", PatternBytes(200, 1));
    for (const Case& c : cases) {
        Harness local;
        std::string bytes = mod.Build();
        bytes.replace(c.offset, c.signature.size(), c.signature);
        local.WriteFile("SONG.MOD", bytes);
        EXPECT_EQ(local.Run({"SONG.MOD", "/TAB"}), 2) << c.signature;
        EXPECT_NE(local.host.lineOutput.find(kNotValid), std::string::npos) << c.signature;
        EXPECT_EQ(local.host.lineOutput.find("\xF9"), std::string::npos) << c.signature;
        EXPECT_EQ(local.ReadFile("SONG.MOD"), bytes) << c.signature;
    }
    // The same module without a signature loads.
    Harness local;
    // The counter-check: a dot does appear for this voice, so its absence above means the refusal
    // came first.
    local.WriteFile("SONG.MOD", mod.Build());
    EXPECT_EQ(local.Run({"SONG.MOD", "/TAB"}), 0);
    EXPECT_NE(local.host.lineOutput.find("\xF9"), std::string::npos);
}

// The high nibble is dropped: 0xF7 gives 7. Unlike the volume, the finetune of an empty voice is
// kept.
TEST_F(ModReader, FinetuneIsTheLowNibbleOfItsByte) {
    ModBuilder mod;
    mod.SetVoice(1, "A", PatternBytes(10, 1)).finetune = 0xF7;
    mod.SetVoice(2, "B", PatternBytes(10, 2)).finetune = 0x0F;
    mod.voices[3].finetune = 0x08;  // empty voices keep theirs too
    ASSERT_EQ(Analyse(mod), 0);
    EXPECT_EQ(Song.voices[1].finetune, 7);
    EXPECT_EQ(Song.voices[2].finetune, 15);
    EXPECT_EQ(Song.voices[3].finetune, 8);
    EXPECT_EQ(Song.voices[4].finetune, 0);
}

// Entry 1 in the sequence makes two tracks, 2048 bytes, and the voices add up to 300 + 6, the
// totals expected in the box. Load() is not used because it prepares h.host, and here another host
// takes the screen.
TEST_F(ModReader, LoadingShowsBothBarsInItsBox) {
    ModBuilder mod;
    mod.sequence[3] = 1;
    mod.SetVoice(1, "A", PatternBytes(300, 1));
    mod.SetVoice(9, "B", PatternBytes(6, 2));
    ASSERT_EQ(Analyse(mod), 0);
    FirstPauseHost pause;
    pause.screenPhase = true;
    SetActiveHost(&pause);
    EXPECT_EQ(h.Call([] { LoadModData(); }), 0);
    SetActiveHost(&h.host);
    ExpectModProgressBox(pause, "Reading", 2048, 306, 0x2A);
}

// The heap after start-up and the loading box: two editor images, the chain
// head and the box's saved screen.
constexpr int32_t kHeapBeforeTracks = 2 * 4001 + 1288 + 4002;

// kHeapBeforeTracks is 8002 + 1288 + 4002 = 13292. 128 tracks take 164864 bytes at 1288 each but
// 134400 at 1050, and 25000 must stay free besides; the heap here is one byte short of that sum.
TEST_F(ModReader, TracksNeedTheirTrueSize) {
    ModBuilder mod;
    mod.sequence[0] = 127;
    mod.tracks.resize(128);
    // Enough for 128 tracks counted at 1050 bytes, not at their true 1288.
    ResetHeap(kHeapBeforeTracks + 25000 + 128 * 1288 - 1);
    ASSERT_EQ(Analyse(mod), 0);
    h.Key(' ');
    EXPECT_EQ(Load(), 1);
    EXPECT_TRUE(h.ScreenShows("Not enough memory to store tracks"));
    EXPECT_TRUE(h.ScreenShows("P R O G R A M M E  A B O R T E D !"));
    EXPECT_EQ(TrackAt(1), nullptr);
    EXPECT_GE(HeapLargestFree(), 0);
}

// One byte more than in the test above, which settles the exact limit.
TEST_F(ModReader, TracksThatJustFitAreLoaded) {
    ModBuilder mod;
    mod.sequence[0] = 127;
    mod.tracks.resize(128);
    ResetHeap(kHeapBeforeTracks + 25000 + 128 * 1288);
    ASSERT_EQ(Analyse(mod), 0);
    ASSERT_EQ(Load(), 0);
    EXPECT_NE(TrackAt(128), nullptr);
}

// The one track fits with its 25000 spare bytes, but the heap has 59999 left for a voice of 60000,
// so the stop comes at the samples.
TEST_F(ModReader, SamplesThatDoNotFitEndTheProgram) {
    ModBuilder mod;
    mod.SetVoice(1, "BIG", PatternBytes(60000, 1));
    ResetHeap(kHeapBeforeTracks + 1288 + 25000 + 59999);
    ASSERT_EQ(Analyse(mod), 0);
    h.Key(' ');
    EXPECT_EQ(Load(), 1);
    EXPECT_TRUE(h.ScreenShows("Not enogh memory to store samples"));
}

// Of 200 sample bytes 50 remain: indexes 0 to 49 of voice 1 are real, while index 50 and the whole
// of voice 2 are 128, the middle of the unsigned range.
TEST_F(ModReader, SampleDataMissingAtTheEndIsSilence) {
    ModBuilder mod;
    mod.SetVoice(1, "A", PatternBytes(100, 1));
    mod.SetVoice(2, "B", PatternBytes(100, 2));
    std::string bytes = mod.Build();
    bytes.resize(bytes.size() - 150);  // half of voice 1 is there
    ASSERT_EQ(Analyse(bytes), 0);
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(Song.voices[1].data[49], uint8_t(PatternBytes(100, 1)[49] ^ 0x80));
    EXPECT_EQ(Song.voices[1].data[50], 128);
    EXPECT_EQ(Song.voices[2].data, std::vector<uint8_t>(100, 128));
}

// The file ends at 2116, 8 bytes into track 2, so channels 1 and 2 of step 0 are there and channel
// 3 is not. Track 3 is still made, with empty cells, and voice 1 is silence.
TEST_F(ModReader, TrackDataMissingAtTheEndGivesEmptyCells) {
    ModBuilder mod;
    mod.sequence[0] = 2;
    for (int t = 1; t <= 3; ++t) mod.Cell(t, 0, 1) = {300, uint8_t(t), 1, 2};
    mod.SetVoice(1, "A", PatternBytes(50, 1));
    std::string bytes = mod.Build();
    bytes.resize(1084 + 1024 + 8);  // track 2 has two cells
    ASSERT_EQ(Analyse(bytes), 0);
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(TrackAt(1)->Cell(0, 1), (TrackCell{300, 1, 1, 2}));
    EXPECT_EQ(TrackAt(2)->Cell(0, 1), (TrackCell{300, 2, 1, 2}));
    EXPECT_EQ(TrackAt(2)->Cell(0, 3), EmptyCell);
    EXPECT_EQ(TrackAt(3)->Cell(0, 1), EmptyCell);
    EXPECT_EQ(Song.voices[1].data, std::vector<uint8_t>(50, 128));
}

TEST_F(ModReader, ADirectoryIsNoModule) {
    std::filesystem::create_directory(h.Path("SONG.MOD"));
    EXPECT_EQ(h.Run({"SONG.MOD", "/TAB"}), 2);
    EXPECT_TRUE(Said("ERROR! \xAFMOD-file not found. Check path & filename!\xAE"));
}

// Without /TAB the run goes on past the analysis, and the queued Esc ends it. The time stamp is
// compared as well as the bytes, since a rewrite with the same contents would only show there.
TEST_F(ModReader, TheWholeProgramReadsAndLeavesTheFileAsItWas) {
    ModBuilder mod;
    mod.title = "keep me";
    mod.sequence[1] = 3;
    mod.SetVoice(1, "A", PatternBytes(1000, 1), 30).loopStart = 100;
    mod.Cell(4, 5, 2) = {428, 1, 0xC, 0x20};
    const std::string bytes = mod.Build();
    h.WriteFile("Song.mod", bytes);
    auto stamp = std::filesystem::last_write_time(h.Path("Song.mod"));
    h.Esc();
    EXPECT_EQ(h.Run({"Song.mod"}), 0);
    EXPECT_EQ(h.ReadFile("Song.mod"), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(h.Path("Song.mod")), stamp);
    EXPECT_TRUE(Said("Analysing SONG.MOD \xF9 o.k.\n"));
}

}  // namespace
