// Any bytes as a voice-info index: read on its own and as the index of a
// directory of two voice files, no entry may name anything but a file of
// the directory, and the list stays sorted.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "library/voice_index.h"
#include "platform/manual_host.h"
#include "shell/program_state.h"
#include "song/song.h"
#include "ui/messages.h"

namespace {

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
}

// A directory of A.RAW (100 bytes) and B.VCE (a tagged file of 60 bytes).
std::string ScratchDirectory() {
    char pattern[] = "/tmp/tracvox-fuzz-index-XXXXXX";
    std::string dir = std::string(mkdtemp(pattern)) + "/";
    std::string raw(100, 'r');
    WriteBytes(dir + "A.RAW", reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
    std::string tagged = std::string("TvX:Bass\0\x1A", 10) + std::string(50, '\0');
    WriteBytes(dir + "B.VCE", reinterpret_cast<const uint8_t*>(tagged.data()), tagged.size());
    return dir;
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
    static const std::string dir = ScratchDirectory();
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
        WriteBytes(dir + IndexFileName, data, size);
        LoadVoiceIndex(dir, false, list);
        CheckList(list, 2, true);
        ReleaseVoiceList(list);
    } catch (const ProgramExit&) {
    } catch (const KeysExhausted&) {
    }
    ResetProgramState();
    SetActiveHost(nullptr);
    return 0;
}
