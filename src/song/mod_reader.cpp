/*
 * Turns a four-channel MOD file into the in-memory Song in two passes. AnalyseModFile reads the
 * header into SampleBuffer, rejects foreign formats, then fills the voice slots, the sequence and
 * the track count. LoadModData opens the file again and uses those counts to read the tracks and
 * then the samples, so it needs the first pass to have succeeded. Within the second pass the file
 * position is shared state: the samples are read from where the tracks ended.
 */
#include "song/mod_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "settings/run_settings.h"
#include "song/mod_layout.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

ModReaderState ModReader;

void ResetModReader() { ModReader = ModReaderState{}; }

namespace {

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool TagIs(const uint8_t tag[4], const char* text) { return std::memcmp(tag, text, 4) == 0; }

// A text field of the header: control characters blanked, trailing blanks
// and zero bytes dropped.
std::string HeaderText(uint32_t offset, uint32_t bytes) {
    std::string raw(reinterpret_cast<const char*>(SampleBuffer + offset), bytes);
    return Cut(TrimRight(BlankControlChars(raw)), 25);
}

// Leaves the header bytes in SampleBuffer, which the rest of the analysis reads directly, so
// nothing may reuse that buffer until AnalyseModFile is done. The file is closed before the check
// because FatalError ends the program.
void ReadHeader() {
    FileHandle file = FileOpenRead(Shell.ModFile);
    uint32_t got = FileRead(file, SampleBuffer, kModAnalysedBytes);
    FileClose(file);
    if (TakeIoResult() != kIoOk || got < kModAnalysedBytes) FatalError("This is not a valid MOD-file!");
}

// Fills slot i from its header record. The slot starts as an empty voice, so the early return for
// short voices leaves those defaults; name and finetune are set before it because an empty voice
// keeps them.
void AnalyseVoice(int i) {
    uint32_t r = ModVoiceRecordOffset(i);
    VoiceSlot& slot = Song.voices[i];
    slot.volume = 0;
    slot.loopStart = 0;
    slot.loopLength = 1;
    ModReader.skippedSampleBytes[i] = 0;
    // Lengths are stored in 2-byte words, so the result can reach 131070; it stays in 32 bits
    // until the limit check has passed, since slot.length holds 16.
    uint32_t length = 2u * ReadModWord(SampleBuffer + r + kModVoiceLengthField);
    slot.name = HeaderText(r, kModVoiceNameBytes);
    slot.finetune = SampleBuffer[r + kModVoiceFinetuneField] & 0x0F;
    if (length > kMaxSampleBytes) FatalError("Sample has more than 62000 bytes!");
    if (length <= 4) {
        // Too short to play; its bytes are skipped when the samples are read.
        slot.length = 0;
        ModReader.skippedSampleBytes[i] = static_cast<uint8_t>(length);
        return;
    }
    slot.length = static_cast<uint16_t>(length);
    Song.sampleBytesTotal += length;
    slot.volume = SampleBuffer[r + kModVoiceVolumeField];
    uint32_t loopStart = ReadModWord(SampleBuffer + r + kModVoiceLoopStartField);
    // Loop fields count words while length counts bytes, hence the factor 2. The start is clamped
    // first because the loop length's limit depends on it: with 1000 bytes, start 100 and loop
    // length 450, 2 * 550 exceeds 1000, so the loop length becomes 500 - 100 = 400.
    if (length < 2 * loopStart) loopStart = length / 2;
    uint32_t loopLength = ReadModWord(SampleBuffer + r + kModVoiceLoopLengthField);
    if (length < 2 * (loopStart + loopLength)) loopLength = length / 2 - loopStart;
    slot.loopStart = static_cast<uint16_t>(loopStart);
    slot.loopLength = static_cast<uint16_t>(loopLength);
    // Voices are analysed in ascending order, so this ends as the highest voice with a sample, not
    // as a count of them.
    Song.usedVoices = static_cast<uint8_t>(i);
    WriteText("\xF9");
}

void AnalyseSequence() {
    // The offsets shift with maxVoice, which must be final before this runs.
    uint32_t m = ModSongLengthOffset(Song.maxVoice);
    Song.songLength = SampleBuffer[m];
    Song.restartByte = SampleBuffer[m + 1];
    std::memcpy(Song.sequence, SampleBuffer + ModSequenceOffset(Song.maxVoice), kModSequenceEntries);
    // Entries behind the song length count too: they may name tracks that
    // are stored but not played. A MOD numbers its tracks 0..127.
    uint8_t highest = *std::max_element(Song.sequence, Song.sequence + kModSequenceEntries);
    if (highest > kModHighestTrackNumber) FatalError("This is not a valid MOD-file!");
    Song.trackCount = static_cast<uint8_t>(highest + 1);
    Song.sampleDataOffset = Song.trackCount * kModTrackBytes + ModHeaderBytes(Song.longFormat);
    if (Song.longFormat) std::memcpy(Song.formatTag, SampleBuffer + kModTagOffset, kModTagBytes);
}

// Unpacks 4 bytes; the voice number is split, its bit 4 in the first byte and its low nibble in
// the third. Bytes 11 AC 2C 40 (hex) give period 1ACh = 428, voice 16 + 2 = 18, effect Ch and
// parameter 64.
TrackCell DecodeCell(const uint8_t* b) {
    TrackCell cell;
    cell.period = static_cast<uint16_t>((b[0] & 0x0F) << 8 | b[1]);
    cell.voice = static_cast<uint8_t>((b[0] & 0x10) + (b[2] >> 4));
    cell.effect = b[2] & 0x0F;
    cell.param = b[3];
    return cell;
}

void LoadTracks(FileHandle file) {
    SetForeground(kLightGreen);
    ProgressBar bar{12, 11, 55, Song.trackCount};
    bar.DrawFrame();
    ReportNoMemory(static_cast<int32_t>(Song.trackCount * kTrackBlockBytes));
    if (ErrorFlag) AbortScreen("Not enough memory to store tracks");
    FileSeek(file, ModHeaderBytes(Song.longFormat));
    // The head is a node in front of the first track. Inserting behind the newest block keeps the
    // chain in file order, so block i is the track the sequence calls i - 1.
    TrackBlock* last = Song.chain.chainHead;
    for (int i = 1; i <= Song.trackCount; ++i) {
        TrackBlock* block = InsertTrackAfter(last);
        if (block == nullptr) AbortScreen("Not enough memory to store tracks");
        // Cells the file no longer holds stay empty.
        uint8_t bytes[kModTrackBytes] = {};
        FileRead(file, bytes, kModTrackBytes);
        for (int c = 0; c < kCellsPerTrack; ++c) block->cells[c] = DecodeCell(bytes + kModCellBytes * c);
        last = block;
        bar.Update(i);
        ShowMemory();
    }
}

// Reads one voice at the current file position. A voice of length 0 passes through too, because
// its skipped bytes must be stepped over or the later samples would be read from the wrong place.
void LoadVoice(FileHandle file, int i) {
    VoiceSlot& slot = Song.voices[i];
    AllocVoiceData(i, slot.length);
    if (ErrorFlag) return;
    // Whatever the file no longer holds becomes silence once the sign is flipped.
    std::fill(slot.data.begin(), slot.data.end(), 0);
    FileRead(file, slot.data.data(), slot.length);
    // The file holds signed bytes, memory unsigned ones with silence at 128.
    FlipSampleSign(slot.data.data(), slot.length);
    uint32_t skipped = ModReader.skippedSampleBytes[i];
    if (skipped != 0) FileSeek(file, FilePosition(file) + skipped);
    // At the end of the file the pending result is dropped, so a module with cut-off sample data
    // still loads; before the end it is reported.
    if (FilePosition(file) >= FileSize(file))
        TakeIoResult();
    else
        ReportIoError();
}

void LoadSamples(FileHandle file) {
    SetForeground(kWhite);
    PlaceCursor(1, 13);
    WriteCentered("Reading " + Decimal(Song.sampleBytesTotal) + " bytes of SAMPLE-DATA...");
    SetForeground(kLightGreen);
    ProgressBar bar{12, 14, 55, Song.maxVoice};
    bar.DrawFrame();
    ReportNoMemory(static_cast<int32_t>(Song.sampleBytesTotal));
    if (ErrorFlag) AbortScreen("Not enogh memory to store samples");
    for (int i = 1; i <= Song.maxVoice; ++i) {
        // Once ErrorFlag is set the remaining voices are not read; LoadModData aborts after the
        // loop.
        if (!ErrorFlag) LoadVoice(file, i);
        bar.Update(i);
        ShowMemory();
    }
}

}  // namespace

