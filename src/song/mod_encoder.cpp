/*
 * Turns the song in memory back into MOD bytes, whole or in pieces. One output pointer moves
 * through the buffer, each part starting where the one before ended. The size is counted
 * beforehand by separate functions, so counting and writing must agree byte for byte. What the
 * reader left in ModReader decides whether a voice that was empty in the file gets its old bytes
 * back.
 */
#include "song/mod_encoder.h"

#include <algorithm>
#include <string>

#include "song/mod_decoder.h"

namespace {

constexpr int kLastSequencePosition = kModSequenceEntries - 1;

// Writes no terminator and no padding: a longer text is cut at width, and behind a shorter one the
// field keeps what it held, so it must be zeroed before.
void PutText(uint8_t* field, const std::string& text, uint32_t width) {
    std::copy_n(text.begin(), std::min<size_t>(text.size(), width), field);
}

bool KeptEmpty(int voiceNo) { return ModReader.keptEmpty[voiceNo] && VoiceAsRead(voiceNo); }

void BuildVoiceRecord(uint8_t* record, int i) {
    const VoiceSlot& slot = Song.voices[i];
    PutText(record, slot.name, kModVoiceNameBytes);
    // The slot holds no length, volume or loop for such a voice, so the eight bytes behind the
    // name come from the kept record; the name still comes from the slot.
    if (KeptEmpty(i)) {
        std::copy_n(ModReader.emptyRecord[i], sizeof ModReader.emptyRecord[i], record + kModVoiceLengthField);
        return;
    }
    WriteModWord(record + kModVoiceLengthField, ModVoiceBytes(i) / 2);
    record[kModVoiceFinetuneField] = slot.finetune;
    // Players hear 64 at most, and some refuse a file with more.
    record[kModVoiceVolumeField] = std::min(slot.volume, kModFullVolume);
    // A 15-voice file counts the loop start in bytes; an odd one read stays.
    uint16_t loopStart = slot.loopStart;
    // The slot counts in words and loses an odd byte: a start of 7 is held as 3 and would go back
    // as 6, so an unchanged voice takes the 7 kept by the reader.
    if (!Song.longFormat) loopStart = VoiceAsRead(i) ? ModReader.loopStartBytes[i] : uint16_t(2 * loopStart);
    WriteModWord(record + kModVoiceLoopStartField, loopStart);
    WriteModWord(record + kModVoiceLoopLengthField, slot.loopLength);
}

void BuildHeader(uint8_t* header, const uint8_t* sequence) {
    std::fill_n(header, ModSongHeaderBytes(), 0);
    PutText(header, Song.title, kModTitleBytes);
    for (int i = 1; i <= Song.maxVoice; ++i) BuildVoiceRecord(header + ModVoiceRecordOffset(i), i);
    header[ModSongLengthOffset(Song.maxVoice)] = Song.songLength;
    header[ModRestartByteOffset(Song.maxVoice)] = Song.restartByte;
    std::copy_n(sequence, kModSequenceEntries, header + ModSequenceOffset(Song.maxVoice));
    if (Song.longFormat) std::copy_n(Song.formatTag, kModTagBytes, header + kModTagOffset);
    std::copy_n(Song.tagTrailer, Song.tagTrailerBytes, header + kModLongHeaderBytes);
}

// Copies the voice's data signed, with the padding byte of an odd length.
uint8_t* EncodeVoice(int voiceNo, uint8_t* out) {
    const VoiceSlot& slot = Song.voices[voiceNo];
    uint16_t n = ModVoiceBytes(voiceNo);
    if (KeptEmpty(voiceNo)) return std::copy_n(ModReader.emptyData[voiceNo], n, out);
    std::copy_n(slot.data.begin(), slot.length, out);
    FlipSampleSign(out, slot.length);
    // Set after the sign flip, which covers slot.length bytes only, so the padding stays zero,
    // which is silence in signed data.
    if (n != slot.length) out[slot.length] = 0;
    return out + n;
}

// Must add up exactly what EncodeModLayout writes, since EncodeModSong allocates this much and the
// writing checks no bounds.
size_t ModLayoutBytes() {
    size_t total = ModSongHeaderBytes() + size_t{kModTrackBytes} * ModEncodedTracks();
    for (int i = 1; i <= Song.maxVoice; ++i) total += ModVoiceBytes(i);
    return total;
}

// The song's sequence as the bytes in memory have it, repaired on a copy.
void RepairedSequence(uint8_t* sequence) {
    std::copy_n(Song.sequence, kModSequenceEntries, sequence);
    RepairSequence(sequence);
}

}  // namespace

