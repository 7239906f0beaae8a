#include "song/mod_decoder.h"

#include <algorithm>
#include <cstring>

#include "song/mod_layout.h"
#include "song/song_marks.h"
#include "ui/text_utils.h"

ModReaderState ModReader;

void ResetModReader() { ModReader = ModReaderState{}; }

namespace {

const char kNotAModule[] = "This is not a valid MOD-file!";

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool TagIs(const uint8_t tag[4], const char* text) { return std::memcmp(tag, text, 4) == 0; }

// A text field of the header: control characters blanked, trailing blanks
// and zero bytes dropped.
std::string HeaderText(std::span<const uint8_t> header, uint32_t offset, uint32_t bytes) {
    std::string raw(reinterpret_cast<const char*>(header.data() + offset), bytes);
    return Cut(TrimRight(BlankControlChars(raw)), 25);
}

// False when the voice's sample is too long to keep.
bool DecodeVoiceRecord(std::span<const uint8_t> header, int i) {
    const uint8_t* record = header.data() + ModVoiceRecordOffset(i);
    VoiceSlot& slot = Song.voices[i];
    MarkVoiceChanged(i);
    slot.volume = 0;
    slot.loopStart = 0;
    slot.loopLength = 1;
    ModReader.skippedSampleBytes[i] = 0;
    uint32_t length = 2u * ReadModWord(record + kModVoiceLengthField);
    slot.name = HeaderText(header, ModVoiceRecordOffset(i), kModVoiceNameBytes);
    slot.finetune = record[kModVoiceFinetuneField] & 0x0F;
    if (length > kMaxSampleBytes) return false;
    if (length <= 4) {
        // Too short to play; its bytes are skipped when the samples are read.
        slot.length = 0;
        ModReader.skippedSampleBytes[i] = static_cast<uint8_t>(length);
        return true;
    }
    slot.length = static_cast<uint16_t>(length);
    Song.sampleBytesTotal += length;
    slot.volume = record[kModVoiceVolumeField];
    uint32_t loopStart = ReadModWord(record + kModVoiceLoopStartField);
    if (length < 2 * loopStart) loopStart = length / 2;
    uint32_t loopLength = ReadModWord(record + kModVoiceLoopLengthField);
    if (length < 2 * (loopStart + loopLength)) loopLength = length / 2 - loopStart;
    slot.loopStart = static_cast<uint16_t>(loopStart);
    slot.loopLength = static_cast<uint16_t>(loopLength);
    Song.usedVoices = static_cast<uint8_t>(i);
    return true;
}

// False when the sequence names a track a MOD cannot number.
bool DecodeSequence(std::span<const uint8_t> header) {
    uint32_t m = ModSongLengthOffset(Song.maxVoice);
    Song.songLength = header[m];
    Song.restartByte = header[m + 1];
    std::memcpy(Song.sequence, header.data() + ModSequenceOffset(Song.maxVoice), kModSequenceEntries);
    // Entries behind the song length count too: they may name tracks that
    // are stored but not played. A MOD numbers its tracks 0..127.
    uint8_t highest = *std::max_element(Song.sequence, Song.sequence + kModSequenceEntries);
    if (highest > kModHighestTrackNumber) return false;
    Song.trackCount = static_cast<uint8_t>(highest + 1);
    Song.sampleDataOffset = Song.trackCount * kModTrackBytes + ModHeaderBytes(Song.longFormat);
    if (Song.longFormat) std::memcpy(Song.formatTag, header.data() + kModTagOffset, kModTagBytes);
    return true;
}

TrackCell DecodeCell(const uint8_t* b) {
    TrackCell cell;
    cell.period = static_cast<uint16_t>((b[0] & 0x0F) << 8 | b[1]);
    cell.voice = static_cast<uint8_t>((b[0] & 0x10) + (b[2] >> 4));
    cell.effect = b[2] & 0x0F;
    cell.param = b[3];
    return cell;
}

// The bytes of the file from offset on, as far as it holds them, into out;
// the rest of out is zero.
void CopyHeld(std::span<const uint8_t> file, uint32_t offset, std::span<uint8_t> out) {
    size_t held = offset < file.size() ? std::min(out.size(), file.size() - offset) : 0;
    std::copy_n(file.begin() + offset, held, out.begin());
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(held), out.end(), 0);
}

}  // namespace

