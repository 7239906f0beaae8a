/*
 * Isolates a run of the program and lets a test drive and inspect it. The constructor moves the
 * process into a fresh directory, points the XDG variables there and makes the manual host active.
 * The key methods then queue input, Run or Call consumes it, and the readers look at screen
 * memory, files and the recorded speaker changes. The current directory, the environment and the
 * active host are shared by the whole process.
 */
#include "harness/harness.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/key_decoder.h"
#include "platform/screen_memory.h"
#include "shell/program_state.h"
#include "shell/startup.h"

Harness::Harness() {
    // mkdtemp writes the chosen name over the six X's, so this must be a writable array.
    char pattern[] = "/tmp/tracvox-test-XXXXXX";
    dir = mkdtemp(pattern);
    oldDir_ = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    // The program's own files (emergency copies that find no room beside
    // the module) stay inside the test's directory.
    env_.Set("XDG_STATE_HOME", dir + "/state");
    // No user's settings file reaches a test; a test may write its own here.
    env_.Set("XDG_CONFIG_HOME", dir + "/config");
    SetActiveHost(&host);
    ResetProgramState();
}

Harness::~Harness() {
    // The reset comes while the host is still active, and the host is detached before this object
    // destroys it.
    ResetProgramState();
    SetActiveHost(nullptr);
    std::filesystem::current_path(oldDir_);
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir, ignored);
}

int Harness::Run(const std::vector<std::string>& parameters) {
    return Call([&] { RunTracvox(parameters); });
}

// The cast selects the uint8_t overload; passing the char on would call this method again without
// end.
Harness& Harness::Key(char c) { return Key(static_cast<uint8_t>(c)); }

Harness& Harness::Key(uint8_t code) {
    host.AddKey({false, code});
    return *this;
}

Harness& Harness::Extended(uint8_t scanCode) {
    host.AddKey({true, scanCode});
    return *this;
}

Harness& Harness::Text(const std::string& text) {
    host.AddText(text);
    return *this;
}

Harness& Harness::Typed(const std::string& utf8) {
    KeyDecoder decoder;
    decoder.Feed(utf8);
    PcKey key;
    // A clock far on: nothing waits for the rest of a sequence.
    while (decoder.Next(UINT64_MAX / 2, key)) host.AddKey(key);
    return *this;
}

std::string Harness::TextAt(int column, int row, int length) const {
    std::string text;
    for (int c = column; c < column + length && c <= kScreenColumns; ++c)
        text += static_cast<char>(VideoReadChar(c, row));
    return text;
}

uint8_t Harness::CharAt(int column, int row) const { return VideoReadChar(column, row); }

uint8_t Harness::AttrAt(int column, int row) const { return VideoReadAttr(column, row); }

bool Harness::ScreenShows(const std::string& text) const {
    for (int r = 1; r <= kScreenRows; ++r)
        if (Row(r).find(text) != std::string::npos) return true;
    return false;
}

void Harness::WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out << bytes;
}

std::string Harness::ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Harness::Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

std::vector<Harness::Sounded> Harness::Sounds(uint64_t fromMs) const {
    std::vector<Sounded> sounds;
    const auto& changes = host.speaker;
    // A tone lasts until the next change, so the last entry, which has none, is left out: 440 Hz
    // at 100 and 0 at 150 give 50 ms.
    for (size_t i = 0; i + 1 < changes.size(); ++i)
        if (changes[i].hz != 0 && changes[i].atMs >= fromMs)
            sounds.push_back({changes[i].hz, changes[i + 1].atMs - changes[i].atMs, changes[i].atMs});
    return sounds;
}

std::vector<uint16_t> Harness::Tones() const {
    std::vector<uint16_t> tones;
    for (const auto& change : host.speaker)
        if (change.hz != 0) tones.push_back(change.hz);
    return tones;
}
