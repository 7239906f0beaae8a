/*
 * Plays queued keys to a program on an emulated clock that waits, sleeps and direct card reads
 * push forward. They all go through AdvanceToNs, which renders the audio blocks due on the way, so
 * sound and time stay in step. Card ticks run inside WaitKeyOrWake, by way of RunTicksUntil;
 * WaitKey and SleepMs move the clock without them. A wait that no key can end throws
 * KeysExhausted.
 */
#include "platform/manual_host.h"

#include <algorithm>

#include "platform/audio_engine.h"
#include "platform/standard_output.h"

namespace {
// A program that keeps looking for a key after the script has run out (a
// preview walking on, a meter showing silence) would go on for ever; ten
// minutes of emulated time after the last key the script is over.
constexpr uint64_t kIdleLimitMs = 10 * 60 * 1000;
}  // namespace

ManualHost::ManualHost() { CaptureStandardOutput(&standardOutput); }

ManualHost::~ManualHost() {
    if (audioDevice_) UseTestAudioDevice(false);
    // A host created later may have taken over the capture, so it is released only while it still
    // points to this host's string.
    if (StandardOutputCapture() == &standardOutput) CaptureStandardOutput(nullptr);
}

void ManualHost::AddKey(PcKey key, uint64_t afterMs) {
    // Delays chain from the last queued key, which keeps the queue in due order: on an empty queue
    // at 100 ms, delays of 50 and 30 give 150 and 180.
    uint64_t base = keys.empty() ? nowMs : keys.back().dueMs;
    keys.push_back({key, base + afterMs});
}

void ManualHost::AddText(const std::string& cp437) {
    for (unsigned char c : cp437) AddKey({false, c});
}

void ManualHost::OpenAudioDevice(uint64_t fromMs) {
    UseTestAudioDevice(true);
    audioDevice_ = true;
    audioFromMs = fromMs;
    audio.clear();
}

void ManualHost::CheckIdle() {
    if (keys.empty() && nowMs > lastKeyMs_ + kIdleLimitMs) throw KeysExhausted{};
}

bool ManualHost::WaitKey(int timeoutMs, PcKey& key) {
    if (keys.empty()) {
        if (timeoutMs < 0) throw KeysExhausted{};
        AdvanceToNs((nowMs + static_cast<uint64_t>(timeoutMs)) * 1000000);
        return false;
    }
    uint64_t due = keys.front().dueMs;
    // A key due exactly at the deadline still counts: at 1000 with a timeout of 50, one due at
    // 1050 is returned, one due at 1051 is not.
    if (timeoutMs >= 0 && due > nowMs + static_cast<uint64_t>(timeoutMs)) {
        AdvanceToNs((nowMs + static_cast<uint64_t>(timeoutMs)) * 1000000);
        return false;
    }
    AdvanceToNs(due * 1000000);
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
    ReleaseTickHold();
    if (KeyWaiting()) return true;
    if (woken_) {
        woken_ = false;
        return false;
    }
    if (keys.empty() && timeoutMs < 0 && !TicksRunning()) throw KeysExhausted{};
    // Without a limit: up to the next key, or to the idle limit when ticks
    // run with no key left.
    uint64_t untilMs = timeoutMs >= 0 ? nowMs + static_cast<uint64_t>(timeoutMs)
                       : keys.empty() ? lastKeyMs_ + kIdleLimitMs + 1
                                      : keys.front().dueMs;
    if (!keys.empty()) untilMs = std::min(untilMs, keys.front().dueMs);
    if (RunTicksUntil(untilMs * 1000000)) return false;
    AdvanceToNs(untilMs * 1000000, true);
    if (woken_) {
        woken_ = false;
        return false;
    }
    // With no key left and no timeout this throws: after a last key at 5000 ms the wait ends at
    // 605001, just past the limit in CheckIdle.
    return KeyWaiting();
}

void ManualHost::AdvanceToNs(uint64_t ns, bool stopOnWake) {
    while (audioDevice_) {
        uint64_t frame = audio.size();
        // Taken from the total frame count, so rounding does not add up: frame 480 at 48000 Hz
        // lies 10000000 ns after audioFromMs. Removing frames from `audio` while the device is
        // open would shift the later blocks.
        uint64_t blockNs = audioFromMs * 1000000 + frame * 1000000000 / kAudioRateHz;
        if (blockNs > ns) break;
        if (blockNs > NowNs()) {
            nowMs = blockNs / 1000000;
            subMsNs_ = blockNs % 1000000;
        }
        audio.resize(frame + kAudioBlockFrames);
        RenderAudio(audio.data() + frame, kAudioBlockFrames, static_cast<int64_t>(blockNs));
        if (stopOnWake && woken_) return;
    }
    if (ns <= NowNs()) return;
    nowMs = ns / 1000000;
    subMsNs_ = ns % 1000000;
}

bool ManualHost::RunTicksUntil(uint64_t untilNs) {
    while (TicksRunning() && !TicksHeld()) {
        uint64_t at = ticksStartNs_ + TickTimeNs(TickCount());
        if (at > untilNs) return false;
        // The clock must reach the tick's time first, so that whatever the tick reads or records
        // carries that time.
        AdvanceToNs(at);
        bool ended = RunTick();
        if (card.TakeConversions() > 0) cardPlayed.push_back(card.ConverterLevel());
        if (ended) return true;
    }
    return false;
}

void ManualHost::PlacePortDevices() {
    card.SetInputSource(TickBackendCardInput);
    if (cardPort != 0) MapPorts(cardPort, VirtualCard::kPortCount, &card);
}

void ManualHost::StartTicks() {
    ticksStartNs_ = NowNs();
    tickInputs_ = 0;
}

uint8_t ManualHost::CardInput(bool duringTick) {
    size_t& n = duringTick ? tickInputs_ : directInputs_;
    // A direct read costs time, 20833 ns at 48000 Hz, and inputRateHz must not be 0; a tick's time
    // is already set by RunTicksUntil.
    if (!duringTick) AdvanceToNs(NowNs() + 1000000000u / inputRateHz);
    return n < cardInput.size() ? cardInput[n++] : (++n, uint8_t{0x80});
}

void ManualHost::SleepMs(uint32_t ms) { AdvanceToNs(NowNs() + uint64_t{ms} * 1000000); }

void ManualHost::SetSpeaker(uint16_t hz) { speaker.push_back({nowMs, hz}); }

void ManualHost::LineText(const std::string& cp437, uint8_t) { lineOutput += cp437; }

void ManualHost::LineEnd() { lineOutput += '\n'; }

void ManualHost::Exit(int code) { throw ProgramExit{code}; }
