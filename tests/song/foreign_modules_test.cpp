// Modules written by other trackers: opened and saved without an edit, they
// play in libopenmpt as before; files in other formats are refused and left
// as they were. Each fixture is built by hand, as small as shows its case.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "harness/harness.h"
#include "harness/mod_builder.h"
#include "harness/reference_readers.h"
#include "shell/mod_loading.h"
#include "shell/mod_saving.h"
#include "song/packed_modules.h"
#include "song/song.h"
#include "song/song_marks.h"

namespace {

const std::string kNotValid = "ERROR! \xAFThis is not a valid MOD-file!\xAE";
const std::string kNotFourChannels = "ERROR! \xAFOnly 4-channel MOD-files can be edited!\xAE";
constexpr int kSeconds = 4;

// Refused with the message, before any voice, and the file untouched.
void ExpectRefused(const std::string& bytes, const std::string& message, const std::string& what) {
    Harness local;
    local.WriteFile("SONG.MOD", bytes);
    EXPECT_EQ(local.Run({"SONG.MOD", "/TAB"}), 2) << what;
    EXPECT_NE(local.host.lineOutput.find(message), std::string::npos) << what;
    EXPECT_EQ(local.host.lineOutput.find("\xF9"), std::string::npos) << what;
    EXPECT_EQ(local.ReadFile("SONG.MOD"), bytes) << what;
}

class ForeignModule : public ::testing::Test {
protected:
    // Opens the file as start-up does and loads it; the exit code of a refusal.
    int Open(const std::string& bytes) {
        original = bytes;
        h.WriteFile("SONG.MOD", bytes);
        int code = h.Run({"SONG.MOD", "/TAB"});
        if (code != 0) return code;
        h.host.screenPhase = true;
        return h.Call([] { LoadModData(); });
    }
    std::string Save() {
        EXPECT_EQ(h.Call([] { SaveModFile(); }), 0);
        return h.ReadFile("SONG.MOD");
    }
    void ExpectSameSound(const std::string& saved) const {
        if (!ReferenceReadersAvailable()) return;
        std::vector<int16_t> before = RenderWithLibopenmpt(original, kSeconds);
        ASSERT_NE(std::count_if(before.begin(), before.end(), [](int16_t v) { return v != 0; }), 0);
        EXPECT_TRUE(RenderWithLibopenmpt(saved, kSeconds) == before) << "libopenmpt hears the saved file otherwise";
    }

