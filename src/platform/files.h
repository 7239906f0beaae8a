// The file layer: DOS-style file operations on the host file system. Every
// operation leaves a pending result code (the DOS numbers) that the program
// reads once with TakeIoResult; the first error stays pending until it is
// read, later successes do not clear it. Names are found by their exact
// spelling or else by a case-insensitive match of each path component.
// At most 15 files are open at a time, as under DOS.
#pragma once
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

using FileHandle = int;

// The longest path the system takes, in bytes (PATH_MAX counts the NUL).
constexpr size_t kPathCapacity = PATH_MAX - 1;
constexpr FileHandle kNoFile = -1;

// DOS result codes the layer produces.
enum IoCode : uint16_t {
    kIoOk = 0,
    kIoFileNotFound = 2,
    kIoPathNotFound = 3,
    kIoTooManyFiles = 4,
    kIoAccessDenied = 5,
    kIoInvalidHandle = 6,
    kIoNoMemory = 8,
    kIoNoMoreFiles = 18,
    kIoReadError = 100,
    kIoDiskFull = 101,
    kIoWriteProtected = 150,
    kIoDriveNotReady = 152,
    // Ours, not DOS's: a write over the old bytes of a file failed, and they
    // were written back (or could not be).
    kIoFailedOldRestored = 160,
    kIoFailedOldLost = 161,
    // Ours too: the file would grow beyond the process's file-size limit
    // (ulimit -f), which DOS never had; more free space would not help.
    kIoFileTooLarge = 162,
};

// A write that found no room: a full disk, a quota or the file-size limit.
bool IsNoRoomCode(uint16_t code);

// Returns the pending result and clears it to 0.
uint16_t TakeIoResult();
// Forgets the pending result and what this run knew of files, and closes
// every file (tests).
void ResetFiles();

// The path as found on disk (exact spelling, else a case-insensitive match
// per component); from the first component that matches nothing on, the
// rest stays as given.
std::string FindOnDisk(const std::string& path);

// A regular file (found as FindOnDisk finds it) that can be opened for reading.
bool IsReadableFile(const std::string& path);
bool IsDirectory(const std::string& path);
// Any entry of that name (found as FindOnDisk finds it), whatever its kind:
// a directory, a dangling symbolic link, a file nobody may read.
bool NameTaken(const std::string& path);

// How a symbolic link at the end of a path is taken. Names the program makes
// up itself inside a directory the user chose (the voice index, the files of
// save all) are only ever regular files of that directory: kNotFollowed
// finds no file to read where a link stands (2), and a replacement replaces
// the link itself, or gives 5 where that cannot be done (the directory takes
// no new file, or is sticky and the link another user's) instead of writing
// through it. Names the user typed follow links.
enum class Links : uint8_t { kFollowed, kNotFollowed };

// Only a regular file opens; a directory gives 5, as on DOS.
FileHandle FileOpenRead(const std::string& path, Links links = Links::kFollowed);
// Creates or truncates, for writing (files the program makes itself). An
// existing file matching in any case is the one truncated; a new file takes
// the spelling given.
FileHandle FileCreate(const std::string& path);
// Reads up to n bytes; returns how many were read (fewer at the end of
// file, which is no error).
uint32_t FileRead(FileHandle file, void* buffer, uint32_t n);
void FileWrite(FileHandle file, const void* buffer, uint32_t n);
void FileSeek(FileHandle file, uint32_t position);
uint32_t FileSize(FileHandle file);
uint32_t FilePosition(FileHandle file);
void FileClose(FileHandle file);
void FileErase(const std::string& path);

// Writing a whole new content over a file (or a new file), the one way the
// program saves. A symbolic link is followed to the file it names (unless
// kNotFollowed, above); an existing target the user may not write gives 5 and
// stays as it is.
// - Normally the content goes to a temporary file beside the target
//   (".tracvox-PPPPPPP-XXXXXX", P the process id); Commit flushes it and
//   renames it over the target,
//   keeping the old permission bits. A full disk or any other error leaves
//   the old file byte for byte.
// - When the directory takes no new file but the target may be written, the
//   content is held in memory (outside the heap budget) and Commit writes it
//   over the target itself, so owner and hard links stay: first it checks
//   that the new size fits the free space (else 101, old file untouched)
//   and the file-size limit (else 162),
//   then keeps the old bytes in memory, truncates, writes and flushes; when
//   a step fails the old bytes are written back, and the result is
//   kIoFailedOldRestored (or kIoFailedOldLost when even that failed).
// After any error (a write that failed before included) Commit writes
// nothing more; Commit, Abandon and FileClose leave no temporary file.
FileHandle FileCreateReplacement(const std::string& target, Links links = Links::kFollowed);
void FileCommitReplacement(FileHandle file);
void FileAbandonReplacement(FileHandle file);

// A new file under a name nobody else may take meanwhile (emergency
// copies): Create makes the temporary file in directory; CommitAsNew
// flushes it and gives it the name path only if no entry of that name
// exists at that moment (an atomic rename that replaces nothing). False
// when the name was taken: the file stays open for the next name, nothing
// is pending. True otherwise, with the result pending and the file closed.
FileHandle FileCreateNewIn(const std::string& directory);
bool FileCommitAsNew(FileHandle file, const std::string& path);

// Removes the temporary files of the replacements still open, from a
// signal handler (nothing allocated, only unlink on names made before).
void RemoveTemporaryFilesFromHandler();
// Removes this program's temporary files in directory whose process has
// gone (a kill -9 between creation and rename); a directory is swept once
// a run. Other files, and those of a live process, stay.
void RemoveStaleTemporaryFiles(const std::string& directory);

// Whether the file at path is no longer the one this run last read or
// wrote there (size, modification time or inode differ). False for a file
// this run never opened, and for one that is gone.
bool ChangedSinceThisRun(const std::string& path);

// For a crash handler, where nothing may allocate or lock: plain system
// calls on the caller's buffers. Create makes a new file only (nameTaken
// tells when the name exists already); FileWrite then writes to it; Finish
// flushes and closes it and removes it again unless it is complete and
// flushed. True when the file stays.
FileHandle FileCreateNewFromHandler(const char* path, bool& nameTaken);
bool FileFinishFromHandler(FileHandle file, const char* path, bool complete);

// The program's own directory for its log and for emergency copies that
// cannot go beside the module: $XDG_STATE_HOME/tracvox/, else
// ~/.local/state/tracvox/ (made, private to the user, when missing).
// Ends with "/"; empty when there is none.
std::string ProgramStateDirectory();

// The current directory, ending with "/"; "/" with 3 pending when it cannot
// be named (it was deleted).
std::string CurrentDirectory();
// The absolute form of a path: relative to the current directory, "." and
// ".." resolved, existing components as spelled on disk; a final "/" kept.
std::string FullPath(const std::string& path);

struct DirectoryEntry {
    std::string name;  // as on disk, at most 12 characters
    uint32_t sizeBytes;
};
// Ordinary, non-hidden files of a directory whose names fit the 12
// characters of a DOS name, sorted by name. dosResult is 0, or 3 when the
// directory is missing (5 when it may not be read).
std::vector<DirectoryEntry> ListDirectory(const std::string& directory, uint16_t& dosResult);

struct NamedEntry {
    std::string name;  // as on disk
    bool directory;    // a directory, or a symbolic link to one
};
// Every entry of a directory (found as FindOnDisk finds it) but "." and
// "..", in the file system's order; false when it cannot be read.
bool ListEntries(const std::string& directory, std::vector<NamedEntry>& entries);
