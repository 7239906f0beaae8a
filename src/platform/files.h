// The file layer: DOS-style file operations on the host file system. Every
// operation leaves a pending result code (the DOS numbers) that the program
// reads once with TakeIoResult; the first error stays pending until it is
// read, later successes do not clear it. Names are found by their exact
// spelling or else by a case-insensitive match of each path component.
// At most 15 files are open at a time, as under DOS.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using FileHandle = int;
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
};

// Returns the pending result and clears it to 0.
uint16_t TakeIoResult();
// Forgets the pending result and closes every file (tests).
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

// Only a regular file opens; a directory gives 5, as on DOS.
FileHandle FileOpenRead(const std::string& path);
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

// Saving without risk: the replacement is written to a temporary file beside
// the target (a symbolic link is followed to the file it names). Commit
// flushes it and renames it over the target, keeping the old permission
// bits; on any error (a write that failed before included), and on Abandon,
// the temporary file is removed and the target stays as it was. FileClose
// of a replacement abandons it.
FileHandle FileCreateReplacement(const std::string& target);
void FileCommitReplacement(FileHandle file);
void FileAbandonReplacement(FileHandle file);

// The current directory, ending with "/".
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
