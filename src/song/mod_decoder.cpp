#include "song/mod_decoder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "song/mod_layout.h"
#include "song/packed_modules.h"
#include "song/song_marks.h"
#include "ui/text_utils.h"

ModReaderState ModReader;

void ResetModReader() { ModReader = ModReaderState{}; }

const char kNotFourChannels[] = "Only 4-channel MOD-files can be edited!";

namespace {

const char kNotAModule[] = "This is not a valid MOD-file!";

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool TagIs(const uint8_t tag[4], const char* text) { return std::memcmp(tag, text, 4) == 0; }

bool TagHasTrailer(const uint8_t tag[4]) { return TagIs(tag, "FA04") || TagIs(tag, "FA06") || TagIs(tag, "FA08"); }

uint32_t TrackDataOffset() { return ModHeaderBytes(Song.longFormat) + Song.tagTrailerBytes; }

// Tags of formats whose header looks like a MOD's but whose voices or
// tracks hold other things (synth data, packed cells: "HRT!" the Hornet
// packer, "PSUC" the Polka packer).
bool TagOfOtherFormat(const uint8_t tag[4]) {
    static const char* const kOthers[] = {"FEST", "M&K!", "SNT.", "HRT!", "PSUC"};
    for (const char* other : kOthers)
        if (TagIs(tag, other)) return true;
    return false;
}

// A text field of the header: control characters blanked, trailing blanks
// and zero bytes dropped.
std::string HeaderText(std::span<const uint8_t> header, uint32_t offset, uint32_t bytes) {
    std::string raw(reinterpret_cast<const char*>(header.data() + offset), bytes);
    return Cut(TrimRight(BlankControlChars(raw)), 25);
}

// A voice too short to play (0..2 words) holds no sample; its record and
// its bytes are kept for the save, and the bytes skipped on reading.
void KeepEmptyVoice(const uint8_t* record, int i, uint32_t length) {
    ModReader.skippedSampleBytes[i] = static_cast<uint8_t>(length);
    std::copy_n(record + kModVoiceLengthField, sizeof ModReader.emptyRecord[i], ModReader.emptyRecord[i]);
    ModReader.keptEmpty[i] = true;
}

// The loop within the sample: a 31-voice file counts the start in words, a
// 15-voice file in bytes; the length is in words in both.
void DecodeLoop(const uint8_t* record, VoiceSlot& slot, int i) {
    uint32_t length = slot.length;
    uint32_t unit = Song.longFormat ? 2 : 1;
    uint32_t loopStart = ReadModWord(record + kModVoiceLoopStartField);
    if (length < unit * loopStart) loopStart = length / unit;
    uint32_t loopLength = ReadModWord(record + kModVoiceLoopLengthField);
    if (length < unit * loopStart + 2 * loopLength) loopLength = (length - unit * loopStart) / 2;
    slot.loopStart = static_cast<uint16_t>(unit * loopStart / 2);
    slot.loopLength = static_cast<uint16_t>(loopLength);
    ModReader.loopStartBytes[i] = static_cast<uint16_t>(unit * loopStart);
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
    ModReader.keptEmpty[i] = false;
    uint32_t length = 2u * ReadModWord(record + kModVoiceLengthField);
    slot.name = HeaderText(header, ModVoiceRecordOffset(i), kModVoiceNameBytes);
    slot.finetune = record[kModVoiceFinetuneField] & 0x0F;
    if (length > kMaxSampleBytes) return false;
    if (length <= 4) {
        slot.length = 0;
        KeepEmptyVoice(record, i, length);
        return true;
    }
    slot.length = static_cast<uint16_t>(length);
    Song.sampleBytesTotal += length;
    slot.volume = record[kModVoiceVolumeField];
    DecodeLoop(record, slot, i);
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
    if (Song.longFormat) std::memcpy(Song.formatTag, header.data() + kModTagOffset, kModTagBytes);
    Song.splitTracks = Song.longFormat && TagIs(Song.formatTag, "FLT8");
    // A split file names the tracks of four channels: the first half of
    // each, an even number; the second half, one above, is not played alone.
    if (Song.splitTracks)
        for (uint8_t& entry : Song.sequence) entry = static_cast<uint8_t>(entry / 2);
    if (Song.splitTracks) highest = static_cast<uint8_t>(highest / 2);
    Song.trackCount = static_cast<uint8_t>(highest + 1);
    Song.tagTrailerBytes = Song.longFormat && TagHasTrailer(Song.formatTag) ? kModTagTrailerBytes : 0;
    std::memcpy(Song.tagTrailer, header.data() + kModLongHeaderBytes, Song.tagTrailerBytes);
    return true;
}

void PlaceSampleData() {
    Song.sampleDataOffset = Song.trackCount * ModTrackBytes(Song.channelCount) + TrackDataOffset();
}

// A 15-voice file has no tag, so packed modules and other formats pass for
// one; they are told by fields no tracker of that kind wrote: a finetune
// (it had none), more than 128 played positions or a played track above 63
// (the most it held). Both libxmp and libopenmpt refuse such files too.
bool PlausibleShortModule(std::span<const uint8_t> header) {
    for (int i = 1; i <= kModShortVoices; ++i)
        if ((header[ModVoiceRecordOffset(i) + kModVoiceFinetuneField] & 0xF0) != 0) return false;
    uint8_t songLength = header[ModSongLengthOffset(kModShortVoices)];
    if (songLength > kModSequenceEntries) return false;
    const uint8_t* sequence = header.data() + ModSequenceOffset(kModShortVoices);
    return std::all_of(sequence, sequence + songLength, [](uint8_t track) { return track <= kModShortHighestTrack; });
}

// A file tagged "M.K." by the 8-channel tracker that wrote it: its tracks
// are twice as long, which only the file's size tells (the sample bytes
// end exactly where 8-channel tracks would put them). That tracker wrote
// the restart byte 0; libxmp and libopenmpt ask for it too.
bool EightChannelsByItsSize(std::span<const uint8_t> header, uint32_t fileSize) {
    if (!TagIs(header.data() + kModTagOffset, "M.K.") || header[ModRestartByteOffset(kModLongVoices)] != 0)
        return false;
    const uint8_t* sequence = header.data() + ModSequenceOffset(kModLongVoices);
    uint32_t tracks = *std::max_element(sequence, sequence + kModSequenceEntries) + 1u;
    uint32_t samples = 0;
    for (int i = 1; i <= kModLongVoices; ++i)
        samples += 2u * ReadModWord(header.data() + ModVoiceRecordOffset(i) + kModVoiceLengthField);
    return fileSize == kModLongHeaderBytes + ModTrackBytes(8) * tracks + samples;
}

TrackCell DecodeCell(const uint8_t* b) {
    TrackCell cell;
    cell.spareBits = b[0] & 0xE0;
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

ModHeaderResult DecodeModHeader(std::span<const uint8_t> header, uint32_t fileSize) {
    ModHeaderResult result;
    if (header.size() < kModAnalysedBytes || CarriesOtherFormatSignature(header)) {
        result.refusal = kNotAModule;
        return result;
    }
    Song.longFormat = header[kModTagOffset] > kModLongVariantAbove;
    bool tagged = Song.longFormat && TagOfModule(header.data() + kModTagOffset);
    if (PackedModuleFormat(header, fileSize, tagged) != nullptr) {
        result.refusal = kNotAModule;
        return result;
    }
    if (Song.longFormat ? TagOfOtherFormat(header.data() + kModTagOffset) : !PlausibleShortModule(header)) {
        result.refusal = kNotAModule;
        return result;
    }
    int channels = Song.longFormat ? TagChannelCount(header.data() + kModTagOffset) : kChannels;
    if (Song.longFormat && EightChannelsByItsSize(header, fileSize)) channels = 8;
    if (channels < 1 || channels > kMaxChannels) {
        result.refusal = kNotFourChannels;
        return result;
    }
    Song.channelCount = static_cast<uint8_t>(channels);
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
    PlaceSampleData();
    return result;
}

bool DecodeModTracks(std::span<const uint8_t> file, ModDataSteps& steps) {
    TrackBlock* last = Song.chain.chainHead;
    uint32_t trackBytes = ModTrackBytes(Song.channelCount);
    uint32_t offset = TrackDataOffset();
    std::vector<uint8_t> bytes(trackBytes);
    for (int i = 1; i <= Song.trackCount; ++i, offset += trackBytes) {
        TrackBlock* block = InsertTrackAfter(last);
        if (block == nullptr) return false;
        CopyHeld(file, offset, bytes);
        for (int step = 0; step < kStepsPerTrack; ++step)
            for (int c = 1; c <= Song.channelCount; ++c)
                block->Cell(step, c) =
                    DecodeCell(bytes.data() + ModCellOffset(step, c, Song.channelCount, Song.splitTracks));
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
            CopyHeld(file, offset, {ModReader.emptyData[i], ModReader.skippedSampleBytes[i]});
            offset += slot.length + ModReader.skippedSampleBytes[i];
        }
        steps.VoiceDone(i);
    }
    // From here on a voice's mark means the user changed it.
    SongReadComplete();
    return !refused;
}

bool VoiceAsRead(int voiceNo) { return !VoiceMarkedSinceRead(voiceNo); }

uint32_t ModFileBytesUsed() {
    uint32_t total = Song.sampleDataOffset;
    for (int i = 1; i <= Song.maxVoice; ++i) total += Song.voices[i].length + ModReader.skippedSampleBytes[i];
    return total;
}

bool CarriesOtherFormatSignature(std::span<const uint8_t> header) {
    using namespace std::string_view_literals;
    struct Signature {
        uint32_t offset;
        std::string_view text;
    };
    // Formats a file named .mod may really be in; read as a MOD they would be
    // garbage, and saving would overwrite them.
    static const Signature kSignatures[] = {
        {0, "Extended Module: "sv},  // XM
        {44, "SCRM"sv},              // S3M
        {0, "IMPM"sv},               // IT
        {0, "MTM\x10"sv},            // MTM
        {0, "MMD0"sv},
        {0, "MMD1"sv},
        {0, "MMD2"sv},
        {0, "MMD3"sv},      // MED
        {0, "OKTASONG"sv},  // Oktalyzer
        {0, "DBM0"sv},      // DigiBooster Pro
        {0, "ziRCONia"sv},  // a compressed module
        {1464, "MTN\0"sv},
        {1464, "IT10"sv},   // Ice Tracker: tracks of one channel each
        {952, "KRIS"sv},    // Chiptracker
        {2, "\xAC\x1D"sv},  // the AC1D packer
        {0, "PM40"sv},      // Promizer 4
        {0, "SNT!"sv},      // ProRunner 2
        {0, "FC-M"sv},      // the FC-M packer
        {0, "P60A"sv},
        {0, "P61A"sv},  // The Player
    };
    for (const Signature& s : kSignatures)
        if (s.offset + s.text.size() <= header.size() &&
            std::memcmp(header.data() + s.offset, s.text.data(), s.text.size()) == 0)
            return true;
    return false;
}

namespace {

// The channel count a tag names, or -1 for a tag that names none.
int NamedChannelCount(const uint8_t tag[4]) {
    struct Named {
        const char* tag;
        int channels;
    };
    static const Named kNamed[] = {{"FLT8", 8}, {"OCTA", 8}, {"OKTA", 8}, {"CD61", 6},
                                   {"CD81", 8}, {"FA06", 6}, {"FA08", 8}};
    for (const Named& named : kNamed)
        if (TagIs(tag, named.tag)) return named.channels;
    if (IsDigit(tag[0]) && std::memcmp(tag + 1, "CHN", 3) == 0) return tag[0] - '0';
    if (IsDigit(tag[0]) && IsDigit(tag[1]) &&
        (std::memcmp(tag + 2, "CH", 2) == 0 || std::memcmp(tag + 2, "CN", 2) == 0))
        return 10 * (tag[0] - '0') + tag[1] - '0';
    if (std::memcmp(tag, "TDZ", 3) == 0 && IsDigit(tag[3])) return tag[3] - '0';
    return -1;
}

}  // namespace

int TagChannelCount(const uint8_t tag[4]) {
    int named = NamedChannelCount(tag);
    return named < 0 ? kChannels : named;
}

bool TagOfModule(const uint8_t tag[4]) {
    static const char* const kFourChannels[] = {"M.K.", "M!K!", "FLT4", "FA04", "N.T.", "NSMS", "LARD", "PATT"};
    for (const char* four : kFourChannels)
        if (TagIs(tag, four)) return true;
    return NamedChannelCount(tag) >= 0;
}
