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

}  // namespace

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
