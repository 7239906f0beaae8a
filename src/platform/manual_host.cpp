#include "platform/manual_host.h"

#include <algorithm>

#include "platform/standard_output.h"

namespace {
// A program that keeps looking for a key after the script has run out (a
// preview walking on, a meter showing silence) would go on for ever; ten
// minutes of emulated time after the last key the script is over.
constexpr uint64_t kIdleLimitMs = 10 * 60 * 1000;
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

void ManualHost::CheckIdle() {
    if (keys.empty() && nowMs > lastKeyMs_ + kIdleLimitMs) throw KeysExhausted{};
}

bool ManualHost::WaitKey(int timeoutMs, PcKey& key) {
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
    lastKeyMs_ = nowMs;
    return true;
}

bool ManualHost::KeyWaiting() {
    if (!keys.empty() && keys.front().dueMs <= nowMs) return true;
    CheckIdle();
    return false;
}

bool ManualHost::WaitKeyOrWake(int timeoutMs) {
    if (KeyWaiting()) return true;
    if (woken_) {
        woken_ = false;
        return false;
    }
    if (keys.empty() && timeoutMs < 0) throw KeysExhausted{};
    uint64_t until = timeoutMs < 0 ? keys.front().dueMs : nowMs + static_cast<uint64_t>(timeoutMs);
    if (!keys.empty()) until = std::min(until, keys.front().dueMs);
    nowMs = std::max(nowMs, until);
    return KeyWaiting();
}

void ManualHost::SleepMs(uint32_t ms) { nowMs += ms; }

void ManualHost::SetSpeaker(uint16_t hz) { speaker.push_back({nowMs, hz}); }

void ManualHost::LineText(const std::string& cp437, uint8_t) { lineOutput += cp437; }

void ManualHost::LineEnd() { lineOutput += '\n'; }

void ManualHost::Exit(int code) { throw ProgramExit{code}; }
