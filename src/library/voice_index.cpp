#include "library/voice_index.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "platform/heap.h"
#include "song/song.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {

constexpr size_t kVoiceNameBytes = 22;
constexpr uint32_t kHeaderRecords = 2;
constexpr uint32_t kHeaderBytes = kHeaderRecords * kIndexRecordBytes;
constexpr const char* kPleaseWait = "\xF0\xF0\xF0 PLEASE WAIT! \xF0\xF0\xF0";  // ≡

// Every extension that marks a file as something else than a voice, run
// together into one text; an extension found anywhere in it is excluded.
constexpr const char* ExcludedExtensions =
    "$$$BAKBASBATCMFCOMDBFDOCDRVEXEFMTFNTHLPINIINCLIBTVXMODNSTPASPIFROLSYSTXTLZHZIP";

uint16_t WordAt(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

void PutWord(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value & 0xFF);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

// A length byte beyond a field's capacity cannot come from a writer of the
// format: the record is damaged.
bool DecodeRecord(const uint8_t* bytes, VoiceInfoRecord& record) {
    if (bytes[0] > kVoiceFileNameBytes || bytes[13] > kVoiceNameBytes) return false;
    record.fileName.assign(reinterpret_cast<const char*>(bytes + 1), bytes[0]);
    record.voiceName.assign(reinterpret_cast<const char*>(bytes + 14), bytes[13]);
    record.fileLength = WordAt(bytes + 36);
    record.loopStart = WordAt(bytes + 38);
    record.loopLength = WordAt(bytes + 40);
    record.volume = bytes[42];
    return true;
}

void AppendRecord(IndexImage& image, const VoiceInfoRecord& record) {
    uint8_t bytes[kIndexRecordBytes] = {};
    std::string file = Cut(record.fileName, kVoiceFileNameBytes);
    std::string voice = Cut(record.voiceName, kVoiceNameBytes);
    bytes[0] = static_cast<uint8_t>(file.size());
    std::memcpy(bytes + 1, file.data(), file.size());
    bytes[13] = static_cast<uint8_t>(voice.size());
    std::memcpy(bytes + 14, voice.data(), voice.size());
    PutWord(bytes + 36, record.fileLength);
    PutWord(bytes + 38, record.loopStart);
    PutWord(bytes + 40, record.loopLength);
    bytes[42] = record.volume;
    image.insert(image.end(), bytes, bytes + kIndexRecordBytes);
}

// The directory's own name for a file: an index naming anything else (a
// path, the directory itself, its parent) could send the browser outside.
bool NamesAFileOfTheDirectory(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A whole number within 0..max.
bool ParseCount(const std::string& text, int32_t max, uint32_t& value) {
    int32_t number = 0;
    if (!ParseWhole(text, number) || number < 0 || number > max) return false;
    value = static_cast<uint32_t>(number);
    return true;
}

}  // namespace

HeaderCheck ReadIndexHeader(const IndexImage& image, uint16_t& count, uint32_t& total) {
    count = 0;
    total = 0;
    VoiceInfoRecord header, totals;
    if (image.size() < kHeaderBytes || !DecodeRecord(image.data(), header) ||
        !DecodeRecord(image.data() + kIndexRecordBytes, totals) || header.fileName != IndexFileName ||
        header.voiceName != InfoFileTag)
        return kHeaderCorrupt;
    uint32_t files = 0;
    if (!ParseCount(totals.fileName, UINT16_MAX, files) || !ParseCount(totals.voiceName, INT32_MAX, total))
        return kTotalsUnreadable;
    count = static_cast<uint16_t>(files);
    return kHeaderOk;
}

namespace {

// The voice files of dir in the order of the directory search; DosResult
// is the search's result.
std::vector<DirectoryEntry> VoiceFiles(const std::string& dir) {
    uint16_t result = kIoOk;
    std::vector<DirectoryEntry> files = ListDirectory(dir, result);
    DosResult = result;
    // Only files outside the size rule are opened: a sound file the import
    // reads is a voice file whatever its size.
    SoundFileFacts facts;
    std::erase_if(files, [&](const DirectoryEntry& e) {
        return !IsVoiceFileCandidate(e.name, e.sizeBytes) &&
               !(HasVoiceExtension(e.name) && IsSoundFile(dir + e.name, facts));
    });
    return files;
}

// The totals' sum of sizes, which only tells whether the directory changed:
// it wraps within 31 bits, as a directory of sound files may hold gigabytes
// and the index's reader takes a positive 32-bit number.
uint32_t SumOfSizes(const std::vector<DirectoryEntry>& files) {
    uint32_t total = 0;
    for (const DirectoryEntry& entry : files) total = (total + entry.sizeBytes) & INT32_MAX;
    return total;
}

void StartImage(IndexImage& image, uint16_t count, uint32_t total) {
    image.clear();
    VoiceInfoRecord header{IndexFileName, InfoFileTag, 0x1A00, 0, 0, 0};
    AppendRecord(image, header);
    VoiceInfoRecord totals = header;
    totals.fileName = Decimal(count);
    totals.voiceName = Decimal(total);
    AppendRecord(image, totals);
}

// One record per voice file, from its first 33 bytes.
void AddFileRecords(const std::string& dir, const std::vector<DirectoryEntry>& files, IndexImage& image) {
    SetForeground(kLightCyan);
    ProgressBar bar{27, 17, 24, static_cast<int32_t>(files.size())};
    bar.DrawFrame();
    int32_t i = 0;
    for (const DirectoryEntry& entry : files) {
        if (ErrorFlag) break;
        FileHandle voice = FileOpenRead(dir + entry.name);
        bar.Update(++i);
        ReportIoError();
        if (ErrorFlag) break;
        uint8_t header[kVoiceHeaderBytes] = {};
        uint32_t got = FileRead(voice, header, kVoiceHeaderBytes);
        ReportIoError();
        // The file shrank since the search: DOS fails a block read that ends early.
        if (got < kVoiceHeaderBytes) ReportIoCode(kIoReadError);
        VoiceInfoRecord record;
        record.fileName = entry.name;
        record.fileLength = static_cast<uint16_t>(entry.sizeBytes);
        if (ParseVoiceHeader(header, record)) record.voiceName = UpperCase(record.voiceName);
        AppendRecord(image, record);
        FileClose(voice);
    }
}

// Codes after which the index is used from memory without a word: the
// browse needs no file of its own, only reading.
bool IndexMayStayInMemory(uint16_t code) {
    return code == kIoAccessDenied || code == kIoWriteProtected || IsNoRoomCode(code);
}

}  // namespace

void ReleaseVoiceList(VoiceList& list) {
    HeapGive(static_cast<uint32_t>(list.entries.size()) * kVoiceListEntryBytes);
    list.entries.clear();
}

bool HasVoiceExtension(const std::string& name) {
    size_t dot = name.find('.');
    std::string ext = dot == std::string::npos ? name.substr(0, 3) : name.substr(dot + 1, 3);
    // Names are upper case on DOS; here an extension counts in any case.
    return ext.empty() || std::string_view(ExcludedExtensions).find(UpperCase(ext)) == std::string_view::npos;
}

bool IsVoiceFileCandidate(const std::string& name, uint32_t sizeBytes) {
    return HasVoiceExtension(name) && sizeBytes >= 40 && sizeBytes < kMaxSampleBytes;
}

void CountVoiceFiles(const std::string& dir, uint16_t& count, uint32_t& total) {
    std::vector<DirectoryEntry> files = VoiceFiles(dir);
    count = static_cast<uint16_t>(files.size());
    total = SumOfSizes(files);
}

bool ReadIndexFile(const std::string& dir, IndexImage& image) {
    image.clear();
    // The index is only ever a file of the directory: a link of its name,
    // planted there by another user, leads nowhere.
    FileHandle file = FileOpenRead(dir + IndexFileName, Links::kNotFollowed);
    if (file != kNoFile) {
        image.resize(kHeaderBytes);
        image.resize(FileRead(file, image.data(), kHeaderBytes));
        // Only as many records as the totals promise are read: more could exhaust memory.
        uint16_t count = 0;
        uint32_t total = 0;
        if (ReadIndexHeader(image, count, total) == kHeaderOk) {
            uint32_t wanted = count * kIndexRecordBytes;
            image.resize(kHeaderBytes + wanted);
            image.resize(kHeaderBytes + FileRead(file, image.data() + kHeaderBytes, wanted));
        }
        FileClose(file);
    }
    // An index that cannot be read counts as damaged, which the caller sees from the image.
    TakeIoResult();
    return file != kNoFile;
}

void BuildVoiceIndex(const std::string& dir, IndexImage& image) {
    ErrorFlag = false;
    image.clear();
    std::vector<DirectoryEntry> files = VoiceFiles(dir);
    uint32_t total = SumOfSizes(files);
    ReportIoError();
    if (files.empty() && !ErrorFlag) {
        ErrorFlag = true;
        ShowError("No voice-files found");
    }
    if (ErrorFlag) return;

    OpenedDialog dialog;
    SetForeground(kWhite);
    SetBackground(kBlue);
    DrawBox(25, 14, 55, 18, kSingle, true, true);
    SetForeground(kWhite | kBlink);
    PlaceCursor(1, 15);
    WriteCentered("\xF0\xF0\xF0\xF0 PLEASE WAIT! \xF0\xF0\xF0\xF0");
    SetForeground(kYellow);
    WriteCentered("Creating VCE-Info File...");
    // Written beside the old index and renamed over it, so a failed build
    // leaves no half-written index. A directory the user may not write (a
    // shared library), or one without room for the index (a full disk, a
    // quota), is still browsed: its index is then kept for this browse only.
    // So is one where a link of the index's name cannot be replaced: the
    // index is never written through it.
    FileHandle file = FileCreateReplacement(dir + IndexFileName, Links::kNotFollowed);
    uint16_t code = TakeIoResult();
    if (!IndexMayStayInMemory(code)) ReportIoCode(code);
    StartImage(image, static_cast<uint16_t>(files.size()), total);
    if (!ErrorFlag) AddFileRecords(dir, files, image);
    if (file != kNoFile) {
        if (ErrorFlag) {
            FileAbandonReplacement(file);
        } else {
            FileWrite(file, image.data(), static_cast<uint32_t>(image.size()));
            FileCommitReplacement(file);
            code = TakeIoResult();
            if (!IndexMayStayInMemory(code)) ReportIoCode(code);
        }
    }
    dialog.Close();
    if (ErrorFlag) image.clear();
}

VoiceListRead ReadVoiceList(const IndexImage& image, uint16_t count, VoiceList& list) {
    VoiceListRead read = kListRead;
    for (uint32_t i = 0; i < count && read == kListRead; ++i) {
        size_t at = kHeaderBytes + size_t{i} * kIndexRecordBytes;
        VoiceListEntry entry;
        if (at + kIndexRecordBytes > image.size() || !DecodeRecord(image.data() + at, entry) ||
            !NamesAFileOfTheDirectory(entry.fileName))
            return kListCorrupt;
        // Memory is checked per entry too, so no index can take more than there is.
        if (HeapLargestFree() - int32_t{kVoiceListEntryBytes} < kMemoryReserveBytes || !HeapTake(kVoiceListEntryBytes))
            read = kListNoMemory;
        else
            list.entries.push_back(std::move(entry));
    }
    // By voice name; among equal names an entry read later comes first, as
    // insertion in front of the first entry not less than it would give.
    std::reverse(list.entries.begin(), list.entries.end());
    std::stable_sort(list.entries.begin(), list.entries.end(),
                     [](const VoiceListEntry& a, const VoiceListEntry& b) { return a.voiceName < b.voiceName; });
    return read;
}

namespace {

// The header's check with its box: only another header is corrupt.
bool IndexHeaderReadable(const IndexImage& image, uint16_t& count, uint32_t& total) {
    HeaderCheck check = ReadIndexHeader(image, count, total);
    if (check == kHeaderCorrupt) ShowError("VOICE-Info file is corrupt");
    return check == kHeaderOk;
}

// The list with its bar and, when the heap refused an entry, the memory
// box; false when the index turned out corrupt.
bool ShowReadVoiceList(const IndexImage& image, uint16_t count, VoiceList& list) {
    VoiceListRead read = ReadVoiceList(image, count, list);
    ProgressBar{25, 15, 28, count}.Update(static_cast<int32_t>(list.entries.size()));
    if (read == kListNoMemory) {
        ReportNoMemory(kVoiceListEntryBytes);
        ErrorFlag = true;
    }
    return read != kListCorrupt;
}

}  // namespace

void LoadVoiceIndex(const std::string& dir, bool rebuild, VoiceList& list) {
    KeptAttribute kept;
    ErrorFlag = false;
    bool stale = true;
    SetBackground(kRed);
    SetForeground(kLightGreen);
    DrawBox(23, 11, 57, 16, kDouble, true, true);
    PlaceCursor(1, 12);
    WriteCentered(kPleaseWait);
    SetForeground(kLightCyan | kBlink);
    WriteCentered("Checking VCE-Info file...");

    IndexImage image;
    uint16_t count = 0;
    uint32_t total = 0;
    if (ReadIndexFile(dir, image)) {
        if (IndexHeaderReadable(image, count, total)) {
            uint16_t filesNow = 0;
            uint32_t bytesNow = 0;
            CountVoiceFiles(dir, filesNow, bytesNow);
            ReportIoError();
            stale = filesNow != count || bytesNow != total;
        }
    }
    if (stale || rebuild) BuildVoiceIndex(dir, image);
    // A damaged index is built anew once; a second failure ends the browse.
    for (int attempt = 0; !ErrorFlag; ++attempt) {
        PlaceCursor(1, 13);
        WriteCentered("Reading VCE-Info file...");
        if (!IndexHeaderReadable(image, count, total)) {
            ErrorFlag = true;
            break;
        }
        SetForeground(kWhite);
        WriteAt(29, 14, Decimal(count) + " files, " + Decimal(total) + " bytes");
        if (count == 0) ErrorFlag = true;
        ProgressBar{25, 15, 28, count}.DrawFrame();
        ReportNoMemory(static_cast<int32_t>(count * kVoiceListEntryBytes + 1000));
        if (ErrorFlag || ShowReadVoiceList(image, count, list) || ErrorFlag) break;
        ShowError("VOICE-Info file is corrupt");
        ReleaseVoiceList(list);
        if (attempt > 0) {
            ErrorFlag = true;
            break;
        }
        BuildVoiceIndex(dir, image);
    }
    if (ErrorFlag) ReleaseVoiceList(list);
    ShowMemory();
}