// The caller must supply at least 48 bytes, as the S3M signature sits at offset 44.
bool CarriesOtherFormatSignature(const uint8_t* header) {
    struct Signature {
        uint32_t offset;
        const char* text;
    };
    // Formats a file named .mod may really be in; read as a MOD they would be
    // garbage, and saving would overwrite them.
    static const Signature kSignatures[] = {
        {0, "Extended Module: "},  // XM
        {44, "SCRM"},              // S3M
        {0, "IMPM"},               // IT
        {0, "MTM\x10"},            // MTM
        {0, "MMD0"}, {0, "MMD1"}, {0, "MMD2"}, {0, "MMD3"},  // MED
        {0, "OKTASONG"},           // Oktalyzer
        {0, "DBM0"},               // DigiBooster Pro
        {0, "ziRCONia"},           // a compressed module
    };
    for (const Signature& s : kSignatures)
        if (std::memcmp(header + s.offset, s.text, std::strlen(s.text)) == 0) return true;
    return false;
}

// Tags it does not know count as four channels. "6CHN", "08CH" and "TDZ3" give true; "4CHN",
// "04CH" and "TDZ4" give false.
bool TagNamesOtherChannelCount(const uint8_t tag[4]) {
    static const char* const kOtherCounts[] = {"FLT8", "OCTA", "OKTA", "CD61", "CD81", "FA06", "FA08"};
    for (const char* other : kOtherCounts)
        if (TagIs(tag, other)) return true;
    if (IsDigit(tag[0]) && tag[0] != '4' && std::memcmp(tag + 1, "CHN", 3) == 0) return true;
    if (IsDigit(tag[0]) && IsDigit(tag[1]) && (std::memcmp(tag + 2, "CH", 2) == 0 || std::memcmp(tag + 2, "CN", 2) == 0))
        return !(tag[0] == '0' && tag[1] == '4');
    return std::memcmp(tag, "TDZ", 3) == 0 && IsDigit(tag[3]) && tag[3] != '4';
}

