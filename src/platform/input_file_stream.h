// A sound file as the card's input: one stream in time, read as it is
// needed. Its position is kept in file frames times the timer's clock, so a
// tick of the sample timer (divisor clocks) moves it on by exactly
// divisor x the file's rate and a file at the ticks' rate gives one frame a
// tick; a direct read moves it on by one frame.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound_codec.h"

class InputFileStream {
public:
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return reader_ != nullptr; }
    uint32_t RateHz() const { return rateHz_; }
    // The sample at the position (80h after the file's end), then moves on.
    uint8_t NextDirect();
    uint8_t NextTick(uint16_t divisor);

private:
    uint8_t SampleAt(uint64_t frame);
    bool ReadBlock();

    std::unique_ptr<SoundFileReader> reader_;
    uint32_t rateHz_ = 0;
    bool ended_ = false;
    uint64_t position_ = 0;  // file frames x kTimerClockHz
    std::vector<uint8_t> block_;
    uint64_t blockStart_ = 0;  // the file frame of block_[0]
};
