// A stand-in for the sound card's digital sound processor (DSP), as the
// program reaches it through its ports (base + 6 reset, + 0Ah read data,
// + 0Ch command and write status, + 0Eh read status). It takes the commands
// 10h (one byte to the converter), 20h (one byte from the input), D1h and D3h
// (speaker on and off). It knows no time: what the converter outputs and
// where the input comes from is up to the tick source.
#pragma once
#include <cstdint>
#include <deque>

#include "platform/port_bus.h"

class VirtualCard : public PortDevice {
public:
    static constexpr uint16_t kPortCount = 16;

    // Gives the byte the converter input has now (20h); may wait for it.
    using InputSource = uint8_t (*)();

    uint8_t In(uint16_t offset) override;
    void Out(uint16_t offset, uint8_t value) override;

    void SetInputSource(InputSource source) { input_ = source; }
    // The converter's output, 80h (silence) after a reset.
    uint8_t ConverterLevel() const { return converter_; }
    bool SpeakerOn() const { return speakerOn_; }
    // Converter bytes written since the last call, in order (for the
    // manual clock's record of what was played).
    uint32_t TakeConversions() {
        uint32_t n = conversions_;
        conversions_ = 0;
        return n;
    }

private:
    struct Command {
        uint8_t code;
        uint8_t dataBytes;  // bytes following the command
        void (VirtualCard::*run)(uint8_t data);
    };
    static const Command kCommands[];

    void DirectOutput(uint8_t data);
    void DirectInput(uint8_t data);
    void SpeakerOnCommand(uint8_t data);
    void SpeakerOffCommand(uint8_t data);
    void Take(uint8_t byte);

    InputSource input_ = nullptr;
    std::deque<uint8_t> readData_;  // bytes waiting at base + 0Ah
    bool resetHigh_ = false;
    const Command* pending_ = nullptr;  // a command still waiting for its data byte
    uint8_t converter_ = 0x80;
    bool speakerOn_ = false;
    uint32_t conversions_ = 0;
};
