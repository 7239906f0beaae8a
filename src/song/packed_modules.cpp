#include "song/packed_modules.h"

#include <algorithm>
#include <cstring>

namespace {

// The sniffed bytes, read big-endian as the Amiga wrote them. Each check
// asks Holds() for a region before it reads in it.
class Bytes {
public:
    Bytes(std::span<const uint8_t> bytes, uint32_t size) : fileSize(size), bytes_(bytes) {}
    bool Holds(uint64_t end) const { return end <= bytes_.size(); }
    uint32_t Byte(uint32_t offset) const { return bytes_[offset]; }
    uint32_t Word(uint32_t offset) const { return Byte(offset) << 8 | Byte(offset + 1); }
    uint32_t Long(uint32_t offset) const { return Word(offset) << 16 | Word(offset + 2); }
    // The bytes from n on, as a file of their own.
    Bytes Behind(uint32_t n) const {
        return Holds(n) ? Bytes(bytes_.subspan(n), fileSize - std::min(n, fileSize)) : Bytes({}, 0);
    }
    bool Text(uint32_t offset, const char* text) const {
        return Holds(offset + 4ull) && std::memcmp(bytes_.data() + offset, text, 4) == 0;
    }

    const uint32_t fileSize;

private:
    std::span<const uint8_t> bytes_;
};

constexpr int kLongVoices = 31;
constexpr uint32_t kLoudest = 64;

// A voice record of 8 bytes as most packers keep it: length, finetune,
// volume, loop start, loop length; lengths turned into bytes.
struct PackedVoice {
    uint32_t length, finetune, volume, loopStart, loopLength;
};

PackedVoice ShortRecord(const Bytes& b, uint32_t at) {
    return {2 * b.Word(at), b.Byte(at + 2), b.Byte(at + 3), 2 * b.Word(at + 4), 2 * b.Word(at + 6)};
}

// A MOD cell's effect and parameter, as several packers keep them.
bool EffectInRange(uint32_t effect, uint32_t param) {
    if (effect == 0xC) return param <= kLoudest;  // volume
    if (effect == 0xD) return param <= 0x64;      // break to a step
    if (effect == 0xB) return param <= 0x7F;      // jump to a position
    return true;
}

// Startrekker's packer: the title, 31 records of 8 bytes, the sequence as
// the addresses of the patterns' packed data, the length of that data, then
// the patterns, where a byte 80h stands for an empty cell.
bool StartrekkerPacked(const Bytes& b) {
    constexpr uint32_t kPatterns = 788;
    if (!b.Holds(kPatterns)) return false;
    uint32_t tableBytes = b.Word(268);
    if (tableBytes % 4 != 0 || tableBytes == 0 || tableBytes / 4 > 127) return false;
    for (int i = 0; i < kLongVoices; ++i) {
        PackedVoice v = ShortRecord(b, 20 + 8 * static_cast<uint32_t>(i));
        if (v.finetune > 15 || v.volume > kLoudest || v.loopStart + v.loopLength > v.length + 2) return false;
    }
    uint32_t patternBytes = b.Long(784);
    if (patternBytes == 0 || kPatterns + uint64_t{patternBytes} > b.fileSize ||
        !b.Holds(kPatterns + patternBytes + 4ull))
        return false;
    for (uint32_t p = 0; p < 128; ++p) {
        uint32_t address = b.Long(272 + 4 * p);
        if (p < tableBytes / 4 ? address >= patternBytes : address != 0) return false;
    }
    for (uint32_t at = kPatterns; at < kPatterns + patternBytes;) {
        if (b.Byte(at) == 0x80) {  // an empty cell takes one byte
            ++at;
            continue;
        }
        if (b.Byte(at) > 0x80 || b.Long(at) == 0 || !EffectInRange(b.Byte(at + 2) & 0x0F, b.Byte(at + 3))) return false;
        at += 4;
    }
    return true;
}

// Unic Tracker: a MOD's header, but each record keeps a finetune word in the
// last two bytes of its name and a zero where the finetune was; the cells
// take 3 bytes, from the tag's place on (or behind a tag of zeros or "UNIC").
// Returns the highest voice with data, or 0 when the records do not fit.
int UnicVoices(const Bytes& b) {
    uint32_t total = 0;
    int highest = 0;
    for (int i = 0; i < kLongVoices; ++i) {
        uint32_t r = 20 + 30 * static_cast<uint32_t>(i);
        uint32_t length = 2 * b.Word(r + 22), volume = b.Byte(r + 25), fine = b.Word(r + 20);
        uint32_t loopStart = 2 * b.Word(r + 26), loopLength = 2 * b.Word(r + 28);
        if (volume > kLoudest || (length == 0 && (fine != 0 || volume != 0))) return 0;
        if (fine > 8 && fine < 247) return 0;  // a small signed finetune
        if (loopLength != 0 && loopStart + loopLength > length + 2) return 0;
        if (loopStart != 0 && loopLength <= 2) return 0;
        total += length;
        if (length != 0) highest = i + 1;
    }
    return total > 2 ? highest : 0;
}

// A sequence of 1..127 played positions behind which every entry is 0; the
// number of patterns it names, or 0.
uint32_t SequencePatterns(const Bytes& b, uint32_t lengthAt, uint32_t sequenceAt) {
    uint32_t length = b.Byte(lengthAt);
    if (length == 0 || length > 127) return 0;
    uint32_t highest = 0;
    for (uint32_t p = 0; p < 128; ++p) {
        uint32_t entry = b.Byte(sequenceAt + p);
        if (entry > 127 || (p >= length && entry != 0)) return 0;
        highest = std::max(highest, entry);
    }
    return highest + 1;
}

// The sample bytes the 31 records of 30 bytes announce.
uint32_t AnnouncedSampleBytes(const Bytes& b) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < kLongVoices; ++i) total += 2 * b.Word(20 + 30 * i + 22);
    return total;
}