ModHeaderResult DecodeModHeader(std::span<const uint8_t> header) {
    ModHeaderResult result;
    if (header.size() < kModAnalysedBytes || CarriesOtherFormatSignature(header.data())) {
        result.refusal = kNotAModule;
        return result;
    }
    Song.longFormat = header[kModTagOffset] > kModLongVariantAbove;
    // Tracks of another channel count have another size: read as four
    // channels they would be garbage, and saving would corrupt the file.
    if (Song.longFormat && TagNamesOtherChannelCount(header.data() + kModTagOffset)) {
        result.refusal = "Only 4-channel MOD-files can be edited!";
        return result;
    }
    Song.title = HeaderText(header, 0, kModTitleBytes);
    Song.sampleBytesTotal = 0;
    CountVoices();
    for (int i = 1; i <= Song.maxVoice; ++i) {
        if (!DecodeVoiceRecord(header, i)) {
            result.refusal = "Sample has more than 62000 bytes!";
            return result;
        }
        if (Song.voices[i].length != 0) ++result.voicesWithData;
    }
    if (!DecodeSequence(header)) result.refusal = kNotAModule;
    return result;
}

bool DecodeModTracks(std::span<const uint8_t> file, ModDataSteps& steps) {
    TrackBlock* last = Song.chain.chainHead;
    uint32_t offset = ModHeaderBytes(Song.longFormat);
    for (int i = 1; i <= Song.trackCount; ++i, offset += kModTrackBytes) {
        TrackBlock* block = InsertTrackAfter(last);
        if (block == nullptr) return false;
        uint8_t bytes[kModTrackBytes];
        CopyHeld(file, offset, bytes);
        for (int c = 0; c < kCellsPerTrack; ++c) block->cells[c] = DecodeCell(bytes + kModCellBytes * c);
        last = block;
        steps.TrackDone(i);
    }
    return true;
}

bool DecodeModSamples(std::span<const uint8_t> file, ModDataSteps& steps) {
    bool refused = false;
    uint32_t offset = Song.sampleDataOffset;
    for (int i = 1; i <= Song.maxVoice; ++i) {
        VoiceSlot& slot = Song.voices[i];
        if (!refused && !AllocVoiceData(i, slot.length)) {
            refused = true;
            steps.VoiceRefused(i, slot.length);
        }
        if (!refused) {
            // Whatever the file no longer holds becomes silence once the sign is flipped.
            CopyHeld(file, offset, slot.data);
            FlipSampleSign(slot.data.data(), slot.length);
            offset += slot.length + ModReader.skippedSampleBytes[i];
        }
        steps.VoiceDone(i);
    }
    return !refused;
}

uint32_t ModFileBytesUsed() {
    uint32_t total = Song.sampleDataOffset;
    for (int i = 1; i <= Song.maxVoice; ++i) total += Song.voices[i].length + ModReader.skippedSampleBytes[i];
    return total;
}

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

bool TagNamesOtherChannelCount(const uint8_t tag[4]) {
    static const char* const kOtherCounts[] = {"FLT8", "OCTA", "OKTA", "CD61", "CD81", "FA06", "FA08"};
    for (const char* other : kOtherCounts)
        if (TagIs(tag, other)) return true;
    if (IsDigit(tag[0]) && tag[0] != '4' && std::memcmp(tag + 1, "CHN", 3) == 0) return true;
    if (IsDigit(tag[0]) && IsDigit(tag[1]) && (std::memcmp(tag + 2, "CH", 2) == 0 || std::memcmp(tag + 2, "CN", 2) == 0))
        return !(tag[0] == '0' && tag[1] == '4');
    return std::memcmp(tag, "TDZ", 3) == 0 && IsDigit(tag[3]) && tag[3] != '4';
}
