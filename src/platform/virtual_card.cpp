#include "platform/virtual_card.h"

#include <iterator>

namespace {
constexpr uint16_t kReset = 0x06, kReadData = 0x0A, kWriteCommand = 0x0C, kReadStatus = 0x0E;
constexpr uint8_t kResetAnswer = 0xAA;
// Status bit 7: at + 0Ch set while the DSP is busy (never here), at + 0Eh set
// while a byte waits. The other bits read as set, as on the real card.
constexpr uint8_t kStatusBit = 0x80, kOtherBits = 0x7F;
}  // namespace

const VirtualCard::Command VirtualCard::kCommands[] = {
    {0x10, 1, &VirtualCard::DirectOutput},
    {0x20, 0, &VirtualCard::DirectInput},
    {0xD1, 0, &VirtualCard::SpeakerOnCommand},
    {0xD3, 0, &VirtualCard::SpeakerOffCommand},
};

uint8_t VirtualCard::In(uint16_t offset) {
    switch (offset) {
        case kReadData: {
            if (readData_.empty()) return 0xFF;
            uint8_t byte = readData_.front();
            readData_.pop_front();
            return byte;
        }
        case kWriteCommand: return kOtherBits;
        case kReadStatus: return readData_.empty() ? kOtherBits : kStatusBit | kOtherBits;
        default: return 0xFF;
    }
}

void VirtualCard::Out(uint16_t offset, uint8_t value) {
    if (offset == kReset) {
        // The reset takes effect when the line falls; the DSP then offers AAh.
        if (resetHigh_ && value == 0) {
            readData_.assign(1, kResetAnswer);
            pending_ = nullptr;
            converter_ = 0x80;
            speakerOn_ = false;
        }
        resetHigh_ = value & 1;
    } else if (offset == kWriteCommand) {
        Take(value);
    }
}

void VirtualCard::Take(uint8_t byte) {
    if (pending_ != nullptr) {
        const Command* command = pending_;
        pending_ = nullptr;
        (this->*command->run)(byte);
        return;
    }
    for (const Command& command : kCommands) {
        if (command.code != byte) continue;
        if (command.dataBytes > 0)
            pending_ = &command;
        else
            (this->*command.run)(0);
        return;
    }
    // Commands this card does not have are ignored.
}

void VirtualCard::DirectOutput(uint8_t data) {
    converter_ = data;
    ++conversions_;
}

void VirtualCard::DirectInput(uint8_t) { readData_.push_back(input_ ? input_() : 0x80); }

void VirtualCard::SpeakerOnCommand(uint8_t) { speakerOn_ = true; }

void VirtualCard::SpeakerOffCommand(uint8_t) { speakerOn_ = false; }