// A file tagged "M.K." is a MOD unless its size is exactly Unic Tracker's:
// 3-byte cells make it 256 bytes a pattern shorter than a MOD of that header.
bool UnicTracker(const Bytes& b) {
    if (!b.Holds(1084)) return false;
    bool modTag = b.Text(1080, "M.K.");
    bool tagged = modTag || b.Long(1080) == 0 || b.Text(1080, "UNIC");
    int voices = UnicVoices(b);
    uint32_t patterns = SequencePatterns(b, 950, 952);
    uint32_t cells = tagged ? 1084 : 1080;
    if (voices == 0 || patterns == 0 || !b.Holds(cells + patterns * 768ull)) return false;
    if (modTag && b.fileSize != 1084 + patterns * 768ull + AnnouncedSampleBytes(b)) return false;
    for (uint32_t i = 0; !tagged && i < 20; ++i)
        if ((b.Byte(i) != 0 && b.Byte(i) < 32) || b.Byte(i) > 180) return false;
    for (uint32_t at = cells; at < cells + patterns * 768; at += 3) {
        uint32_t voice = (b.Byte(at) & 0x40) >> 2 | b.Byte(at + 1) >> 4;
        if ((b.Byte(at) & 0x80) != 0 || (b.Byte(at) & 0x3F) > 36 || voice > static_cast<uint32_t>(voices)) return false;
        if (!EffectInRange(b.Byte(at + 1) & 0x0F, b.Byte(at + 2))) return false;
    }
    return true;
}

// Game Music Creator: 15 records of 16 bytes (sample address, length, a
// zero, volume, loop address, loop length, trimmed bytes), the sequence as
// offsets of 1024-byte patterns, the patterns at 444 and the samples.
bool GmcRecordsFit(const Bytes& b, uint32_t& sampleBytes) {
    sampleBytes = 0;
    for (uint32_t i = 0; i < 15; ++i) {
        uint32_t r = 16 * i;
        uint32_t length = 2 * b.Word(r + 4), loopLength = b.Word(r + 12), trimmed = b.Word(r + 14);
        if (b.Long(r) > 0x7FFFFF || b.Long(r) % 2 != 0 || b.Long(r + 8) > 0x7FFFFF || b.Long(r + 8) % 2 != 0)
            return false;
        if (length > 0xFFFF || b.Byte(r + 6) != 0 || b.Byte(r + 7) > kLoudest) return false;
        if (loopLength > length || trimmed > 0x7FFF || trimmed % 2 != 0) return false;
        sampleBytes += length;
    }
    return sampleBytes > 4;
}

bool GmcCellFits(const Bytes& b, uint32_t at, uint32_t positions) {
    uint32_t effect = b.Byte(at + 2) & 0x0F, param = b.Byte(at + 3);
    if ((b.Byte(at) & 0xF0) != 0 && b.Word(at) != 0xFFFE) return false;  // FFFEh cuts the note
    if (effect == 3) return param <= kLoudest;
    if (effect == 4) return param <= 0x63;
    if (effect == 5) return param <= positions + 1;
    if (effect == 6 || effect == 7) return param < 2;  // the filter off or on
    return true;
}

bool GameMusicCreator(const Bytes& b) {
    constexpr uint32_t kPatterns = 444;
    uint32_t sampleBytes = 0;
    if (!b.Holds(kPatterns) || !GmcRecordsFit(b, sampleBytes)) return false;
    uint32_t positions = b.Byte(243);
    if (b.Byte(240) != 0 || b.Byte(241) != 0 || b.Byte(242) != 0 || positions == 0 || positions > 100) return false;
    uint32_t patterns = 0;
    for (uint32_t p = 0; p < 100; ++p) {
        uint32_t offset = b.Word(244 + 2 * p);
        if (offset % 1024 != 0) return false;
        patterns = std::max(patterns, offset / 1024 + 1);
    }
    uint64_t end = kPatterns + 1024ull * patterns;
    if (patterns < 2 || end + sampleBytes > b.fileSize || !b.Holds(end)) return false;
    for (uint32_t at = kPatterns; at < end; at += 4)
        if (!GmcCellFits(b, at, positions)) return false;
    return true;
}

