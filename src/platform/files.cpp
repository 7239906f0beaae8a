#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace {

// DOS gave a program 20 handles, five of them taken by the standard devices.
constexpr int kMaxOpenFiles = 15;

// How a file opened for writing a whole new content reaches its target.
enum class Replacing : uint8_t {
    kNo,
    // Written to tempPath beside the target; the commit renames it over.
    kByRename,
    // The directory may not be written: the content is held in memory and
    // the commit writes it over the old bytes of fd (the target itself).
    kInPlace,
};

struct OpenFile {
    int fd = -1;
    Replacing replacing = Replacing::kNo;
    // A new file's content is on disk already (CommitAsNew tries names).
    bool flushed = false;
    std::string tempPath;
    std::string targetPath;
    mode_t targetMode = 0;
    // The first error on a replacement: commit refuses to write after one.
    uint16_t failure = kIoOk;
    // kInPlace: the new content and the write position in it.
    std::vector<uint8_t> content;
    size_t position = 0;
};

// What a file was when this run last read or wrote it.
struct FileStamp {
    off_t size = 0;
    ino_t inode = 0;
    dev_t device = 0;
    timespec modified{};
};

struct FileLayer {
    uint16_t pending = kIoOk;
    std::array<OpenFile, kMaxOpenFiles> files;
    // By the path's resolved form.
    std::map<std::string, FileStamp> known;
    std::set<std::string> swept;
};

FileLayer layer;

// The first error stays pending until the program reads it.
void NoteResult(uint16_t code) {
    if (layer.pending == kIoOk) layer.pending = code;
}

std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool IsDirectoryOnDisk(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// errno as the DOS number. ENOENT means "file not found" only when the
// directory that should hold the file exists; otherwise a directory on the
// way is missing. otherwise is the code of errors DOS had no name for.
uint16_t DosCode(int error, const std::string& path, uint16_t otherwise) {
    switch (error) {
        case ENOENT: return IsDirectoryOnDisk(ParentOf(path)) ? kIoFileNotFound : kIoPathNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return kIoPathNotFound;
        case EMFILE:
        case ENFILE: return kIoTooManyFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY: return kIoAccessDenied;
        case EBADF: return kIoInvalidHandle;
        case ENOMEM: return kIoNoMemory;
        case ENOSPC:
        case EDQUOT: return kIoDiskFull;
        case EFBIG: return kIoFileTooLarge;
        case EROFS: return kIoWriteProtected;
        case EIO: return kIoDriveNotReady;
        default: return otherwise;
    }
}

OpenFile* Lookup(FileHandle file) {
    if (file < 0 || file >= kMaxOpenFiles || layer.files[file].fd < 0) {
        NoteResult(kIoInvalidHandle);
        return nullptr;
    }
    return &layer.files[file];
}

FileHandle FreeSlot() {
    for (int i = 0; i < kMaxOpenFiles; ++i) {
        if (layer.files[i].fd < 0) return i;
    }
    return kNoFile;
}

FileHandle Adopt(int fd) {
    FileHandle file = FreeSlot();
    layer.files[file] = OpenFile{};
    layer.files[file].fd = fd;
    return file;
}

// A write over the file-size limit must fail with EFBIG, not kill the program.
void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

// The entry of directory whose name matches name apart from letter case;
// the smallest such name when there are several, so the choice is stable.
bool MatchIgnoringCase(const std::string& directory, const std::string& name, std::string& match) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        std::string candidate = entry->d_name;
        if (strcasecmp(candidate.c_str(), name.c_str()) == 0 && (!found || candidate < match)) {
            match = candidate;
            found = true;
        }
    }
    closedir(dir);
    return found;
}

bool EntryExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Where a replacement must go: a symbolic link is followed to the file it
// names (which need not exist yet), so the link itself survives the rename.
std::string FollowLinks(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        char target[PATH_MAX];
        ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length < 0) break;
        std::string named(target, static_cast<size_t>(length));
        path = named[0] == '/' ? named : ParentOf(path) + "/" + named;
    }
    return path;
}

int NoFollowFlag(Links links) { return links == Links::kNotFollowed ? O_NOFOLLOW : 0; }

mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// A write that stops short without an error is a full disk to DOS.
bool WriteAll(int fd, const uint8_t* bytes, size_t n, int& error) {
    while (n > 0) {
        ssize_t written = write(fd, bytes, n);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += written;
        n -= static_cast<size_t>(written);
    }
    return true;
}

