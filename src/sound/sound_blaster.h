// The sound card's DSP, reached byte by byte through its I/O ports: finding
// the card, reset, reads and writes, one direct input sample, the speaker.
// All operations but ProbeSoundBlaster work on SbPort and need it non-zero.
#pragma once
#include <atomic>
#include <cstdint>

// I/O base port of the card, 0 when there is none.
extern uint16_t SbPort;
// Set when WriteDsp or ReadAdcSample gave up waiting for the DSP (a port
// without a working card); playback and recording then end, the card
// treated as silent. Cleared by the caller before it starts.
extern std::atomic<bool> DspTimedOut;

// Ports relative to SbPort.
constexpr uint16_t kDspReset = 0x06, kDspReadData = 0x0A, kDspWrite = 0x0C, kDspReadStatus = 0x0E;
constexpr uint8_t kDspDirectOutput = 0x10, kDspDirectInput = 0x20, kDspSpeakerOn = 0xD1, kDspSpeakerOff = 0xD3;
constexpr uint8_t kDspResetAnswer = 0xAA;

struct DspRead {
    uint8_t value;
    bool timedOut;
};

// 220h, then 240h: the first port whose DSP resets, else 0. SbPort is left
// as it was.
uint16_t ProbeSoundBlaster();
// True when the DSP at SbPort answers AAh within 16 reads.
bool ResetDsp();
// Waits up to 512 status reads for a byte from the DSP.
DspRead ReadDspWithTimeout();
void WriteDsp(uint8_t value);
// One sample from the converter input (command 20h); 80h, silence, when
// the DSP does not answer.
uint8_t ReadAdcSample();
void SetSpeaker(bool on);

void ResetSoundBlaster();