// NoisePacker 1, 2 and 3: a word of voice count (low nibble Ch) and the
// sequence's size, the track data's size, records of 16 bytes, the
// sequence as pattern offsets, each pattern's four track addresses, then
// the tracks. Versions 1 and 2 keep 3-byte cells and the volume and length
// at 7 and 4 of a record, version 3 at 1 and 6 and a byte of 80h and more
// for a run of empty cells; version 1 counts a loop length in bytes.
struct NoiseTracks {
    uint32_t voices = 0, at = 0, bytes = 0;
};

bool NoiseRecordsFit(const Bytes& b, int version, uint32_t voices) {
    uint32_t sampleBytes = 0;
    for (uint32_t i = 0; i < voices; ++i) {
        uint32_t r = 8 + 16 * i;
        uint32_t volume = b.Byte(r + (version == 3 ? 1 : 7)), length = 2 * b.Word(r + (version == 3 ? 6 : 4));
        uint32_t loopStart = 2 * b.Word(r + 12), loopLength = b.Word(r + 14) * (version == 1 ? 1 : 2);
        if (volume > kLoudest || loopStart + loopLength > length + 2 || (loopStart == 0 && loopLength != 0))
            return false;
        sampleBytes += length;
    }
    return sampleBytes > 4;
}

bool NoiseHeader(const Bytes& b, int version, NoiseTracks& tracks) {
    if (!b.Holds(8)) return false;
    uint32_t sequenceBytes = b.Word(2);
    tracks.voices = (b.Byte(0) << 4 & 0xF0) | b.Byte(1) >> 4;
    if ((b.Byte(1) & 0x0F) != 0x0C || tracks.voices == 0 || tracks.voices > 31) return false;
    if (sequenceBytes == 0 || sequenceBytes % 2 != 0 || sequenceBytes > 0xFF) return false;
    uint32_t sequenceAt = 12 + 16 * tracks.voices;
    if (!b.Holds(sequenceAt + sequenceBytes) || !NoiseRecordsFit(b, version, tracks.voices)) return false;
    uint32_t highest = 0;
    for (uint32_t p = 0; p < sequenceBytes; p += 2) {
        uint32_t offset = b.Word(sequenceAt + p);
        if (offset % 8 != 0 || offset > (version == 2 ? 0x400u : 0x3F8u)) return false;
        highest = std::max(highest, offset);
    }
    tracks.bytes = b.Word(6);
    tracks.at = sequenceAt + sequenceBytes + highest + 8;
    if (version == 3 ? tracks.bytes < 64 : (tracks.bytes < 192 || tracks.bytes % 64 != 0)) return false;
    return b.Holds(tracks.at + tracks.bytes + 2ull);
}

// A cell of 3 bytes: the note doubled with a voice bit, the voice's low
// nibble and the effect, the parameter.
bool NoiseCellFits(const Bytes& b, uint32_t at, int version, uint32_t voices) {
    uint32_t voice = (b.Byte(at) & 1) << 4 | b.Byte(at + 1) >> 4, effect = b.Byte(at + 1) & 0x0F;
    if (b.Byte(at) > 0x49) return false;  // 36 notes
    if (version == 1) return true;
    if (voice > voices) return false;
    if (version == 2) return effect != 0 || b.Byte(at + 2) == 0;
    return effect != 0xA && (effect != 0xD || b.Byte(at + 2) <= 0x40);
}

bool NoisePacked(const Bytes& b, int version) {
    NoiseTracks tracks;
    if (!NoiseHeader(b, version, tracks)) return false;
    uint32_t end = tracks.at + tracks.bytes;
    for (uint32_t at = tracks.at; at < end;) {
        if (version == 3 && b.Byte(at) >= 0x80) {  // a run of empty cells
            ++at;
            continue;
        }
        if (!NoiseCellFits(b, at, version, tracks.voices)) return false;
        bool empty = b.Byte(at) == 0 && b.Byte(at + 1) == 0 && b.Byte(at + 2) == 0;
        if (version == 3 && empty && at + 3 < end) return false;  // runs stand for empty cells
        at += 3;
    }
    return true;
}

bool NoisePacker1(const Bytes& b) { return NoisePacked(b, 1); }
bool NoisePacker2(const Bytes& b) { return NoisePacked(b, 2); }
bool NoisePacker3(const Bytes& b) { return NoisePacked(b, 3); }

// The 31 records of 8 bytes at the start of the ProPacker and Module
// Protector files; false when a field is more than a MOD holds.
bool ShortRecordsFit(const Bytes& b) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < kLongVoices; ++i) {
        PackedVoice v = ShortRecord(b, 8 * i);
        if (v.finetune > 15 || v.volume > kLoudest || v.loopStart > v.length) return false;
        total += v.length;
    }
    return total > 2;
}