uint32_t ModSongHeaderBytes() { return ModHeaderBytes(Song.longFormat) + Song.tagTrailerBytes; }

// The reverse of DecodeCell. Voice 18, period 428 (0x1AC), effect 12 and param 32 become 11 AC 2C
// 20: the voice's bit 4 sits in the first byte, its low four bits in the third.
void EncodeModTrack(const TrackBlock& block, uint8_t* bytes) {
    for (int k = 0; k < kCellsPerTrack; ++k) {
        const TrackCell& cell = block.cells[k];
        uint8_t* b = bytes + kModCellBytes * k;
        bool highVoice = cell.voice > 15;
        b[0] = static_cast<uint8_t>(((cell.period >> 8) & 0x0F) | (highVoice ? 0x10 : 0) | (cell.spareBits & 0xE0));
        b[1] = static_cast<uint8_t>(cell.period);
        b[2] = static_cast<uint8_t>((cell.voice & 0x0F) << 4 | (cell.effect & 0x0F));
        b[3] = cell.param;
    }
}

SequenceRepair RepairSequence(uint8_t* sequence) {
    SequenceRepair corrected;
    uint8_t last = static_cast<uint8_t>(Song.trackCount - 1);
    // The first unplayed position holds the highest track number. With 5 tracks and a song length
    // of 3, entry 3 becomes 4, and the reader counts 4 + 1 tracks. At length 128 no such position
    // exists.
    if (Song.songLength < kModSequenceEntries) sequence[Song.songLength] = last;
    for (int p = 0; p <= std::min<int>(Song.songLength, kLastSequencePosition); ++p) {
        if (sequence[p] <= last) continue;
        corrected.set(p);
        sequence[p] = last;
    }
    // Not played, so not announced; left as they were, they would make the
    // file read back with more tracks than it holds.
    for (int p = Song.songLength + 1; p <= kLastSequencePosition; ++p) sequence[p] = std::min(sequence[p], last);
    return corrected;
}

uint16_t ModVoiceBytes(int voiceNo) {
    if (KeptEmpty(voiceNo)) return ModReader.skippedSampleBytes[voiceNo];
    const VoiceSlot& slot = Song.voices[voiceNo];
    return static_cast<uint16_t>(slot.length + (slot.length & 1));
}

// Starts behind the chain head, which holds no track, and stops early if the chain is shorter than
// the track count.
int ModEncodedTracks() {
    int n = 0;
    for (const TrackBlock* block = Song.chain.chainHead->next; block != nullptr && n < Song.trackCount;
         block = block->next)
        ++n;
    return n;
}

size_t EncodeModLayout(const uint8_t* sequence, uint8_t* out) {
    uint8_t* at = out;
    BuildHeader(at, sequence);
    at += ModSongHeaderBytes();
    const TrackBlock* block = Song.chain.chainHead->next;
    for (int i = 1; i <= Song.trackCount && block != nullptr; ++i, block = block->next) {
        EncodeModTrack(*block, at);
        at += kModTrackBytes;
    }
    for (int i = 1; i <= Song.maxVoice; ++i) at = EncodeVoice(i, at);
    return static_cast<size_t>(at - out);
}

std::vector<uint8_t> EncodeModHeader() {
    uint8_t sequence[kModSequenceEntries];
    RepairedSequence(sequence);
    std::vector<uint8_t> header(ModSongHeaderBytes());
    BuildHeader(header.data(), sequence);
    return header;
}

std::vector<uint8_t> EncodeModVoiceData(int voiceNo) {
    std::vector<uint8_t> bytes(ModVoiceBytes(voiceNo));
    EncodeVoice(voiceNo, bytes.data());
    return bytes;
}

std::vector<uint8_t> EncodeModSong() {
    uint8_t sequence[kModSequenceEntries];
    RepairedSequence(sequence);
    std::vector<uint8_t> bytes(ModLayoutBytes());
    EncodeModLayout(sequence, bytes.data());
    return bytes;
}
