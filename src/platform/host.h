// What the program needs of the machine it runs on: keys, time, the speaker,
// the plain console of start-up, and the way out. The real terminal and the
// headless test host both implement it; exactly one is active.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc_keys.h"

class TickBackend;

class Host {
public:
    virtual ~Host() = default;

    // Waits up to timeoutMs (negative: without limit) for a key. Shows the
    // screen first. Returns false when none came in time.
    virtual bool WaitKey(int timeoutMs, PcKey& key) = 0;
    // True when a key is waiting; consumes nothing. Cheap enough for a
    // loop that asks between every two samples.
    virtual bool KeyWaiting() = 0;
    // Sleeps until a key is waiting, Wake is called, or timeoutMs pass
    // (negative: without limit). Shows the screen first. True when a key is
    // waiting; consumes nothing.
    virtual bool WaitKeyOrWake(int timeoutMs) = 0;
    // Ends a WaitKeyOrWake in progress, or the next one. Safe from any
    // thread and from a signal handler.
    virtual void Wake() = 0;
    // Sleeps ms milliseconds, showing the screen first.
    virtual void SleepMs(uint32_t ms) = 0;
    // Milliseconds since an arbitrary start.
    virtual uint64_t NowMs() = 0;
    // Square wave on the speaker; 0 stops it.
    virtual void SetSpeaker(uint16_t hz) = 0;
    // True when no sound device could be opened (the dummy driver is one, and
    // a device closed while idle opens again): refusals then ring the bell.
    virtual bool AudioMissing() { return false; }
    // Drops an Esc typed but not yet delivered: a terminal's lone Esc waits
    // a moment to tell the key from the start of a key's sequence.
    virtual void DropPendingEsc() {}
    // The terminal's bell.
    virtual void Bell() {}
    // Where the timer's fast ticks come from (platform/tick_source.h).
    virtual TickBackend& Ticks() = 0;
    // Puts the host's devices (the sound card) on the port bus; called at
    // the first port access after the bus was reset.
    virtual void PlacePortDevices() {}

    // Start-up writes plain lines until the opening animation: text in code
    // page 437 with the attribute it was written in, and line ends.
    virtual void LineText(const std::string& cp437, uint8_t attr) = 0;
    virtual void LineEnd() = 0;
    // The rendition that gives a line on standard output the start-up lines'
    // look in attr, when standard output is this terminal; else empty.
    virtual std::string StandardOutputSgr(uint8_t) { return ""; }
    // From the opening animation on, the program owns the full screen.
    virtual void EnterScreenPhase() = 0;
    virtual bool InScreenPhase() const = 0;

    // Lines (code page 437) to print on the normal screen once the terminal
    // has been restored at the end, so that a message of the full screen
    // stays readable after the alternate screen has gone.
    virtual void AfterExitLines(const std::vector<std::string>& cp437Lines) = 0;

    // Ends the program: the terminal restored, the exit code given.
    [[noreturn]] virtual void Exit(int code) = 0;
};

Host& ActiveHost();
void SetActiveHost(Host* host);

// The one way the program ends: through the active host.
[[noreturn]] void EndProgram(int code);

// Called once when a request to end (SIGHUP, SIGTERM, SIGINT, SIGQUIT,
// SIGUSR1, ...) or the end of the keys' input while one is awaited (a
// closed terminal) ends the program, at its next wait, after the terminal has
// been restored and before the exit with code 1 (it may write files and
// print to standard error). None by default.
using TerminationHook = void (*)();
void SetTerminationHook(TerminationHook hook);
TerminationHook CurrentTerminationHook();

// Called at most once from the handler of a crash (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT, SIGTRAP, SIGSYS), after the terminal has been restored and
// before the signal is raised again. It runs inside a signal handler: it
// may only make async-signal-safe calls on memory that already exists (no
// allocation, no locks). A crash inside it ends the program at once.
using CrashHook = void (*)();
void SetCrashHook(CrashHook hook);
CrashHook CurrentCrashHook();