// The tracks a ProPacker file names: behind the records, the song length
// (1..127) and the restart byte, four lists of 128 track numbers (one per
// channel); 0 when the song length does not fit.
uint32_t ProPackedTracks(const Bytes& b) {
    if (b.Byte(248) == 0 || b.Byte(248) > 127) return 0;
    uint32_t tracks = 0;
    for (uint32_t i = 0; i < 512; ++i) tracks = std::max(tracks, b.Byte(250 + i) + 1);
    return tracks;
}

// ProPacker 1.0: the records and the track lists, then tracks of 64 plain
// cells.
bool ProPacker10(const Bytes& b) {
    constexpr uint32_t kTracks = 762;
    if (!b.Holds(kTracks) || !ShortRecordsFit(b) || b.Byte(249) > 0x7F) return false;
    for (uint32_t i = 0; i < kLongVoices; ++i) {
        PackedVoice v = ShortRecord(b, 8 * i);
        if (v.loopLength == 0 || (v.loopStart != 0 && v.loopLength <= 2) || v.loopStart + v.loopLength > v.length + 2)
            return false;
    }
    uint32_t tracks = ProPackedTracks(b);
    if (tracks == 0 || !b.Holds(kTracks + 256ull * tracks)) return false;
    for (uint32_t at = kTracks; at < kTracks + 256 * tracks; at += 4)
        if (b.Byte(at) > 0x13) return false;  // a voice bit and a period's high nibble
    return true;
}

// ProPacker 2.1 and 3.0: as 1.0, but each track is 64 references into a
// table of the distinct cells, which follows with its size in bytes. 3.0
// keeps the references as byte offsets (times 4).
bool ProPackedReferences(const Bytes& b, bool byteOffsets) {
    constexpr uint32_t kReferences = 762;
    if (!b.Holds(kReferences) || !ShortRecordsFit(b)) return false;
    uint32_t tracks = ProPackedTracks(b);
    uint32_t tableAt = kReferences + 128 * tracks + 4;
    if (tracks == 0 || !b.Holds(tableAt)) return false;
    uint32_t highest = 0;
    for (uint32_t i = 0; i < 64 * tracks; ++i) {
        uint32_t reference = b.Word(kReferences + 2 * i);
        if (byteOffsets ? reference % 4 != 0 : reference > 0x4000) return false;
        highest = std::max(highest, byteOffsets ? reference / 4 : reference);
    }
    uint32_t tableBytes = b.Long(tableAt - 4);
    if (tableBytes != 4 * (highest + 1) || !b.Holds(uint64_t{tableAt} + tableBytes)) return false;
    for (uint32_t at = tableAt; byteOffsets && at < tableAt + tableBytes; at += 4) {
        uint32_t effect = b.Byte(at + 2) & 0x0F, param = b.Byte(at + 3);
        if ((b.Byte(at) & 0xF0) > 0x10 || !EffectInRange(effect, param)) return false;
        if (effect == 0xD && (param & 0x0F) > 9) return false;  // the step is decimal
    }
    return true;
}

bool ProPacker21(const Bytes& b) { return ProPackedReferences(b, false); }
bool ProPacker30(const Bytes& b) { return ProPackedReferences(b, true); }

// Module Protector: a MOD's header without title, names and tag, its
// patterns at 378; some files have "TRK1" in front.
bool ModuleProtectorWithout(const Bytes& b) {
    constexpr uint32_t kPatterns = 378;
    if (!b.Holds(kPatterns) || !ShortRecordsFit(b)) return false;
    for (uint32_t i = 0; i < kLongVoices; ++i) {
        PackedVoice v = ShortRecord(b, 8 * i);
        if (v.loopLength != 2 && v.loopStart + v.loopLength > v.length) return false;
        if (v.loopLength > v.length + 2 || (v.loopStart != 0 && v.loopLength <= 2)) return false;
        if (v.length != 0 && v.loopLength == 0) return false;
    }
    uint32_t length = b.Byte(248), patterns = 0;
    if (length == 0 || length > 127) return false;
    for (uint32_t p = 0; p < 128; ++p) {
        uint32_t entry = b.Byte(250 + p);
        if (entry > 127 || (p > length + 3 && entry != 0)) return false;
        patterns = std::max(patterns, entry + 1);
    }
    if (!b.Holds(kPatterns + 1024ull * patterns)) return false;
    for (uint32_t at = kPatterns; at < kPatterns + 1024 * patterns; at += 4) {
        uint32_t period = b.Word(at) & 0x0FFF;
        if (b.Byte(at) > 0x13 || (period != 0 && period < 0x71)) return false;
    }
    return true;
}

bool ModuleProtector(const Bytes& b) { return ModuleProtectorWithout(b.Text(0, "TRK1") ? b.Behind(4) : b); }

// Tracker Packer: the records keep finetune and volume first, then the
// length and the loop; a loop start needs a loop length.
bool TrackerPackerRecordsFit(const Bytes& b, uint32_t at, uint32_t voices, uint32_t& sampleBytes) {
    sampleBytes = 0;
    for (uint32_t i = 0; i < voices; ++i) {
        uint32_t r = at + 8 * i;
        uint32_t length = 2 * b.Word(r + 2), loopStart = 2 * b.Word(r + 4), loopLength = 2 * b.Word(r + 6);
        if (b.Byte(r) > 15 || b.Byte(r + 1) > kLoudest || loopStart + loopLength > length + 2) return false;
        if (loopStart != 0 && loopLength == 0) return false;
        sampleBytes += length;
    }
    return true;
}

