// Real modules from Debian's game packages, read by us and by libxmp and
// libopenmpt: all three must agree on what the file holds.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "harness/debian_modules.h"
#include "harness/harness.h"
#include "harness/mod_builder.h"
#include "harness/reference_readers.h"
#include "shell/mod_loading.h"
#include "shell/mod_saving.h"
#include "song/song.h"

namespace {

// Opens in binary mode so that no byte is translated. A file that can't be opened gives an empty
// string rather than an error, which is why the callers check that the path exists first.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// libxmp drops effect 8 (panning) and turns effects without a parameter that
// would continue an earlier one into plain ones.
ReferenceCell XmpView(const TrackCell& cell) {
    // The note comes from the period, because a MOD cell stores no note number. The rules below
    // run in order on this copy, so the cell itself stays as loaded.
    ReferenceCell view{NoteOfPeriod(cell.period), cell.voice, cell.effect, cell.param};
    if (cell.effect == 8) view.effect = view.param = 0;
    // Effects 5 and 6 join a volume slide to a tone portamento or a vibrato. With parameter 0
    // there is no slide, so 5 00 becomes 3 00 and 6 00 becomes 4 00. Effects 1, 2 and A move
    // nothing with parameter 0 and become the empty effect.
    if (view.param == 0) {
        if (view.effect == 5) view.effect = 3;
        if (view.effect == 6) view.effect = 4;
        if (view.effect == 1 || view.effect == 2 || view.effect == 0xA) view.effect = 0;
    }
    // EA0 and EB0 are fine volume slides by zero steps. The parameter has to be cleared too, since
    // A0 left beside effect 0 would read as an arpeggio.
    if (view.effect == 0xE && (view.param == 0xA0 || view.param == 0xB0)) view.effect = view.param = 0;
    return view;
}

// The parameter is the path of an installed module. Each test starts with that module loaded by
// the program and compares the global Song with what the libraries read from the same bytes.
class RealModule : public ::testing::TestWithParam<const char*> {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests may rely on
    // a loaded song. Run has to come before LoadModData, which is called through the harness so
    // that its result can be checked.
    void SetUp() override {
        if (!ReferenceReadersAvailable()) GTEST_SKIP() << "libxmp or libopenmpt missing";
        if (!std::filesystem::exists(GetParam())) GTEST_SKIP() << GetParam() << " not installed";
        bytes = ReadAll(GetParam());
        h.WriteFile("REAL.MOD", bytes);
        ASSERT_EQ(h.Run({"REAL.MOD", "/TAB"}), 0);
        h.host.screenPhase = true;
        ASSERT_EQ(h.Call([] { LoadModData(); }), 0);
    }

