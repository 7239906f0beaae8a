#include "shell/emergency_copies.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/standard_output.h"
#include "settings/run_settings.h"
#include "shell/mod_saving.h"
#include "song/mod_encoder.h"
#include "song/song.h"
#include "ui/messages.h"
#include "ui/text_utils.h"

namespace {

// How many numbered emergency copies are tried after ".save" itself.
constexpr int kMaxCopyNumber = 999;

// The first of module + ".save" (number 0), ".save.1", ... from number on
// that no entry holds in any letter case; "" when none up to the last is.
std::string FreeCopyName(const std::string& module, int& number) {
    for (; number <= kMaxCopyNumber; ++number) {
        std::string name = module + ".save";
        if (number > 0) name += '.' + Decimal(number);
        if (!NameTaken(name)) return name;
    }
    return "";
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Writes the copy and gives it the first free name of path + ".save" ...:
// another instance ended by the same signal may be after the same name, so
// the name is taken only if nobody holds it at that moment, else the next.
// "" in name when every name was taken; the code of the write otherwise.
uint16_t WriteUnderFreeName(const std::string& path, std::string& name) {
    int number = 0;
    name = FreeCopyName(path, number);
    if (name.empty()) return kIoOk;
    FileHandle file = FileCreateNewIn(DirectoryOf(path));
    if (file == kNoFile) return TakeIoResult();
    std::vector<uint8_t> bytes = EncodeModSong();
    FileWrite(file, bytes.data(), static_cast<uint32_t>(bytes.size()));
    while (!FileCommitAsNew(file, name)) {
        ++number;
        name = FreeCopyName(path, number);
        if (name.empty()) {
            FileAbandonReplacement(file);
            return kIoOk;
        }
    }
    return TakeIoResult();
}

// Writes the copy under the first free name of path + ".save" ...; says on
// standard error where it went or why it could not be written there.
bool WriteCopyBeside(const std::string& path) {
    std::string name;
    uint16_t code = WriteUnderFreeName(path, name);
    // Drops the temporary file of a save the signal may have interrupted.
    ResetFiles();
    if (name.empty()) {
        WriteStandardErrorLine("Song not saved: every name from " + path + ".save to " + path + ".save." +
                               Decimal(kMaxCopyNumber) + " is taken");
        return false;
    }
    if (code == kIoOk) {
        WriteStandardErrorLine("Song written to " + name);
    } else {
        WriteStandardErrorLine("Song could not be written to " + name + ": " + IoErrorMessage(code));
    }
    return code == kIoOk;
}

// The crash copy runs in a signal handler: nothing there may allocate, so
// its names are built in buffers that exist from the start.
// Room for the longest path the system takes, ".save.999" and the end.
constexpr size_t kCrashPathBytes = 4096 + 16;
char crashBase[kCrashPathBytes];
char crashPath[kCrashPathBytes];
char crashLine[kCrashPathBytes + 64];
std::string crashStateDirectory;  // set at start, only read in a crash
// The layout is made here before it is written: no allocation.
uint8_t crashBytes[kModLargestLayoutBytes];

// Appends text to the terminated string in buffer; false when it does not fit.
bool Append(char* buffer, size_t size, const char* text) {
    size_t used = std::strlen(buffer), n = std::strlen(text);
    if (used + n + 1 > size) return false;
    std::memcpy(buffer + used, text, n + 1);
    return true;
}

bool AppendNumber(char* buffer, size_t size, int n) {
    char digits[12];
    char* at = digits + sizeof digits - 1;
    *at = 0;
    do {
        *--at = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    return Append(buffer, size, at);
}

void SayCrashCopy(bool written) {
    crashLine[0] = 0;
    Append(crashLine, sizeof crashLine, written ? "Song written to " : "Song could not be written to ");
    Append(crashLine, sizeof crashLine, crashPath);
    Append(crashLine, sizeof crashLine, "\n");
    WriteStandardErrorFromHandler(crashLine);
}

bool WriteCrashBytes(FileHandle file) {
    size_t n = EncodeModLayout(Song.sequence, crashBytes);
    FileWrite(file, crashBytes, static_cast<uint32_t>(n));
    return TakeIoResult() == kIoOk;
}

// The crash copy under the first free name of base + ".save", ".save.1", ...
bool WriteCrashCopyBeside(const char* base) {
    for (int k = 0; k <= kMaxCopyNumber; ++k) {
        crashPath[0] = 0;
        if (!Append(crashPath, sizeof crashPath, base) || !Append(crashPath, sizeof crashPath, ".save")) return false;
        if (k > 0 && !(Append(crashPath, sizeof crashPath, ".") && AppendNumber(crashPath, sizeof crashPath, k)))
            return false;
        bool taken = false;
        FileHandle file = FileCreateNewFromHandler(crashPath, taken);
        if (taken) continue;
        bool written = file != kNoFile && FileFinishFromHandler(file, crashPath, WriteCrashBytes(file));
        SayCrashCopy(written);
        return written;
    }
    return false;
}

}  // namespace

void WriteEmergencyCopy() {
    if (!ChangedFlag) return;
    // A result left pending by the work the signal interrupted is not ours.
    TakeIoResult();
    Song.sampleBytesTotal = SumOfVoiceLengths();
    RepairSequence(Song.sequence);
    std::string module = FindOnDisk(Shell.ModFile);
    // Beside the module first, else in the program's own directory.
    if (WriteCopyBeside(module)) return;
    std::string stateDirectory = ProgramStateDirectory();
    size_t slash = module.find_last_of('/');
    if (!stateDirectory.empty())
        WriteCopyBeside(stateDirectory + module.substr(slash == std::string::npos ? 0 : slash + 1));
}

void PrepareCrashCopy() { crashStateDirectory = ProgramStateDirectory(); }

void WriteCrashCopy() {
    if (!ChangedFlag) return;
    TakeIoResult();
    RepairSequence(Song.sequence);
    if (WriteCrashCopyBeside(Shell.ModFile.c_str()) || crashStateDirectory.empty()) return;
    const char* slash = std::strrchr(Shell.ModFile.c_str(), '/');
    crashBase[0] = 0;
    if (Append(crashBase, sizeof crashBase, crashStateDirectory.c_str()) &&
        Append(crashBase, sizeof crashBase, slash != nullptr ? slash + 1 : Shell.ModFile.c_str()))
        WriteCrashCopyBeside(crashBase);
}