// Version 1: "MEXX", the module's size, the title, the sample data's
// address, 31 records, the number of positions less one, their patterns'
// addresses; the patterns from 794 on.
bool TrackerPacker1(const Bytes& b) {
    uint32_t sampleBytes = 0;
    if (!b.Holds(794) || !b.Text(0, "MEXX") || !TrackerPackerRecordsFit(b, 32, kLongVoices, sampleBytes)) return false;
    uint32_t size = b.Long(4), samplesAt = b.Long(28);
    if (size < 794 || size > 2129178 || samplesAt < 794 || samplesAt > size) return false;
    return b.Word(280) < 128;
}

// Versions 2 and 3: an 8-byte signature, the title, the records' size in
// bytes and the records, a byte, the number of positions, their patterns
// (times 8).
bool TrackerPacker23(const Bytes& b, const char* signature) {
    if (!b.Holds(30) || !b.Text(0, signature) || !b.Text(4, signature + 4)) return false;
    uint32_t recordBytes = b.Word(28), voices = recordBytes / 8, sampleBytes = 0;
    if (recordBytes == 0 || recordBytes % 8 != 0 || voices > 31 || !b.Holds(32 + recordBytes)) return false;
    if (!TrackerPackerRecordsFit(b, 30, voices, sampleBytes) || sampleBytes <= 4) return false;
    uint32_t positions = b.Byte(31 + recordBytes);
    if (positions == 0 || positions > 127 || !b.Holds(32 + recordBytes + 2 * positions)) return false;
    for (uint32_t p = 0; p < positions; ++p) {
        uint32_t pattern = b.Word(32 + recordBytes + 2 * p);
        if (pattern % 8 != 0 || pattern / 8 > 127) return false;
    }
    return true;
}

bool TrackerPacker2(const Bytes& b) { return TrackerPacker23(b, "MEXX_TP2"); }
bool TrackerPacker3(const Bytes& b) { return TrackerPacker23(b, "CPLX_TP3"); }

// Zen packer: the address of the pattern table, the highest pattern, the
// number of positions, 31 records of 16 bytes (finetune times 72, volume,
// length, loop length, the addresses of the sample and its loop), and the
// pattern table, ended by FFFFFFFFh.
bool ZenPacked(const Bytes& b) {
    constexpr uint32_t kRecordsEnd = 6 + 16 * 31;
    if (!b.Holds(kRecordsEnd)) return false;
    uint32_t tableAt = b.Long(0), positions = b.Byte(5);
    if (tableAt < kRecordsEnd || tableAt > b.fileSize || b.Byte(4) > 127 || positions == 0 || positions > 127)
        return false;
    for (uint32_t i = 0; i < kLongVoices; ++i) {
        uint32_t r = 6 + 16 * i, sampleAt = b.Long(r + 8), loopAt = b.Long(r + 12);
        if (b.Word(r) % 72 != 0 || b.Word(r) / 72 > 15 || b.Byte(r + 3) > kLoudest) return false;
        if (sampleAt < tableAt || sampleAt > b.fileSize || loopAt < sampleAt) return false;
    }
    if (!b.Holds(tableAt + 4ull * positions + 4) || b.Long(tableAt + 4 * positions) != 0xFFFFFFFF) return false;
    for (uint32_t p = 0; p < positions; ++p)
        if (b.Long(tableAt + 4 * p) < kRecordsEnd || b.Long(tableAt + 4 * p) >= tableAt) return false;
    return true;
}

// Digital Illusions: the voice count, the addresses of the sequence, the
// patterns and the samples, records of 8 bytes, each pattern's address;
// the sequence ends with FFh just before the patterns.
bool DigitalIllusionsRecordsFit(const Bytes& b, uint32_t voices) {
    uint32_t sampleBytes = 0;
    for (uint32_t i = 0; i < voices; ++i) {
        PackedVoice v = ShortRecord(b, 14 + 8 * i);
        if (v.finetune > 15 || v.volume > kLoudest || v.loopStart + v.loopLength > v.length) return false;
        sampleBytes += v.length;
    }
    return sampleBytes > 2;
}

