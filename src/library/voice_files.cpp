/*
 * Moves voices between the song's slots and files that hold either a 33-byte header and samples or
 * bare samples. SaveVoices and LoadVoices open the dialog, let ChooseVoiceScope ask for one voice
 * or all, and pass on to the matching worker. Reading is split in two: ReadVoiceFile draws nothing
 * and returns a result, which ReportVoiceFileResult turns into boxes and ErrorFlag. ErrorFlag is
 * the shared thread: an abort or a failure sets it, and later steps test it before they write,
 * remember a directory or signal success.
 */
#include "library/voice_files.h"

#include <algorithm>
#include <cstring>

#include "library/voice_browser.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "settings/run_settings.h"
#include "song/song.h"
#include "soundfiles/sound_import.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/field_text.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {

constexpr size_t kVoiceNameBytes = 22;
constexpr size_t kNameFieldBytes = 28;  // tag and name, up to the loop start
constexpr uint8_t kEndOfFile = 0x1A;
constexpr int32_t kBarColumn = 12, kBarRow = 11, kBarWidth = 55;
const std::string kOpenQuote = "\xAF";   // »
const std::string kCloseQuote = "\xAE";  // «

// Words in the file are low byte first, whatever the machine: 34 12 (hex) gives 0x1234. PutWord is
// the inverse.
uint16_t WordAt(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

void PutWord(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value & 0xFF);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

// DOS reads a block of fixed size or fails with a read error; a file that
// ends early is one. The code of the failure, or kIoOk.
uint16_t ReadWhole(FileHandle file, uint8_t* bytes, uint32_t n) {
    // A code from the platform wins; only a short count without one becomes kIoReadError.
    uint32_t got = FileRead(file, bytes, n);
    uint16_t code = PendingIoCode();
    return code == kIoOk && got < n ? uint16_t{kIoReadError} : code;
}

VoiceFileResult IoFailure(uint16_t code) { return {VoiceFileResult::kIo, code}; }

// The checks and reads of an open voice file, in the order their failures
// were always met.
VoiceFileResult ReadOpenedVoiceFile(FileHandle file, const std::string& fileName, int voiceNo) {
    uint32_t size = FileSize(file);
    // Limited before the cast: a size above INT32_MAX could turn negative and let the memory test
    // pass.
    auto asked = static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX));
    // Memory is tested before length, so a file that fails both is reported as lacking memory.
    if (HeapLargestFree() - asked < kMemoryReserveBytes) return {VoiceFileResult::kNoMemory, 0, asked};
    // Past this test the size fits in 16 bits, so the casts to uint16_t below lose nothing.
    if (size > kMaxSampleBytes) return {VoiceFileResult::kTooLong};
    VoiceInfoRecord record;
    uint32_t sampleBytes = size;
    uint8_t header[kVoiceHeaderBytes] = {};
    // The header is read before it is known whether there is one, so a raw file under 33 bytes
    // also ends in kIoReadError.
    if (uint16_t code = ReadWhole(file, header, kVoiceHeaderBytes); code != kIoOk) return IoFailure(code);
    // Name and length must be set before ParseVoiceHeader: an untagged file takes its voice name
    // from the first, and the loop words are checked against the second.
    record.fileName = Cut(fileName, kVoiceFileNameBytes);
    record.fileLength = static_cast<uint16_t>(size);
    // With a tag the file already stands at the samples: 1000 bytes leave 967. Without one the
    // first 33 bytes are samples too, so reading starts again at 0 and takes all 1000.
    if (ParseVoiceHeader(header, record))
        sampleBytes -= kVoiceHeaderBytes;
    else
        FileSeek(file, 0);
    // The samples go to the scratch area first: the slot changes only once
    // the whole file has been read.
    if (uint16_t code = ReadWhole(file, SampleBuffer, sampleBytes); code != kIoOk) return IoFailure(code);
    VoiceSlot& v = Song.voices[voiceNo];
    v.name = Cut(record.voiceName, kVoiceNameBytes);
    v.loopStart = record.loopStart;
    v.loopLength = record.loopLength;
    v.volume = record.volume;
    // The header has no field for the finetune, so the slot must not keep that of its former
    // voice.
    v.finetune = 0;
    ChangedFlag = true;
    // From here the slot has changed, so slotTaken is true even when the allocation below fails.
    VoiceFileResult result{VoiceFileResult::kRead, 0, 0, true};
    if (AllocVoiceData(voiceNo, static_cast<uint16_t>(sampleBytes)))
        std::copy(SampleBuffer, SampleBuffer + sampleBytes, v.data.begin());
    else
        result = {VoiceFileResult::kNoMemory, 0, static_cast<int32_t>(sampleBytes), true};
    return result;
}

