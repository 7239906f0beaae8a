#include "platform/tick_source.h"

#include <atomic>

#include "platform/host.h"
#include "platform/port_bus.h"

namespace {

// Ports 40h to 43h: timer channel 0's data port and the command port.
class TimerPorts : public PortDevice {
public:
    uint8_t In(uint16_t) override { return 0xFF; }
    void Out(uint16_t offset, uint8_t value) override;
};

// Port 20h: the interrupt controller's command port.
class InterruptPorts : public PortDevice {
public:
    uint8_t In(uint16_t) override { return 0xFF; }
    void Out(uint16_t offset, uint8_t value) override;
};

struct TimerState {
    TickHandler vector = StandardTimerTick;
    uint16_t divisor = 0;
    bool expectHighByte = false;  // the low byte of a divisor came
    uint8_t lowByte = 0;
    bool running = false;
    // Set on the tick thread, read and cleared by the main flow.
    std::atomic<bool> held{false};
    std::atomic<bool> handedOn{false};  // the tick running now went to StandardTimerTick
    std::atomic<bool> inTick{false};
    std::atomic<uint64_t> ticks{0};
    std::atomic<uint64_t> acknowledged{0};
    std::atomic<uint64_t> handedOnCount{0};
};

TimerPorts timerPorts;
InterruptPorts interruptPorts;
TimerState timer;

// The tick thread reads the divisor and the vector: a running source is
// stopped before either changes, and started once both are set.
void Reprogram(uint16_t divisor, TickHandler vector) {
    if (timer.running && (divisor != timer.divisor || vector != timer.vector)) {
        ActiveHost().Ticks().StopTicks();
        timer.running = false;
        timer.held = false;
    }
    timer.divisor = divisor;
    timer.vector = vector;
    if (!timer.running && divisor != 0 && vector != StandardTimerTick) {
        timer.ticks = 0;
        timer.held = false;
        timer.running = true;
        ActiveHost().Ticks().StartTicks();
    }
}

void InterruptPorts::Out(uint16_t offset, uint8_t value) {
    if (offset == 0 && value == kEndOfInterrupt && timer.inTick) ++timer.acknowledged;
}

void TimerPorts::Out(uint16_t offset, uint8_t value) {
    const uint16_t port = static_cast<uint16_t>(kTimerDataPort + offset);
    if (port == kTimerCommandPort) {
        timer.expectHighByte = false;  // a new command starts a new divisor
    } else if (port == kTimerDataPort) {
        if (!timer.expectHighByte) {
            timer.lowByte = value;
            timer.expectHighByte = true;
            return;
        }
        timer.expectHighByte = false;
        Reprogram(static_cast<uint16_t>(timer.lowByte | value << 8), timer.vector);
    }
}

}  // namespace

TickHandler TimerVector() { return timer.vector; }

void SetTimerVector(TickHandler handler) { Reprogram(timer.divisor, handler); }

void StandardTimerTick() {
    if (timer.inTick) {
        timer.handedOn = true;
        ++timer.handedOnCount;
    }
    PortOut(kInterruptCommandPort, kEndOfInterrupt);
}

uint8_t TickBackendCardInput() { return ActiveHost().Ticks().CardInput(timer.inTick); }

bool RunTick() {
    if (!timer.running || timer.held) return false;
    timer.handedOn = false;
    timer.inTick = true;
    timer.vector();
    timer.inTick = false;
    ++timer.ticks;
    if (!timer.handedOn) return false;
    timer.held = true;
    return true;
}

bool TicksRunning() { return timer.running; }

bool TicksHeld() { return timer.held; }

uint64_t TickCount() { return timer.ticks; }

uint16_t TickDivisor() { return timer.divisor; }

uint64_t TickTimeNs(uint64_t n) {
    const uint64_t divisor = timer.divisor == 0 ? 65536 : timer.divisor;
    return static_cast<uint64_t>(static_cast<unsigned __int128>(n) * divisor * 1000000000u / kTimerClockHz);
}

void ReleaseTickHold() {
    if (timer.running && timer.held.exchange(false)) ActiveHost().Ticks().ResumeTicks();
}

uint64_t TicksAcknowledged() { return timer.acknowledged; }

uint64_t TicksHandedOn() { return timer.handedOnCount; }

void ResetTickSource() {
    if (timer.running) ActiveHost().Ticks().StopTicks();
    timer.vector = StandardTimerTick;
    timer.divisor = 0;
    timer.expectHighByte = false;
    timer.running = false;
    timer.held = false;
    timer.ticks = 0;
    timer.acknowledged = 0;
    timer.handedOnCount = 0;
    MapPorts(kInterruptCommandPort, 1, &interruptPorts);
    MapPorts(kTimerDataPort, 4, &timerPorts);
}