bool DigitalIllusions(const Bytes& b) {
    if (!b.Holds(14)) return false;
    uint32_t voices = b.Word(0), sequenceAt = b.Long(2), patternsAt = b.Long(6), samplesAt = b.Long(10);
    uint32_t addressesAt = 14 + 8 * voices;
    if (voices == 0 || voices > 31 || !b.Holds(addressesAt) || !DigitalIllusionsRecordsFit(b, voices)) return false;
    if (sequenceAt < addressesAt + 2 || patternsAt <= sequenceAt || patternsAt - sequenceAt > 128) return false;
    if (samplesAt <= patternsAt || samplesAt > 0xFFFF || samplesAt > b.fileSize || !b.Holds(patternsAt)) return false;
    if (b.Byte(patternsAt - 1) != 0xFF) return false;
    uint32_t patterns = 0;
    for (uint32_t at = sequenceAt; at < patternsAt - 1; ++at) {
        if (b.Byte(at) > 127) return false;
        patterns = std::max(patterns, b.Byte(at) + 1);
    }
    if (patterns == 0 || addressesAt + 2 * patterns > sequenceAt) return false;
    for (uint32_t p = 0; p < patterns; ++p)
        if (b.Word(addressesAt + 2 * p) < patternsAt || b.Word(addressesAt + 2 * p) >= samplesAt) return false;
    return true;
}

// Eureka packer: a MOD's header, but the sample data's address where the
// tag would be, then each pattern's four track addresses and the tracks.
bool EurekaTrackFits(const Bytes& b, uint32_t from, uint32_t to) {
    for (uint32_t at = from; at < to;) {
        uint32_t kind = b.Byte(at) & 0xC0;
        if (kind == 0xC0) {  // a run of empty cells
            ++at;
        } else if (kind == 0x80) {  // a note without effect
            at += 3;
        } else if (kind == 0x40) {  // an effect without note
            if ((b.Byte(at) & 0x3F) == 0 && b.Byte(at + 1) == 0) return false;
            at += 2;
        } else {  // a whole cell
            if (b.Byte(at) > 0x13) return false;
            at += 4;
        }
    }
    return true;
}

bool EurekaPacked(const Bytes& b) {
    constexpr uint32_t kTracks = 1084;
    if (!b.Holds(kTracks)) return false;
    for (uint32_t i = 0; i < kLongVoices; ++i) {
        uint32_t r = 20 + 30 * i;
        uint32_t length = 2 * b.Word(r + 22), loopEnd = 2 * (b.Word(r + 26) + b.Word(r + 28));
        if (b.Byte(r + 24) > 15 || b.Byte(r + 25) > kLoudest || loopEnd > length + 2) return false;
    }
    uint32_t patterns = SequencePatterns(b, 950, 952), samplesAt = b.Long(1080);
    uint32_t tracksFrom = kTracks + 8 * patterns;
    if (patterns == 0 || samplesAt < tracksFrom || samplesAt > b.fileSize || !b.Holds(tracksFrom)) return false;
    uint32_t lowest = samplesAt, highest = 0;
    for (uint32_t t = 0; t < 4 * patterns; ++t) {
        uint32_t address = b.Word(kTracks + 2 * t);
        if (address < tracksFrom || address > samplesAt) return false;
        lowest = std::min(lowest, address);
        highest = std::max(highest, address);
    }
    return b.Holds(highest + 4ull) && EurekaTrackFits(b, lowest, highest);
}

// Pha packer: 31 records of 14 bytes (length, volume, loop, the sample's
// address, finetune), 14 bytes, 128 pattern addresses; the samples from
// 960 on, the patterns behind them.
bool PhaPacked(const Bytes& b) {
    constexpr uint32_t kSamples = 960;
    if (!b.Holds(kSamples) || b.Long(8) != kSamples) return false;
    uint64_t sampleBytes = 0;
    for (uint32_t i = 0; i < kLongVoices; ++i) {
        uint32_t r = 14 * i, length = 2 * b.Word(r);
        if (b.Byte(r + 3) > kLoudest || 2 * b.Word(r + 4) > length || b.Long(r + 8) < kSamples) return false;
        sampleBytes += length;
    }
    if (sampleBytes <= 2) return false;
    for (uint32_t p = 0; p < 128; ++p) {
        uint32_t address = b.Long(448 + 4 * p);
        if (address + 2 < kSamples + sampleBytes || address >= b.fileSize) return false;
    }
    return true;
}

// Xann packer: 128 pattern addresses (3Ch past a multiple of 1024, the
// first pattern at 1084), 31 records of 16 bytes at 518 (finetune, volume,
// loop address and length, sample address and length), the patterns, the
// samples from 2108 on.
bool XannPacked(const Bytes& b) {
    constexpr uint32_t kRecords = 518, kSamples = 2108;
    if (!b.Holds(kRecords + 16 * 31) || b.Long(0) != 1084) return false;
    for (uint32_t p = 0; p < 128; ++p) {
        uint32_t address = b.Long(4 * p);
        if (address != 0 && (address % 1024 != 0x3C || address > 132156)) return false;
    }
    for (uint32_t i = 0; i < kLongVoices; ++i) {
        uint32_t r = kRecords + 16 * i, sampleAt = b.Long(r + 8);
        if (b.Byte(r) > 15 || b.Byte(r + 1) > kLoudest || sampleAt < kSamples || b.Long(r + 2) < sampleAt) return false;
        if (sampleAt > b.fileSize) return false;
    }
    return true;
}