// Closes a slot; the temporary file of an uncommitted replacement goes with it.
void DropSlot(OpenFile& slot) {
    if (slot.fd >= 0) close(slot.fd);
    if (slot.replacing == Replacing::kByRename) unlink(slot.tempPath.c_str());
    slot = OpenFile{};
}

// ".tracvox-", the process id in 7 digits (the kernel's largest is
// 4194304), "-XXXXXX": a fixed length, so that a target whose name is as
// long as the system allows can still be replaced beside itself, and the
// name tells whose it is when a kill -9 left it behind.
constexpr char kTemporaryPrefix[] = ".tracvox-";
constexpr size_t kPidDigits = 7;
constexpr char kTemporarySuffix[] = "-XXXXXX";
constexpr size_t kTemporaryNameBytes = sizeof kTemporaryPrefix - 1 + kPidDigits + sizeof kTemporarySuffix - 1;

std::string TemporaryNameTemplate() {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%07ld", static_cast<long>(getpid()) % 10000000);
    return std::string(kTemporaryPrefix) + digits + kTemporarySuffix;
}

// The process named by a temporary file of ours, or 0 for any other name.
pid_t OwnerOfTemporaryName(const std::string& name) {
    const size_t prefix = sizeof kTemporaryPrefix - 1;
    if (name.size() != kTemporaryNameBytes || name.compare(0, prefix, kTemporaryPrefix) != 0 ||
        name[prefix + kPidDigits] != '-')
        return 0;
    pid_t pid = 0;
    for (size_t i = prefix; i < prefix + kPidDigits; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

// Gone for certain: a process of another user answers EPERM and counts as alive.
bool ProcessGone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

// The resolved form of a path, the key of what this run knows of a file.
std::string KnownKey(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

FileStamp StampOf(const struct stat& info) { return {info.st_size, info.st_ino, info.st_dev, info.st_mtim}; }

void RememberFile(const std::string& path, int fd) {
    struct stat info {};
    if (fstat(fd, &info) == 0) layer.known[KnownKey(path)] = StampOf(info);
}

// A write into a held content, as a file would take it (a gap reads as zeros).
void HoldBytes(OpenFile& slot, const void* buffer, uint32_t n) {
    size_t end = slot.position + n;
    if (slot.content.size() < end) slot.content.resize(end);
    std::memcpy(slot.content.data() + slot.position, buffer, n);
    slot.position = end;
}

// The whole content of fd, from its start.
bool ReadWhole(int fd, std::vector<uint8_t>& bytes, int& error) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = errno;
        return false;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = got < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// Truncate, write and flush, every step checked.
bool PutWhole(int fd, const std::vector<uint8_t>& bytes, int& error) {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) < 0) {
        error = errno;
        return false;
    }
    if (!WriteAll(fd, bytes.data(), bytes.size(), error)) return false;
    if (fsync(fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// Whether the new content fits, 0 or the code of what stops it: the
// file-size limit (a write beyond it fails with EFBIG, and the old bytes
// could then not come back either), then the disk, where the old file's
// blocks come free with the truncation. A file system that cannot tell
// the free space is trusted.
uint16_t NewContentFits(int fd, size_t bytes) {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes > limit.rlim_cur)
        return kIoFileTooLarge;
    struct stat info {};
    struct statvfs disk {};
    if (fstat(fd, &info) != 0 || fstatvfs(fd, &disk) != 0 || disk.f_frsize == 0) return kIoOk;
    uint64_t block = disk.f_frsize;
    uint64_t needed = (bytes + block - 1) / block * block;
    uint64_t room = static_cast<uint64_t>(disk.f_bavail) * block + static_cast<uint64_t>(info.st_blocks) * 512;
    return needed <= room ? uint16_t{kIoOk} : uint16_t{kIoDiskFull};
}

// In a sticky directory (/tmp) only the owner of a file or of the directory
// may rename over it, however writable the file is.
bool OthersFileInStickyDirectory(const std::string& directory, const struct stat& file) {
    struct stat dir {};
    const uid_t me = geteuid();
    return me != 0 && stat(directory.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 && file.st_uid != me &&
           dir.st_uid != me;
}

// The commit of a file whose directory may not be written: the old bytes
// are kept in memory while the new ones are written over them, and written
// back when that fails.
uint16_t CommitInPlace(OpenFile& slot) {
    if (uint16_t code = NewContentFits(slot.fd, slot.content.size()); code != kIoOk) return code;
    std::vector<uint8_t> old;
    int error = 0;
    if (!ReadWhole(slot.fd, old, error)) return DosCode(error, "", kIoReadError);
    if (PutWhole(slot.fd, slot.content, error)) return kIoOk;
    return PutWhole(slot.fd, old, error) ? kIoFailedOldRestored : kIoFailedOldLost;
}

// A rename needs only the directory's permission: an existing file the user
// may not write, or no regular file, must not be replaced either (5).
bool MayBeReplaced(const std::string& path, const struct stat& info, Links links) {
    int probe =
        S_ISREG(info.st_mode) ? open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | NoFollowFlag(links)) : -1;
    if (probe < 0) {
        NoteResult(S_ISREG(info.st_mode) ? DosCode(errno, path, kIoAccessDenied) : uint16_t{kIoAccessDenied});
        return false;
    }
    close(probe);
    return true;
}

// Renames from to to unless to exists; EEXIST when it does. File systems
// without the no-replace rename get a hard link, which fails the same way.
int RenameWithoutReplacing(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (link(from, to) != 0) return errno;
    unlink(from);
    return 0;
}

uint16_t CommitByRename(OpenFile& slot) {
    uint16_t code = kIoOk;
    if (fchmod(slot.fd, slot.targetMode) != 0 || fsync(slot.fd) != 0) code = DosCode(errno, "", kIoDiskFull);
    if (close(slot.fd) != 0 && code == kIoOk) code = DosCode(errno, "", kIoDiskFull);
    slot.fd = -1;
    if (code == kIoOk && rename(slot.tempPath.c_str(), slot.targetPath.c_str()) != 0) {
        code = DosCode(errno, slot.targetPath, kIoAccessDenied);
    }
    slot.replacing = Replacing::kNo;
    if (code != kIoOk) {
        unlink(slot.tempPath.c_str());
    } else if (int dir = open(ParentOf(slot.targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        // The rename is durable once the directory is on disk too; the new
        // file is already in place, so a failure here changes nothing.
        fsync(dir);
        close(dir);
    }
    return code;
}

}  // namespace

bool IsNoRoomCode(uint16_t code) { return code == kIoDiskFull || code == kIoFileTooLarge; }

uint16_t TakeIoResult() {
    uint16_t code = layer.pending;
    layer.pending = kIoOk;
    return code;
}

void ResetFiles() {
    for (OpenFile& slot : layer.files) {
        if (slot.fd >= 0) DropSlot(slot);
    }
    layer.pending = kIoOk;
    layer.known.clear();
    layer.swept.clear();
}

std::string FindOnDisk(const std::string& path) {
    if (path.empty()) return path;
    std::string found = path[0] == '/' ? "/" : "";
    bool matching = true;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        if (matching && part != "." && part != ".." && !EntryExists(found + part)) {
            std::string match;
            matching = MatchIgnoringCase(found.empty() ? "." : found, part, match);
            if (matching) part = match;
        }
        found += part;
        if (end < path.size()) found += "/";
    }
    return found;
}

bool IsReadableFile(const std::string& path) {
    std::string onDisk = FindOnDisk(path);
    int fd = open(onDisk.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    return regular;
}

bool IsDirectory(const std::string& path) { return IsDirectoryOnDisk(FindOnDisk(path)); }

bool NameTaken(const std::string& path) { return EntryExists(FindOnDisk(path)); }

FileHandle FileOpenRead(const std::string& path, Links links) {
    if (FreeSlot() == kNoFile) {
        NoteResult(kIoTooManyFiles);
        return kNoFile;
    }
    std::string onDisk = FindOnDisk(path);
    // Non-blocking, so that a FIFO or device named by mistake cannot hang us.
    int fd = open(onDisk.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | NoFollowFlag(links));
    if (fd < 0) {
        // A link where a name of our own stands is no file of ours.
        NoteResult(errno == ELOOP && links == Links::kNotFollowed ? uint16_t{kIoFileNotFound}
                                                                  : DosCode(errno, onDisk, kIoAccessDenied));
        return kNoFile;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // DOS refuses to open a directory as a file with "access denied".
        close(fd);
        NoteResult(kIoAccessDenied);
        return kNoFile;
    }
    fcntl(fd, F_SETFL, 0);
    RememberFile(onDisk, fd);
    return Adopt(fd);
}

FileHandle FileCreate(const std::string& path) {
    IgnoreFileSizeSignal();
    if (FreeSlot() == kNoFile) {
        NoteResult(kIoTooManyFiles);
        return kNoFile;
    }
    // An existing file matching in any case is the one replaced; a new one
    // takes the spelling given, in its directory as found on disk.
    std::string onDisk = FindOnDisk(path);
    int fd = open(onDisk.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        NoteResult(DosCode(errno, onDisk, kIoAccessDenied));
        return kNoFile;
    }
    return Adopt(fd);
}

uint32_t FileRead(FileHandle file, void* buffer, uint32_t n) {
    OpenFile* slot = Lookup(file);
    if (slot == nullptr) return 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < n) {
        ssize_t got = read(slot->fd, bytes + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            NoteResult(DosCode(errno, "", kIoReadError));
            break;
        }
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
    }
    return done;
}

void FileWrite(FileHandle file, const void* buffer, uint32_t n) {
    OpenFile* slot = Lookup(file);
    if (slot == nullptr) return;
    if (slot->replacing == Replacing::kInPlace) {
        if (slot->failure == kIoOk) HoldBytes(*slot, buffer, n);
        return;
    }
    int error = 0;
    if (WriteAll(slot->fd, static_cast<const uint8_t*>(buffer), n, error)) return;
    uint16_t code = DosCode(error, "", kIoDiskFull);
    if (slot->failure == kIoOk) slot->failure = code;
    NoteResult(code);
}

void FileSeek(FileHandle file, uint32_t position) {
    OpenFile* slot = Lookup(file);
    if (slot == nullptr) return;
    if (slot->replacing == Replacing::kInPlace) {
        slot->position = position;
        return;
    }
    if (lseek(slot->fd, static_cast<off_t>(position), SEEK_SET) < 0) {
        NoteResult(DosCode(errno, "", kIoReadError));
    }
}

uint32_t FileSize(FileHandle file) {
    OpenFile* slot = Lookup(file);
    if (slot == nullptr) return 0;
    if (slot->replacing == Replacing::kInPlace) return static_cast<uint32_t>(slot->content.size());
    struct stat info {};
    if (fstat(slot->fd, &info) != 0) {
        NoteResult(DosCode(errno, "", kIoReadError));
        return 0;
    }
    return static_cast<uint32_t>(std::min<off_t>(info.st_size, UINT32_MAX));
}

uint32_t FilePosition(FileHandle file) {
    OpenFile* slot = Lookup(file);
    if (slot == nullptr) return 0;
    if (slot->replacing == Replacing::kInPlace) return static_cast<uint32_t>(slot->position);
    off_t position = lseek(slot->fd, 0, SEEK_CUR);
    if (position < 0) {
        NoteResult(DosCode(errno, "", kIoReadError));
        return 0;
    }
    return static_cast<uint32_t>(std::min<off_t>(position, UINT32_MAX));
}

void FileClose(FileHandle file) {
    OpenFile* slot = Lookup(file);
    if (slot == nullptr) return;
    if (slot->replacing != Replacing::kNo) {
        DropSlot(*slot);
        return;
    }
    // Some file systems report a failed write only when the file is closed.
    if (close(slot->fd) != 0 && errno != EINTR) NoteResult(DosCode(errno, "", kIoDiskFull));
    *slot = OpenFile{};
}

void FileErase(const std::string& path) {
    std::string onDisk = FindOnDisk(path);
    if (unlink(onDisk.c_str()) != 0) NoteResult(DosCode(errno, onDisk, kIoAccessDenied));
}

FileHandle FileCreateReplacement(const std::string& target, Links links) {
    IgnoreFileSizeSignal();
    FileHandle file = FreeSlot();
    if (file == kNoFile) {
        NoteResult(kIoTooManyFiles);
        return kNoFile;
    }
    std::string found = FindOnDisk(target);
    struct stat info {};
    // A link where a name of our own stands: the rename replaces the link itself.
    const bool ownLink = links == Links::kNotFollowed && lstat(found.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    std::string onDisk = links == Links::kNotFollowed ? found : FollowLinks(found);
    bool exists = ownLink || stat(onDisk.c_str(), &info) == 0;
    mode_t mode = 0666 & ~CurrentUmask();
    if (exists && !ownLink) {
        if (!MayBeReplaced(onDisk, info, links)) return kNoFile;
        mode = info.st_mode & 07777;
    }
    RemoveStaleTemporaryFiles(ParentOf(onDisk));
    std::string temp = ParentOf(onDisk) + "/" + TemporaryNameTemplate();
    const bool renameRefused = exists && OthersFileInStickyDirectory(ParentOf(onDisk), info);
    int fd = renameRefused ? -1 : mkostemp(temp.data(), O_CLOEXEC);
    Replacing replacing = Replacing::kByRename;
    if (fd < 0 && exists && (renameRefused || errno == EACCES || errno == EPERM)) {
        // No new file may go beside it, but the file itself may be written;
        // a link of ours is never written through.
        fd = ownLink ? -1 : open(onDisk.c_str(), O_RDWR | O_CLOEXEC | NoFollowFlag(links));
        if (fd < 0) {
            NoteResult(ownLink ? uint16_t{kIoAccessDenied} : DosCode(errno, onDisk, kIoAccessDenied));
            return kNoFile;
        }
        replacing = Replacing::kInPlace;
    } else if (fd < 0) {
        // The temporary file's name is new: ENOENT can only mean its directory.
        NoteResult(errno == ENOENT ? uint16_t{kIoPathNotFound} : DosCode(errno, temp, kIoAccessDenied));
        return kNoFile;
    }
    file = Adopt(fd);
    OpenFile& slot = layer.files[file];
    slot.replacing = replacing;
    slot.tempPath = replacing == Replacing::kByRename ? temp : "";
    slot.targetPath = onDisk;
    slot.targetMode = mode;
    return file;
}

void FileCommitReplacement(FileHandle file) {
    OpenFile* slot = Lookup(file);
    if (slot == nullptr) return;
    uint16_t code = slot->failure;
    if (code == kIoOk) code = slot->replacing == Replacing::kInPlace ? CommitInPlace(*slot) : CommitByRename(*slot);
    NoteResult(code);
    if (code == kIoOk) {
        struct stat info {};
        if (stat(slot->targetPath.c_str(), &info) == 0) layer.known[KnownKey(slot->targetPath)] = StampOf(info);
    }
    DropSlot(*slot);
}

FileHandle FileCreateNewIn(const std::string& directory) {
    IgnoreFileSizeSignal();
    FileHandle file = FreeSlot();
    if (file == kNoFile) {
        NoteResult(kIoTooManyFiles);
        return kNoFile;
    }
    std::string dir = FindOnDisk(directory.empty() ? "." : directory);
    RemoveStaleTemporaryFiles(dir);
    std::string temp = (dir.back() == '/' ? dir : dir + "/") + TemporaryNameTemplate();
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        NoteResult(errno == ENOENT ? uint16_t{kIoPathNotFound} : DosCode(errno, temp, kIoAccessDenied));
        return kNoFile;
    }
    file = Adopt(fd);
    OpenFile& slot = layer.files[file];
    slot.replacing = Replacing::kByRename;
    slot.tempPath = temp;
    slot.targetMode = 0666 & ~CurrentUmask();
    return file;
}

bool FileCommitAsNew(FileHandle file, const std::string& path) {
    OpenFile* slot = Lookup(file);
    if (slot == nullptr) return true;
    uint16_t code = slot->failure;
    if (code == kIoOk && !slot->flushed) {
        if (fchmod(slot->fd, slot->targetMode) != 0 || fsync(slot->fd) != 0) code = DosCode(errno, "", kIoDiskFull);
        slot->flushed = code == kIoOk;
    }
    if (code == kIoOk) {
        int error = RenameWithoutReplacing(slot->tempPath.c_str(), path.c_str());
        if (error == EEXIST) return false;
        if (error != 0) code = DosCode(error, path, kIoAccessDenied);
    }
    if (code == kIoOk) slot->replacing = Replacing::kNo;  // the temporary name is the file's now
    NoteResult(code);
    DropSlot(*slot);
    return true;
}

void RemoveTemporaryFilesFromHandler() {
    for (OpenFile& slot : layer.files) {
        if (slot.fd >= 0 && slot.replacing == Replacing::kByRename) unlink(slot.tempPath.c_str());
    }
}

void RemoveStaleTemporaryFiles(const std::string& directory) {
    std::string onDisk = FindOnDisk(directory.empty() ? "." : directory);
    if (!layer.swept.insert(KnownKey(onDisk)).second) return;
    DIR* dir = opendir(onDisk.c_str());
    if (dir == nullptr) return;
    const std::string prefix = onDisk.back() == '/' ? onDisk : onDisk + "/";
    while (dirent* entry = readdir(dir)) {
        std::string path = prefix + entry->d_name;
        struct stat info {};
        if (!ProcessGone(OwnerOfTemporaryName(entry->d_name)) || lstat(path.c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != geteuid())
            continue;
        unlink(path.c_str());
    }
    closedir(dir);
}

bool ChangedSinceThisRun(const std::string& path) {
    auto known = layer.known.find(KnownKey(FindOnDisk(path)));
    struct stat info {};
    if (known == layer.known.end() || stat(known->first.c_str(), &info) != 0) return false;
    const FileStamp was = known->second, now = StampOf(info);
    return now.size != was.size || now.inode != was.inode || now.device != was.device ||
           now.modified.tv_sec != was.modified.tv_sec || now.modified.tv_nsec != was.modified.tv_nsec;
}

void FileAbandonReplacement(FileHandle file) {
    OpenFile* slot = Lookup(file);
    if (slot == nullptr) return;
    DropSlot(*slot);
}

FileHandle FileCreateNewFromHandler(const char* path, bool& nameTaken) {
    nameTaken = false;
    FileHandle file = FreeSlot();
    if (file == kNoFile) return kNoFile;
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        nameTaken = errno == EEXIST;
        return kNoFile;
    }
    // A free slot holds no text, so setting its fields allocates nothing.
    OpenFile& slot = layer.files[file];
    slot.fd = fd;
    slot.replacing = Replacing::kNo;
    slot.failure = kIoOk;
    slot.position = 0;
    return file;
}

bool FileFinishFromHandler(FileHandle file, const char* path, bool complete) {
    if (file < 0 || file >= kMaxOpenFiles || layer.files[file].fd < 0) return false;
    OpenFile& slot = layer.files[file];
    bool kept = complete && fsync(slot.fd) == 0;
    if (close(slot.fd) != 0) kept = false;
    slot.fd = -1;
    if (!kept) unlink(path);
    return kept;
}

std::string ProgramStateDirectory() {
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // Relative paths are to be ignored; the current directory is no home.
    if (state != nullptr && state[0] == '/')
        base = state;
    else if (home != nullptr && home[0] == '/')
        base = std::string(home) + "/.local/state";
    else
        return "";
    std::string directory = base + "/tracvox/";
    // Each missing step is made, private to the user as the state directory should be.
    for (size_t slash = directory.find('/', 1); slash != std::string::npos; slash = directory.find('/', slash + 1)) {
        std::string step = directory.substr(0, slash);
        if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return "";
    }
    return IsDirectoryOnDisk(directory) ? directory : "";
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) {
        NoteResult(kIoPathNotFound);
        return "/";
    }
    std::string directory = buffer;
    if (directory.back() != '/') directory += '/';
    return directory;
}

std::string FullPath(const std::string& path) {
    std::string whole = !path.empty() && path[0] == '/' ? path : CurrentDirectory() + path;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= whole.size()) {
        size_t end = whole.find('/', start);
        if (end == std::string::npos) end = whole.size();
        std::string part = whole.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    std::string result;
    for (const std::string& part : parts) result += "/" + part;
    if (result.empty() || whole.back() == '/') result += "/";
    return FindOnDisk(result);
}

std::vector<DirectoryEntry> ListDirectory(const std::string& directory, uint16_t& dosResult) {
    std::vector<DirectoryEntry> entries;
    std::string onDisk = FindOnDisk(directory.empty() ? "." : directory);
    DIR* dir = opendir(onDisk.c_str());
    if (dir == nullptr) {
        int error = errno;
        dosResult = error == ENOENT ? uint16_t{kIoPathNotFound} : DosCode(error, onDisk, kIoPathNotFound);
        return entries;
    }
    dosResult = kIoOk;
    std::string prefix = onDisk.back() == '/' ? onDisk : onDisk + "/";
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        struct stat info {};
        if (name[0] == '.' || name.size() > 12) continue;
        if (stat((prefix + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        entries.push_back({name, static_cast<uint32_t>(std::min<off_t>(info.st_size, UINT32_MAX))});
    }
    closedir(dir);
    // readdir's order is the file system's; a sorted list is the same on every run.
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
}

bool ListEntries(const std::string& directory, std::vector<NamedEntry>& entries) {
    std::string onDisk = FindOnDisk(directory.empty() ? "." : directory);
    DIR* dir = opendir(onDisk.c_str());
    if (dir == nullptr) return false;
    std::string prefix = onDisk.back() == '/' ? onDisk : onDisk + "/";
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The entry's own type where the file system gives it; a link or an
        // unknown type needs a look at what it names.
        bool known = entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK;
        entries.push_back({name, known ? entry->d_type == DT_DIR : IsDirectoryOnDisk(prefix + name)});
    }
    closedir(dir);
    return true;
}
