/*
 * Saves songs built in memory and checks the files three ways: against expected bytes, through the
 * program's own reader and, where they are installed, through libxmp and libopenmpt. NewSong,
 * SetVoice and RichSong fill the global Song, Save writes it to Shell.ModFile, and CaptureSong
 * takes a copy that outlives it. ReadBack wipes Song before it loads the file, so an expectation
 * must be captured before that call, and after the save when the save repairs the sequence.
 * Failing saves that need limits or another user run in a forked child, and the last tests cover
 * the emergency and crash copies.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness/box_recording_host.h"
#include "harness/first_pause_screen.h"
#include "harness/harness.h"
#include "harness/reference_readers.h"
#include "platform/screen_memory.h"
#include "settings/run_settings.h"
#include "shell/emergency_copies.h"
#include "shell/mod_loading.h"
#include "shell/mod_saving.h"
#include "shell/program_state.h"
#include "song/note_tables.h"
#include "song/song.h"
#include "ui/messages.h"
#include "ui/text_utils.h"

namespace fs = std::filesystem;

namespace {

// One voice copied out of Song, so it survives the reset before reading back. length counts bytes,
// loopStart and loopLength count words of two bytes; data is unsigned with 128 as silence.
struct VoiceImage {
    std::string name;
    uint8_t volume, finetune;
    uint16_t length, loopStart, loopLength;
    std::vector<uint8_t> data;
};

// Everything a save must keep.
struct SongImage {
    std::string title;
    bool longFormat;
    std::vector<VoiceImage> voices;  // 1..maxVoice
    int trackCount;
    std::vector<TrackCell> cells;  // every track, in chain order
    std::array<uint8_t, 128> sequence;
    uint8_t songLength, restartByte;
    std::array<uint8_t, 4> formatTag;
};

SongImage CaptureSong() {
    SongImage image{Song.title, Song.longFormat, {}, Song.trackCount, {}, {}, Song.songLength, Song.restartByte, {}};
    for (int i = 1; i <= Song.maxVoice; ++i) {
        const VoiceSlot& s = Song.voices[i];
        image.voices.push_back({s.name, s.volume, s.finetune, s.length, s.loopStart, s.loopLength, s.data});
    }
    // The chain's head holds no track, so the walk starts behind it. Track t, counted from 0, ends
    // up at cell t * kCellsPerTrack.
    for (const TrackBlock* b = Song.chain.chainHead->next; b != nullptr; b = b->next)
        image.cells.insert(image.cells.end(), b->cells, b->cells + kCellsPerTrack);
    std::copy_n(Song.sequence, 128, image.sequence.begin());
    std::copy_n(Song.formatTag, 4, image.formatTag.begin());
    return image;
}

// Cells and sample data are compared with == inside EXPECT_TRUE, so a difference prints one line
// instead of thousands of values. The number of voices is asserted because the loop indexes both
// lists by it.
void ExpectSameSong(const SongImage& want, const SongImage& got) {
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.longFormat, want.longFormat);
    EXPECT_EQ(got.trackCount, want.trackCount);
    EXPECT_TRUE(got.cells == want.cells) << "track cells differ";
    EXPECT_EQ(got.sequence, want.sequence);
    EXPECT_EQ(got.songLength, want.songLength);
    EXPECT_EQ(got.restartByte, want.restartByte);
    EXPECT_EQ(got.formatTag, want.formatTag);
    ASSERT_EQ(got.voices.size(), want.voices.size());
    for (size_t i = 0; i < want.voices.size(); ++i) {
        SCOPED_TRACE("voice " + std::to_string(i + 1));
        const VoiceImage& w = want.voices[i];
        const VoiceImage& g = got.voices[i];
        EXPECT_EQ(g.name, w.name);
        EXPECT_EQ(g.volume, w.volume);
        EXPECT_EQ(g.finetune, w.finetune);
        EXPECT_EQ(g.length, w.length);
        EXPECT_EQ(g.loopStart, w.loopStart);
        EXPECT_EQ(g.loopLength, w.loopLength);
        EXPECT_TRUE(g.data == w.data) << "sample data differs";
    }
}

// A file that cannot be opened gives an empty string, so a missing save shows up as a wrong size.
std::string FileBytes(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// The files of the directory, hidden ones (a left-over temporary file) included.
std::vector<std::string> DirectoryNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Both outside readers must find in the file what the song holds: libxmp
// the samples, loops, volumes and finetunes; both the order list and cells.
void ExpectReferenceReadersAgree(const std::string& path, const SongImage& song) {
    // GTEST_SKIP leaves only this function: the caller goes on with its checks, and the test is
    // reported as skipped unless one fails.
    if (!ReferenceReadersAvailable()) GTEST_SKIP() << "libxmp and libopenmpt were not found";
    SCOPED_TRACE("reference readers on " + path);
    std::string bytes = FileBytes(path);
    ReferenceModule xmp = ReadWithLibxmp(bytes);
    ReferenceModule mpt = ReadWithLibopenmpt(bytes);
    // A 15-voice file has no tag: outside readers recognise one only by its samples.
    bool anySample =
        std::any_of(song.voices.begin(), song.voices.end(), [](const VoiceImage& v) { return v.length != 0; });
    if (!song.longFormat && !anySample) return;
    ASSERT_TRUE(xmp.loaded);
    ASSERT_TRUE(mpt.loaded);
    std::vector<int> played(song.sequence.begin(), song.sequence.begin() + std::min(128, int{song.songLength}));
    EXPECT_EQ(xmp.orders, played) << testing::PrintToString(xmp.orders);
    // An empty order list is no song: libopenmpt then plays the table as far as it names patterns.
    if (!played.empty()) {
        EXPECT_EQ(mpt.orders, played) << testing::PrintToString(mpt.orders);
    }
    for (size_t i = 0; i < song.voices.size() && i < xmp.samples.size(); ++i) {
        SCOPED_TRACE("voice " + std::to_string(i + 1));
        const VoiceImage& v = song.voices[i];
        const ReferenceSample& x = xmp.samples[i];
        // The reader's samples are signed, as in the file, so the copy is turned the same way.
        // With a loop from word 100 over 900 words only the first 2 * 1000 bytes are compared
        // below.
        std::vector<uint8_t> signedData(v.data);
        for (uint8_t& b : signedData) b ^= 0x80;
        // libxmp changes what lies behind a loop's end, which is never played.
        if (v.loopLength > 1) signedData.resize(std::min<size_t>(signedData.size(), 2 * (v.loopStart + v.loopLength)));
        std::vector<uint8_t> heard(x.data.begin(), x.data.begin() + std::min(x.data.size(), signedData.size()));
        EXPECT_EQ(x.data.size(), v.data.size());
        EXPECT_TRUE(heard == signedData) << "sample data differs";
        if (v.length == 0) continue;
        EXPECT_EQ(x.volume, v.volume);
        // The nibble moved up and read as signed: 5 gives 80, 8 gives -128, 15 gives -16.
        EXPECT_EQ(x.finetune, static_cast<int8_t>(v.finetune << 4));
        // A loop length of 1 word is how a voice without a loop is stored.
        EXPECT_EQ(x.looped, v.loopLength > 1);
        if (v.loopLength > 1) {
            EXPECT_EQ(x.loopStartBytes, 2 * v.loopStart);
            EXPECT_EQ(x.loopEndBytes, 2 * (v.loopStart + v.loopLength));
        }
    }
    for (int t = 0; t < song.trackCount; ++t) {
        // Unplayed tracks are passed over, so a test may keep cells in them that the outside
        // readers would not take for notes.
        if (std::find(played.begin(), played.end(), t) == played.end()) continue;
        ASSERT_GT(xmp.patterns.size(), size_t(t));
        ASSERT_GT(mpt.patterns.size(), size_t(t));
        for (int k = 0; k < kCellsPerTrack; ++k) {
            const TrackCell& cell = song.cells[size_t(t * kCellsPerTrack + k)];
            const ReferenceCell& x = xmp.patterns[size_t(t)][size_t(k)];
            const ReferenceCell& m = mpt.patterns[size_t(t)][size_t(k)];
            SCOPED_TRACE("track " + std::to_string(t + 1) + " cell " + std::to_string(k));
            EXPECT_EQ(x.instrument, cell.voice);
            EXPECT_EQ(m.instrument, cell.voice);
            EXPECT_EQ(x.note != 0, cell.period != 0);
            EXPECT_EQ(m.note != 0, cell.period != 0);
        }
    }
}

class ModWriter : public ::testing::Test {
protected:
    // SaveModFile shows its boxes on the active host, so host takes over from the one in h; its
    // boxes list then holds the texts shown.
    void SetUp() override {
        host.screenPhase = true;
        SetActiveHost(&host);
    }

    // Every subsystem as at program start (between cases of a table).
    void Fresh() {
        ResetProgramState();
        host.boxes.clear();
    }

    // A song as create mode leaves it, with tracks of empty cells.
    void NewSong(bool longFormat, int tracks, const std::string& file = "SONG.MOD") {
        InitSong();
        Song.longFormat = longFormat;
        CountVoices();
        TrackBlock* last = Song.chain.chainHead;
        // InsertTrackAfter returns the new block, so handing it back in appends at the end. The
        // count is kept by hand and must match the chain.
        for (int i = 0; i < tracks; ++i) last = InsertTrackAfter(last);
        Song.trackCount = static_cast<uint8_t>(tracks);
        Song.chain.currentTrack = Song.chain.chainHead->next;
        Shell.ModFile = file;
        ChangedFlag = true;
    }

    // length is in bytes, the loop values in words; the default loop length of 1 means no loop.
    void SetVoice(int i, const std::string& name, uint16_t length, uint8_t seed, uint8_t volume = 64,
                  uint16_t loopStart = 0, uint16_t loopLength = 1, uint8_t finetune = 0) {
        AllocVoiceData(i, length);
        VoiceSlot& slot = Song.voices[i];
        // k * 7 alone repeats every 256 bytes. The term k >> 5 adds 8 more over that distance, so
        // data shifted by 256 no longer matches, and the seed sets the voices apart.
        for (uint16_t k = 0; k < length; ++k) slot.data[k] = static_cast<uint8_t>(k * 7 + seed * 31 + (k >> 5));
        slot.name = name;
        slot.volume = volume;
        slot.loopStart = loopStart;
        slot.loopLength = loopLength;
        slot.finetune = finetune;
        CountVoices();
    }

    // A song that uses every field: high voice numbers, the largest period,
    // every effect nibble, odd and even voices, finetunes, a loop.
    void RichSong(bool longFormat) {
        NewSong(longFormat, 4);
        Song.title = "Round Trip";
        Song.songLength = 4;
        uint8_t order[] = {2, 0, 1, 2};
        // Entries count tracks from 0: tracks 3, 1, 2 and 3 are played and track 4 is not, which
        // its large period below relies on.
        std::copy_n(order, 4, Song.sequence);
        Song.restartByte = 0x7F;
        std::copy_n("M!K!", 4, Song.formatTag);
        // 15-voice modules of old knew no finetune (libopenmpt refuses one
        // that has it) and counted a loop's start in bytes (so does libxmp):
        // their loops start at 0 here.
        uint8_t fine = longFormat ? 1 : 0;
        SetVoice(1, "Bass drum", 4000, 1, 64, 100 * fine, 900, 5 * fine);
        SetVoice(2, "Odd one", 1001, 2, 40, 0, 1, 15 * fine);
        SetVoice(5, "", 0, 0, 0);
        Song.voices[5].name = "name only";
        // In the long format 10 + 290 words end exactly at the last of the 600 bytes, so cutting
        // the loop even one word short would show. 8 is the first finetune with its sign bit set.
        SetVoice(Song.maxVoice, "Last voice", 600, 3, 12, 10 * fine, 290, 8 * fine);
        int k = 0;
        for (TrackBlock* b = Song.chain.chainHead->next; b != nullptr; b = b->next) {
            for (int s = 0; s < kStepsPerTrack; s += 3, ++k) {
                // k runs on over the tracks, so with 22 cells in each the 88 cells go through the
                // four channels, the 16 effects and voices 1 and 2 in changing combinations.
                b->Cell(s, 1 + k % 4) = {PeriodTable[k % kTableNotes], static_cast<uint8_t>(k % 3 == 0 ? 2 : 1),
                                         static_cast<uint8_t>(k % 16), static_cast<uint8_t>(k * 13)};
            }
        }
        // The largest period, in a track that is not played (no note for
        // outside readers); a 15-voice reader outside refuses any period
        // that is not a note of its table.
        if (longFormat) TrackAt(4)->Cell(63, 4) = {4095, static_cast<uint8_t>(Song.maxVoice), 15, 255};
        TrackAt(3)->Cell(0, 2) = {0, static_cast<uint8_t>(Song.maxVoice), 0x0C, 0x20};
    }

    // Reads the file back through the program's own reader into a fresh song.
    SongImage ReadBack(const std::string& file) {
        ResetProgramState();
        InitSong();
        Shell.ModFile = file;
        int code = h.Call([] {
            // Analysis has to come first: it finds the track count and the place of the samples
            // that loading uses.
            AnalyseModFile();
            LoadModData();
        });
        EXPECT_EQ(code, 0) << "the reader refused " << file;
        SongImage image = CaptureSong();
        ExpectReferenceReadersAgree(file, image);
        return image;
    }

    // Gives 0 when SaveModFile returns, also after a refused save; whether the song was written
    // shows in ChangedFlag and the boxes.
    int Save() {
        return h.Call([] { SaveModFile(); });
    }

    Harness h;
    BoxRecordingHost host;
};

// A saved file holds padded odd voices: the expectation for reading it back.
SongImage AsReadBack(SongImage image) {
    // An odd length of 1001 becomes 1002 with 128 as the added byte. A 15-voice file stores no
    // tag, so M.K. is expected whatever the song held.
    for (VoiceImage& v : image.voices) {
        if (v.length % 2 == 0) continue;
        ++v.length;
        v.data.push_back(128);
    }
    if (!image.longFormat) std::copy_n("M.K.", 4, image.formatTag.begin());
    return image;
}

// 600 bytes of header without a tag, or 1084 with one, plus 1024 for the track give 1624 and 2108.
// The directory listing shows that no temporary file stays behind.
TEST_F(ModWriter, NewSongsHaveTheSizeOfHeaderAndOneTrack) {
    for (bool longFormat : {false, true}) {
        SCOPED_TRACE(longFormat ? "long" : "short");
        Fresh();
        NewSong(longFormat, 1);
        ASSERT_EQ(Save(), 0);
        EXPECT_EQ(FileBytes("SONG.MOD").size(), longFormat ? 2108u : 1624u);
        EXPECT_FALSE(ChangedFlag);
        EXPECT_TRUE(host.boxes.empty());
        EXPECT_EQ(DirectoryNames("."), std::vector<std::string>{"SONG.MOD"});
        ExpectReferenceReadersAgree("SONG.MOD", AsReadBack(CaptureSong()));
    }
}

TEST_F(ModWriter, F2InTheRunningProgramSavesTheCreatedSong) {
    // The run begins at start-up, so the screen phase is not on yet. It ends when the queued keys
    // are used up, the expected way out here.
    host.screenPhase = false;
    host.AddText("S");
    host.AddKey({true, scan::F2});
    EXPECT_EQ(h.Run({"NEW", "/C"}), Harness::kKeysExhausted);
    EXPECT_EQ(FileBytes("NEW.MOD").size(), 1624u);
    EXPECT_FALSE(ChangedFlag);
    EXPECT_TRUE(host.boxes.empty());
    ExpectReferenceReadersAgree("NEW.MOD", AsReadBack(CaptureSong()));
}

// Names as long as the file system allows, and a working directory that was
// deleted before the start (the module named by its absolute path).
TEST_F(ModWriter, F2SavesWhereverTheNameIsValid) {
    // 246 + 4 characters leave only 5 up to the usual limit of 255 for a name, too little for a
    // temporary name made by adding a longer ending.
    struct Case {
        const char* what;
        std::string parameter;
        bool deleteWorkingDirectory;
    } const cases[] = {
        {"a 250-character name", std::string(246, 'n') + ".mod", false},
        {"a deleted working directory", h.Path("NEW"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        if (c.deleteWorkingDirectory) {
            fs::create_directory("gone");
            fs::current_path("gone");
            fs::remove(h.Path("gone"));
        }
        host.screenPhase = false;
        host.AddText("S");
        host.AddKey({true, scan::F2});
        EXPECT_EQ(h.Run({c.parameter, "/C"}), Harness::kKeysExhausted);
        fs::current_path(h.dir);
        if (c.deleteWorkingDirectory) {
            EXPECT_EQ(Shell.VoiceDir, h.dir + "/") << "the module's own directory";
        }
        std::string saved = c.deleteWorkingDirectory ? "NEW.MOD" : c.parameter;
        EXPECT_EQ(FileBytes(saved).size(), 1624u);
        EXPECT_FALSE(ChangedFlag);
        EXPECT_TRUE(host.boxes.empty()) << testing::PrintToString(host.boxes);
        EXPECT_EQ(DirectoryNames("."), std::vector<std::string>{saved});
        fs::remove(saved);
    }
}

// The parameter dialog stores volumes up to 127; a MOD holds 64 at most.
TEST_F(ModWriter, VolumesAbove64AreWrittenAs64) {
    NewSong(true, 1);
    SetVoice(1, "loud", 400, 1, 127);
    SetVoice(2, "full", 400, 2, 64);
    SetVoice(3, "soft", 400, 3, 65);
    ASSERT_EQ(Save(), 0);
    EXPECT_EQ(Song.voices[1].volume, 127) << "the song in memory keeps it";
    std::string bytes = FileBytes("SONG.MOD");
    // Voice i has its 30-byte record at 20 + 30 * (i - 1); behind 22 bytes of name, 2 of length
    // and 1 of finetune comes the volume, byte 45 for voice 1.
    for (int i : {1, 2, 3}) EXPECT_EQ(uint8_t(bytes[20 + 30 * (i - 1) + 25]), 64) << i;
    if (!ReferenceReadersAvailable()) GTEST_SKIP() << "libxmp and libopenmpt were not found";
    ReferenceModule xmp = ReadWithLibxmp(bytes);
    ASSERT_TRUE(xmp.loaded);
    for (int i : {0, 1, 2}) EXPECT_EQ(xmp.samples[size_t(i)].volume, 64) << i;
}

TEST_F(ModWriter, SavedSongReadsBackTheSame) {
    for (bool longFormat : {true, false}) {
        SCOPED_TRACE(longFormat ? "long" : "short");
        Fresh();
        RichSong(longFormat);
        SongImage before = CaptureSong();
        ASSERT_EQ(Save(), 0);
        EXPECT_FALSE(ChangedFlag);
        // The marker behind the song names the last track.
        before.sequence[4] = 3;
        // In memory the save may change the marker and nothing else. This comparison has to come
        // before ReadBack, which replaces the song.
        ExpectSameSong(before, CaptureSong());
        ExpectSameSong(AsReadBack(before), ReadBack("SONG.MOD"));
    }
}

// Voice 1 has 5 bytes and is padded to 6, so its length field is 3 words, high byte first. It is
// followed by finetune 9, volume 33 (0x21), loop start 1 and loop length 1.
TEST_F(ModWriter, WritesTheRecordsAndSamplesByteForByte) {
    NewSong(true, 1);
    SetVoice(1, "abc", 5, 0, 33, 1, 1, 9);
    SetVoice(2, "def", 6, 1, 64);
    // Both ends and the middle of the unsigned range: flipping the top bit turns 0, 128, 255, 1,
    // 127 into 80 00 7F 81 FF, and the padding 128 into 00.
    std::copy_n(std::vector<uint8_t>{0, 128, 255, 1, 127}.data(), 5, Song.voices[1].data.data());
    ASSERT_EQ(Save(), 0);
    std::string file = FileBytes("SONG.MOD");
    ASSERT_EQ(file.size(), 2108u + 6 + 6);
    EXPECT_EQ(file.substr(20, 30),
              std::string("abc") + std::string(19, '\0') + std::string("\x00\x03\x09\x21\x00\x01\x00\x01", 8));
    EXPECT_EQ(file.substr(50 + 22, 2), std::string("\x00\x03", 2));
    EXPECT_EQ(file.substr(1080, 4), "M.K.");
    // Signed on disk, and the odd voice padded with one byte of silence.
    EXPECT_EQ(file.substr(2108, 6), std::string("\x80\x00\x7F\x81\xFF\x00", 6));
    std::vector<uint8_t> signedData(Song.voices[2].data);
    for (uint8_t& b : signedData) b ^= 0x80;
    EXPECT_EQ(file.substr(2114), std::string(signedData.begin(), signedData.end()));
    // The scratch area is left holding the last voice, converted.
    EXPECT_EQ(std::string(SampleBuffer, SampleBuffer + 6), file.substr(2114));
    ExpectReferenceReadersAgree("SONG.MOD", AsReadBack(CaptureSong()));
}

// The sample total counts the 300 + 5 bytes of the voices in memory, without the padding byte that
// the file gets; the track total is two tracks of 1024.
TEST_F(ModWriter, TheProgressBoxShowsWhatIsWritten) {
    FirstPauseHost pause;
    pause.screenPhase = true;
    SetActiveHost(&pause);
    NewSong(true, 2);
    SetVoice(1, "a", 300, 1);
    SetVoice(4, "b", 5, 2);
    ASSERT_EQ(Save(), 0);
    SetActiveHost(&host);
    // The second bar's ends are drawn in white, before its heading.
    ExpectModProgressBox(pause, "Writing", 2048, 305, 0x2F);
}

// The picture is taken at the first pause, which is the repair box, so it shows the progress box
// drawn but still without bars. Entry 5 exceeds the two tracks and becomes 1, the number of the
// last one.
TEST_F(ModWriter, RepairBoxesComeOverTheProgressBoxBeforeItsBars) {
    FirstPauseHost pause;
    pause.screenPhase = true;
    pause.AddKey({false, ' '});
    SetActiveHost(&pause);
    NewSong(true, 2);
    Song.songLength = 1;
    Song.sequence[0] = 5;
    ASSERT_EQ(Save(), 0);
    SetActiveHost(&host);
    EXPECT_EQ(pause.TextAt(41, 8, 8), "ERROR !!");
    EXPECT_EQ(pause.TextAt(10, 9, 1), "\xC9");
    EXPECT_EQ(pause.AttrsAt(10, 9, 1), "\x2F");
    EXPECT_EQ(pause.TextAt(12, 11, 1), " ");  // nothing written yet
    EXPECT_EQ(Song.sequence[0], 1);
    EXPECT_FALSE(ChangedFlag);
}

// Positions and track numbers count from 0, while the box texts count positions from 1: a repair
// at position 4 reads Pos.5.
struct RepairCase {
    const char* what;
    int tracks;
    int songLength;
    std::vector<std::pair<int, int>> entries;  // position, track number
    std::vector<std::string> boxes;
    std::vector<std::pair<int, int>> after;
};

TEST_F(ModWriter, RepairsTheSequenceWithOneBoxPerPlayedPosition) {
    // In the first case 3 tracks have the numbers 0 to 2, so 7 and 3 both become 2, with a box
    // each. The marker, again the last track's number, goes to position 5, right behind the song.
    // With 128 positions there is no room for a marker. Entries behind the song are mended too,
    // since the reader counts tracks from the whole table: 127 left at the end would make it
    // expect 128 tracks and miss the samples.
    const RepairCase cases[] = {
        {"entries beyond the tracks inside the song",
         3,
         5,
         {{1, 7}, {4, 3}},
         {"Track-Alloc. Table Pos.2: corrected!", "Track-Alloc. Table Pos.5: corrected!"},
         {{0, 0}, {1, 2}, {2, 0}, {3, 0}, {4, 2}, {5, 2}, {6, 0}}},
        {"an empty song only gets the marker", 3, 0, {{1, 1}, {2, 2}}, {}, {{0, 2}, {1, 1}, {2, 2}, {3, 0}}},
        {"a full song has no marker",
         2,
         128,
         {{0, 9}, {127, 5}, {126, 1}},
         {"Track-Alloc. Table Pos.1: corrected!", "Track-Alloc. Table Pos.128: corrected!"},
         {{0, 1}, {1, 0}, {126, 1}, {127, 1}}},
        {"the last track was deleted while played",
         2,
         3,
         {{0, 0}, {1, 1}, {2, 2}},
         {"Track-Alloc. Table Pos.3: corrected!"},
         {{0, 0}, {1, 1}, {2, 1}, {3, 1}}},
        {"entries behind the marker are mended silently",
         2,
         2,
         {{10, 50}, {11, 1}, {127, 127}},
         {},
         {{2, 1}, {10, 1}, {11, 1}, {127, 1}, {12, 0}}},
    };
    for (const RepairCase& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        NewSong(true, c.tracks);
        SetVoice(1, "v", 300, 4);
        Song.songLength = static_cast<uint8_t>(c.songLength);
        for (auto [p, v] : c.entries) Song.sequence[p] = static_cast<uint8_t>(v);
        host.Spaces(static_cast<int>(c.boxes.size()));
        ASSERT_EQ(Save(), 0);
        EXPECT_EQ(host.boxes, c.boxes);
        for (auto [p, v] : c.after) EXPECT_EQ(Song.sequence[p], v) << "position " << p;
        SongImage saved = CaptureSong();
        // Read back, the file has exactly the tracks written, so the voice is intact.
        EXPECT_EQ(FileBytes("SONG.MOD").size(), 1084u + 1024u * c.tracks + 300u);
        SongImage back = ReadBack("SONG.MOD");
        EXPECT_EQ(back.trackCount, c.tracks);
        EXPECT_EQ(back.sequence, saved.sequence);
        EXPECT_TRUE(back.voices[0].data == saved.voices[0].data);
    }
}

// Putting a new file under the name LINK.MOD would replace the link and lose the mode 0640 of its
// target. The link has to stay, with the new contents and the old mode in real.mod.
TEST_F(ModWriter, KeepsPermissionsAndReplacesTheFileALinkNames) {
    NewSong(false, 1, "LINK.MOD");
    h.WriteFile("real.mod", "old contents");
    chmod("real.mod", 0640);
    fs::create_symlink("real.mod", "LINK.MOD");
    ASSERT_EQ(Save(), 0);
    EXPECT_TRUE(fs::is_symlink("LINK.MOD"));
    EXPECT_EQ(FileBytes("real.mod").size(), 1624u);
    EXPECT_EQ(fs::status("real.mod").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(DirectoryNames("."), (std::vector<std::string>{"LINK.MOD", "real.mod"}));
    ExpectReferenceReadersAgree("real.mod", AsReadBack(CaptureSong()));
}

// The space closes the error box, and Esc then asks for confirmation because the failed save left
// the song changed. The run stops there for want of keys, with the question still on the screen.
TEST_F(ModWriter, MissingDirectoryShowsOneBoxAndEscStillAsks) {
    host.screenPhase = false;
    host.AddText("S");
    host.AddKey({true, scan::F2});
    host.Spaces(1);
    host.AddKey({false, 27});
    EXPECT_EQ(h.Run({"gone/SONG", "/C"}), Harness::kKeysExhausted);
    EXPECT_EQ(host.boxes, std::vector<std::string>{"Path not found"});
    EXPECT_TRUE(ChangedFlag);
    EXPECT_FALSE(fs::exists("gone"));
    EXPECT_FALSE(h.ScreenShows("ERROR !!"));
    EXPECT_TRUE(h.ScreenShows("**** USER CONFIRMATION REQUIRED ****"));
}

// What a child process reports back through its exit status.
enum ChildResult { kBoxesRight = 1, kStillChanged = 2, kSaveReturned = 4, kTemporaryFileDuringBox = 8 };

// Runs the save in a child process (so that limits and identities stay
// there); the child passes back which of the expectations held.
int SaveInChild(const std::function<void()>& prepare, const std::vector<std::string>& wantBoxes, BoxRecordingHost& host,
                Harness& h) {
    // The child works on copies of the song and host, so nothing it does reaches the parent's
    // objects; the four facts come back as bits of the exit status.
    pid_t pid = fork();
    if (pid == 0) {
        prepare();
        host.Spaces(static_cast<int>(wantBoxes.size()));
        int result = h.Call([] { SaveModFile(); }) == 0 ? kSaveReturned : 0;
        if (host.boxes == wantBoxes) result |= kBoxesRight;
        if (ChangedFlag) result |= kStillChanged;
        if (host.temporaryFileDuringBox) result |= kTemporaryFileDuringBox;
        _exit(result);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file-size limit stands in for a full disk here, with its own message.
TEST_F(ModWriter, FullDiskLeavesTheOldFileAsItWas) {
    // The limit falls inside the header, the tracks, then the sample data.
    for (rlim_t limitBytes : {100, 1000, 2500}) {
        // With 600 bytes of header, a track up to 1624 and samples up to 5624, the limits 100,
        // 1000 and 2500 fall into one part each.
        SCOPED_TRACE(limitBytes);
        Fresh();
        NewSong(false, 1);
        SetVoice(1, "big", 4000, 1);
        std::string old = "an old module the user must keep";
        h.WriteFile("SONG.MOD", old);
        int result = SaveInChild(
            [&] {
                // Going over the limit raises SIGXFSZ, which ends a process by default; when it is
                // ignored, the write fails with an error the program can report.
                signal(SIGXFSZ, SIG_IGN);
                rlimit limit{limitBytes, limitBytes};
                setrlimit(RLIMIT_FSIZE, &limit);
            },
            {"File size limit reached"}, host, h);
        // 4 + 1 + 2 = 7. The bit kTemporaryFileDuringBox must be missing, so the temporary file
        // has to be gone before the box waits for a key.
        EXPECT_EQ(result, kSaveReturned | kBoxesRight | kStillChanged);
        EXPECT_EQ(FileBytes("SONG.MOD"), old);
        EXPECT_EQ(DirectoryNames("."), std::vector<std::string>{"SONG.MOD"});
    }
}

TEST_F(ModWriter, DirectoryTheUserMayNotWriteIsRefused) {
    // Root writes everywhere: the save runs as an unprivileged user.
    constexpr uid_t kNobody = 65534;
    // The unprivileged user must be able to pass through the outer directory, so that the refusal
    // comes from locked alone.
    chmod(h.dir.c_str(), 0755);
    fs::create_directory("locked");
    h.WriteFile("locked/SONG.MOD", "old");
    chmod("locked", 0555);
    NewSong(false, 1, "locked/SONG.MOD");
    int result = SaveInChild(
        [&] {
            // The group goes first, since a process that has given up root may no longer change
            // it. 99 differs from the expected 7, so a failed switch fails the test.
            if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(99);
        },
        {"File access denied"}, host, h);
    chmod("locked", 0755);
    EXPECT_EQ(result, kSaveReturned | kBoxesRight | kStillChanged);
    EXPECT_EQ(FileBytes("locked/SONG.MOD"), "old");
    EXPECT_EQ(DirectoryNames("locked"), std::vector<std::string>{"SONG.MOD"});
}

TEST_F(ModWriter, EmergencyCopyGoesBesideTheModuleUnderAFreeName) {
    RichSong(true);
    Song.sequence[1] = 9;                             // names a missing track: repaired without a box
    // Entry 9 is repaired to 3, which brings track 4 into the song; its period of 4095 is no note
    // for the outside readers and has to go.
    TrackAt(4)->Cell(63, 4).period = PeriodTable[0];  // track 4 is played now
    h.WriteFile("SONG.MOD", "the module itself");
    h.WriteFile("SONG.MOD.save", "an older copy");
    testing::internal::CaptureStderr();
    WriteEmergencyCopy();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Song written to SONG.MOD.save.1\n");
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(FileBytes("SONG.MOD"), "the module itself");
    EXPECT_EQ(FileBytes("SONG.MOD.save"), "an older copy");
    // Captured after the copy was written, so it has the repaired sequence, and before ReadBack
    // replaces the song.
    SongImage want = AsReadBack(CaptureSong());
    EXPECT_EQ(want.sequence[1], 3);
    ExpectSameSong(want, ReadBack("SONG.MOD.save.1"));
}

TEST_F(ModWriter, EmergencyCopyThatFindsNoRoomBesideGoesToTheStateDirectory) {
    NewSong(false, 1, "gone/SONG.MOD");
    std::string state = h.dir + "/state/tracvox/";
    testing::internal::CaptureStderr();
    WriteEmergencyCopy();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Song could not be written to gone/SONG.MOD.save: Path not found\n"
              "Song written to " +
                  state + "SONG.MOD.save\n");
    ExpectSameSong(AsReadBack(CaptureSong()), ReadBack(state + "SONG.MOD.save"));
    EXPECT_EQ(DirectoryNames(state), std::vector<std::string>{"SONG.MOD.save"});
    // No state directory to be had either: both failures are said.
    h.WriteFile("not-a-directory", "");
    // The state home is now an ordinary file, in which no directory can be made.
    setenv("XDG_STATE_HOME", h.Path("not-a-directory").c_str(), 1);
    NewSong(false, 1, "gone/SONG.MOD");
    testing::internal::CaptureStderr();
    WriteEmergencyCopy();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Song could not be written to gone/SONG.MOD.save: Path not found\n");
}

// The copy a crash handler writes: the same song under the same free names,
// beside the module, else in the state directory prepared at the start.
TEST_F(ModWriter, CrashCopyGoesWhereTheEmergencyCopyGoes) {
    RichSong(true);
    h.WriteFile("SONG.MOD.save", "an older copy");
    // Called once for both halves of the test: the preparation has to outlast the reset in Fresh.
    PrepareCrashCopy();
    testing::internal::CaptureStderr();
    WriteCrashCopy();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Song written to SONG.MOD.save.1\n");
    EXPECT_EQ(FileBytes("SONG.MOD.save"), "an older copy");
    SongImage want = AsReadBack(CaptureSong());
    ExpectSameSong(want, ReadBack("SONG.MOD.save.1"));

    Fresh();
    RichSong(true);
    Shell.ModFile = "gone/SONG.MOD";
    std::string state = h.dir + "/state/tracvox/";
    testing::internal::CaptureStderr();
    WriteCrashCopy();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Song could not be written to gone/SONG.MOD.save\nSong written to " + state + "SONG.MOD.save\n");
    ExpectSameSong(want, ReadBack(state + "SONG.MOD.save"));
    EXPECT_EQ(DirectoryNames(state), std::vector<std::string>{"SONG.MOD.save"});
}

TEST_F(ModWriter, EmergencyCopyNeedsAChange) {
    NewSong(false, 1, "SONG.MOD");
    // NewSong has set the flag; once it is cleared, nothing may be written and nothing said.
    ChangedFlag = false;
    testing::internal::CaptureStderr();
    WriteEmergencyCopy();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(DirectoryNames(".").empty());
}

}  // namespace
