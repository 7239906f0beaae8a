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

// A ProTracker cell's effect and parameter, as several packers keep them.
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

// NoisePacker 1 and 2: a word of voice count (low nibble Ch) and the
// sequence's size, records of 16 bytes, the sequence as pattern offsets,
// each pattern's four track addresses, then tracks of 3-byte cells. The
// second version counts the loop length in words, the first in bytes.
bool NoisePacked(const Bytes& b, int version) {
    if (!b.Holds(8)) return false;
    uint32_t sequenceBytes = b.Word(2), voices = (b.Byte(0) << 4 & 0xF0) | b.Byte(1) >> 4;
    if ((b.Byte(1) & 0x0F) != 0x0C || voices == 0 || voices > 31) return false;
    if (sequenceBytes == 0 || sequenceBytes % 2 != 0 || sequenceBytes > 0xFF) return false;
    uint32_t sequenceAt = 12 + 16 * voices, sampleBytes = 0;
    if (!b.Holds(sequenceAt + sequenceBytes)) return false;
    for (uint32_t i = 0; i < voices; ++i) {
        uint32_t r = 8 + 16 * i;
        uint32_t length = 2 * b.Word(r + 4), loopStart = 2 * b.Word(r + 12), loopLength = b.Word(r + 14);
        if (version == 2) loopLength *= 2;
        if (b.Byte(r + 7) > kLoudest || loopStart + loopLength > length + 2 || (loopStart == 0 && loopLength != 0))
            return false;
        sampleBytes += length;
    }
    uint32_t highest = 0;
    for (uint32_t p = 0; p < sequenceBytes; p += 2) {
        uint32_t offset = b.Word(sequenceAt + p);
        if (offset % 8 != 0 || offset > (version == 2 ? 0x400u : 0x3F8u)) return false;
        highest = std::max(highest, offset);
    }
    uint32_t trackBytes = b.Word(6), tracksAt = sequenceAt + sequenceBytes + highest + 8;
    if (sampleBytes <= 4 || trackBytes < 192 || trackBytes % 64 != 0 || !b.Holds(tracksAt + trackBytes + 2ull))
        return false;
    for (uint32_t at = tracksAt; at < tracksAt + trackBytes; at += 3) {
        if (b.Byte(at) > 0x49) return false;  // 36 notes, doubled, and a voice bit
        uint32_t voice = (b.Byte(at) & 1) << 4 | b.Byte(at + 1) >> 4;
        if (version == 2 && (voice > voices || ((b.Byte(at + 1) & 0x0F) == 0 && b.Byte(at + 2) != 0))) return false;
    }
    return true;
}

bool NoisePacker1(const Bytes& b) { return NoisePacked(b, 1); }
bool NoisePacker2(const Bytes& b) { return NoisePacked(b, 2); }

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

// ProPacker 1.0: the records, song length and restart byte, four lists of
// 128 track numbers (one per channel), then tracks of 64 plain cells.
bool ProPacker10(const Bytes& b) {
    constexpr uint32_t kTracks = 762;
    if (!b.Holds(kTracks) || !ShortRecordsFit(b) || b.Byte(249) > 0x7F) return false;
    for (uint32_t i = 0; i < kLongVoices; ++i) {
        PackedVoice v = ShortRecord(b, 8 * i);
        if (v.loopLength == 0 || (v.loopStart != 0 && v.loopLength <= 2) || v.loopStart + v.loopLength > v.length + 2)
            return false;
    }
    if (b.Byte(248) == 0 || b.Byte(248) > 127) return false;
    uint32_t tracks = 0;
    for (uint32_t i = 0; i < 512; ++i) tracks = std::max(tracks, b.Byte(250 + i) + 1);
    if (!b.Holds(kTracks + 256ull * tracks)) return false;
    for (uint32_t at = kTracks; at < kTracks + 256 * tracks; at += 4)
        if (b.Byte(at) > 0x13) return false;  // a voice bit and a period's high nibble
    return true;
}

// ProPacker 2.1 and 3.0: as 1.0, but each track is 64 references into a
// table of the distinct cells, which follows with its size in bytes. 3.0
// keeps the references as byte offsets (times 4).
bool ProPackedReferences(const Bytes& b, bool byteOffsets) {
    constexpr uint32_t kReferences = 762;
    if (!b.Holds(kReferences) || !ShortRecordsFit(b) || b.Byte(248) == 0 || b.Byte(248) > 127) return false;
    uint32_t tracks = 0;
    for (uint32_t i = 0; i < 512; ++i) tracks = std::max(tracks, b.Byte(250 + i) + 1);
    uint32_t tableAt = kReferences + 128 * tracks + 4;
    if (!b.Holds(tableAt)) return false;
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

// Module Protector without its "TRK1": a MOD's header without title, names
// and tag, its patterns at 378.
bool ModuleProtector(const Bytes& b) {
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
    {"ProPacker 1.0", ProPacker10, false},
    {"ProPacker 2.1", ProPacker21, false},
    {"ProPacker 3.0", ProPacker30, false},
    {"Module Protector", ModuleProtector, false},
};

}  // namespace

const char* PackedModuleFormat(std::span<const uint8_t> head, uint32_t fileSize, bool taggedAsModule) {
    Bytes bytes(head, fileSize);
    for (const PackerCheck& packer : kPackers)
        if ((packer.triedOnTagged || !taggedAsModule) && packer.matches(bytes)) return packer.name;
    return nullptr;
}
