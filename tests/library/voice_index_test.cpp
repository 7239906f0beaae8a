// The voice-info index: which files count, the file's layout, the sorted
// list, when it is rebuilt, and damaged or hostile indexes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "library/library_fixture.h"
#include "library/voice_index.h"
#include "platform/heap.h"
#include "song/song.h"
#include "ui/messages.h"

namespace fs = std::filesystem;

namespace {

// Builds small directories of voice files, runs LoadVoiceIndex on them and compares the resulting
// list, boxes and index file. RecordOf decodes the index bytes independently, so a layout error
// shared by the program's writing and reading still shows. The fixture's list takes heap, so Load
// releases it first and TearDown at the end. Tests that need another user or a resource limit load
// in a forked child, which reports back through its exit code.
struct Record {
    std::string fileName, voiceName;
    uint16_t fileLength, loopStart, loopLength;
    uint8_t volume;
    bool operator==(const Record&) const = default;
};

// Low byte first. The casts to uint8_t matter where char is signed: 3033 is stored as D9 0B, and
// D9 widened with its sign would give FFD9.
uint16_t Word(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// Record n of an index file's bytes, read by the layout of the format.
Record RecordOf(const std::string& index, size_t n) {
    // A record has 43 bytes: a length byte and 12 bytes of file name, a length byte and 22 bytes
    // of voice name, three words and the volume, so 13 + 23 + 6 + 1.
    std::string r = index.substr(n * 43, 43);
    return {r.substr(1, static_cast<uint8_t>(r[0])),
            r.substr(14, static_cast<uint8_t>(r[13])),
            Word(r, 36),
            Word(r, 38),
            Word(r, 40),
            static_cast<uint8_t>(r[42])};
}

std::vector<std::string> Names(const VoiceList& list, bool voiceNames = false) {
    std::vector<std::string> names;
    for (const VoiceListEntry& e : list.entries) names.push_back(voiceNames ? e.voiceName : e.fileName);
    return names;
}

class VoiceIndex : public LibraryTest {
protected:
    void TearDown() override { ReleaseVoiceList(list); }

    // The browse's loading of the index, every box answered.
    std::vector<std::string> Load(bool rebuild = false) {
        ReleaseVoiceList(list);
        host.boxes.clear();
        // More Spaces than the one box these tests expect; the rest is cleared after the call, or
        // a later run would take it as input.
        host.Spaces(4);
        int result = Call([&] { LoadVoiceIndex(Dir(), rebuild, list); });
        EXPECT_EQ(result, 0);
        host.keys.clear();
        return Names(list);
    }
    std::string Index() const { return h.ReadFile(IndexFileName); }

    // Three voice files of 1000, 2000 and 3033 bytes, and files that do not count.
    void ThreeVoiceFiles() {
        h.WriteFile("A.RAW", AsText(Ramp(1000)));
        h.WriteFile("B.RAW", AsText(Ramp(2000)));
        // 3000 samples and the 33-byte header make 3033. SMALL.VCE is one byte under the limit and
        // SUB.VCE is a directory, so neither counts.
        h.WriteFile("BASS.VCE", TaggedFile("Bass", 7, 8, 32, Ramp(3000)));
        h.WriteFile("NOTES.TXT", AsText(Ramp(100)));
        h.WriteFile("SMALL.VCE", AsText(Ramp(39)));
        fs::create_directory(h.Path("SUB.VCE"));
    }

    VoiceList list;
};

TEST(VoiceFileCandidate, ExtensionsAnywhereInTheExcludedTextAndTheSizeLimits) {
    struct Case {
        const char* name;
        uint32_t size;
        bool voice;
    };
    // Sizes from 40 to 60999 pass; 39 and 61000 do not, although ReadVoiceFile itself still takes
    // 61000. Part of an excluded extension is enough: .C and .EX are refused. So is MODULE, which
    // has no extension, while DRUMS passes.
    const Case cases[] = {
        {"SONG.V01", 1000, true},  {"BASS.VCE", 1000, true},   {"KICK.WAV", 1000, true},      {"DRUMS", 1000, true},
        {"SONG.MOD", 1000, false}, {"NOTES.TXT", 1000, false}, {"#VCEINFO.TVX", 1000, false}, {"TEST.C", 1000, false},
        {"MODULE", 1000, false},   {"X.AKB", 1000, false},     {"X.EX", 1000, false},         {"song.mod", 1000, false},
        {"A.VCE", 39, false},      {"A.VCE", 40, true},        {"A.VCE", 60999, true},        {"A.VCE", 61000, false},
        {"NOEXT.", 1000, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsVoiceFileCandidate(c.name, c.size), c.voice) << c.name << " " << c.size;
}

TEST_F(VoiceIndex, IsBuiltInTheFormatsLayoutAndReadIntoTheList) {
    ThreeVoiceFiles();
    int32_t freeBefore = HeapLargestFree();
    EXPECT_EQ(Load(), (std::vector<std::string>{"A.RAW", "B.RAW", "BASS.VCE"}));
    EXPECT_TRUE(host.boxes.empty());
    // A list entry costs 51 bytes of heap, 153 for the three, and releasing the list must bring
    // back exactly that.
    EXPECT_EQ(HeapLargestFree(), freeBefore - 3 * 51);
    std::string index = Index();
    // Header, totals and three voices make 215 bytes. The totals record holds its numbers as text:
    // the count 3 as file name and the sum 1000 + 2000 + 3033 = 6033 as voice name.
    ASSERT_EQ(index.size(), 5u * 43);
    EXPECT_EQ(index.substr(0, 13), "\x0C#VCEINFO.TVX");
    // 0x16 is the length 22: 17 bytes of text and five zeros. It is a literal of its own because
    // the b after it would be read as another hex digit.
    EXPECT_EQ(index.substr(13, 23),
              "\x16"
              "by the dev team\n\r" +
                  std::string(5, '\0'));
    EXPECT_EQ(index.substr(36, 2), std::string("\0\x1A", 2));
    Record totals = RecordOf(index, 1);
    EXPECT_EQ(totals.fileName, "3");
    EXPECT_EQ(totals.voiceName, "6033");
    EXPECT_EQ(RecordOf(index, 2), (Record{"A.RAW", "A.RAW", 1000, 0, 1, 64}));
    EXPECT_EQ(RecordOf(index, 4), (Record{"BASS.VCE", "BASS", 3033, 7, 8, 32}));
    EXPECT_EQ(list.entries[2].voiceName, "BASS");
    // The next browse reads the index as it is.
    fs::last_write_time(h.Path(IndexFileName), fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto written = fs::last_write_time(h.Path(IndexFileName));
    Load();
    EXPECT_EQ(fs::last_write_time(h.Path(IndexFileName)), written);
    ReleaseVoiceList(list);
    EXPECT_EQ(HeapLargestFree(), freeBefore);
}

TEST_F(VoiceIndex, ListIsSortedByVoiceNameAndLaterEntriesComeFirstAmongEqualNames) {
    h.WriteFile("1.VCE", TaggedFile("Drum", 0, 1, 64, Ramp(50)));
    h.WriteFile("2.VCE", TaggedFile("Bass drum", 0, 1, 64, Ramp(50)));
    h.WriteFile("3.VCE", TaggedFile("Bass", 0, 1, 64, Ramp(50)));
    h.WriteFile("P1.VCE", TaggedFile("PAD", 0, 1, 64, Ramp(50)));
    h.WriteFile("P2.VCE", TaggedFile("pad", 0, 1, 64, Ramp(50)));
    h.WriteFile("BA.RAW", AsText(Ramp(50)));
    // Names are compared in capitals. BA.RAW comes before BASS because a dot sorts before S; PAD
    // and pad tie, which puts P2.VCE, the later one, first.
    EXPECT_EQ(Load(), (std::vector<std::string>{"BA.RAW", "3.VCE", "2.VCE", "1.VCE", "P2.VCE", "P1.VCE"}));
    EXPECT_EQ(Names(list, true), (std::vector<std::string>{"BA.RAW", "BASS", "BASS DRUM", "DRUM", "PAD", "PAD"}));
}

TEST_F(VoiceIndex, ANewDeletedOrResizedFileMakesTheNextBrowseRebuildAndRebuildAlwaysDoes) {
    ThreeVoiceFiles();
    Load();
    h.WriteFile("C.RAW", AsText(Ramp(500)));
    EXPECT_EQ(Load().size(), 4u);
    fs::remove(h.Path("A.RAW"));
    EXPECT_EQ(Load().size(), 3u);
    // Grows from 2000 to 2033 bytes, and the next load notices the difference in size. The Stored
    // version further down has 2033 again, so the list keeps LONGER until a rebuild is asked for.
    h.WriteFile("B.RAW", TaggedFile("Longer", 0, 1, 64, Ramp(2000)));
    Load();
    EXPECT_EQ(Names(list, true), (std::vector<std::string>{"BASS", "C.RAW", "LONGER"}));
    // A file replaced by one of the same size goes unnoticed until a rebuild.
    h.WriteFile("B.RAW", TaggedFile("Stored", 0, 1, 64, Ramp(2000)));
    Load();
    EXPECT_EQ(Names(list, true), (std::vector<std::string>{"BASS", "C.RAW", "LONGER"}));
    Load(true);
    EXPECT_EQ(Names(list, true), (std::vector<std::string>{"BASS", "C.RAW", "STORED"}));
}

TEST_F(VoiceIndex, AnotherHeaderOrDamagedRecordsAreRebuilt) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    // Records start at multiples of 43, so 86, 129 and 172 are the three voices. The forged ones
    // keep the sizes of those they replace, 1000, 2000 and 3033, so the total still fits and the
    // name itself has to give them away. Offset 86 + 13 is the length byte of the first voice
    // name.
    const Case cases[] = {
        {"another credit text", [](std::string& i) { i[17] = 'X'; }},
        {"another file name in the header", [](std::string& i) { i[1] = '$'; }},
        {"a record that leaves the directory",
         [](std::string& i) { i.replace(86, 43, RawRecord("../A.RAW", "UP", 1000)); }},
        {"a record with a path", [](std::string& i) { i.replace(129, 43, RawRecord("/ETC/PASSWD", "P", 2000)); }},
        {"a record naming the directory", [](std::string& i) { i.replace(172, 43, RawRecord(".", "DOT", 3033)); }},
        {"a record naming the parent", [](std::string& i) { i.replace(86, 43, RawRecord("..", "UP", 1000)); }},
        {"an empty file name", [](std::string& i) { i.replace(86, 43, RawRecord("", "NONE", 1000)); }},
        {"a file name longer than 12", [](std::string& i) { i[86] = 13; }},
        {"a voice name longer than 22", [](std::string& i) { i[86 + 13] = 23; }},
        {"fewer records than promised", [](std::string& i) { i.resize(i.size() - 43); }},
        {"a record cut short", [](std::string& i) { i.resize(i.size() - 1); }},
    };
    ThreeVoiceFiles();
    Load();
    const std::string good = Index();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = good;
        c.damage(damaged);
        h.WriteFile(IndexFileName, damaged);
        EXPECT_EQ(Load(), (std::vector<std::string>{"A.RAW", "B.RAW", "BASS.VCE"}));
        EXPECT_FALSE(ErrorFlag);
        EXPECT_EQ(host.boxes, std::vector<std::string>{"VOICE-Info file is corrupt"});
        // The rebuild must reproduce the first index byte for byte, and it counts as success: a
        // box is shown, yet ErrorFlag stays false.
        EXPECT_EQ(Index(), good);
    }
}

TEST_F(VoiceIndex, ReadingStopsAtThePromisedCount) {
    ThreeVoiceFiles();
    Load();
    std::string index = Index();
    // The totals still promise three voices, so the 50 records added here are neither listed nor
    // taken as damage.
    for (int i = 0; i < 50; ++i) index += RawRecord("EXTRA.VCE", "EXTRA", 1000);
    h.WriteFile(IndexFileName, index);
    EXPECT_EQ(Load(), (std::vector<std::string>{"A.RAW", "B.RAW", "BASS.VCE"}));
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(VoiceIndex, ListThatDoesNotFitIsRefusedBeforeReading) {
    ThreeVoiceFiles();
    Load();
    ReleaseVoiceList(list);
    // Leaves 26000 bytes free. The three entries need 153, so the refusal shows that loading
    // demands room well beyond the list itself.
    ASSERT_TRUE(HeapTake(static_cast<uint32_t>(HeapLargestFree() - 25000 - 1000)));
    EXPECT_TRUE(Load().empty());
    EXPECT_TRUE(ErrorFlag);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].rfind("Not enough memory (", 0), 0u) << host.boxes[0];
}

TEST_F(VoiceIndex, NoVoiceFilesOrNoDirectoryWriteNothing) {
    h.WriteFile("NOTES.TXT", AsText(Ramp(100)));
    EXPECT_TRUE(Load().empty());
    EXPECT_TRUE(ErrorFlag);
    EXPECT_EQ(host.boxes, std::vector<std::string>{"No voice-files found"});
    EXPECT_FALSE(h.Exists(IndexFileName));

    host.boxes.clear();
    host.Spaces(2);
    ASSERT_EQ(Call([&] { LoadVoiceIndex(Dir() + "GONE/", false, list); }), 0);
    EXPECT_TRUE(ErrorFlag);
    EXPECT_EQ(host.boxes, std::vector<std::string>{"Path not found"});
    EXPECT_FALSE(fs::exists(h.Path("GONE")));
}

// Runs the loading in a child process, so that limits and identities stay
// there; the child's exit code: 1 the list loaded, plus 2 when the boxes
// were those wanted.
int LoadInChild(const std::function<void()>& prepare, const std::vector<std::string>& wantBoxes, BoxRecordingHost& host,
                Harness& h, const std::string& dir) {
    // The child works on copies of host and ErrorFlag, so nothing it does to them shows in the
    // parent. Boxes recorded before the fork would be copied too and spoil the comparison with
    // wantBoxes.
    pid_t pid = fork();
    if (pid == 0) {
        prepare();
        host.Spaces(4);
        VoiceList list;
        h.Call([&] { LoadVoiceIndex(dir, false, list); });
        // _exit skips the destructors and the flushing of output buffers copied from the parent. A
        // result of 3 means loaded with the wanted boxes, 2 the wanted boxes without a loaded
        // list.
        _exit((!ErrorFlag && !list.entries.empty() ? 1 : 0) | (host.boxes == wantBoxes ? 2 : 0));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Root writes and reads everything: these run as an unprivileged user.
void BecomeNobody() {
    constexpr uid_t kNobody = 65534;
    // The group goes first, because after setuid the process may no longer change it. 99 matches
    // no result a test expects, so a failed switch cannot pass.
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(99);
}

// No room for the new index (a file-size limit here, a full disk or a
// quota alike): the browse goes on from memory, as for a directory the user
// may not write, and the old index stays as it was.
TEST_F(VoiceIndex, FullDiskBrowsesFromMemoryAndKeepsTheOldIndex) {
    ThreeVoiceFiles();
    h.WriteFile(IndexFileName, "an old index");
    int result = LoadInChild(
        [] {
            // Going over RLIMIT_FSIZE raises SIGXFSZ, which would kill the child; when it is
            // ignored, the write fails with an error instead. 100 bytes are too few even for an
            // index of one voice, which takes 129.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{100, 100};
            setrlimit(RLIMIT_FSIZE, &limit);
        },
        {"VOICE-Info file is corrupt"}, host, h, Dir());
    EXPECT_EQ(result, 3);
    EXPECT_EQ(Index(), "an old index");
    for (const auto& entry : fs::directory_iterator(h.dir))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file stayed: " << entry.path();
}

TEST_F(VoiceIndex, DirectoryTheUserMayNotWriteIsBrowsedFromMemory) {
    chmod(h.dir.c_str(), 0755);
    fs::create_directory(h.Path("SHARED"));
    h.WriteFile("SHARED/A.RAW", AsText(Ramp(1000)));
    h.WriteFile("SHARED/B.VCE", TaggedFile("b", 0, 1, 64, Ramp(100)));
    // Write permission is taken away after the files are in place and given back at the end, so
    // that the directory can be emptied again.
    chmod(h.Path("SHARED").c_str(), 0555);
    int result = LoadInChild(BecomeNobody, {}, host, h, Dir() + "SHARED/");
    EXPECT_EQ(result, 3);
    EXPECT_FALSE(h.Exists("SHARED/" + std::string(IndexFileName)));
    chmod(h.Path("SHARED").c_str(), 0755);
}

// Another user plants the index's name as a link to a file of ours (or to
// where one would be made): the browse never writes or reads through it. A
// writable directory gets a real index in the link's place; a sticky shared
// one, where the link may not be replaced, is browsed from memory.
TEST_F(VoiceIndex, ALinkPlantedAsTheIndexIsNeverWrittenThrough) {
    chmod(h.dir.c_str(), 0755);
    fs::create_directory(h.Path("mine"));
    h.WriteFile("mine/notes", "my notes");
    const std::string victims[] = {h.Path("mine/notes"), h.Path("mine/made")};
    for (const std::string dir : {"OPEN", "STICKY"}) {
        for (const std::string& victim : victims) {
            SCOPED_TRACE(dir + " -> " + victim);
            fs::create_directory(h.Path(dir));
            h.WriteFile(dir + "/A.RAW", AsText(Ramp(1000)));
            fs::create_symlink(victim, h.Path(dir + "/" + IndexFileName));
            // In a sticky directory a name can be removed or renamed by its owner, the directory's
            // owner or root, so the child can replace the link in OPEN but not in STICKY.
            chmod(h.Path(dir).c_str(), dir == "OPEN" ? 0777 : 01777);
            // The link's targets are handed to the child's user, so file permissions would not
            // stop a write through the link; the loading itself has to avoid it.
            EXPECT_EQ(chown(h.Path("mine").c_str(), 65534, 65534), 0);
            EXPECT_EQ(chown(h.Path("mine/notes").c_str(), 65534, 65534), 0);
            EXPECT_EQ(LoadInChild(BecomeNobody, {}, host, h, Dir() + dir + "/"), 3) << "loaded, no box";
            EXPECT_EQ(h.ReadFile("mine/notes"), "my notes");
            EXPECT_FALSE(h.Exists("mine/made"));
            fs::file_status index = fs::symlink_status(h.Path(dir + "/" + IndexFileName));
            EXPECT_EQ(index.type(), dir == "OPEN" ? fs::file_type::regular : fs::file_type::symlink);
            fs::remove_all(h.Path(dir));
        }
    }
}

TEST_F(VoiceIndex, UnreadableVoiceFileStopsTheBuild) {
    // The directory is open to writing, which leaves the unreadable B.RAW as the one obstacle. No
    // index covering just part of the files may remain.
    chmod(h.dir.c_str(), 0777);
    ThreeVoiceFiles();
    chmod(h.Path("B.RAW").c_str(), 0);
    int result = LoadInChild(BecomeNobody, {"File access denied"}, host, h, Dir());
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(h.Exists(IndexFileName));
}

}  // namespace
