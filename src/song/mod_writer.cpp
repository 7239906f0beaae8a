#include "song/mod_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/standard_output.h"
#include "settings/run_settings.h"
#include "song/mod_layout.h"
#include "song/song.h"
#include "song/song_history.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {

constexpr int kLastSequencePosition = kModSequenceEntries - 1;
// How many numbered emergency copies are tried after ".save" itself.
constexpr int kMaxCopyNumber = 999;

// A reader takes 2 x the declared words of every voice, so an odd voice
// gains one byte of silence and declares it; later voices stay in place.
uint16_t WrittenLength(const VoiceSlot& slot) { return static_cast<uint16_t>(slot.length + (slot.length & 1)); }

void PutText(uint8_t* field, const std::string& text, uint32_t width) {
    std::copy_n(text.begin(), std::min<size_t>(text.size(), width), field);
}

// Where the layout goes: a file through the file layer, or memory, where
// nothing can fail.
struct LayoutSink {
    FileHandle file = kNoFile;
    std::vector<uint8_t>* memory = nullptr;

    void Write(const uint8_t* bytes, uint32_t n) {
        if (memory != nullptr)
            memory->insert(memory->end(), bytes, bytes + n);
        else
            FileWrite(file, bytes, n);
    }
    uint16_t Result() const { return memory != nullptr ? uint16_t{kIoOk} : TakeIoResult(); }
};

void BuildHeader(uint8_t* header, const uint8_t* sequence) {
    std::fill_n(header, kModLongHeaderBytes, 0);
    PutText(header, Song.title, kModTitleBytes);
    for (int i = 1; i <= Song.maxVoice; ++i) {
        const VoiceSlot& slot = Song.voices[i];
        uint8_t* record = header + ModVoiceRecordOffset(i);
        PutText(record, slot.name, kModVoiceNameBytes);
        WriteModWord(record + kModVoiceLengthField, WrittenLength(slot) / 2);
        record[kModVoiceFinetuneField] = slot.finetune;
        // Players hear 64 at most, and some refuse a file with more.
        record[kModVoiceVolumeField] = std::min(slot.volume, kModFullVolume);
        WriteModWord(record + kModVoiceLoopStartField, slot.loopStart);
        WriteModWord(record + kModVoiceLoopLengthField, slot.loopLength);
    }
    header[ModSongLengthOffset(Song.maxVoice)] = Song.songLength;
    header[ModRestartByteOffset(Song.maxVoice)] = Song.restartByte;
    std::copy_n(sequence, kModSequenceEntries, header + ModSequenceOffset(Song.maxVoice));
    if (Song.longFormat) std::copy_n(Song.formatTag, kModTagBytes, header + kModTagOffset);
}

void EncodeTrack(const TrackBlock& block, uint8_t* bytes) {
    for (int k = 0; k < kCellsPerTrack; ++k) {
        const TrackCell& cell = block.cells[k];
        uint8_t* b = bytes + kModCellBytes * k;
        bool highVoice = cell.voice > 15;
        b[0] = static_cast<uint8_t>(((cell.period >> 8) & 0x0F) | (highVoice ? 0x10 : 0));
        b[1] = static_cast<uint8_t>(cell.period);
        b[2] = static_cast<uint8_t>((cell.voice & 0x0F) << 4 | (cell.effect & 0x0F));
        b[3] = cell.param;
    }
}

// The voice's data, converted to signed in the SampleBuffer and written from there.
void WriteVoiceData(LayoutSink& sink, const VoiceSlot& slot) {
    std::copy_n(slot.data.begin(), slot.length, SampleBuffer);
    SampleBuffer[slot.length] = 128;
    uint16_t n = WrittenLength(slot);
    FlipSampleSign(SampleBuffer, n);
    sink.Write(SampleBuffer, n);
}

// The one procedure that writes the layout: header, tracks in chain order,
// then the samples of voices 1..maxVoice. Stops at the first failure and
// returns its code (0 when everything was written). onScreen: with the
// progress bars of F2.
uint16_t WriteModLayout(LayoutSink& sink, const uint8_t* sequence, bool onScreen) {
    BuildHeader(SampleBuffer, sequence);
    sink.Write(SampleBuffer, ModHeaderBytes(Song.longFormat));
    uint16_t code = sink.Result();

    ProgressBar tracks{12, 11, 55, Song.trackCount};
    if (onScreen) {
        SetForeground(kLightGreen);
        tracks.DrawFrame();
    }
    uint8_t bytes[kModTrackBytes];
    const TrackBlock* block = Song.chain.chainHead->next;
    for (int i = 1; i <= Song.trackCount && block != nullptr && code == kIoOk; ++i, block = block->next) {
        EncodeTrack(*block, bytes);
        sink.Write(bytes, kModTrackBytes);
        code = sink.Result();
        if (onScreen) tracks.Update(i);
    }

    ProgressBar samples{12, 14, 55, Song.maxVoice};
    if (onScreen && code == kIoOk) {
        SetForeground(kWhite);
        samples.DrawFrame();
        PlaceCursor(1, 13);
        WriteCentered("Writing " + Decimal(Song.sampleBytesTotal) + " bytes of SAMPLE-DATA...");
        SetForeground(kLightGreen);
    }
    for (int i = 1; i <= Song.maxVoice && code == kIoOk; ++i) {
        const VoiceSlot& slot = Song.voices[i];
        if (slot.length != 0) {
            WriteVoiceData(sink, slot);
            code = sink.Result();
        }
        if (onScreen) samples.Update(i);
    }
    return code;
}