    Harness h;
    // The file as installed; the reference readers get these bytes, not the loaded song.
    std::string bytes;
};

TEST_P(RealModule, VoicesReadAsLibxmpReadsThem) {
    ReferenceModule xmp = ReadWithLibxmp(bytes);
    ASSERT_TRUE(xmp.loaded);
    // Voices count from 1 and the library's samples from 0, so voice i is sample i - 1. The
    // library may list more samples than the song has voices, but not fewer.
    ASSERT_GE(xmp.samples.size(), size_t{Song.maxVoice});
    for (int i = 1; i <= Song.maxVoice; ++i) {
        const VoiceSlot& ours = Song.voices[i];
        const ReferenceSample& theirs = xmp.samples[i - 1];
        // Equal sizes are asserted before any byte is compared, because the byte loop indexes both
        // buffers with the same k. An empty voice is checked for size only.
        ASSERT_EQ(ours.data.size(), theirs.data.size()) << "voice " << i;
        if (ours.length == 0) continue;
        // Behind a loop libxmp puts copies of the loop's start, for its interpolation.
        size_t compared = theirs.looped ? size_t(theirs.loopEndBytes) : ours.data.size();
        // Our samples are unsigned around 128, the library's are signed, so flipping the top bit
        // converts one to the other: our 128 matches its 0.
        for (size_t k = 0; k < compared; ++k)
            ASSERT_EQ(ours.data[k] ^ 0x80, theirs.data[k]) << "voice " << i << " byte " << k;
        EXPECT_EQ(ours.volume, theirs.volume) << "voice " << i;
        // libxmp keeps the finetune as a signed value in steps of 16. Nibble 15 is -16 there;
        // masked to 0xF0 and shifted by 4 it is 15 again.
        EXPECT_EQ(ours.finetune, (theirs.finetune & 0xFF) >> 4) << "voice " << i;
        // Loop lengths count two-byte words, and a length of 0 or 1 means that the voice has no
        // loop.
        EXPECT_EQ(ours.loopLength > 1, theirs.looped) << "voice " << i;
        if (theirs.looped) {
            // Words against bytes: a loop start of 100 and a length of 50 have to give the library
            // 200 as start and 300 as end.
            EXPECT_EQ(2 * ours.loopStart, theirs.loopStartBytes) << "voice " << i;
            EXPECT_EQ(2 * (ours.loopStart + ours.loopLength), theirs.loopEndBytes) << "voice " << i;
        }
    }
}

TEST_P(RealModule, SampleBytesAreTheFilesOwn) {
    // The samples lie one after another in voice order, so a running offset finds each of them.
    size_t offset = Song.sampleDataOffset;
    for (int i = 1; i <= Song.maxVoice; ++i) {
        // A 20-byte title comes first, then one 30-byte record per voice: voice 2 has its record
        // at 50 and its length at 72. The length is a big-endian count of words, so 01 00 means
        // 512 bytes. The casts keep a char above 127 from becoming negative.
        const size_t record = 20 + 30 * size_t(i - 1);
        const size_t inFile = 2 * (uint8_t(bytes[record + 22]) << 8 | uint8_t(bytes[record + 23]));
        const VoiceSlot& ours = Song.voices[i];
        for (size_t k = 0; k < ours.data.size(); ++k) {
            // Where the file ends before the voice does, the rest has to be silence, which is 128
            // in unsigned samples.
            uint8_t want = offset + k < bytes.size() ? uint8_t(bytes[offset + k]) ^ 0x80 : 128;
            ASSERT_EQ(ours.data[k], want) << "voice " << i << " byte " << k;
        }
        // Advances by the length in the file, not by the size we keep, so a voice held at another
        // size doesn't shift those behind it.
        offset += inFile;
    }
}

TEST_P(RealModule, OrdersAndCellsReadAsBothLibrariesReadThem) {
    ReferenceModule xmp = ReadWithLibxmp(bytes);
    ReferenceModule mpt = ReadWithLibopenmpt(bytes);
    ASSERT_TRUE(xmp.loaded);
    ASSERT_TRUE(mpt.loaded);
    // Only the played part of the sequence is compared; the entries behind the song length are
    // left out.
    std::vector<int> sequence(Song.sequence, Song.sequence + Song.songLength);
    EXPECT_EQ(xmp.orders, sequence);
    EXPECT_EQ(mpt.orders, sequence);
    const int channels = Song.channelCount;
    ASSERT_EQ(xmp.channels, channels);
    ASSERT_EQ(mpt.channels, channels);
    ASSERT_EQ(xmp.patterns.size(), size_t{Song.trackCount});
    for (int t = 1; t <= Song.trackCount; ++t) {
        const TrackBlock* track = TrackAt(t);
        ASSERT_NE(track, nullptr);
        const auto& xmpCells = xmp.patterns[t - 1];
        // The library's cells are one flat list, row after row, with 64 rows to a track. The size
        // check guards the indexing below.
        ASSERT_EQ(xmpCells.size(), size_t{64} * size_t(channels));
        for (int c = 0; c < 64 * channels; ++c) {
            // Rows count from 0 and channels from 1: with four channels, cell 9 is row 2, channel
            // 2.
            const TrackCell& cell = track->Cell(c / channels, c % channels + 1);
            ReferenceCell want = XmpView(cell);
            const ReferenceCell& got = xmpCells[size_t(c)];
            ASSERT_TRUE(got.note == want.note && got.instrument == want.instrument && got.effect == want.effect &&
                        got.param == want.param)
                << "libxmp track " << t << " cell " << c << ": period " << cell.period << " note " << got.note << "/"
                << want.note << " voice " << got.instrument << "/" << want.instrument << " effect " << got.effect << "/"
                << want.effect << " param " << got.param << "/" << want.param;
            // libopenmpt may list fewer patterns than we hold tracks; the tracks beyond its list
            // are checked against libxmp alone.
            if (size_t(t) > mpt.patterns.size()) continue;
            const ReferenceCell& mptCell = mpt.patterns[t - 1][size_t(c)];
            // Effects are compared with libxmp only; here just the note and the voice have to
            // agree.
            ASSERT_TRUE(mptCell.note == NoteOfPeriod(cell.period) && mptCell.instrument == cell.voice)
                << "libopenmpt track " << t << " cell " << c << ": period " << cell.period << " note " << mptCell.note
                << " voice " << mptCell.instrument << "/" << int(cell.voice);
        }
    }
}

// The file's stem becomes the test's name. GoogleTest wants these names unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(DebianGames, RealModule, ::testing::ValuesIn(DebianModules()),
                         [](const auto& test) { return std::filesystem::path(test.param).stem().string(); });

}  // namespace

