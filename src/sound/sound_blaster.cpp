#include "sound/sound_blaster.h"

#include "platform/port_bus.h"

uint16_t SbPort = 0;
std::atomic<bool> DspTimedOut{false};

namespace {

constexpr int kResetAttempts = 16;
constexpr int kStatusReads = 512;
// WriteDsp and ReadAdcSample give up after this many status reads. A real
// DSP takes a byte within a few microseconds, well inside this bound; a port
// without one reads FFh for ever.
constexpr int kBusyReads = 4096;
constexpr uint8_t kStatusBit = 0x80;
constexpr uint8_t kSilence = 0x80;

uint16_t Port(uint16_t offset) { return static_cast<uint16_t>(SbPort + offset); }

// Reads the status port until bit 7 is as wanted; false after the bound.
bool WaitStatus(uint16_t offset, bool set, int reads) {
    for (int i = 0; i < reads; ++i)
        if (((PortIn(Port(offset)) & kStatusBit) != 0) == set) return true;
    return false;
}

}  // namespace

uint16_t ProbeSoundBlaster() {
    const uint16_t remembered = SbPort;
    uint16_t found = 0;
    for (uint16_t port : {uint16_t{0x220}, uint16_t{0x240}}) {
        SbPort = port;
        if (ResetDsp()) {
            found = port;
            break;
        }
    }
    SbPort = remembered;
    return found;
}

bool ResetDsp() {
    PortOut(Port(kDspReset), 1);
    // The three reads are the time the reset line stays high.
    for (int i = 0; i < 3; ++i) PortIn(Port(kDspReset));
    PortOut(Port(kDspReset), 0);
    for (int attempt = 0; attempt < kResetAttempts; ++attempt) {
        DspRead read = ReadDspWithTimeout();
        if (!read.timedOut && read.value == kDspResetAnswer) return true;
    }
    return false;
}

DspRead ReadDspWithTimeout() {
    if (!WaitStatus(kDspReadStatus, true, kStatusReads)) return {0, true};
    return {PortIn(Port(kDspReadData)), false};
}

void WriteDsp(uint8_t value) {
    if (!WaitStatus(kDspWrite, false, kBusyReads)) {
        DspTimedOut = true;
        return;
    }
    PortOut(Port(kDspWrite), value);
}

uint8_t ReadAdcSample() {
    WriteDsp(kDspDirectInput);
    if (DspTimedOut || !WaitStatus(kDspReadStatus, true, kBusyReads)) {
        DspTimedOut = true;
        return kSilence;
    }
    return PortIn(Port(kDspReadData));
}

void SetSpeaker(bool on) { WriteDsp(on ? kDspSpeakerOn : kDspSpeakerOff); }

void ResetSoundBlaster() {
    SbPort = 0;
    DspTimedOut = false;
}
