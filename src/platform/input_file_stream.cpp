/*
 * Serves a sound file as unsigned 8-bit mono samples. Each read takes the sample at the current
 * position, then advances it; SampleAt loads blocks until one covers that frame. The reads need an
 * open file.
 */
#include "platform/input_file_stream.h"

#include <algorithm>
#include <cmath>

#include "platform/tick_source.h"

namespace {

constexpr uint8_t kSilence = 0x80;
constexpr size_t kBlockFrames = 4096;

}  // namespace

bool InputFileStream::Open(const char* path) {
    Close();
    auto reader = std::make_unique<SoundFileReader>();
    // A failed open leaves the stream closed, as Close has already run.
    if (!reader->OpenPath(path)) return false;
    reader_ = std::move(reader);
    rateHz_ = static_cast<uint32_t>(reader_->Facts().rateHz);
    return true;
}

void InputFileStream::Close() {
    reader_.reset();
    rateHz_ = 0;
    ended_ = false;
    position_ = 0;
    block_.clear();
    blockStart_ = 0;
}

uint8_t InputFileStream::NextDirect() {
    const uint8_t value = SampleAt(position_ / kTimerClockHz);
    position_ += kTimerClockHz;
    return value;
}

uint8_t InputFileStream::NextTick(uint16_t divisor) {
    const uint8_t value = SampleAt(position_ / kTimerClockHz);
    // The fraction of a frame stays in position_, so rounding never builds up; a file at twice the
    // tick rate skips every other frame.
    position_ += static_cast<uint64_t>(divisor) * rateHz_;
    return value;
}

// The position only moves forward, so one block of the file is kept.
uint8_t InputFileStream::SampleAt(uint64_t frame) {
    while (frame >= blockStart_ + block_.size()) {
        if (!ReadBlock()) return kSilence;
    }
    return frame < blockStart_ ? kSilence : block_[frame - blockStart_];
}

// The next block as unsigned 8-bit mono (channels averaged, full scale 128
// steps either side of 80h, so 8-bit files come back exact).
bool InputFileStream::ReadBlock() {
    if (ended_) return false;
    const auto channels = static_cast<size_t>(reader_->Facts().channels);
    std::vector<float> frames(kBlockFrames * channels);
    const size_t got = reader_->Read(frames.data(), kBlockFrames);
    // Must precede the resize: it adds the old block's length.
    blockStart_ += block_.size();
    block_.resize(got);
    for (size_t f = 0; f < got; ++f) {
        float sum = 0;
        for (size_t c = 0; c < channels; ++c) sum += frames[f * channels + c];
        // An average of 0.5 gives 64 + 128 = 192; 1.0 gives 256, clamped to 255.
        const long value = std::lround(sum / static_cast<float>(channels) * 128.0f) + 128;
        block_[f] = static_cast<uint8_t>(std::clamp(value, 0L, 255L));
    }
    // A short read is not the end; only an empty one is.
    ended_ = got == 0;
    return !ended_;
}
