// Any bytes as a voice-info index: read on its own and as the index of a
// directory of two voice files, no entry may name anything but a file of
// the directory, and the list stays sorted.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_scratch.h"
#include "library/voice_index.h"
#include "platform/manual_host.h"
#include "shell/program_state.h"
#include "song/song.h"
#include "ui/messages.h"

namespace {

// The directory of every input: A.RAW (100 bytes) and B.VCE (a tagged
// file of 60 bytes).
void AddVoiceFiles(const FuzzScratch& scratch) {
    scratch.Write("A.RAW", std::string(100, 'r'));
    scratch.Write("B.VCE", std::string("TvX:Bass\0\x1A", 10) + std::string(50, '\0'));
}

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

// A list read to the end is sorted; one found damaged is dropped unsorted.
void CheckList(const VoiceList& list, size_t most, bool complete) {
    Check(list.entries.size() <= most);
    for (const VoiceListEntry& e : list.entries) {
        Check(!e.fileName.empty() && e.fileName.size() <= 12 && e.voiceName.size() <= 22);
        Check(e.fileName != "." && e.fileName != ".." && e.fileName.find('/') == std::string::npos);
    }
    Check(!complete ||
          std::is_sorted(list.entries.begin(), list.entries.end(),
                         [](const VoiceListEntry& a, const VoiceListEntry& b) { return a.voiceName < b.voiceName; }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzScratch scratch;
    AddVoiceFiles(scratch);
    const std::string& dir = scratch.Dir();
    ManualHost host;
    for (int i = 0; i < 16; ++i) host.AddKey({false, ' '});  // every error box gets its Space
    SetActiveHost(&host);
    ResetProgramState();
    host.screenPhase = true;
    try {
        InitSong();
        IndexImage image(data, data + size);
        uint16_t count = 0;
        uint32_t total = 0;
        VoiceList list;
        if (ReadIndexHeader(image, count, total) == kHeaderOk) {
            bool complete = ReadVoiceList(image, count, list) != kListCorrupt;
            CheckList(list, count, complete);
        }
        ReleaseVoiceList(list);
        ErrorFlag = false;
        scratch.Write(IndexFileName, data, size);
        LoadVoiceIndex(dir, false, list);
        CheckList(list, 2, true);
        ReleaseVoiceList(list);
    } catch (const ProgramExit&) {
    } catch (const KeysExhausted&) {}
    ResetProgramState();
    SetActiveHost(nullptr);
    return 0;
}
