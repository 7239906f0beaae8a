// Any bytes as a voice file: loading it into a slot either fills the slot
// as the header says or leaves it exactly as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "library/voice_files.h"
#include "platform/manual_host.h"
#include "shell/program_state.h"
#include "song/song.h"
#include "ui/messages.h"

namespace {

// A failed check traps, so libFuzzer reports the input as a crash, whether or not asserts are
// compiled in.
void Check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzScratch scratch;
    const std::string path = scratch.Write("FUZZ.VCE", data, size);
    ManualHost host;
    SetActiveHost(&host);
    ResetProgramState();
    host.screenPhase = true;
    try {
        InitSong();
        // Slot 1 starts with known contents, 100 bytes and a name, so a refused load can be
        // compared with them field by field.
        AllocVoiceData(1, 100);
        Song.voices[1].name = "before";
        // A copy, not a reference: a successful load replaces the slot's own data.
        const std::vector<uint8_t> before = Song.voices[1].data;
        VoiceFileResult result = ReadVoiceFile(path, "FUZZ.VCE", 1);
        const VoiceSlot& v = Song.voices[1];
        if (result.failure != VoiceFileResult::kRead) {
            Check(v.name == "before" && v.data == before && v.length == 100);
        } else {
            // The size is tested first, so the tag is not looked for in an input shorter than a
            // header. Of 60 bytes starting with the tag 27 are samples (60 - 33); without it all
            // 60 are.
            bool tagged = size >= kVoiceHeaderBytes && std::string(reinterpret_cast<const char*>(data), 4) == "TvX:";
            Check(v.length == (tagged ? size - kVoiceHeaderBytes : size) && v.data.size() == v.length);
            Check(v.volume <= 127 && v.loopStart <= size && v.loopLength <= size && v.name.size() <= 22);
            Check(std::equal(v.data.begin(), v.data.end(), data + (tagged ? kVoiceHeaderBytes : 0)));
        }
    } catch (const ProgramExit&) {
    } catch (const KeysExhausted&) {}
    ResetProgramState();
    SetActiveHost(nullptr);
    return 0;
}
