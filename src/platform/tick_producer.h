// The tick backend of real runs. It places the virtual card on the port bus
// (TRACVOX_SB: unset, at 220h when audio output opens; 220 or 240 at that
// port in any case; none, nowhere) and runs the timer's fast ticks on a
// producer thread:
//   - with an output device, a little ahead of it: the converter's level
//     after each tick is held for the tick's share of output frames and
//     queued for the mixer, which only drains the queue;
//   - without one (or when it stalls), paced by the clock;
//   - input for a recording tick is the captured sample at that tick's
//     moment, so recording follows the input device.
// TRACVOX_SB_IN=file feeds the input from a sound file instead: one stream
// in time that direct reads (paced at the file's rate) and a recording's
// ticks (at their own moments) go on reading where the other stopped, 80h
// after its end;
// TRACVOX_SB_OUT=file.wav writes the converter's output as the mixer gets it
// (kAudioRateHz, mono, unsigned 8-bit).
#pragma once
#include <cstdint>

#include "platform/tick_source.h"

class TickProducer : public TickBackend {
public:
    TickProducer();
    ~TickProducer();
    TickProducer(const TickProducer&) = delete;
    TickProducer& operator=(const TickProducer&) = delete;

    void PlaceCard();
    void StartTicks() override;
    void StopTicks() override;
    void ResumeTicks() override;
    uint8_t CardInput(bool duringTick) override;
    // The input device is closed after a second without reads; the
    // milliseconds until then (-1: it is closed).
    int InputIdleCloseInMs();
    void CloseIdleInput();
};

// The producer's input and output as at program start: no input file, no
// output file, and an input device that has not failed yet.
void ResetTickProducer();
