// Any bytes as a module file, decoded from memory: the header and the
// tracks and samples must end in one of their refusals or in a song whose
// chain, counts and voices agree with each other.
#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/manual_host.h"
#include "settings/run_settings.h"
#include "shell/program_state.h"
#include "song/mod_decoder.h"
#include "song/mod_layout.h"
#include "song/song.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckLoadedSong() {
    int length = 0;
    for (const TrackBlock* t = Song.chain.chainHead->next; t != nullptr && length <= 256; t = t->next) ++length;
    Check(length == Song.trackCount);
    Check(Song.maxVoice == (Song.longFormat ? 31 : 15));
    Check(Song.usedVoices >= 1 && Song.usedVoices <= Song.maxVoice);
    for (int v = 1; v <= kMaxVoices; ++v) {
        const VoiceSlot& slot = Song.voices[v];
        Check(slot.length <= kMaxSampleBytes && slot.data.size() == slot.length);
        Check(v <= Song.maxVoice || slot.length == 0);
        Check(slot.name.size() <= 22);
    }
}

uint16_t WordAt(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

void PutWord(uint8_t* at, uint16_t word) {
    at[0] = static_cast<uint8_t>(word >> 8);
    at[1] = static_cast<uint8_t>(word);
}

// Shapes a mutated input into a header the first checks let through: at
// least the analysed bytes, every voice within 62000 bytes, every track
// number of the sequence at most 127 (mostly 0..7, so tracks stay few and
// their cells are reached). Random bytes almost never pass all three.
void ShapeAsModule(uint8_t* data, size_t size, unsigned seed) {
    const int voices = data[kModTagOffset] > kModLongVariantAbove ? kModLongVoices : kModShortVoices;
    for (int v = 1; v <= voices; ++v) {
        uint8_t* length = data + ModVoiceRecordOffset(v) + kModVoiceLengthField;
        PutWord(length, static_cast<uint16_t>(WordAt(length) % (kMaxSampleBytes / 2 + 1)));
    }
    const uint8_t trackMask = seed % 4 == 0 ? 0x7F : 0x07;
    uint8_t* sequence = data + ModSequenceOffset(voices);
    for (uint32_t p = 0; p < kModSequenceEntries && sequence + p < data + size; ++p) sequence[p] &= trackMask;
}

}  // namespace

// Structure-aware mutation: libFuzzer's own, then (nine times in ten) the
// result shaped as a module, grown to the analysed bytes when it is shorter.
// The tenth keeps the refusals of the header covered.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 10 == 0 || maxSize < kModAnalysedBytes) return size;
    if (size < kModAnalysedBytes) {
        std::fill(data + size, data + kModAnalysedBytes, 0);
        size = kModAnalysedBytes;
    }
    ShapeAsModule(data, size, seed / 10);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ManualHost host;
    SetActiveHost(&host);
    ResetProgramState();
    try {
        InitSong();
        std::span<const uint8_t> file(data, size);
        // The loader hands the decoder the file's first bytes for the header.
        ModHeaderResult header =
            DecodeModHeader(file.first(std::min<size_t>(size, kModSniffedBytes)), static_cast<uint32_t>(size));
        ModDataSteps quiet;
        if (header.refusal.empty() && DecodeModTracks(file, quiet) && DecodeModSamples(file, quiet)) CheckLoadedSong();
    } catch (const ProgramExit&) {}
    ResetProgramState();
    SetActiveHost(nullptr);
    return 0;
}