// Writes the song through a replacement of path; returns the code of the
// first failure (0: the new file is in place). A failure removes the
// temporary file at once, before anyone is told of it.
uint16_t WriteSongTo(const std::string& path, bool onScreen) {
    FileHandle file = FileCreateReplacement(path);
    uint16_t code = TakeIoResult();
    LayoutSink sink{file};
    if (code == kIoOk) code = WriteModLayout(sink, Song.sequence, onScreen);
    if (code == kIoOk) {
        FileCommitReplacement(file);
        return TakeIoResult();
    }
    if (file != kNoFile) FileAbandonReplacement(file);
    TakeIoResult();
    return code;
}

uint32_t SumOfVoiceLengths() {
    uint32_t total = 0;
    for (int i = 1; i <= Song.maxVoice; ++i) total += Song.voices[i].length;
    return total;
}

// "" when every name up to the last number is taken.
std::string FreeCopyName(const std::string& module) {
    std::string name = module + ".save";
    for (int k = 1; NameTaken(name); ++k) {
        if (k > kMaxCopyNumber) return "";
        name = module + ".save." + Decimal(k);
    }
    return name;
}

// Writes the copy under the first free name of path + ".save" ...; says on
// standard error where it went or why it could not be written there.
bool WriteCopyBeside(const std::string& path) {
    std::string name = FreeCopyName(path);
    if (name.empty()) {
        WriteStandardErrorLine("Song not saved: every name from " + path + ".save to " + path + ".save." +
                               Decimal(kMaxCopyNumber) + " is taken");
        return false;
    }
    uint16_t code = WriteSongTo(name, false);
    // Drops the temporary file of a save the signal may have interrupted.
    ResetFiles();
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
        LayoutSink sink{file};
        bool written =
            file != kNoFile && FileFinishFromHandler(file, crashPath, WriteModLayout(sink, Song.sequence, false) == kIoOk);
        SayCrashCopy(written);
        return written;
    }
    return false;
}

}  // namespace

void RepairSequence(uint8_t* sequence, bool announce) {
    uint8_t last = static_cast<uint8_t>(Song.trackCount - 1);
    if (Song.songLength < kModSequenceEntries) sequence[Song.songLength] = last;
    for (int p = 0; p <= std::min<int>(Song.songLength, kLastSequencePosition); ++p) {
        if (sequence[p] <= last) continue;
        if (announce) ShowError("Track-Alloc. Table Pos." + Decimal(p + 1) + ": corrected!");
        sequence[p] = last;
    }
    // Not played, so not announced; left as they were, they would make the
    // file read back with more tracks than it holds.
    for (int p = Song.songLength + 1; p <= kLastSequencePosition; ++p) sequence[p] = std::min(sequence[p], last);
}

std::vector<uint8_t> EncodeModSong() {
    uint8_t sequence[kModSequenceEntries];
    std::copy_n(Song.sequence, kModSequenceEntries, sequence);
    RepairSequence(sequence, false);
    std::vector<uint8_t> bytes;
    bytes.reserve(ModHeaderBytes(Song.longFormat) + size_t{Song.trackCount} * kModTrackBytes + SumOfVoiceLengths() +
                  Song.maxVoice);
    LayoutSink sink{kNoFile, &bytes};
    WriteModLayout(sink, sequence, false);
    return bytes;
}

void SaveModFile() {
    DialogScreen screen;
    OpenDialog(screen);
    SetForeground(kWhite);
    SetBackground(kGreen);
    DrawBox(10, 9, 70, 15, kDouble, true, true);
    Song.sampleBytesTotal = SumOfVoiceLengths();
    RepairSequence(Song.sequence, true);
    PlaceCursor(1, 10);
    WriteCentered("Writing " + Decimal(int64_t{Song.trackCount} * kModTrackBytes) + " bytes of TRACK-DATA...");

    uint16_t code = WriteSongTo(Shell.ModFile, true);
    ReportIoCode(code);
    if (code == kIoOk) {
        ChangedFlag = false;
        NoteSongSaved();
        DoneSignal();
    }
    CloseDialog(screen);
    ShowMemory();
}

void WriteEmergencyCopy() {
    if (!ChangedFlag) return;
    // A result left pending by the work the signal interrupted is not ours.
    TakeIoResult();
    Song.sampleBytesTotal = SumOfVoiceLengths();
    RepairSequence(Song.sequence, false);
    std::string module = FindOnDisk(Shell.ModFile);
    // Beside the module first, else in the program's own directory.
    if (WriteCopyBeside(module)) return;
    std::string stateDirectory = ProgramStateDirectory();
    size_t slash = module.find_last_of('/');
    if (!stateDirectory.empty()) WriteCopyBeside(stateDirectory + module.substr(slash == std::string::npos ? 0 : slash + 1));
}

void PrepareCrashCopy() { crashStateDirectory = ProgramStateDirectory(); }

void WriteCrashCopy() {
    if (!ChangedFlag) return;
    TakeIoResult();
    RepairSequence(Song.sequence, false);
    if (WriteCrashCopyBeside(Shell.ModFile.c_str()) || crashStateDirectory.empty()) return;
    const char* slash = std::strrchr(Shell.ModFile.c_str(), '/');
    crashBase[0] = 0;
    if (Append(crashBase, sizeof crashBase, crashStateDirectory.c_str()) &&
        Append(crashBase, sizeof crashBase, slash != nullptr ? slash + 1 : Shell.ModFile.c_str()))
        WriteCrashCopyBeside(crashBase);
}