    Harness h;
    std::string original;
};

// A module with one looped voice playing on channel 1; the base of the cases.
ModBuilder OneVoice() {
    ModBuilder mod;
    mod.SetVoice(1, "lead", PatternBytes(400, 1));
    mod.voices[1].loopStart = 50;
    mod.voices[1].loopLength = 100;
    mod.Cell(1, 0, 1) = {428, 1, 0, 0};
    return mod;
}

// "M.K." on an 8-channel file: only the size tells that its tracks hold
// 2048 bytes (here one track's worth more than four channels would take).
TEST(ForeignModuleCases, EightChannelsTaggedMKAreToldByTheirSize) {
    ModBuilder mod = OneVoice();
    mod.tracks.resize(2);  // the sequence names one track: the second is its other half
    mod.restartByte = 0;   // as that tracker wrote it
    {
        Harness h;
        h.WriteFile("SONG.MOD", mod.Build());
        EXPECT_EQ(h.Run({"SONG.MOD", "/TAB"}), 0);
        EXPECT_EQ(Song.channelCount, 8);
    }
    // One byte more, and it is a 4-channel file with something at the end.
    Harness h;
    h.WriteFile("SONG.MOD", mod.Build() + '\0');
    EXPECT_EQ(h.Run({"SONG.MOD", "/TAB"}), 0);
    EXPECT_EQ(Song.channelCount, 4);
    // Another restart byte: the size is a coincidence.
    mod.restartByte = 0x7F;
    Harness other;
    other.WriteFile("SONG.MOD", mod.Build());
    EXPECT_EQ(other.Run({"SONG.MOD", "/TAB"}), 0);
    EXPECT_EQ(Song.channelCount, 4);
}

TEST(ForeignModuleCases, OtherFormatsNamedModAreRefused) {
    struct Case {
        const char* what;
        uint32_t offset;
        std::string bytes;
    } const cases[] = {
        {"Ice Tracker", 1464, std::string("MTN\0", 4)},
        {"Ice Tracker 1.0", 1464, "IT10"},
        {"Chiptracker", 952, "KRIS"},
        {"AC1D packer", 2, "\xAC\x1D"},
        {"Promizer 4", 0, "PM40"},
        {"ProRunner 2", 0, "SNT!"},
        {"FC-M packer", 0, "FC-M"},
        {"The Player 6.0", 0, "P60A"},
        {"The Player 6.1", 0, "P61A"},
        {"ProRunner 1", 1080, "SNT."},
        {"synth data", 1080, "FEST"},
        {"synth data", 1080, "M&K!"},
        {"Hornet packer", 1080, "HRT!"},
        {"Polka packer", 1080, "PSUC"},
    };
    for (const Case& c : cases) {
        std::string bytes = OneVoice().Build();
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        ExpectRefused(bytes, kNotValid, c.what);
    }
}

// Without a tag, a packed module passes for a 15-voice one unless its
// fields are more than such a tracker could write.
TEST(ForeignModuleCases, ShortModulesNoSuchTrackerWroteAreRefused) {
    ModBuilder mod = OneVoice();
    mod.longFormat = false;
    mod.voices[1].loopStart = 100;  // bytes in this layout
    ModBuilder finetune = mod, length = mod, track = mod;
    finetune.voices[3].finetune = 0x10;
    length.songLength = 129;
    track.sequence[0] = 64;
    track.tracks.resize(65);
    ExpectRefused(finetune.Build(), kNotValid, "finetune");
    ExpectRefused(length.Build(), kNotValid, "song length");
    ExpectRefused(track.Build(), kNotValid, "track 64");
    mod.voices[3].finetune = 0x0F;  // only the high bits are more than such a file holds
    mod.songLength = 128;
    mod.sequence[127] = 63;
    mod.tracks.resize(64);
    Harness h;
    h.WriteFile("SONG.MOD", mod.Build());
    EXPECT_EQ(h.Run({"SONG.MOD", "/TAB"}), 0);
}

// The bytes of a packed file, laid out field by field (big-endian).
struct RawFile {
    explicit RawFile(size_t size) : bytes(size, '\0') {}
    void Byte(size_t at, int value) { bytes[at] = static_cast<char>(value); }
    void Word(size_t at, int value) {
        Byte(at, value >> 8);
        Byte(at + 1, value);
    }
    void Long(size_t at, int value) {
        Word(at, value >> 16);
        Word(at + 2, value);
    }
    void Text(size_t at, const std::string& text) { bytes.replace(at, text.size(), text); }
    // The sample data of the fixtures: its byte values stay below 16, so
    // that where a MOD reader looks for fields it finds plausible ones.
    std::string WithSample(size_t n) const {
        std::string sample(n, '\0');
        for (size_t i = 0; i < n; ++i) sample[i] = static_cast<char>(i % 16);
        return bytes + sample;
    }
    std::string bytes;
};

constexpr int kSampleWords = 500;

// 31 records of 8 bytes (length, finetune, volume, loop start, loop
// length) at `at`; only the first voice has data, every loop length is 1.
void ShortRecords(RawFile& f, size_t at) {
    for (size_t i = 0; i < 31; ++i) f.Word(at + 8 * i + 6, 1);
    f.Word(at, kSampleWords);
    f.Byte(at + 3, 64);
}

std::string StartrekkerPacked() {
    RawFile f(788 + 1024);
    f.Text(0, "packed song");
    ShortRecords(f, 20);
    f.Word(268, 4);     // one position: its address, 0, in the table at 272
    f.Long(784, 1024);  // the patterns' packed bytes
    for (size_t c = 0; c < 256; ++c) f.Long(788 + 4 * c, 0x01AC4000);  // 428, voice 1 (in bits 4..7 of byte 2)
    return f.WithSample(2 * kSampleWords);
}

// Unic Tracker's header: title, records of 30 bytes with the finetune word
// at 20, song length and sequence at 950; the cells from `cells` on.
std::string Unic(size_t cells, int firstNote) {
    RawFile f(cells + 768);
    f.Text(0, "unic song");
    f.Text(20, "lead");
    f.Word(20 + 22, kSampleWords);
    f.Byte(20 + 25, 64);
    f.Word(20 + 28, 1);
    f.Byte(950, 1);
    f.Byte(951, 0x7F);
    f.Byte(cells, firstNote);
    f.Byte(cells + 1, 0x10);  // voice 1, no effect
    return f.WithSample(2 * kSampleWords);
}

// "M.K." as a MOD carries it, but the file is as long as 3-byte cells make it.
std::string UnicTaggedMK() {
    std::string bytes = Unic(1084, 13);
    bytes.replace(1080, 4, "M.K.");
    return bytes;
}

std::string GameMusicCreator() {
    RawFile f(444 + 2048);
    f.Word(4, kSampleWords);
    f.Byte(7, 64);
    f.Byte(243, 2);     // positions
    f.Word(246, 1024);  // the second plays pattern 1
    f.Long(444, 0x01AC1000);
    return f.WithSample(2 * kSampleWords);
}

// NoisePacker: 8 bytes of counts, one record of 16 bytes, a word 2 and one
// unknown, the sequence (one pattern, offset 0), the pattern's four track
// addresses (all 0) and one track of 64 cells of 3 bytes.
std::string NoisePacked(int loopStart, int loopLength) {
    RawFile f(38 + 192);
    f.Word(0, 0x001C);  // one voice, and the Ch the packer puts beside the count
    f.Word(2, 2);
    f.Word(6, 192);
    f.Word(8 + 4, kSampleWords);
    f.Byte(8 + 7, 64);
    f.Word(8 + 12, loopStart);
    f.Word(8 + 14, loopLength);
    f.Word(24, 2);
    f.Byte(38, 26);  // note 13 (doubled), voice 1 in the next byte's high nibble
    f.Byte(39, 0x10);
    return f.WithSample(2 * kSampleWords);
}

std::string ProPacker10() {
    RawFile f(762 + 256);
    ShortRecords(f, 0);
    f.Byte(248, 1);
    f.Byte(249, 0x7F);
    f.Long(762, 0x01AC1000);
    return f.WithSample(2 * kSampleWords);
}

// ProPacker 2.1 and 3.0: one track of references into a table of two cells
// (none, and 428 on voice 1) that the first step names; 3.0 counts in bytes.
std::string ProPackerReferences(int unit) {
    RawFile f(762 + 128 + 4 + 8);
    ShortRecords(f, 0);
    f.Byte(248, 1);
    f.Byte(249, 0x7F);
    f.Word(762, unit);
    f.Long(890, 8);
    f.Long(898, 0x01AC1000);
    return f.WithSample(2 * kSampleWords);
}

std::string ModuleProtector() {
    RawFile f(378 + 1024);
    f.Word(0, kSampleWords);
    f.Byte(3, 64);
    f.Word(6, 1);
    f.Byte(248, 1);
    f.Byte(249, 0x7F);
    f.Long(378, 0x01AC1000);
    return f.WithSample(2 * kSampleWords);
}

// NoisePacker 3: the volume and length elsewhere in the record; one track
// of a note and 63 portamentos without a note.
std::string NoisePacker3() {
    RawFile f(38 + 192);
    f.Word(0, 0x001C);
    f.Word(2, 2);
    f.Word(6, 192);
    f.Byte(8 + 1, 64);
    f.Word(8 + 6, kSampleWords);
    f.Word(24, 2);
    f.Byte(38, 26);
    f.Byte(39, 0x10);
    for (size_t c = 1; c < 64; ++c) f.Word(38 + 3 * c, 0x0201);
    return f.WithSample(2 * kSampleWords);
}

// Tracker Packer 1: two positions of one pattern (a note, then 255 bytes
// C0h, each an empty cell) at 794; the samples behind it.
std::string TrackerPacker1() {
    RawFile f(794 + 258);
    f.Text(0, "MEXX");
    f.Long(4, 794 + 258 + 2 * kSampleWords);
    f.Text(8, "packed song");
    f.Long(28, 794 + 258);
    f.Byte(32 + 1, 64);
    f.Word(32 + 2, kSampleWords);
    f.Word(280, 1);  // positions less one
    f.Byte(794, 26);
    f.Byte(795, 0x10);
    for (size_t i = 797; i < 794 + 258; ++i) f.Byte(i, 0xC0);
    return f.WithSample(2 * kSampleWords);
}

// Tracker Packer 2 and 3: one voice, one position, one track for all four
// channels (a note, then a byte standing for the 63 empty cells).
std::string TrackerPacker23(const std::string& signature, int note) {
    RawFile f(56);
    f.Text(0, signature);
    f.Text(8, "packed song");
    f.Word(28, 8);
    f.Byte(31, 64);
    f.Word(32, 2 * kSampleWords);
    f.Byte(39, 1);  // positions
    f.Byte(52, note);
    f.Byte(53, 0x10);
    f.Byte(54, 0xC1);
    return f.WithSample(4 * kSampleWords);  // long enough for a MOD reader to look at
}

// Zen packer: a pattern of two cells (each names its place: 0 and 255) at
// 600, the pattern table behind it ended by FFFFFFFFh, the samples at 616.
std::string ZenPacked() {
    RawFile f(616);
    f.Long(0, 608);
    f.Byte(5, 1);
    for (size_t i = 0; i < 31; ++i) {
        f.Long(6 + 16 * i + 8, 616);
        f.Long(6 + 16 * i + 12, 616);
    }
    f.Byte(6 + 3, 64);
    f.Word(6 + 4, kSampleWords);
    f.Long(600, 0x001A1000);  // place 0: note 13 (doubled), voice 1
    f.Byte(604, 0xFF);
    f.Long(608, 600);
    f.Long(612, -1);
    return f.WithSample(2 * kSampleWords);
}

// Digital Illusions: one voice, its pattern's address, the sequence (0,
// FFh), the pattern (a note, then 255 portamentos without note, 2 bytes each).
std::string DigitalIllusions() {
    RawFile f(26 + 512);
    f.Word(0, 1);
    f.Long(2, 24);
    f.Long(6, 26);
    f.Long(10, 26 + 512);
    f.Word(14, kSampleWords);
    f.Byte(17, 64);
    f.Word(22, 26);
    f.Byte(25, 0xFF);
    f.Byte(26, 0x04);  // voice 1, and the note's high bits
    f.Byte(27, 0xD0);  // note 13's low nibble, no effect
    for (size_t c = 1; c < 256; ++c) f.Word(26 + 2 * c, 0x0001);
    return f.WithSample(2 * kSampleWords);
}

// Eureka packer: a MOD's header with the samples' address for a tag, one
// track for all four channels (a whole cell, then a run of 63 empty ones).
std::string EurekaPacked() {
    RawFile f(1092 + 5);
    f.Text(0, "packed song");
    f.Text(20, "lead");
    f.Word(20 + 22, kSampleWords);
    f.Byte(20 + 25, 64);
    f.Word(20 + 28, 1);
    f.Byte(950, 1);
    f.Byte(951, 0x7F);
    f.Long(1080, 1092 + 5);
    for (size_t t = 0; t < 4; ++t) f.Word(1084 + 2 * t, 1092);
    f.Long(1092, 0x01AC1000);
    f.Byte(1096, 0xC0 | 62);
    return f.WithSample(2 * kSampleWords);
}

// Pha packer: one voice of 64 bytes at 960, the pattern behind it (its
// address in all 128 places).
std::string PhaPacked() {
    RawFile f(1024 + 1024);
    f.Word(0, 32);
    f.Byte(3, 64);
    f.Word(6, 1);
    for (size_t i = 0; i < 31; ++i) f.Long(14 * i + 8, i == 0 ? 960 : 1024);
    for (size_t p = 0; p < 128; ++p) f.Long(448 + 4 * p, 1024);
    for (size_t i = 960; i < 1024; ++i) f.Byte(i, static_cast<int>(i % 16));
    f.Long(1024, 0x011A0000);  // voice 1, note 13 (doubled)
    return f.bytes;
}

// Xann packer: one pattern at 1084 (a note), the samples at 2108.
std::string XannPacked() {
    RawFile f(2108);
    f.Long(0, 1084);
    for (size_t i = 0; i < 31; ++i) {
        f.Long(518 + 16 * i + 2, 2108);
        f.Long(518 + 16 * i + 8, 2108);
    }
    f.Byte(518 + 1, 64);
    f.Word(518 + 6, 1);
    f.Word(518 + 12, 512);     // a length whose bytes a MOD reader takes for track numbers
    f.Long(1084, 0x081A0000);  // voice 1 (times 8), note 13 (doubled)
    return f.WithSample(1024);
}

// Titanics: one voice, one pattern at 184 of a single event (the last).
std::string Titanics() {
    RawFile f(188);
    for (size_t i = 0; i < 15; ++i) f.Word(12 * i + 10, 1);
    f.Long(0, 188);
    f.Word(4, kSampleWords);
    f.Byte(7, 64);
    f.Word(180, 184);
    f.Word(182, 0xFFFF);
    f.Long(184, 0x800D1000);  // the last event: channel 1, note 13, voice 1
    return f.WithSample(2 * kSampleWords);
}

// Heatseeker: the first track a note and a run of 63 empty cells, the
// other three repeat it (C0h and its number times 4).
std::string Heatseeker() {
    RawFile f(378 + 20);
    ShortRecords(f, 0);
    f.Byte(248, 1);
    f.Byte(249, 0x7F);
    f.Long(378, 0x01AC1000);
    f.Long(382, 0x8000003E);
    for (size_t t = 1; t < 4; ++t) f.Long(382 + 4 * t, static_cast<int>(0xC0000000));
    return f.WithSample(2 * kSampleWords);
}

// Kefrens Sound Machine: 22 positions of tracks 0 and 1 (so the list ends
// past where a MOD's sequence does), the first track's first note.
std::string KefrensSoundMachine() {
    RawFile f(1536 + 2 * 192);
    f.Text(0, "M.packed song");
    f.Byte(15, 'a');
    f.Word(32 + 20, 2 * kSampleWords);  // in bytes
    f.Byte(32 + 22, 64);
    for (size_t p = 0; p < 22; ++p) f.Long(512 + 4 * p, 0x00010001);
    f.Byte(600, 0xFF);
    f.Byte(1536, 13);
    f.Byte(1537, 0x10);
    return f.WithSample(2 * kSampleWords);
}

std::string WithTag(ModBuilder mod, const std::string& tag) {
    mod.tag = tag;
    return mod.Build();
}

std::string WantonPacked() {
    ModBuilder mod = OneVoice();
    mod.restartByte = 0x7F;
    mod.tag = std::string("WN\0\0", 4);
    return mod.Build();
}

// Fuzzac packer: one position of track 0 on every channel; "SEnd" behind
// the one track.
std::string FuzzacPacked() {
    RawFile f(2134 + 256 + 4);
    f.Text(0, "M1.0");
    f.Word(6 + 60, kSampleWords);
    f.Byte(6 + 67, 64);
    f.Byte(2114, 1);
    f.Byte(2115, 1);
    f.Long(2134, 0x01AC1000);
    f.Text(2134 + 256, "SEnd");
    return f.WithSample(2 * kSampleWords);
}

// Skyt packer: one position of track 1 (0 is the empty one) on every
// channel, the track behind a zero byte at 270.
std::string SkytPacked() {
    RawFile f(270 + 256);
    ShortRecords(f, 0);
    f.Text(256, "SKYT");
    for (size_t c = 0; c < 4; ++c) f.Word(261 + 2 * c, 1);
    f.Long(270, 0x0D010000);  // note 13, voice 1
    return f.WithSample(2 * kSampleWords);
}

// NovoTrade: two instrument records (the second, numbered 31, is skipped),
// one position, "BODY" with one pattern (a mask word per row, then a cell
// for each channel set), "SAMP" and the samples.
std::string NovoTrade() {
    RawFile f(186 + 4);
    f.Text(0, "MODU");
    f.Text(4, "packed song");
    f.Word(20, 46);
    f.Word(22, 2);
    f.Word(24, 1);
    f.Word(26, 1);
    f.Word(28, 132);
    f.Byte(31, 64);
    f.Word(32, kSampleWords);
    f.Word(36, 1);
    f.Byte(38, 31);
    f.Text(50, "BODY");
    f.Word(54, 1);
    f.Long(56, 0x01AC1000);
    f.Text(186, "SAMP");
    return f.WithSample(2 * kSampleWords);
}

// Promizer 1.0c and 1.8a: the first bytes of the player's code, zeros for
// the rest of it, then the sample data's offset, the patterns' size, the
// records, one position, one pattern of references into a table of two
// cells (none, and 428 on voice 1) that the first step names.
std::string Promizer(int versionByte, int marker, size_t records) {
    const std::string code("\x60\x38\x60\x00\x00\xA0\x60\x00\x01\x3E\x60\x00\x01\x0C\x48\xE7", 16);
    size_t patterns = records + 248 + 2 + 512;
    RawFile f(patterns + 512 + 8);
    f.Text(0, code);
    f.Byte(21, versionByte);
    f.Word(36, marker);
    f.Long(records - 8, static_cast<int>(patterns + 520 - (records - 4)));
    f.Long(records - 4, 512);
    f.Word(records, kSampleWords);
    f.Byte(records + 3, 64);
    f.Word(records + 6, 1);
    f.Word(records + 248, 4);
    f.Word(patterns, 1);
    f.Long(patterns + 512 + 4, 0x01AC1000);
    return f.WithSample(2 * kSampleWords);
}

// Packed modules carry no tag a MOD reader knows; each is told by its own
// structure, as libxmp tells it (it unpacks them all, and names each).
TEST(ForeignModuleCases, PackedModulesAreRefused) {
    struct Case {
        const char* libxmpName;
        std::string bytes;
    } const cases[] = {
        {"Startrekker Packer", StartrekkerPacked()},
        {"UNIC Tracker id0", Unic(1084, 13)},
        {"UNIC Tracker noid", Unic(1080, 24)},  // the first note reads as a 31-voice tag
        {"UNIC Tracker", UnicTaggedMK()},
        {"Game Music Creator", GameMusicCreator()},
        {"NoisePacker v1", NoisePacked(400, 200)},  // a loop of 200 bytes; in words too long for v2
        {"NoisePacker v2", NoisePacked(400, 100)},
        {"NoisePacker v3", NoisePacker3()},
        {"Tracker Packer v1", TrackerPacker1()},
        {"Tracker Packer v2", TrackerPacker23("MEXX_TP2", 26)},  // the note doubled
        {"Tracker Packer v3", TrackerPacker23("CPLX_TP3", 13)},
        {"Zen Packer", ZenPacked()},
        {"Digital Illusions", DigitalIllusions()},
        {"Eureka Packer", EurekaPacked()},
        {"Pha Packer", PhaPacked()},
        {"XANN Packer", XannPacked()},
        {"Titanics Player", Titanics()},
        {"Heatseeker 1.0", Heatseeker()},
        {"Kefrens Sound Machine", KefrensSoundMachine()},
        {"Wanton Packer", WantonPacked()},
        {"Fuzzac Packer", FuzzacPacked()},
        {"SKYT Packer", SkytPacked()},
        {"Novotrade Packer", NovoTrade()},
        {"Promizer 1.0c", Promizer(0xCE, 0x10FC, 4460)},
        {"Promizer 1.8a", Promizer(0xD2, 0x1100, 4464)},
        {"Hornet Packer", WithTag(OneVoice(), "HRT!")},
        {"ProPacker 1.0", ProPacker10()},
        {"ProPacker 2.1", ProPackerReferences(1)},
        {"ProPacker 3.0", ProPackerReferences(4)},
        {"Module Protector noID", ModuleProtector()},
        {"Module Protector", "TRK1" + ModuleProtector()},
    };
    for (const Case& c : cases) {
        if (ReferenceReadersAvailable()) {
            EXPECT_EQ(LibxmpFormatName(c.bytes), c.libxmpName);
            EXPECT_TRUE(ReadWithLibxmp(c.bytes).loaded) << c.libxmpName << ": libxmp cannot unpack it";
        }
        ExpectRefused(c.bytes, kNotValid, c.libxmpName);
    }
}

// A real MOD may look like a packed one at first sight: without title and
// names, its records are zeros as a packer's are; or its header and first
// bytes fit Unic Tracker's, but it carries "M.K." and has a MOD's size.
TEST(ForeignModuleCases, ModulesResemblingPackedOnesOpen) {
    ModBuilder nameless;
    nameless.longFormat = false;
    nameless.SetVoice(1, "", PatternBytes(400, 1));
    nameless.Cell(1, 0, 1) = {428, 1, 0, 0};
    ModBuilder unicLike;
    unicLike.SetVoice(1, "lead", PatternBytes(1000, 1));
    unicLike.voices[1].loopLength = 1;
    unicLike.Cell(1, 0, 1) = {0, 1, 0, 0};  // reads as note 0 of voice 1 in 3-byte cells
    std::string tagged = unicLike.Build();
    // At Unic Tracker's size, 256 bytes shorter, the same bytes would be one.
    std::span<const uint8_t> head(reinterpret_cast<const uint8_t*>(tagged.data()), tagged.size());
    EXPECT_NE(PackedModuleFormat(head, static_cast<uint32_t>(tagged.size() - 256), true), nullptr);
    for (const auto& [bytes, libxmpName] :
         {std::pair{nameless.Build(), "Soundtracker"}, {tagged, "Amiga Protracker/Compatible"}}) {
        if (ReferenceReadersAvailable()) {
            EXPECT_EQ(LibxmpFormatName(bytes), libxmpName);
        }
        Harness h;
        h.WriteFile("SONG.MOD", bytes);
        EXPECT_EQ(h.Run({"SONG.MOD", "/TAB"}), 0);
    }
}

// Voices of 0, 1 and 2 words hold no sample for the editor, but players use
// their volume and loop, and their bytes sit before the next voice's.
TEST_F(ForeignModule, EmptyVoicesKeepTheirRecordAndBytes) {
    ModBuilder mod;
    mod.voices[1] = {"silent", 0, 0, 40, 3, 5, ""};
    mod.voices[2] = {"one word", 1, 0, 50, 0, 1, "\x11\x22"};
    mod.voices[3] = {"two words", 2, 0x0B, 64, 1, 1, "\x01\x02\x03\x04"};
    mod.SetVoice(4, "lead", PatternBytes(300, 2), 48);
    mod.Cell(1, 0, 1) = {428, 4, 0, 0};
    mod.Cell(1, 8, 1) = {0, 1, 0, 0};  // the voice's volume, on the playing note
    mod.Cell(1, 16, 1) = {0, 4, 0, 0};
    mod.Cell(1, 24, 1) = {0, 2, 0, 0};
    ASSERT_EQ(Open(mod.Build()), 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(Song.voices[i].length, 0) << i;
        EXPECT_EQ(Song.voices[i].volume, 0) << i;
        EXPECT_EQ(Song.voices[i].loopLength, 1) << i;
    }
    std::string saved = Save();
    EXPECT_EQ(saved, original);
    ExpectSameSound(saved);

    // A changed voice is saved as the editor holds it; the others stay.
    Song.voices[1].volume = 10;
    MarkVoiceChanged(1);
    saved = Save();
    ModBuilder edited = mod;
    edited.voices[1] = {"silent", 0, 0, 10, 0, 1, ""};
    EXPECT_EQ(saved, edited.Build());
}

// A 15-voice file counts the loop start in bytes: an odd one stays, and a
// loop reaching past the sample is cut in bytes.
TEST_F(ForeignModule, ShortModulesCountTheLoopStartInBytes) {
    ModBuilder mod;
    mod.longFormat = false;
    mod.SetVoice(1, "odd start", PatternBytes(1000, 1));
    mod.voices[1].loopStart = 301;
    mod.voices[1].loopLength = 200;
    mod.SetVoice(2, "too long", PatternBytes(400, 2));
    mod.voices[2].loopStart = 300;
    mod.voices[2].loopLength = 100;
    mod.Cell(1, 0, 1) = {428, 1, 0, 0};
    mod.Cell(1, 0, 2) = {320, 2, 0, 0};
    ASSERT_EQ(Open(mod.Build()), 0);
    EXPECT_EQ(Song.voices[1].loopStart, 150);
    EXPECT_EQ(Song.voices[1].loopLength, 200);
    EXPECT_EQ(Song.voices[2].loopStart, 150);
    EXPECT_EQ(Song.voices[2].loopLength, 50);
    std::string saved = Save();
    ModBuilder cut = mod;
    cut.voices[2].loopLength = 50;
    EXPECT_EQ(saved, cut.Build());
    ExpectSameSound(saved);
    // The loop start as the editor holds it, once the voice changed.
    Song.voices[1].loopStart = 100;
    MarkVoiceChanged(1);
    saved = Save();
    cut.voices[1].loopStart = 200;
    EXPECT_EQ(saved, cut.Build());
}

// "FA04" is followed by four bytes before the first track.
TEST_F(ForeignModule, BytesBehindTheFA04TagAreSkippedAndKept) {
    ModBuilder mod = OneVoice();
    mod.tag = "FA04";
    mod.Cell(1, 1, 4) = {214, 1, 0xC, 0x20};
    std::string bytes = mod.Build();
    bytes.insert(1084, std::string("\x00\x04\x00\x01", 4));
    ASSERT_EQ(Open(bytes), 0);
    EXPECT_EQ(TrackAt(1)->Cell(0, 1), (TrackCell{428, 1, 0, 0}));
    EXPECT_EQ(TrackAt(1)->Cell(1, 4), (TrackCell{214, 1, 0xC, 0x20}));
    EXPECT_EQ(Song.voices[1].data[0], uint8_t(PatternBytes(400, 1)[0] ^ 0x80));
    std::string saved = Save();
    EXPECT_EQ(saved, original);
    ExpectSameSound(saved);
}

// Bits 5..7 of a cell's first byte name no voice: libopenmpt plays the voice
// of the other five bits, and the save leaves the bits as they were.
TEST_F(ForeignModule, SpareBitsOfACellStayAsTheyWere) {
    ModBuilder mod = OneVoice();
    mod.SetVoice(21, "high", PatternBytes(300, 3));
    mod.Cell(1, 4, 1) = {320, 21, 0, 0};
    std::string bytes = mod.Build();
    const size_t cell = 1084 + 16 * 4;
    bytes[cell] = static_cast<char>(bytes[cell] | 0x40);  // the voice byte reads 85
    bytes[1084] = static_cast<char>(bytes[1084] | 0xE0);
    ASSERT_EQ(Open(bytes), 0);
    EXPECT_EQ(TrackAt(1)->Cell(4, 1).voice, 21);
    EXPECT_EQ(TrackAt(1)->Cell(0, 1).voice, 1);
    std::string saved = Save();
    EXPECT_EQ(saved, original);
    ExpectSameSound(saved);
}

}  // namespace
