// A host without a terminal for tests, benchmarks and fuzz targets: keys
// come from a script, time is a manual clock (delays take no time), the
// speaker is a record of tones, and the end of the program unwinds to the
// caller instead of ending the process. A sound card can be put on the port
// bus; its timer ticks run on demand while the program waits, up to the next
// scripted key, and what it played and heard is recorded.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/tick_source.h"
#include "platform/virtual_card.h"

// Thrown by ManualHost::Exit; carries the exit code to the harness.
struct ProgramExit {
    int code;
};
// Thrown when the program waits for a key and the script has none left.
struct KeysExhausted {};

class ManualHost : public Host, private TickBackend {
public:
    struct ScriptedKey {
        PcKey key;
        uint64_t dueMs;  // the key arrives at this time of the manual clock
    };
    struct SpeakerChange {
        uint64_t atMs;
        uint16_t hz;  // 0 = off
    };

    std::deque<ScriptedKey> keys;
    std::vector<SpeakerChange> speaker;
    std::string lineOutput;                   // start-up lines, code page 437, "\n" ends a line
    std::string standardOutput;               // what the program wrote to standard output
    std::vector<std::string> afterExitLines;  // what a real run prints after leaving the screen
    uint64_t nowMs = 0;
    bool audioMissing = false;  // as a terminal host without a sound device
    int bells = 0;
    bool screenPhase = false;

    // The card, put on the bus at cardPort (0: no card) when the program
    // first looks. Its input: tick n of a recording and the n-th direct
    // read take cardInput[n], 80h after its end; a direct read takes
    // 1 / inputRateHz seconds. cardPlayed: the converter bytes, in order.
    VirtualCard card;
    uint16_t cardPort = 0;
    std::vector<uint8_t> cardInput;
    uint32_t inputRateHz = 48000;
    std::vector<uint8_t> cardPlayed;
    // What the test device played (mono, 48000 Hz), frame 0 at audioFromMs.
    std::vector<int16_t> audio;
    uint64_t audioFromMs = 0;
    // Emulated time in nanoseconds (nowMs and the part below it).
    uint64_t NowNs() const { return nowMs * 1000000 + subMsNs_; }

    ManualHost();
    ~ManualHost() override;
    ManualHost(const ManualHost&) = delete;
    ManualHost& operator=(const ManualHost&) = delete;

    // Queues a key arriving afterMs after the previous one (or now).
    void AddKey(PcKey key, uint64_t afterMs = 0);
    void AddText(const std::string& cp437);
    // Makes the engine's test device the audio output: from fromMs on, the
    // manual clock renders the mix block by block as emulated time passes,
    // each block at the moment a device would ask for it, into `audio`. A
    // wait for a key or a wake-up ends after the block that woke it.
    void OpenAudioDevice(uint64_t fromMs);

    bool WaitKey(int timeoutMs, PcKey& key) override;
    bool KeyWaiting() override;
    bool WaitKeyOrWake(int timeoutMs) override;
    void Wake() override { woken_ = true; }
    void SleepMs(uint32_t ms) override;
    uint64_t NowMs() override { return nowMs; }
    void SetSpeaker(uint16_t hz) override;
    bool AudioMissing() override { return audioMissing; }
    void Bell() override { ++bells; }
    TickBackend& Ticks() override { return *this; }
    void PlacePortDevices() override;
    void LineText(const std::string& cp437, uint8_t attr) override;
    void LineEnd() override;
    void EnterScreenPhase() override { screenPhase = true; }
    bool InScreenPhase() const override { return screenPhase; }
    void AfterExitLines(const std::vector<std::string>& cp437Lines) override { afterExitLines = cp437Lines; }
    [[noreturn]] void Exit(int code) override;

private:
    void StartTicks() override;
    void StopTicks() override {}
    void ResumeTicks() override {}
    uint8_t CardInput(bool duringTick) override;

    void CheckIdle();
    // Moves the clock forward to ns (never back), rendering the audio blocks
    // due on the way; with stopOnWake, it stops after a block that woke it.
    void AdvanceToNs(uint64_t ns, bool stopOnWake = false);
    // Runs ticks due up to untilNs; true when one ended the transfer.
    bool RunTicksUntil(uint64_t untilNs);

    uint64_t subMsNs_ = 0;
    uint64_t ticksStartNs_ = 0;
    size_t tickInputs_ = 0, directInputs_ = 0;

    uint64_t lastKeyMs_ = 0;  // when the last scripted key was read
    bool audioDevice_ = false;
    std::atomic<bool> woken_{false};
};