namespace {

// None of the packaged modules sets a finetune; a built one does (libxmp
// refuses files whose finetune bytes use their high bits).
TEST(ReferenceFinetune, EveryNibbleReadsAsLibxmpReadsIt) {
    if (!ReferenceReadersAvailable()) GTEST_SKIP() << "libxmp or libopenmpt missing";
    ModBuilder mod;
    // Voices 1 to 16 get finetunes 0 to 15, so every nibble occurs once, and each voice has
    // samples of its own.
    for (int i = 1; i <= 16; ++i) mod.SetVoice(i, "V", PatternBytes(64, uint8_t(i))).finetune = uint8_t(i - 1);
    Harness h;
    h.WriteFile("FINE.MOD", mod.Build());
    ASSERT_EQ(h.Run({"FINE.MOD", "/TAB"}), 0);
    ReferenceModule xmp = ReadWithLibxmp(mod.Build());
    ASSERT_TRUE(xmp.loaded);
    for (int i = 1; i <= 16; ++i) {
        EXPECT_EQ(Song.voices[i].finetune, i - 1);
        // Nibble 8 is the lowest finetune, -128 in the library; masked it is 128, and shifted by 4
        // it is 8 again.
        EXPECT_EQ(Song.voices[i].finetune, (xmp.samples[i - 1].finetune & 0xFF) >> 4) << i;
    }
}

}  // namespace

