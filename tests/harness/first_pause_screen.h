// A scripted host that keeps a copy of the screen as it stood when the
// program first paused (a tone or a delay): a progress box is complete by
// then, with its texts and bars, and not yet closed.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/manual_host.h"
#include "platform/screen_memory.h"

class FirstPauseHost : public ManualHost {
public:
    std::optional<ScreenMemoryState> screen;

    void SleepMs(uint32_t ms) override;

    // The characters and the attributes of a row piece in that copy.
    std::string TextAt(int column, int row, int length) const;
    std::string AttrsAt(int column, int row, int length) const;
};

// The box in which a module is read or written (verb "Reading" or
// "Writing"), white on green, with both bars full; the ends of the second
// bar in sampleFrameAttr.
void ExpectModProgressBox(const FirstPauseHost& host, const std::string& verb, uint32_t trackBytes,
                          uint32_t sampleBytes, uint8_t sampleFrameAttr);
