#include "sound/sample_timer.h"

#include "platform/host.h"
#include "platform/port_bus.h"
#include "ui/console.h"

std::atomic<uint16_t> TransferPosition{0};
std::atomic<uint16_t> TransferEnd{0};
std::atomic<uint16_t> TransferDone{0};

namespace {
// The handler that was on the timer before StartSampleTimer.
TickHandler PreviousTimerHandler = nullptr;

void SetDivisor(uint16_t divisor) {
    PortOut(kTimerCommandPort, kTimerCommand);
    PortOut(kTimerDataPort, static_cast<uint8_t>(divisor & 0xFF));
    PortOut(kTimerDataPort, static_cast<uint8_t>(divisor >> 8));
}
}  // namespace

uint16_t TimerDivisor(uint16_t rateHz) {
    return rateHz == 0 ? uint16_t{0} : static_cast<uint16_t>(uint32_t{kTimerClockHz} / rateHz);
}

// No tick runs before the handler is on the vector, nor after the divisor
// is standard again, so these need no interrupts switched off.
void StartSampleTimer(TickHandler handler, uint16_t rateHz) {
    SetDivisor(TimerDivisor(rateHz));
    PreviousTimerHandler = TimerVector();
    SetTimerVector(handler);
}

void StopSampleTimer() {
    SetDivisor(0);
    if (PreviousTimerHandler != nullptr) SetTimerVector(PreviousTimerHandler);
    PreviousTimerHandler = nullptr;
}

void EndTransferTick() {
    if (TransferPosition >= TransferEnd) {
        PreviousTimerHandler();
        TransferDone = 255;
    } else {
        PortOut(kInterruptCommandPort, kEndOfInterrupt);
    }
}

void WaitKeyOrTransferEnd() {
    while (!KeyAvailable() && TransferDone == 0) ActiveHost().WaitKeyOrWake(-1);
}

void ResetSampleTimer() {
    if (PreviousTimerHandler != nullptr) StopSampleTimer();
    TransferPosition = 0;
    TransferEnd = 0;
    TransferDone = 0;
}
