// The timer takeover for a transfer: the timer ticks once per sample with
// the program's handler on it, and the transfer state both share.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/tick_source.h"

// Shared by the main flow and the tick handler; each read and written whole.
extern std::atomic<uint16_t> TransferPosition;  // next byte of the SampleBuffer
extern std::atomic<uint16_t> TransferEnd;       // the transfer covers positions below this
extern std::atomic<uint16_t> TransferDone;      // 255 once the position reached the end

// The timer's divisor for a rate: 1193180 div rateHz, its low 16 bits.
uint16_t TimerDivisor(uint16_t rateHz);
// Ticks rateHz times a second (truly 1193180 / divisor) into handler.
void StartSampleTimer(TickHandler handler, uint16_t rateHz);
// The standard 18.2 Hz tick and the previous handler back.
void StopSampleTimer();
// The close of every tick of a transfer: once the position reached the
// end, the previous handler takes the tick (it acknowledges the interrupt)
// and the transfer is done; before that the tick is acknowledged here.
void EndTransferTick();
// Returns when a key is waiting or the transfer is done; sleeps meanwhile.
void WaitKeyOrTransferEnd();

void ResetSampleTimer();
