// The stand-in for the PC's interval timer, its interrupt and the
// interrupt controller, as far as the sound card driver uses them:
//   - port 43h takes the command byte 36h, port 40h then the divisor, low
//     byte first (0 counts as 65536: the standard 18.2 Hz tick);
//   - the timer vector holds the handler every tick calls; it starts as
//     StandardTimerTick, the system's own consumer;
//   - port 20h takes the acknowledgement 20h.
// While a handler of the program is on the vector and a divisor other than 0
// is set, ticks run at 1193180 / divisor a second. Where they come from is
// the tick backend's business: a producer thread paced by the audio device
// (or the clock) in real runs, the manual clock on demand in tests.
//
// A handler that hands a tick on to StandardTimerTick does so only once its
// transfer has ended. From that tick on, emulated time stands still (no
// further tick runs) until the main flow has answered: it waits again
// (WaitKeyOrWake releases the hold) or stops the timer. So a looped sample
// restarts without a gap, as on the PC, where the main flow answers within
// one tick.
#pragma once
#include <cstdint>

constexpr uint32_t kTimerClockHz = 1193180;
constexpr uint16_t kTimerCommandPort = 0x43, kTimerDataPort = 0x40, kInterruptCommandPort = 0x20;
constexpr uint8_t kTimerCommand = 0x36, kEndOfInterrupt = 0x20;

using TickHandler = void (*)();

TickHandler TimerVector();
void SetTimerVector(TickHandler handler);
// The handler the vector holds at start: the system's tick. Called by a
// program handler, it marks the end of the transfer.
void StandardTimerTick();

// Where ticks come from: the active host's (Host::Ticks).
class TickBackend {
public:
    // The timer became fast with a program handler on it: start calling RunTick.
    virtual void StartTicks() = 0;
    // The timer is standard again: no RunTick call after this returns.
    virtual void StopTicks() = 0;
    // The hold was released by the main flow; ticks may go on.
    virtual void ResumeTicks() = 0;
    // The byte at the card's converter input now (command 20h); duringTick
    // tells a tick of a recording from a direct read.
    virtual uint8_t CardInput(bool duringTick) = 0;

protected:
    ~TickBackend() = default;
};

// The input source for a VirtualCard: asks the active host's backend.
uint8_t TickBackendCardInput();

// For backends: runs the next tick unless time stands still; true when
// this tick ended the transfer (the hold begins).
bool RunTick();
bool TicksRunning();
bool TicksHeld();
// Ticks run since the timer became fast (the held tick included).
uint64_t TickCount();
uint16_t TickDivisor();
// Moment of tick n after the start, in nanoseconds of emulated time.
uint64_t TickTimeNs(uint64_t n);

// For hosts: the main flow waits again, so a hold ends.
void ReleaseTickHold();

// For tests: the acknowledgements and the ticks handed on since the reset.
uint64_t TicksAcknowledged();
uint64_t TicksHandedOn();

// The timer standard, the vector back to StandardTimerTick, the counts 0,
// and the timer's ports on the bus (after ResetPortBus).
void ResetTickSource();
