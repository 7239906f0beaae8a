#include "soundfiles/sound_conversion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "song/song.h"

namespace {

// Interleaved samples taken from the decoder at a time, whatever the channels.
constexpr size_t kSamplesPerRead = 16384;

// Triangular dither of one 8-bit step either way, from a fixed seed so that
// importing the same file twice gives the same voice.
class Dither {
public:
    float Next() { return Uniform() - Uniform(); }

private:
    float Uniform() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_ >> 8) * (1.0f / 16777216.0f);
    }
    uint32_t state_ = 0x2545F491u;
};

// Decoders may hand out values beyond full scale, or NaN from a float file:
// they are clipped, and NaN becomes silence.
float Clipped(float x) {
    if (x >= -1.0f) return x <= 1.0f ? x : 1.0f;
    return x < -1.0f ? -1.0f : 0.0f;
}

// Full scale +-1 as the voice's unsigned byte, rounded and clipped.
uint8_t VoiceByte(float x, float dither) {
    double level = static_cast<double>(x) * 128.0 + 128.0 + static_cast<double>(dither);
    if (!(level > 0.0)) return 0;
    if (level >= 255.0) return 255;
    return static_cast<uint8_t>(std::lround(level));
}

void MixToMono(const float* frames, size_t count, size_t channels, float* mono) {
    for (size_t i = 0; i < count; ++i) {
        float sum = 0.0f;
        for (size_t c = 0; c < channels; ++c) sum += Clipped(frames[i * channels + c]);
        mono[i] = sum / static_cast<float>(channels);
    }
}

// Feeds n samples (0: the end of the input) through the resampler into
// out[made..target); returns the new count made.
size_t Resample(SoundResampler& resampler, const float* in, size_t n, float* out, size_t made, size_t target) {
    size_t used = 0;
    while (made < target && (used < n || n == 0)) {
        size_t taken = 0;
        size_t written = resampler.Process(in + used, n - used, taken, out + made, target - made);
        used += taken;
        made += written;
        if (taken == 0 && written == 0) break;
    }
    return made;
}

}  // namespace

double ConvertedLength(int64_t frames, int fromHz, int toHz) {
    return std::round(static_cast<double>(frames) * toHz / fromHz);
}

ConvertedSound ConvertSound(SoundFileReader& reader, int toHz, uint32_t maxBytes) {
    const SoundFileFacts& facts = reader.Facts();
    const auto channels = static_cast<size_t>(facts.channels);
    const auto target =
        static_cast<size_t>(std::min<double>(maxBytes, ConvertedLength(facts.frames, facts.rateHz, toHz)));
    const size_t framesPerRead = std::max<size_t>(1, kSamplesPerRead / channels);
    std::vector<float> frames(framesPerRead * channels);
    std::vector<float> mono(framesPerRead);
    std::vector<float> level(target);
    // At the file's own rate the samples go through untouched.
    std::unique_ptr<SoundResampler> resampler;
    if (facts.rateHz != toHz) resampler = std::make_unique<SoundResampler>(facts.rateHz, toHz);
    if (resampler && !resampler->Ready()) return {};

    size_t made = 0;
    int64_t framesRead = 0;
    bool ended = false;
    while (made < target) {
        size_t got = reader.Read(frames.data(), framesPerRead);
        framesRead += static_cast<int64_t>(got);
        ended = got == 0;
        MixToMono(frames.data(), got, channels, mono.data());
        if (resampler) {
            made = Resample(*resampler, mono.data(), got, level.data(), made, target);
        } else {
            size_t n = std::min(got, target - made);
            std::copy_n(mono.begin(), n, level.begin() + static_cast<std::ptrdiff_t>(made));
            made += n;
        }
        if (got == 0) break;
    }

    ConvertedSound sound;
    // libsndfile gives the largest count for a length it does not know.
    sound.cutShort = ended && framesRead < facts.frames && facts.frames != std::numeric_limits<int64_t>::max();
    sound.framesRead = framesRead;
    sound.samples.resize(made);
    Dither dither;
    for (size_t i = 0; i < made; ++i) sound.samples[i] = VoiceByte(level[i], facts.eightBit ? 0.0f : dither.Next());
    ScaleLoop(facts, toHz, static_cast<uint32_t>(made), sound.loopStart, sound.loopLength);
    return sound;
}

void ScaleLoop(const SoundFileFacts& facts, int toHz, uint32_t lengthBytes, uint16_t& loopStart, uint16_t& loopLength) {
    loopStart = 0;
    loopLength = 1;
    if (!facts.looped || facts.loopEndFrame <= facts.loopStartFrame) return;
    const double ratio = static_cast<double>(toHz) / facts.rateHz;
    auto startByte = static_cast<uint32_t>(std::min<double>(std::round(facts.loopStartFrame * ratio), lengthBytes));
    auto endByte = static_cast<uint32_t>(std::min<double>(std::round(facts.loopEndFrame * ratio), lengthBytes));
    uint32_t words = (endByte - startByte) / 2;
    if (!IsLoop(words)) return;
    loopStart = static_cast<uint16_t>(startByte / 2);
    loopLength = static_cast<uint16_t>(words);
}