namespace {

// What the documents' save repairs in a file it did not change.
enum class Repair {
    kNameBlanks,      // titles and names lose their trailing blanks (zero bytes follow)
    kUnplayedEntries  // sequence entries behind the song length name the last track
};

// The repairs are the exact set expected: one that is listed but doesn't occur fails the test just
// as an unlisted one does.
struct SavedModule {
    const char* path;
    std::vector<Repair> repairs;
};

const SavedModule kSavedModules[] = {
    {"/usr/share/games/bugsquish/music/adventures.mod", {Repair::kUnplayedEntries}},
    {"/usr/share/games/bugsquish/music/corpses.mod", {Repair::kUnplayedEntries}},
    {"/usr/share/games/bomberclone/music/cinderella_clown.mod", {Repair::kNameBlanks, Repair::kUnplayedEntries}},
    {"/usr/share/black-box/sound/ein1.mod", {Repair::kNameBlanks, Repair::kUnplayedEntries}},
    {"/usr/share/games/freedroid/sound/starpaws.mod", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/AARD.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/CHARGEN.MOD", {Repair::kNameBlanks, Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/COMBAT.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/CREWCOMM.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/CREWEVAL.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/DIMENSIO.MOD", {Repair::kNameBlanks, Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/DPAK.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/ERMIGEN.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/GENER1.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/GUILD.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/ICON.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/INTRO1.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/INTRO2.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/LOVE.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/PHADOR.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/PROBE.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/PSYEVAL.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/QUAI.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/SCANNER.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/SCAVENG.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/SECTOR.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/SENGZHAC.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/TITARIAN.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/VICTORY.MOD", {Repair::kUnplayedEntries}},
    {"/usr/share/games/ironseed/sound/VOID.MOD", {Repair::kUnplayedEntries}},
};

// The repair that explains a changed byte of a 31-voice file, if any.
std::optional<Repair> RepairAt(size_t offset, uint8_t before, uint8_t after, uint8_t songLength) {
    // The title fills bytes 0 to 19 and the 31 voice records bytes 20 to 949, each opening with a
    // 22-byte name. Offset 50 starts the second name; offset 75 is byte 25 of that record and no
    // longer part of it.
    bool inName = offset < 20 || (offset < 950 && (offset - 20) % 30 < 22);
    if (inName && before == ' ' && after == 0) return Repair::kNameBlanks;
    // The sequence table runs from 952 to 1079. With a song length of 10, the unplayed entries
    // begin at 962.
    if (offset >= 952 + size_t{songLength} && offset < 1080) return Repair::kUnplayedEntries;
    return std::nullopt;
}

class SavedRealModule : public ::testing::TestWithParam<SavedModule> {};

// Opened and saved with no edit: the file differs only by the named
// repairs, and both libraries play the first 30 seconds as before.
TEST_P(SavedRealModule, PlaysAsBefore) {
    const SavedModule& module = GetParam();
    if (!ReferenceReadersAvailable()) GTEST_SKIP() << "libxmp or libopenmpt missing";
    if (!std::filesystem::exists(module.path)) GTEST_SKIP() << module.path << " not installed";
    std::string bytes = ReadAll(module.path);
    Harness h;
    h.WriteFile("REAL.MOD", bytes);
    ASSERT_EQ(h.Run({"REAL.MOD", "/TAB"}), 0);
    h.host.screenPhase = true;
    ASSERT_EQ(h.Call([] { LoadModData(); }), 0);
    ASSERT_EQ(h.Call([] { SaveModFile(); }), 0);
    std::string saved = h.ReadFile("REAL.MOD");
    // With equal sizes the loop below sees every byte of both files.
    ASSERT_EQ(saved.size(), bytes.size());
    std::set<Repair> seen;
    for (size_t k = 0; k < saved.size(); ++k) {
        if (saved[k] == bytes[k]) continue;
        // Byte 950 of a 31-voice file holds the song length, which tells played entries from
        // unplayed ones.
        std::optional<Repair> repair = RepairAt(k, uint8_t(bytes[k]), uint8_t(saved[k]), uint8_t(bytes[950]));
        ASSERT_TRUE(repair.has_value()) << "byte " << k << ": " << int(uint8_t(bytes[k])) << " became "
                                        << int(uint8_t(saved[k]));
        seen.insert(*repair);
    }
    // The set counts each kind of repair once, however many bytes it touched.
    EXPECT_EQ(seen, std::set<Repair>(module.repairs.begin(), module.repairs.end()));
    std::vector<int16_t> mpt = RenderWithLibopenmpt(bytes, 30);
    std::vector<int16_t> xmp = RenderWithLibxmp(bytes, 30);
    // Two empty renderings would compare equal and prove nothing, so both must hold sound first.
    ASSERT_FALSE(mpt.empty() || xmp.empty());
    EXPECT_TRUE(RenderWithLibopenmpt(saved, 30) == mpt) << "libopenmpt";
    EXPECT_TRUE(RenderWithLibxmp(saved, 30) == xmp) << "libxmp";
}

INSTANTIATE_TEST_SUITE_P(DebianGames, SavedRealModule, ::testing::ValuesIn(kSavedModules),
                         [](const auto& test) { return std::filesystem::path(test.param.path).stem().string(); });

}  // namespace
