// Any bytes as a sound file, read through libsndfile's virtual I/O from
// memory: the conversion to a voice must end in samples within the limit
// and a loop inside them, at whatever base rate and limit the first bytes
// choose.
#include <cstddef>
#include <cstdint>

#include "platform/sound_codec.h"
#include "soundfiles/sound_conversion.h"

namespace {

// The lowest and highest base rates the command line accepts.
constexpr int kLowestBaseRate = 3000;
constexpr int kHighestBaseRate = 12000;
constexpr uint32_t kLongestVoice = 61000;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    int baseRate = kLowestBaseRate + (data[0] | data[1] << 8) % (kHighestBaseRate - kLowestBaseRate + 1);
    uint32_t limit = data[2] % 2 == 0 ? kLongestVoice : data[2] * 64u;
    SoundFileReader reader;
    if (!reader.Open(data + 3, size - 3)) return 0;
    const SoundFileFacts& facts = reader.Facts();
    Check(facts.channels >= 1 && facts.rateHz >= 1);
    ConvertedSound sound = ConvertSound(reader, baseRate, limit);
    Check(sound.samples.size() <= limit);
    Check(static_cast<double>(sound.samples.size()) <= ConvertedLength(facts.frames, facts.rateHz, baseRate));
    if (sound.loopLength == 1) {
        Check(sound.loopStart == 0);
    } else {
        Check(sound.loopLength >= 3);
        Check((sound.loopStart + sound.loopLength) * 2u <= sound.samples.size());
    }
    return 0;
}