// Keeps the slash: "a/b/X.VCE" gives "a/b/", and a path without a slash gives an empty string.
// DirectoryPart and NamePart joined always give the path again.
std::string DirectoryPart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) { return path.substr(DirectoryPart(path).size()); }

// The extension of the all-voices form: V01 .. V31.
std::string SlotExtension(int voiceNo) {
    // Always two digits: 7 gives V07, 31 gives V31.
    return std::string("V") + static_cast<char>('0' + voiceNo / 10) + static_cast<char>('0' + voiceNo % 10);
}

void ShowFileLine(const std::string& text) {
    // Cleared first, as a shorter centred text would leave the ends of a longer one standing.
    ClearWindow(11, 9, 69, 9, CurrentAttr);
    PlaceCursor(1, 9);
    WriteCentered(text);
}

ProgressBar VoiceBar() { return ProgressBar{kBarColumn, kBarRow, kBarWidth, Song.usedVoices}; }

void SaveAllVoices() {
    std::string dir = PromptPath(Shell.SaveAllDir);
    // An empty path counts as an abort. The loop still runs to its end after an abort or a
    // failure, moving the bar, but writes no further file.
    ErrorFlag = dir.empty();
    ProgressBar bar = VoiceBar();
    for (int i = 1; i <= Song.usedVoices; ++i) {
        std::string file = Shell.ModName + "." + SlotExtension(i);
        if (!ErrorFlag) {
            ShowFileLine("Saving " + kOpenQuote + file + kCloseQuote);
            // The name is kept in the screen's CP437 for the line above and turned into UTF-8 only
            // for the disk.
            WriteVoiceFile(dir + Cp437ToUtf8(file), i, Links::kNotFollowed);
        }
        bar.Update(i);
        if (!ErrorFlag) Shell.SaveAllDir = dir;
    }
}

// A name the browser will list: the index holds 12 bytes of a name (as the
// disk stores it, so a letter beyond ASCII takes two or three), and names
// starting with "." are hidden. Otherwise the box says why; ErrorFlag set.
bool BrowsableName(const std::string& file) {
    if (file[0] == '.')
        ShowError("Voice-file name is missing");
    else if (file.size() > kVoiceFileNameBytes)
        ShowError("Name too long for VOICE-Info (12 bytes)");
    else
        return true;
    ErrorFlag = true;
    return false;
}

void SaveOneVoice(int voiceNo) {
    const VoiceSlot& v = Song.voices[voiceNo];
    // Eight ASCII letters and ".VCE" make 12 bytes, just what BrowsableName lets through.
    std::string name = TrimRight(PromptFileName(Shell.VoiceDir + ProposedName(UpperCase(Cut(v.name, 8)))));
    ErrorFlag = name.empty();
    if (ErrorFlag) return;
    std::string path = FullPath(name);
    std::string dir = DirectoryPart(path);
    std::string file = NamePart(path);
    // "BASS" becomes "BASS.VCE" and "BASS.RAW" stays. An empty name becomes ".VCE", which
    // BrowsableName then refuses as missing.
    size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || dot == 0) file += ".VCE";
    if (!BrowsableName(file)) return;
    // A refusal sets ErrorFlag, which skips the write and the new VoiceDir here and the done
    // signal in SaveVoices.
    ErrorFlag = !ConfirmReplacing("SAVE VOICE", dir + file, ShownName(file), FileExists(dir + file));
    if (!ErrorFlag) WriteVoiceFile(dir + file, voiceNo);
    if (!ErrorFlag) {
        Shell.VoiceDir = dir;
        VoiceBar().Update(Song.usedVoices);
    }
}

void LoadAllVoices() {
    std::string dir = PromptPath(Shell.SaveAllDir);
    ErrorFlag = dir.empty();
    ProgressBar bar = VoiceBar();
    // Unlike saving, loading stops at the first error; voices loaded before it keep their new
    // contents. A missing file only stops it when the user declines to go on, otherwise its slot
    // stays as it is.
    for (int i = 1; i <= Song.usedVoices && !ErrorFlag; ++i) {
        std::string file = Cut(Shell.ModName + "." + SlotExtension(i), kVoiceFileNameBytes);
        ShowFileLine("Loading " + kOpenQuote + file + kCloseQuote);
        std::string onDisk = dir + Cp437ToUtf8(file);
        if (FileExists(onDisk)) {
            ReportVoiceFileResult(ReadVoiceFile(onDisk, file, i));
        } else if (!ConfirmProcedure("LOAD ALL", kOpenQuote + file + kCloseQuote + " does not exist!",
                                     "This voice will be ignored")) {
            ErrorFlag = true;
        }
        bar.Update(i);
    }
    if (!ErrorFlag) Shell.SaveAllDir = dir;
}