// Titanics: 15 records of 12 bytes (sample address, length, a zero,
// volume, loop), then pattern addresses up to FFFFh.
bool TitanicsRecordsFit(const Bytes& b) {
    uint32_t sampleWords = 0;
    for (uint32_t i = 0; i < 15; ++i) {
        uint32_t r = 12 * i, address = b.Long(r), length = b.Word(r + 4);
        uint32_t loopStart = b.Word(r + 8), loopLength = b.Word(r + 10);
        if (b.Byte(r + 6) != 0 || b.Byte(r + 7) > kLoudest || (address != 0 && address < 180) || address > b.fileSize)
            return false;
        if (length > 32768 || loopStart > length || loopLength == 0 || loopLength > length + 1) return false;
        if (length == 0 && (loopStart != 0 || loopLength != 1)) return false;
        sampleWords += length;
    }
    return sampleWords >= 2;
}

bool Titanics(const Bytes& b) {
    if (!b.Holds(182) || !TitanicsRecordsFit(b) || b.Word(180) == 0xFFFF) return false;
    for (uint32_t at = 180; at < 180 + 256 && b.Holds(at + 2); at += 2) {
        if (b.Word(at) == 0xFFFF) return true;
        if (b.Word(at) < 180 || b.Word(at) >= b.fileSize) return false;
    }
    return false;
}

// Heatseeker: the records, song length, restart byte 7Fh and sequence of a
// Module Protector file, then each pattern's four tracks: whole cells, a
// cell 80h 00 and a count of empty cells that follow, or C0h 00 and the
// address of an earlier track that this one repeats.
bool HeatseekerTrackFits(const Bytes& b, uint32_t& at) {
    for (uint32_t row = 0; row < 64; ++row, at += 4) {
        if (!b.Holds(at + 4ull)) return false;
        uint32_t kind = b.Byte(at) & 0xC0;
        if (kind == 0x40 || (kind == 0 && (b.Byte(at) & 0x0F) > 3)) return false;
        if (kind != 0 && b.Byte(at + 1) != 0) return false;
        if (kind == 0x80) row += b.Word(at + 2);
        if (kind == 0xC0) {  // the rest repeats an earlier track
            at += 4;
            return true;
        }
    }
    return true;
}

bool Heatseeker(const Bytes& b) {
    if (!b.Holds(378) || !ShortRecordsFit(b) || b.Byte(249) != 0x7F) return false;
    for (uint32_t i = 0; i < kLongVoices; ++i) {
        PackedVoice v = ShortRecord(b, 8 * i);
        if (v.loopLength > 2 && v.loopStart + v.loopLength > v.length) return false;
        if (v.loopStart != 0 && v.loopLength <= 2) return false;
    }
    uint32_t patterns = 0;
    if (b.Byte(248) == 0 || b.Byte(248) > 127) return false;
    for (uint32_t p = 0; p < 128; ++p) {
        if (b.Byte(250 + p) > 127) return false;
        patterns = std::max(patterns, b.Byte(250 + p) + 1);
    }
    uint32_t at = 378;
    for (uint32_t t = 0; t < 4 * patterns; ++t)
        if (!HeatseekerTrackFits(b, at)) return false;
    return true;
}

// Kefrens Sound Machine: "M." and a title, "a" at 15, 15 records of 32
// bytes from 32, the tracks of each position from 512 up to FFh, tracks of
// 64 cells of 3 bytes (a note of 36) from 1536 on.
bool KefrensSoundMachine(const Bytes& b) {
    constexpr uint32_t kTracks = 1536;
    if (!b.Holds(kTracks) || b.Byte(0) != 'M' || b.Byte(1) != '.' || b.Byte(15) != 'a') return false;
    for (uint32_t i = 0; i < 15; ++i)
        if (b.Byte(32 + 32 * i + 22) > kLoudest) return false;
    uint32_t end = 512, highest = 0;
    while (end < kTracks && b.Byte(end) != 0xFF) highest = std::max(highest, b.Byte(end++));
    if (end == 512 || end == kTracks || (end - 512) % 4 != 0 || highest == 0) return false;
    if (!b.Holds(kTracks + 192ull * (highest + 1))) return false;
    for (uint32_t at = kTracks; at < kTracks + 192 * (highest + 1); at += 3)
        if (b.Byte(at) > 36) return false;
    return true;
}

// Wanton packer: a MOD's header but for "WN" at the tag's place; the
// restart byte is always 7Fh.
bool WantonPacked(const Bytes& b) {
    return b.Holds(1082) && b.Byte(1080) == 'W' && b.Byte(1081) == 'N' && b.Byte(951) == 0x7F && b.Byte(950) <= 0x7F;
}