void AnalyseModFile() {
    SetForeground(kYellow);
    WriteText("Analysing " + Shell.ModName + Shell.ModExt + " ");
    ReadHeader();
    if (CarriesOtherFormatSignature(SampleBuffer)) FatalError("This is not a valid MOD-file!");
    Song.longFormat = SampleBuffer[kModTagOffset] > kModLongVariantAbove;
    // Tracks of another channel count have another size: read as four
    // channels they would be garbage, and saving would corrupt the file.
    if (Song.longFormat && TagNamesOtherChannelCount(SampleBuffer + kModTagOffset))
        FatalError("Only 4-channel MOD-files can be edited!");
    Song.title = HeaderText(0, kModTitleBytes);
    // AnalyseVoice adds to this total, so it must be cleared before the loop.
    Song.sampleBytesTotal = 0;
    CountVoices();
    for (int i = 1; i <= Song.maxVoice; ++i) AnalyseVoice(i);
    AnalyseSequence();
    WriteText(" o.k.");
    NewLine();
}

void LoadModData() {
    DialogScreen screen;
    OpenDialog(screen);
    SetForeground(kWhite);
    SetBackground(kGreen);
    DrawBox(10, 9, 70, 15, kDouble, true, true);
    FileHandle file = FileOpenRead(Shell.ModFile);
    if (file == kNoFile) {
        // The file went away since its header was read.
        ReportIoError();
        AbortScreen("Failed to load MOD-file correctly");
    }
    PlaceCursor(1, 10);
    WriteCentered("Reading " + Decimal(Song.trackCount * kModTrackBytes) + " bytes of TRACK-DATA...");
    LoadTracks(file);
    LoadSamples(file);
    FileClose(file);
    ReportIoError();
    if (ErrorFlag) AbortScreen("Failed to load MOD-file correctly");
    DoneSignal();
    CloseDialog(screen);
    ShowMemory();
}
