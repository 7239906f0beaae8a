#include "platform/manual_host.h"

#include "platform/standard_output.h"

namespace {
// A program polling for a key that never comes would spin forever on a
// manual clock; after this many fruitless polls the script is over.
constexpr uint64_t kMaxIdlePolls = 1000000;
}  // namespace

ManualHost::ManualHost() { CaptureStandardOutput(&standardOutput); }

ManualHost::~ManualHost() {
    if (StandardOutputCapture() == &standardOutput) CaptureStandardOutput(nullptr);
}

void ManualHost::AddKey(PcKey key, uint64_t afterMs) {
    uint64_t base = keys.empty() ? nowMs : keys.back().dueMs;
    keys.push_back({key, base + afterMs});
}

void ManualHost::AddText(const std::string& cp437) {
    for (unsigned char c : cp437) AddKey({false, c});
}

bool ManualHost::WaitKey(int timeoutMs, PcKey& key) {
    idlePolls_ = 0;
    if (keys.empty()) {
        if (timeoutMs < 0) throw KeysExhausted{};
        nowMs += static_cast<uint64_t>(timeoutMs);
        return false;
    }
    uint64_t due = keys.front().dueMs;
    if (timeoutMs >= 0 && due > nowMs + static_cast<uint64_t>(timeoutMs)) {
        nowMs += static_cast<uint64_t>(timeoutMs);
        return false;
    }
    if (due > nowMs) nowMs = due;
    key = keys.front().key;
    keys.pop_front();
    return true;
}

bool ManualHost::KeyWaiting() {
    if (!keys.empty() && keys.front().dueMs <= nowMs) {
        idlePolls_ = 0;
        return true;
    }
    if (keys.empty() && ++idlePolls_ > kMaxIdlePolls) throw KeysExhausted{};
    return false;
}

void ManualHost::SleepMs(uint32_t ms) {
    idlePolls_ = 0;
    nowMs += ms;
}

void ManualHost::SetSpeaker(uint16_t hz) { speaker.push_back({nowMs, hz}); }

void ManualHost::LineText(const std::string& cp437, uint8_t) { lineOutput += cp437; }

void ManualHost::LineEnd() { lineOutput += '\n'; }

void ManualHost::Exit(int code) { throw ProgramExit{code}; }