// Fuzzac packer: "M1.0", 31 records of 68 bytes from 6 (name, length,
// loop, finetune, volume), the song length and track count at 2114, four
// track lists, the tracks of 256 bytes, then "SEnd" before the samples.
bool FuzzacPacked(const Bytes& b) {
    if (!b.Holds(2118) || !b.Text(0, "M1.0")) return false;
    for (uint32_t i = 0; i < kLongVoices; ++i) {
        uint32_t r = 6 + 68 * i;
        if (b.Word(r + 60) > 0x8000 || b.Byte(r + 66) > 15 || b.Byte(r + 67) > kLoudest) return false;
    }
    uint32_t positions = b.Byte(2114), tracks = b.Byte(2115), tracksAt = 2118 + 16 * positions;
    if (positions == 0 || positions > 127 || tracks == 0 || !b.Holds(tracksAt)) return false;
    for (uint32_t at = 2118; at < tracksAt; at += 4)
        if (b.Byte(at) >= tracks) return false;
    return b.Text(tracksAt + 256 * tracks, "SEnd");
}

// Skyt packer: 31 records of 8 bytes, 8 zeros, "SKYT", the number of
// positions less one, each position's four track numbers (words).
bool SkytPacked(const Bytes& b) {
    if (!b.Holds(261) || !b.Text(256, "SKYT") || !ShortRecordsFit(b) || b.Byte(260) > 126) return false;
    for (uint32_t at = 248; at < 256; ++at)
        if (b.Byte(at) != 0) return false;
    return true;
}

// NovoTrade: "MODU", a title, the offsets of the chunks "BODY" and "SAMP".
bool NovoTrade(const Bytes& b) {
    if (!b.Holds(30) || !b.Text(0, "MODU")) return false;
    uint32_t body = b.Word(20) + 4, samples = b.Word(28) + body + 4;
    return b.Text(body, "BODY") && b.Text(samples, "SAMP");
}

// Promizer 1.0c and 1.8a: the player's code in front (its first bytes
// are the same in both), the records behind it at 4460 or 4464.
bool Promizer(const Bytes& b, uint8_t versionByte, uint32_t records) {
    static const uint8_t kCode[] = {0x60, 0x38, 0x60, 0x00, 0x00, 0xA0, 0x60, 0x00,
                                    0x01, 0x3E, 0x60, 0x00, 0x01, 0x0C, 0x48, 0xE7};
    if (!b.Holds(records + 8 * 31 + 2)) return false;
    for (uint32_t i = 0; i < sizeof kCode; ++i)
        if (b.Byte(i) != kCode[i]) return false;
    uint32_t marker = versionByte == 0xCE ? 0x10FC : 0x1100;
    if (b.Byte(21) != versionByte || b.Word(36) != marker || b.Word(4712) % 4 != 0) return false;
    for (uint32_t i = 0; i < kLongVoices; ++i) {
        PackedVoice v = ShortRecord(b, records + 8 * i);
        if (v.finetune > 15 || v.volume > kLoudest) return false;
    }
    uint32_t positions = b.Word(records + 8 * 31);
    return positions != 0 && positions % 4 == 0 && positions / 4 <= 128;
}

bool Promizer10(const Bytes& b) { return Promizer(b, 0xCE, 4460); }
bool Promizer18(const Bytes& b) { return Promizer(b, 0xD2, 4464); }

struct PackerCheck {
    const char* name;
    bool (*matches)(const Bytes&);
    // Tried on files with a MOD's tag too: the check itself tells them apart.
    bool triedOnTagged;
};

const PackerCheck kPackers[] = {
    {"Startrekker packer", StartrekkerPacked, false},
    {"Unic Tracker", UnicTracker, true},
    {"Game Music Creator", GameMusicCreator, false},
    {"NoisePacker 1", NoisePacker1, false},
    {"NoisePacker 2", NoisePacker2, false},
    {"NoisePacker 3", NoisePacker3, false},
    {"ProPacker 1.0", ProPacker10, false},
    {"ProPacker 2.1", ProPacker21, false},
    {"ProPacker 3.0", ProPacker30, false},
    {"Module Protector", ModuleProtector, false},
    {"Tracker Packer 1", TrackerPacker1, false},
    {"Tracker Packer 2", TrackerPacker2, false},
    {"Tracker Packer 3", TrackerPacker3, false},
    {"Zen packer", ZenPacked, false},
    {"Digital Illusions", DigitalIllusions, false},
    {"Eureka packer", EurekaPacked, false},
    {"Pha packer", PhaPacked, false},
    {"Xann packer", XannPacked, false},
    {"Titanics", Titanics, false},
    {"Heatseeker", Heatseeker, false},
    {"Kefrens Sound Machine", KefrensSoundMachine, false},
    {"Wanton packer", WantonPacked, false},
    {"Fuzzac packer", FuzzacPacked, false},
    {"Skyt packer", SkytPacked, false},
    {"NovoTrade packer", NovoTrade, false},
    {"Promizer 1.0", Promizer10, false},
    {"Promizer 1.8", Promizer18, false},
};

}  // namespace

const char* PackedModuleFormat(std::span<const uint8_t> head, uint32_t fileSize, bool taggedAsModule) {
    Bytes bytes(head, fileSize);
    for (const PackerCheck& packer : kPackers)
        if ((packer.triedOnTagged || !taggedAsModule) && packer.matches(bytes)) return packer.name;
    return nullptr;
}