// A sound file goes through the import's conversion (which asks when it is
// too long for a voice); anything else is a voice file or raw bytes.
void LoadChosenFile(const std::string& path, int voiceNo) {
    SoundFileFacts facts;
    // A tagged voice file is never taken for a sound file (see OpenAsSound), so it reaches
    // ReadVoiceFile like raw bytes do.
    if (IsSoundFile(path, facts))
        ImportSoundFile(path, voiceNo);
    else
        ReportVoiceFileResult(ReadVoiceFile(path, NamePart(path), voiceNo));
}

void LoadOneVoice(bool rebuildIndex, int voiceNo) {
    std::string dir = Shell.VoiceDir;
    if (rebuildIndex) {
        DrawBox(15, 5, 65, 7, kSingle, true, false);
        PlaceCursor(1, 6);
        WriteCentered("Creating new VOICE-Info file");
    }
    // Leaving the browser without a choice, or a load that fails, leads back to the path prompt
    // with the last path offered. Only an empty answer there or a successful load, which clears
    // dir, ends the loop.
    do {
        std::string chosen;
        dir = PromptPath(dir);
        // Also wipes the error of the round before, so a failed load does not block the next try.
        ErrorFlag = dir.empty();
        if (!ErrorFlag) {
            // The browser needs a directory ending in "/": "a/b/X" gives "a/b/", and a path
            // without a slash falls back to VoiceDir.
            std::string browsed = DirectoryPart(dir);
            chosen = BrowseVoiceFiles(browsed.empty() ? Shell.VoiceDir : browsed, rebuildIndex);
        }
        if (!chosen.empty()) {
            LoadChosenFile(chosen, voiceNo);
            if (!ErrorFlag) {
                VoiceBar().Update(Song.usedVoices);
                Shell.VoiceDir = DirectoryPart(chosen);
                dir.clear();
            }
        }
    } while (!dir.empty());
}

}  // namespace

bool ParseVoiceHeader(const uint8_t* header, VoiceInfoRecord& record) {
    // The defaults come first and stand wherever the header has no tag or holds a value out of
    // range.
    record.volume = 64;
    record.loopStart = 0;
    record.loopLength = 1;
    if (std::memcmp(header, VoiceFileTag, 4) != 0) {
        record.voiceName = record.fileName;
        return false;
    }
    // Built with an explicit length, because a name of 22 bytes fills its field and has no zero
    // byte inside it.
    std::string name(reinterpret_cast<const char*>(header + 4), kVoiceNameBytes);
    record.voiceName = TrimRight(BlankControlChars(name));
    // The loop words are compared with the length in bytes; a value that
    // fails keeps the default.
    if (uint16_t w = WordAt(header + 28); w <= record.fileLength) record.loopStart = w;
    // Each word is judged on its own: in a file of 100 bytes a start of 120 falls back to 0 while
    // a length of 80 is kept.
    if (uint16_t w = WordAt(header + 30); w <= record.fileLength) record.loopLength = w;
    if (header[32] < 128) record.volume = header[32];
    return true;
}

bool OpenAsSound(FileHandle file, SoundFileReader& reader) {
    char tag[4] = {};
    // The tag decides before the sound reader is asked. A file shorter than four bytes counts as
    // untagged.
    bool tagged = FileRead(file, tag, sizeof tag) == sizeof tag && std::memcmp(tag, VoiceFileTag, 4) == 0;
    // The tag test has moved the position, and the reader must see the file from its first byte.
    FileSeek(file, 0);
    return !tagged && reader.Open(file);
}

bool IsSoundFile(const std::string& path, SoundFileFacts& facts) {
    FileHandle file = FileOpenRead(path);
    bool sound = false;
    if (file != kNoFile) {
        {
            SoundFileReader reader;  // closed before its file
            sound = OpenAsSound(file, reader);
            // Copied out because the reader ends with this block; when the answer is false, the
            // caller's facts stay untouched.
            if (sound) facts = reader.Facts();
        }
        FileClose(file);
    }
    // A file that cannot be read is simply no sound file here.
    TakeIoResult();
    return sound;
}

void WriteVoiceFile(const std::string& path, int voiceNo, Links links) {
    const VoiceSlot& v = Song.voices[voiceNo];
    // An empty slot writes nothing and leaves an existing file alone, so saving all voices passes
    // over gaps.
    if (v.length == 0) return;
    // Written beside the old file and renamed over it, so a failed write
    // leaves the old voice file as it was.
    FileHandle file = FileCreateReplacement(path, links);
    ReportIoError();
    if (ErrorFlag) return;
    uint8_t header[kVoiceHeaderBytes] = {};
    // "Bass" takes 4 + 4 + 2 = 10 bytes and the rest stays zero; 22 letters fill all 28. The cut
    // keeps a longer name out of the loop words at 28.
    std::string tagged = Cut(VoiceFileTag + v.name + '\0' + static_cast<char>(kEndOfFile), kNameFieldBytes);
    std::memcpy(header, tagged.data(), tagged.size());
    PutWord(header + 28, v.loopStart);
    PutWord(header + 30, v.loopLength);
    header[32] = v.volume;
    FileWrite(file, header, kVoiceHeaderBytes);
    FileWrite(file, v.data.data(), v.length);
    FileCommitReplacement(file);
    ReportIoError();
}

