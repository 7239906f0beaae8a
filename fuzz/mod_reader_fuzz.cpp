// Any bytes as a module file: the header analysis and the loading of tracks
// and samples must end in one of their refusals or in a song whose chain,
// counts and voices agree with each other.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/manual_host.h"
#include "settings/run_settings.h"
#include "shell/program_state.h"
#include "song/mod_reader.h"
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

// The module file every input is written to; removed when the fuzzer ends.
struct ScratchFile {
    std::string path;
    ScratchFile() {
        char pattern[] = "/tmp/tracvox-fuzz-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        path = pattern;
    }
    ~ScratchFile() { unlink(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile scratch;
    const std::string& path = scratch.path;
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    ManualHost host;
    // Every box waiting for Space gets it.
    for (int i = 0; i < 64; ++i) host.AddKey({false, ' '});
    SetActiveHost(&host);
    ResetProgramState();
    Shell.ModFile = path;
    Shell.ModName = "FUZZ";
    Shell.ModExt = ".MOD";
    try {
        InitSong();
        AnalyseModFile();
        host.screenPhase = true;
        LoadModData();
        CheckLoadedSong();
    } catch (const ProgramExit&) {
    } catch (const KeysExhausted&) {
    }
    ResetProgramState();
    SetActiveHost(nullptr);
    return 0;
}
