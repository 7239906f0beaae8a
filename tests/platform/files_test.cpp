/*
 * Exercises the file layer against a real directory tree and checks both the codes it reports and
 * what is left on disk. Each test works in a fresh temporary directory, prepares files with plain
 * library calls, acts through the layer's handles, then reads the pending error with TakeIoResult,
 * which also clears it. Replacements follow one path: create, write to a temporary file or in
 * place, then commit or abandon, with directory listings showing whether anything stayed behind.
 * Checks that need limits or lesser rights run in a forked child, so the test process keeps its
 * own, and the child answers through its exit code or a pipe.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

namespace {

// Goes round the layer under test, so it leaves no error code there. The temporary stream is
// destroyed at the end of the statement, so the text is flushed and the file closed on return.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A missing or unreadable file gives an empty string, not a failure. Where absence matters, a test
// has to check for it separately.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The mask can be read only by setting it, so it is 0 for a moment and then put back. A file
// created by another thread in between would get no masking.
mode_t CurrentMask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Uses lstat, so a symbolic link is reported as a link and not as its target; the S_ISLNK checks
// depend on that. If the path is missing, the expectation fails and the zeroed structure gives
// mode 0.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// Runs body in a forked child; its return value (0..255) is the exit code.
// Returns -1 when the child did not end normally (killed by a signal).
int RunInChild(const std::function<int()>& body) {
    pid_t child = fork();
    // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, so
    // nothing is printed twice and the test program does not go on in the child. A failed EXPECT
    // in the child would not count in the parent, so bodies put their findings in the return
    // value.
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives each test a directory of its own holding just "plain.txt" and "sub". The listings expected
// by the tests count on these two names, so adding another here means changing them as well.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Some tests end with handles still open, HandleTableIsLimited for one, so state in the
        // layer must not carry over into the next.
        ResetFiles();
        char pattern[] = "/tmp/tracvox-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The current directory is reported with links resolved, so root_ must be resolved too, or
        // path comparisons would fail where /tmp is itself a link. The buffer comes from malloc
        // and is freed below.
        char* real = realpath(pattern, nullptr);
        root_ = real;
        free(real);
        mkdir((root_ + "/sub").c_str(), 0755);
        WriteText(root_ + "/plain.txt", "plain");
    }
    void TearDown() override {
        ResetFiles();
        // Runs after a failed ASSERT too. An ordinary user cannot empty a directory without write
        // permission, which is why tests that lock one open it again.
        std::string command = "rm -rf '" + root_ + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    std::string At(const std::string& name) const { return root_ + "/" + name; }
    // Every name in the directory, hidden ones included (a left-over
    // temporary file shows here).
    std::vector<std::string> AllNames(const std::string& directory) const {
        std::vector<std::string> names;
        std::string command = "ls -A '" + directory + "'";
        FILE* list = popen(command.c_str(), "r");
        // A name has at most 255 bytes on the usual file systems, so a whole line with its newline
        // fits and fgets does not split it.
        char line[512];
        while (fgets(line, sizeof line, list) != nullptr) names.emplace_back(line, strcspn(line, "\n"));
        pclose(list);
        return names;
    }

    // Absolute, links resolved, without a trailing slash; At puts the slash in.
    std::string root_;
};

TEST_F(FilesTest, FailuresGiveTheDosNumbers) {
    // The operation is stored as a function and run in the loop below, after the reset, so
    // building the table touches no file.
    struct Case {
        const char* what;
        std::function<void()> operation;
        uint16_t code;
    };
    const std::vector<Case> cases = {
        {"missing file", [&] { FileOpenRead(At("missing.mod")); }, kIoFileNotFound},
        {"missing directory", [&] { FileOpenRead(At("nodir/song.mod")); }, kIoPathNotFound},
        {"path through a file", [&] { FileOpenRead(At("plain.txt/song.mod")); }, kIoPathNotFound},
        {"directory opened", [&] { FileOpenRead(At("sub")); }, kIoAccessDenied},
        {"directory created", [&] { FileCreate(At("sub")); }, kIoAccessDenied},
        {"created in missing directory", [&] { FileCreate(At("nodir/new.mod")); }, kIoPathNotFound},
        {"missing file erased", [&] { FileErase(At("missing.mod")); }, kIoFileNotFound},
        {"directory erased", [&] { FileErase(At("sub")); }, kIoAccessDenied},
        {"read of no file",
         [&] {
             char b;
             FileRead(kNoFile, &b, 1);
         },
         kIoInvalidHandle},
        {"close of a closed handle", [&] { FileClose(3); }, kIoInvalidHandle},
        {"replacement in missing directory", [&] { FileCreateReplacement(At("nodir/s.mod")); }, kIoPathNotFound},
        {"replacement of a directory", [&] { FileCreateReplacement(At("sub")); }, kIoAccessDenied},
    };
    for (const Case& c : cases) {
        // The first error sticks until read, so each case starts clean and cannot be judged by the
        // code of the one before. It also makes sure that handle 3 is not open when it is closed.
        ResetFiles();
        c.operation();
        EXPECT_EQ(TakeIoResult(), c.code) << c.what;
        EXPECT_EQ(TakeIoResult(), kIoOk) << c.what << ": read once";
    }
}

// The later open works normally although an error is pending, and neither its success nor the
// close wipes out the earlier code.
TEST_F(FilesTest, FirstErrorStaysUntilRead) {
    FileOpenRead(At("missing.mod"));
    FileHandle file = FileOpenRead(At("plain.txt"));
    EXPECT_NE(file, kNoFile);
    FileClose(file);
    EXPECT_EQ(TakeIoResult(), kIoFileNotFound);
}

// Fifteen opens succeed and the sixteenth is refused. Closing one frees a place that FileCreate
// can take, so reading and creating share the same table.
TEST_F(FilesTest, HandleTableIsLimited) {
    std::vector<FileHandle> files;
    for (int i = 0; i < 15; ++i) files.push_back(FileOpenRead(At("plain.txt")));
    EXPECT_EQ(TakeIoResult(), kIoOk);
    EXPECT_EQ(FileOpenRead(At("plain.txt")), kNoFile);
    // Reading the code here also clears it, so the last check speaks only for the close and the
    // create.
    EXPECT_EQ(TakeIoResult(), kIoTooManyFiles);
    FileClose(files.back());
    EXPECT_NE(FileCreate(At("one-more")), kNoFile);
    EXPECT_EQ(TakeIoResult(), kIoOk);
}

TEST_F(FilesTest, ReadWriteSeekSizePosition) {
    FileHandle out = FileCreate(At("data.bin"));
    FileWrite(out, "0123456789", 10);
    FileClose(out);
    FileHandle in = FileOpenRead(At("data.bin"));
    EXPECT_EQ(FileSize(in), 10u);
    FileSeek(in, 4);
    // Ten bytes less the four skipped leave six, though sixteen are asked for. The zeroed buffer
    // supplies the end of the string for the comparison.
    char buffer[16] = {};
    EXPECT_EQ(FileRead(in, buffer, sizeof buffer), 6u);
    EXPECT_STREQ(buffer, "456789");
    EXPECT_EQ(FilePosition(in), 10u);
    EXPECT_EQ(FileRead(in, buffer, 4), 0u);
    FileClose(in);
    EXPECT_EQ(TakeIoResult(), kIoOk) << "reaching the end of a file is no error";
}

TEST_F(FilesTest, NamesAreFoundInAnyCase) {
    mkdir(At("Voices").c_str(), 0755);
    WriteText(At("Voices/Kick.vce"), "kick");
    EXPECT_EQ(FindOnDisk(At("VOICES/KICK.VCE")), At("Voices/Kick.vce"));
    // Components are matched from the left: VOICES becomes Voices, but Missing is not there, so it
    // and what follows keep the spelling given.
    EXPECT_EQ(FindOnDisk(At("VOICES/Missing/X.VCE")), At("Voices/Missing/X.VCE"));
    EXPECT_EQ(FindOnDisk(At("VOICES/")), At("Voices/"));
    EXPECT_TRUE(IsDirectory(At("VOICES")));
    EXPECT_TRUE(IsReadableFile(At("voices/kick.VCE")));

    FileHandle in = FileOpenRead(At("VOICES/KICK.VCE"));
    char buffer[8] = {};
    FileRead(in, buffer, 4);
    EXPECT_STREQ(buffer, "kick");
    FileClose(in);

    // A file found in another case is the one replaced; a new one keeps
    // the spelling typed, in the directory as it is spelled on disk.
    FileClose(FileCreate(At("VOICES/KICK.VCE")));
    FileClose(FileCreate(At("VOICES/NEW.VCE")));
    EXPECT_EQ(AllNames(At("Voices")), (std::vector<std::string>{"Kick.vce", "NEW.VCE"}));
    // Kick.vce held four bytes before; creating it under another case emptied that same file
    // instead of adding a second one.
    EXPECT_EQ(ReadText(At("Voices/Kick.vce")), "");
    FileErase(At("VOICES/kick.VCE"));
    EXPECT_EQ(AllNames(At("Voices")), (std::vector<std::string>{"NEW.VCE"}));
    EXPECT_EQ(TakeIoResult(), kIoOk);
}

TEST_F(FilesTest, ExactSpellingComesFirst) {
    WriteText(At("song.mod"), "lower");
    WriteText(At("SONG.MOD"), "upper");
    EXPECT_EQ(FindOnDisk(At("song.mod")), At("song.mod"));
    EXPECT_EQ(FindOnDisk(At("SONG.MOD")), At("SONG.MOD"));
    // Both files match when case is ignored. Capitals come before small letters in byte order, so
    // SONG.MOD is the smaller name.
    EXPECT_EQ(FindOnDisk(At("Song.Mod")), At("SONG.MOD")) << "the smallest name of several";
}

TEST_F(FilesTest, ReadableFileMeansRegularAndOpenable) {
    mkfifo(At("pipe").c_str(), 0644);
    EXPECT_TRUE(IsReadableFile(At("plain.txt")));
    EXPECT_FALSE(IsReadableFile(At("sub")));
    EXPECT_FALSE(IsReadableFile(At("missing")));
    EXPECT_FALSE(IsReadableFile(At("pipe")));
    // The pipe has no writer, and an ordinary blocking open for reading would wait for one without
    // end.
    EXPECT_EQ(FileOpenRead(At("pipe")), kNoFile) << "must not hang either";
    EXPECT_EQ(TakeIoResult(), kIoAccessDenied);
}

TEST_F(FilesTest, ReplacementKeepsPermissionBits) {
    WriteText(At("song.mod"), "old");
    // 0640 is not what a new file gets under the common mask 022, which is 0644, so the check
    // below can tell kept bits from default ones.
    chmod(At("song.mod").c_str(), 0640);
    FileHandle file = FileCreateReplacement(At("SONG.MOD"));
    FileWrite(file, "new song", 8);
    EXPECT_EQ(ReadText(At("song.mod")), "old") << "untouched until the commit";
    FileCommitReplacement(file);
    EXPECT_EQ(TakeIoResult(), kIoOk);
    EXPECT_EQ(ReadText(At("song.mod")), "new song");
    EXPECT_EQ(ModeOf(At("song.mod")) & 07777, 0640u);
    EXPECT_EQ(AllNames(root_), (std::vector<std::string>{"plain.txt", "song.mod", "sub"}));
}

TEST_F(FilesTest, ReplacementOfANewFileUsesTheUmask) {
    // Fixed so that the expected mode does not depend on who runs the test: 0666 without 022 is
    // 0644. The mask belongs to the whole process, so it is put back before the checks.
    mode_t old = umask(022);
    FileHandle file = FileCreateReplacement(At("NEW.MOD"));
    FileWrite(file, "x", 1);
    FileCommitReplacement(file);
    umask(old);
    EXPECT_EQ(TakeIoResult(), kIoOk);
    EXPECT_EQ(ReadText(At("NEW.MOD")), "x");
    EXPECT_EQ(ModeOf(At("NEW.MOD")) & 07777, 0644u);
}

TEST_F(FilesTest, ReplacementFollowsASymbolicLink) {
    mkdir(At("real").c_str(), 0755);
    WriteText(At("real/song.mod"), "old");
    // The link's target is relative and counts from the directory of the link, not from the
    // current directory.
    ASSERT_EQ(symlink("real/song.mod", At("link.mod").c_str()), 0);
    FileHandle file = FileCreateReplacement(At("link.mod"));
    FileWrite(file, "new", 3);
    FileCommitReplacement(file);
    EXPECT_EQ(TakeIoResult(), kIoOk);
    // Renaming a new file onto the link's own name would have turned it into a regular file and
    // left real/song.mod old.
    EXPECT_TRUE(S_ISLNK(ModeOf(At("link.mod"))));
    EXPECT_EQ(ReadText(At("real/song.mod")), "new");
    EXPECT_EQ(AllNames(At("real")), (std::vector<std::string>{"song.mod"}));
}

TEST_F(FilesTest, AbandonedReplacementLeavesTheTarget) {
    WriteText(At("song.mod"), "old");
    FileHandle file = FileCreateReplacement(At("song.mod"));
    FileWrite(file, "new", 3);
    // Giving up on purpose is no error: the temporary file goes, the code stays kIoOk and the
    // target was not touched.
    FileAbandonReplacement(file);
    EXPECT_EQ(TakeIoResult(), kIoOk);
    EXPECT_EQ(ReadText(At("song.mod")), "old");
    EXPECT_EQ(AllNames(root_), (std::vector<std::string>{"plain.txt", "song.mod", "sub"}));
}

// A real full disk: a file-size limit in a child process. The signal such a
// write raises is left at its default, so the child dies unless the layer
// ignores it itself.
TEST_F(FilesTest, ReplacementOverTheSizeLimitKeepsTheOldFile) {
    const std::string old(5000, 'o');
    WriteText(At("song.mod"), old);
    // An exit code carries one byte, too little for two 16-bit results, so the codes come back
    // through a pipe. The file-size limit does not apply to pipes.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    int exit = RunInChild([&] {
        signal(SIGXFSZ, SIG_DFL);
        // The 4000 bytes written below exceed the limit of 1000. The old file of 5000 bytes was
        // written by the parent, which has no such limit set here.
        struct rlimit limit = {1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        FileHandle file = FileCreateReplacement(At("song.mod"));
        const std::string data(4000, 'n');
        FileWrite(file, data.data(), 4000);
        uint16_t codes[2];
        codes[0] = TakeIoResult();
        FileCommitReplacement(file);
        codes[1] = TakeIoResult();
        return write(pipeEnds[1], codes, sizeof codes) == sizeof codes ? 0 : 1;
    });
    // The parent's copy of the write end must be closed before reading. If the child died without
    // writing, the read would otherwise wait forever instead of meeting the end of the pipe.
    close(pipeEnds[1]);
    uint16_t codes[2] = {};
    EXPECT_EQ(read(pipeEnds[0], codes, sizeof codes), static_cast<ssize_t>(sizeof codes));
    close(pipeEnds[0]);
    EXPECT_EQ(exit, 0) << "the child must not be killed by SIGXFSZ";
    EXPECT_EQ(codes[0], kIoFileTooLarge) << "the failed write";
    EXPECT_EQ(codes[1], kIoFileTooLarge) << "the commit refused after it";
    EXPECT_EQ(ReadText(At("song.mod")), old);
    EXPECT_EQ(AllNames(root_), (std::vector<std::string>{"plain.txt", "song.mod", "sub"}));
}

TEST_F(FilesTest, FullPathResolvesAgainstTheCurrentDirectory) {
    mkdir(At("Songs").c_str(), 0755);
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(At("sub").c_str()), 0);
    EXPECT_EQ(CurrentDirectory(), At("sub/"));
    // The rows cover a trailing slash, kept when typed and not added for ".."; "./../SONGS/",
    // which climbs out of sub and then takes the spelling on disk; dots removed from a path that
    // need not exist; ".." at the root, which stays there; and the empty path, which gives the
    // current directory.
    struct Case {
        const char* path;
        std::string full;
    } const cases[] = {
        {"music", At("sub/music")},    {"music/", At("sub/music/")}, {"../", root_ + "/"}, {"..", root_},
        {"./../SONGS/", At("Songs/")}, {"/a/./b/../c", "/a/c"},      {"/../..", "/"},      {"", At("sub/")},
    };
    // EXPECT and not ASSERT, so that a wrong row does not skip the return to the saved directory,
    // which the whole process shares.
    for (const Case& c : cases) EXPECT_EQ(FullPath(c.path), c.full) << c.path;
    ASSERT_EQ(chdir(saved), 0);
}

TEST_F(FilesTest, DirectoryListingShowsOrdinaryShortNames) {
    mkdir(At("Lib").c_str(), 0755);
    WriteText(At("Lib/SONG.MOD"), "12345");
    WriteText(At("Lib/ABCDEFGH.VCE"), "12");
    // Nine letters before the dot, one more than the name above, which is still listed.
    WriteText(At("Lib/ABCDEFGHI.VCE"), "too long a name");
    WriteText(At("Lib/.hidden"), "");
    mkdir(At("Lib/DIR").c_str(), 0755);
    mkfifo(At("Lib/PIPE").c_str(), 0644);
    // A link to a regular file is listed with the size of its target, 5 bytes; the next one has no
    // target and is left out.
    ASSERT_EQ(symlink("SONG.MOD", At("Lib/LINK.MOD").c_str()), 0);
    ASSERT_EQ(symlink("GONE.MOD", At("Lib/DEAD.MOD").c_str()), 0);

    // A value other than the expected one, so the check shows that the listing really sets its
    // result on success.
    uint16_t result = 99;
    std::vector<DirectoryEntry> entries = ListDirectory(At("LIB/"), result);
    EXPECT_EQ(result, kIoOk);
    std::vector<std::pair<std::string, uint32_t>> seen;
    for (const DirectoryEntry& e : entries) seen.emplace_back(e.name, e.sizeBytes);
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, uint32_t>>{{"ABCDEFGH.VCE", 2}, {"LINK.MOD", 5}, {"SONG.MOD", 5}}));

    EXPECT_TRUE(ListDirectory(At("nodir"), result).empty());
    EXPECT_EQ(result, kIoPathNotFound);
    EXPECT_EQ(TakeIoResult(), kIoOk) << "a search reports through its own result";
}

constexpr uid_t kNobody = 65534;
// Must differ from every value a body returns. The bodies here return bit masks of at most 1 + 2 +
// 4 + 8 = 15.
constexpr int kNoUnprivilegedUser = 100;

// Permission bits stop nothing for root: body runs in a child as an
// unprivileged user; its return value is the child's exit code.
int AsUnprivilegedUser(const std::function<int()>& body) {
    return RunInChild([&] {
        // The order matters: groups go first and the user id last, because without root's id the
        // other changes would be refused. Setting the real, effective and saved ids leaves no way
        // back to root. When the tests do not run as root, the body simply runs as the current
        // user.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                               setresuid(kNobody, kNobody, kNobody) != 0)) {
            return kNoUnprivilegedUser;
        }
        return body();
    });
}

// Writes text through a replacement of path; the result codes of the
// creation and of the commit, as the two digits of a number.
int ReplaceWith(const std::string& path, const std::string& text, Links links = Links::kFollowed) {
    // The result is creation * 1000 + commit: a creation refused with 5 gives 5000, while a commit
    // that fails after a good creation gives just its own code. Callers in a child must compare it
    // there, since an exit code keeps only the low 8 bits and 5000 would arrive as 136.
    FileHandle file = FileCreateReplacement(path, links);
    int created = TakeIoResult();
    // Without a handle, writing and committing would add a second error to the one already taken.
    // A failed write is not read here; its code stays pending and shows in the last term.
    if (file != kNoFile) {
        FileWrite(file, text.data(), static_cast<uint32_t>(text.size()));
        FileCommitReplacement(file);
    }
    return created * 1000 + TakeIoResult();
}

TEST_F(FilesTest, AccessDenialForAnUnprivilegedUser) {
    // mkdtemp makes the directory with mode 0700, so another user could not even enter it, and
    // each check would fail for the wrong reason.
    chmod(root_.c_str(), 0755);
    WriteText(At("secret.mod"), "s");
    chmod(At("secret.mod").c_str(), 0000);
    mkdir(At("locked").c_str(), 0755);
    WriteText(At("locked/song.mod"), "old");
    chmod(At("locked").c_str(), 0555);
    int failures = AsUnprivilegedUser([&] {
        int bad = 0;
        if (IsReadableFile(At("secret.mod"))) bad |= 1;
        FileOpenRead(At("secret.mod"));
        if (TakeIoResult() != kIoAccessDenied) bad |= 2;
        FileCreate(At("locked/new.mod"));
        if (TakeIoResult() != kIoAccessDenied) bad |= 4;
        // The file cannot be read, but its name can still be seen, because that depends on the
        // directory and not on the file's own bits.
        if (!NameTaken(At("secret.mod"))) bad |= 8;
        return bad;
    });
    if (failures == kNoUnprivilegedUser) GTEST_SKIP() << "cannot change to an unprivileged user here";
    EXPECT_EQ(failures, 0) << "bit mask of the failed checks";
    chmod(At("locked").c_str(), 0755);
}

// Every way a replacement meets a file or directory the user may not write:
// refused with 5 and nothing changed, or, in a locked directory or over
// another user's file in a sticky one, written in place (same file, owner
// and links kept).
TEST_F(FilesTest, ReplacementRespectsPermissions) {
    // Used as a mark and not as a mode: no row gives a file the sticky bit, so it cannot be
    // mistaken for a real one.
    constexpr mode_t kNoSuchFile = 01000;
    struct Case {
        const char* what;
        mode_t directoryMode;
        mode_t fileMode;  // kNoSuchFile: none
        int codes;        // creation * 1000 + commit
        bool replaced;
    } const cases[] = {
        {"read-only file in a writable directory", 0777, 0444, kIoAccessDenied * 1000, false},
        {"unreadable file in a writable directory", 0777, 0000, kIoAccessDenied * 1000, false},
        {"new file in a locked directory", 0555, kNoSuchFile, kIoAccessDenied * 1000, false},
        {"writable file in a locked directory", 0555, 0666, 0, true},
        {"writable, unreadable file in a locked directory", 0555, 0222, kIoAccessDenied * 1000, false},
        {"writable file in a writable directory", 0777, 0666, 0, true},
        {"another user's writable file in a sticky directory", 01777, 0666, 0, true},
    };
    chmod(root_.c_str(), 0755);
    for (const Case& c : cases) {
        std::string dir = At("d");
        mkdir(dir.c_str(), 0755);
        std::string path = dir + "/song.mod", other = dir + "/second-link";
        if (c.fileMode != kNoSuchFile) {
            WriteText(path, "the old bytes");
            chmod(path.c_str(), c.fileMode);
            // The second name tells the two ways of writing apart: writing in place shows through
            // both names, while a rename would leave the old bytes under this one.
            EXPECT_EQ(link(path.c_str(), other.c_str()), 0);
        }
        struct stat before {};
        stat(path.c_str(), &before);
        // The mode is set after the directory is filled, since an ordinary user could no longer
        // create files in a locked one.
        chmod(dir.c_str(), c.directoryMode);
        int codes = AsUnprivilegedUser([&] { return ReplaceWith(path, "new") == c.codes ? 0 : 1; });
        if (codes == kNoUnprivilegedUser) GTEST_SKIP() << "cannot change to an unprivileged user here";
        chmod(dir.c_str(), 0755);
        EXPECT_EQ(codes, 0) << c.what;
        std::vector<std::string> names = c.fileMode != kNoSuchFile ? std::vector<std::string>{"second-link", "song.mod"}
                                                                   : std::vector<std::string>{};
        EXPECT_EQ(AllNames(dir), names) << c.what << ": no temporary file left";
        if (c.fileMode != kNoSuchFile) {
            EXPECT_EQ(ReadText(path), c.replaced ? "new" : "the old bytes") << c.what;
            struct stat after {};
            stat(path.c_str(), &after);
            EXPECT_EQ(after.st_mode & 07777, c.fileMode) << c.what;
            // In an open directory a replacement may come by rename, with a new inode and owner.
            // In the other rows the file was either written in place or left alone, so both must
            // be unchanged.
            if (c.directoryMode != 0777) {
                EXPECT_EQ(after.st_ino, before.st_ino) << c.what << ": written in place";
                EXPECT_EQ(after.st_uid, 0u) << c.what << ": owner kept";
                EXPECT_EQ(ReadText(other), ReadText(path)) << c.what << ": hard link kept";
            }
        }
        EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
}

// A name of our own where another user (root here) planted a symbolic link
// to a file of ours: never written or read through. The link itself is
// replaced where we may, else refused with 5 and left.
TEST_F(FilesTest, LinksOfOurOwnNamesAreReplacedNeverFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
    struct Case {
        const char* what;
        mode_t directoryMode;
        bool victimExists;
        int codes;  // creation * 1000 + commit
    } const cases[] = {
        {"a link in a writable directory", 0777, true, 0},
        {"a dangling link in a writable directory", 0777, false, 0},
        {"another user's link in a sticky directory", 01777, true, kIoAccessDenied * 1000},
        {"a link in a locked directory", 0555, true, kIoAccessDenied * 1000},
    };
    chmod(root_.c_str(), 0755);
    std::string victim = At("mine/notes");
    mkdir(At("mine").c_str(), 0755);
    // The victim belongs to the user who does the writing, so permissions would not stop a write
    // through the link; the link itself has to be refused or replaced.
    ASSERT_EQ(chown(At("mine").c_str(), kNobody, kNobody), 0);
    for (const Case& c : cases) {
        // Each row starts without the victim of the row before; for the dangling link it must
        // really be missing.
        unlink(victim.c_str());
        if (c.victimExists) {
            WriteText(victim, "my notes");
            ASSERT_EQ(chown(victim.c_str(), kNobody, kNobody), 0);
        }
        std::string dir = At("shared"), link = dir + "/#VCEINFO.TVX";
        mkdir(dir.c_str(), 0755);
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
        chmod(dir.c_str(), c.directoryMode);
        int bad = AsUnprivilegedUser([&] {
            int failed = ReplaceWith(link, "index", Links::kNotFollowed) == c.codes ? 0 : 1;
            FileOpenRead(link, Links::kNotFollowed);
            // Where the link was left in place, opening it must report a missing file, although
            // the victim exists. Where it was replaced, a regular file stands there and this check
            // does not apply.
            if (TakeIoResult() != kIoFileNotFound && c.codes != 0) failed |= 2;
            return failed;
        });
        if (bad == kNoUnprivilegedUser) GTEST_SKIP() << "cannot change to an unprivileged user here";
        chmod(dir.c_str(), 0755);
        EXPECT_EQ(bad, 0) << c.what << ": bit mask of the failed checks";
        EXPECT_EQ(ReadText(victim), c.victimExists ? "my notes" : "") << c.what;
        // ReadText gives the same empty string for a missing file and an empty one. This check
        // shows that nothing was created through the dangling link.
        EXPECT_EQ(access(victim.c_str(), F_OK) == 0, c.victimExists) << c.what;
        EXPECT_EQ(S_ISLNK(ModeOf(link)), c.codes != 0) << c.what;
        if (c.codes == 0) {
            EXPECT_EQ(ReadText(link), "index") << c.what;
        }
        EXPECT_EQ(AllNames(dir), std::vector<std::string>{"#VCEINFO.TVX"}) << c.what << ": no temporary file left";
        EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
}

// In a locked directory, a file-size limit between the old and the new size
// is found before anything is written: the old file is not even truncated.
TEST_F(FilesTest, FileSizeLimitInPlaceLeavesTheOldFileUntouched) {
    chmod(root_.c_str(), 0755);
    mkdir(At("locked").c_str(), 0755);
    const std::string old(3000, 'o');
    WriteText(At("locked/song.mod"), old);
    chmod(At("locked/song.mod").c_str(), 0666);
    chmod(At("locked").c_str(), 0555);
    int result = AsUnprivilegedUser([&] {
        // The limit lies between the sizes: the old 3000 bytes fit and the new 6000 do not. A
        // layer that truncated first and met the limit while writing would have lost the old text.
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        return ReplaceWith(At("locked/song.mod"), std::string(6000, 'n')) == kIoFileTooLarge ? 0 : 1;
    });
    if (result == kNoUnprivilegedUser) GTEST_SKIP() << "cannot change to an unprivileged user here";
    chmod(At("locked").c_str(), 0755);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadText(At("locked/song.mod")), old);
    EXPECT_EQ(AllNames(At("locked")), std::vector<std::string>{"song.mod"});
}

// A nearly full disk: a small tmpfs. Both ways of replacing refuse with
// "disk full" and leave the old file: by rename when the temporary file
// finds no room, in place when the free space cannot take the new size.
TEST_F(FilesTest, NearlyFullDiskKeepsTheOldFile) {
    std::string disk = At("disk");
    mkdir(disk.c_str(), 0755);
    // Mounting needs privileges that an ordinary user or a container often lacks, so a refusal
    // skips the test and its message is thrown away.
    if (system(("mount -t tmpfs -o size=64k,mode=0755 tmpfs '" + disk + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "mounting a small tmpfs is refused here";
    chmod(root_.c_str(), 0755);
    mkdir((disk + "/open").c_str(), 0755);
    chmod((disk + "/open").c_str(), 0777);
    mkdir((disk + "/locked").c_str(), 0755);
    const std::string old(1000, 'o');
    for (const char* dir : {"open", "locked"}) {
        WriteText(disk + "/" + dir + "/song.mod", old);
        chmod((disk + "/" + dir + "/song.mod").c_str(), 0666);
    }
    chmod((disk + "/locked").c_str(), 0555);
    // Of 65536 bytes the filler takes 40960 and the two songs 2000, so at most 22576 are left, too
    // few for the 32768 bytes of the new text.
    WriteText(disk + "/filler", std::string(40 * 1024, 'f'));
    int result = AsUnprivilegedUser([&] {
        const std::string big(32 * 1024, 'n');
        int bad = ReplaceWith(disk + "/open/song.mod", big) == kIoDiskFull ? 0 : 1;
        if (ReplaceWith(disk + "/locked/song.mod", big) != kIoDiskFull) bad |= 2;
        return bad;
    });
    for (const char* dir : {"open", "locked"}) {
        EXPECT_EQ(ReadText(disk + "/" + dir + "/song.mod"), old) << dir;
        EXPECT_EQ(AllNames(disk + "/" + dir), std::vector<std::string>{"song.mod"}) << dir;
    }
    chmod((disk + "/locked").c_str(), 0755);
    // The disk is unmounted before the skip below can return, or TearDown would meet a mounted
    // directory that it cannot remove.
    EXPECT_EQ(system(("umount '" + disk + "'").c_str()), 0);
    if (result == kNoUnprivilegedUser) GTEST_SKIP() << "cannot change to an unprivileged user here";
    EXPECT_EQ(result, 0) << "bit mask of the failed cases";
}

// The last error point of a save: the rename itself fails (the target
// became a directory meanwhile). The temporary file goes with the failure.
TEST_F(FilesTest, FailedRenameLeavesNoTemporaryFile) {
    WriteText(At("song.mod"), "old");
    FileHandle file = FileCreateReplacement(At("song.mod"));
    FileWrite(file, "new", 3);
    // The target is swapped after the creation has succeeded, so the failure can come only at the
    // commit. A file cannot be renamed over a directory.
    ASSERT_EQ(unlink(At("song.mod").c_str()), 0);
    mkdir(At("song.mod").c_str(), 0755);
    WriteText(At("song.mod/inside"), "keeps the directory from being replaced");
    FileCommitReplacement(file);
    // Only the presence of an error is asked for, not which one. The song.mod listed below is now
    // the directory.
    EXPECT_NE(TakeIoResult(), kIoOk);
    EXPECT_EQ(AllNames(root_), (std::vector<std::string>{"plain.txt", "song.mod", "sub"}));
}

// A temporary name of fixed length: a target whose name is as long as the
// file system allows is still replaced beside itself.
TEST_F(FilesTest, LongestNameIsReplaced) {
    // 255 bytes is the usual limit for one name, so a temporary name made by adding something to
    // the target's name would be too long.
    std::string path = At(std::string(255, 'n'));
    WriteText(path, "old");
    EXPECT_EQ(ReplaceWith(path, "new"), 0);
    EXPECT_EQ(ReadText(path), "new");
    EXPECT_EQ(AllNames(root_).size(), 3u);
}

// Two writers after one free name: the first takes it, the second learns
// it is taken and takes the next; neither replaces what is there.
TEST_F(FilesTest, CommitAsNewNeverTakesANameTwice) {
    // Only the directory is given here; the final name is chosen at the commit.
    FileHandle first = FileCreateNewIn(root_);
    FileHandle second = FileCreateNewIn(root_);
    FileWrite(first, "first", 5);
    FileWrite(second, "second", 6);
    EXPECT_TRUE(FileCommitAsNew(first, At("song.save")));
    // A refused name leaves the handle and its text usable, so the same file can be offered under
    // the next name. It also sets no error, as the check of the result below shows.
    EXPECT_FALSE(FileCommitAsNew(second, At("song.save")));
    EXPECT_FALSE(FileCommitAsNew(second, At("plain.txt"))) << "an old file is no free name either";
    EXPECT_TRUE(FileCommitAsNew(second, At("song.save.1")));
    EXPECT_EQ(TakeIoResult(), kIoOk);
    EXPECT_EQ(ReadText(At("song.save")), "first");
    EXPECT_EQ(ReadText(At("song.save.1")), "second");
    EXPECT_EQ(ReadText(At("plain.txt")), "plain");
    EXPECT_EQ(ModeOf(At("song.save.1")) & 0777, 0666 & ~CurrentMask());
    EXPECT_EQ(AllNames(root_), (std::vector<std::string>{"plain.txt", "song.save", "song.save.1", "sub"}));
}

// A process that has ended: its id, free for no one yet (the sweep below
// takes a temporary name of that id as left behind by a kill -9).
pid_t EndedProcess() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    // Until it is waited for, an ended child stays as a zombie and its id still exists, so it
    // would not count as gone.
    waitpid(child, nullptr, 0);
    return child;
}

// The id is padded to seven digits: 4321 gives ".tracvox-0004321-aB3xYz". The form has to match
// the names the layer itself makes, or the sweep test would prove nothing.
std::string TemporaryNameOf(pid_t pid) {
    char name[64];
    snprintf(name, sizeof name, ".tracvox-%07d-aB3xYz", static_cast<int>(pid));
    return name;
}

// The temporary name carries the process id; the sweep removes only those
// of an ended process, once a directory, and nothing else that looks alike.
TEST_F(FilesTest, StaleTemporaryFilesOfEndedProcessesAreSwept) {
    const std::string dead = TemporaryNameOf(EndedProcess()), alive = TemporaryNameOf(getpid());
    // Four near misses: the id of a running process, no id at all, a letter among the digits, and
    // no leading dot.
    const std::string kept[] = {alive, ".tracvox-aB3xYz", ".tracvox-12x4567-aB3xYz", "tracvox-0000001-aB3xYz"};
    WriteText(At(dead), "left by a kill -9");
    for (const std::string& name : kept) WriteText(At(name), "not to be swept");
    // Creating a replacement is what sets off the sweep of its directory; nothing here calls it
    // directly before this.
    FileHandle file = FileCreateReplacement(At("song.mod"));
    std::vector<std::string> during = AllNames(root_);
    // The first 17 characters are the 9 of ".tracvox-", the 7 digits and the dash. Two names share
    // them: the planted one and the temporary file of the open replacement.
    EXPECT_EQ(std::count_if(during.begin(), during.end(),
                            [&](const std::string& n) { return n.rfind(alive.substr(0, 17), 0) == 0; }),
              2)
        << "the replacement's own temporary file is named after this process";
    FileAbandonReplacement(file);
    std::vector<std::string> names = AllNames(root_);
    EXPECT_EQ(std::count(names.begin(), names.end(), dead), 0);
    for (const std::string& name : kept) EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    WriteText(At(dead), "a second one");
    RemoveStaleTemporaryFiles(root_);
    EXPECT_TRUE(std::filesystem::exists(At(dead))) << "a directory is swept once a run";
}

// A crash handler's cleanup: the open replacement's temporary file goes,
// the target stays as it was.
TEST_F(FilesTest, HandlerRemovesOpenTemporaryFiles) {
    WriteText(At("song.mod"), "old");
    FileHandle file = FileCreateReplacement(At("song.mod"));
    FileWrite(file, "new", 3);
    // Called directly here, not from a signal. The handle stays open in the table, so it is still
    // given up at the end, when its temporary file is already gone.
    RemoveTemporaryFilesFromHandler();
    EXPECT_EQ(AllNames(root_), (std::vector<std::string>{"plain.txt", "song.mod", "sub"}));
    EXPECT_EQ(ReadText(At("song.mod")), "old");
    FileAbandonReplacement(file);
}

// A file read or written in this run is known by size, time and inode: a
// change by anyone else shows, the program's own save does not.
TEST_F(FilesTest, ChangeOnDiskSinceThisRunShows) {
    WriteText(At("song.mod"), "old");
    EXPECT_FALSE(ChangedSinceThisRun(At("song.mod"))) << "never opened";
    FileClose(FileOpenRead(At("song.mod")));
    // The file is recognised under another case too, so the record does not hang on the spelling
    // used to open it.
    EXPECT_FALSE(ChangedSinceThisRun(At("SONG.MOD")));
    EXPECT_EQ(ReplaceWith(At("song.mod"), "ours"), 0);
    EXPECT_FALSE(ChangedSinceThisRun(At("song.mod"))) << "our own save";
    ASSERT_EQ(rename(At("plain.txt").c_str(), At("song.mod").c_str()), 0);
    EXPECT_TRUE(ChangedSinceThisRun(At("song.mod"))) << "another inode";
    // Opening the file again records its present state, so the next check starts from no change.
    FileClose(FileOpenRead(At("song.mod")));
    // The access time is left as it is and only the modification time moves. Size and inode stay
    // the same, so the time alone must give the change away.
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, At("song.mod").c_str(), times, 0), 0);
    EXPECT_TRUE(ChangedSinceThisRun(At("song.mod"))) << "another time";
    unlink(At("song.mod").c_str());
    EXPECT_FALSE(ChangedSinceThisRun(At("song.mod"))) << "gone: nothing to replace";
}

}  // namespace