VoiceFileResult ReadVoiceFile(const std::string& path, const std::string& fileName, int voiceNo) {
    FileHandle file = FileOpenRead(path);
    if (uint16_t code = PendingIoCode(); code != kIoOk) return IoFailure(code);
    VoiceFileResult result = ReadOpenedVoiceFile(file, fileName, voiceNo);
    FileClose(file);
    uint16_t code = PendingIoCode();
    // A failed close counts only if the read went well, so it never hides an earlier failure.
    // slotTaken stays true, as the slot already holds the new voice.
    if (result.failure == VoiceFileResult::kRead && code != kIoOk) {
        result.failure = VoiceFileResult::kIo;
        result.ioCode = code;
    }
    return result;
}

void ReportVoiceFileResult(const VoiceFileResult& result) {
    // The figure comes where the read always drew it: after the box of the
    // slot's memory, before the box of a failed close.
    bool memoryBoxFirst = result.failure == VoiceFileResult::kNoMemory;
    // Without slotTaken the slot is unchanged and the memory figure is not redrawn.
    if (result.slotTaken && !memoryBoxFirst) ShowMemory();
    switch (result.failure) {
        case VoiceFileResult::kRead: break;
        case VoiceFileResult::kIo:
            ReportIoCode(result.ioCode);
            DosResult = 0;
            break;
        case VoiceFileResult::kNoMemory: ReportNoMemory(result.bytes); break;
        case VoiceFileResult::kTooLong:
            ShowError("Voice-file is too long");
            ErrorFlag = true;
            break;
    }
    if (result.slotTaken && memoryBoxFirst) ShowMemory();
}

bool ChooseVoiceScope(const std::string& verb) {
    SetBackground(kGreen);
    SetForeground(kWhite);
    DrawBox(10, 7, 70, 13, kDouble, true, true);
    PlaceCursor(1, 8);
    WriteCentered("===> " + verb + " .VCE voice file <===");
    DrawBox(11, 10, 69, 12, kSingle, false, false);
    // The frame above is drawn before this dialog is opened, the choice box after it; the callers'
    // file line on row 9 and bar on row 11 lie inside that frame.
    OpenedDialog dialog;
    SetForeground(kLightCyan);
    SetBackground(kBrown);
    DrawBox(15, 10, 65, 15, kSingle, true, true);
    SetForeground(kYellow);
    WriteAt(24, 11, "<A>      " + verb + " all voices");
    WriteAt(24, 12, "<O>      " + verb + " active voice only");
    WriteAt(24, 14, "<ESC>    ABORT");
    uint8_t answer = 0;
    while (answer != key::Esc && answer != 'A' && answer != 'O') {
        PcKey pressed = ReadKeyCode();
        // Extended keys count as 0, since their scan codes overlap the letters: F7 has 0x41, the
        // code of 'A'.
        answer = pressed.extended ? 0 : pressed.code;
        if (answer >= 'a' && answer <= 'z') answer = static_cast<uint8_t>(answer - 'a' + 'A');
    }
    ErrorFlag = answer == key::Esc;
    // False for both <A> and <ESC>, so callers must test ErrorFlag before they act on it.
    return answer == 'O';
}

void SaveVoices(int currentVoice) {
    OpenedDialog dialog;
    bool one = ChooseVoiceScope("Save");
    SetForeground(kLightGreen);
    VoiceBar().DrawFrame();
    if (!ErrorFlag) {
        if (one)
            SaveOneVoice(currentVoice);
        else
            SaveAllVoices();
    }
    if (!ErrorFlag) DoneSignal();
    dialog.Close();
    ShowMemory();
}

bool LoadVoices(bool rebuildIndex, int currentVoice) {
    OpenedDialog dialog;
    bool one = ChooseVoiceScope("Load");
    VoiceBar().DrawFrame();
    if (!ErrorFlag) {
        if (one)
            LoadOneVoice(rebuildIndex, currentVoice);
        else
            LoadAllVoices();
    }
    if (!ErrorFlag) DoneSignal();
    dialog.Close();
    // Counted even after an error, since some slots may have been filled before it, and only now,
    // because usedVoices bounds the loop in LoadAllVoices.
    CountVoices();
    ShowCounts(CurrentSongCounts());
    ShowMemory();
    // True after <A>, whether or not all files were loaded, and also after <ESC>.
    return !one;
}
