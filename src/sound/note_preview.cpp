/*
 * Turns cells into channels that the audio callback mixes, stepping through a copy of each voice's
 * bytes. A start builds a whole set of channels from the song before it takes the lock, then swaps
 * the set in, so a channel without a note replaces a sounding one with silence. Mixing then
 * advances each channel until its bytes or its frames run out.
 */
#include "sound/note_preview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/audio_engine.h"
#include "song/song.h"

namespace {

// The Amiga's PAL colour clock halved: a period counts ticks of it per sample.
constexpr double kPaulaClockHz = 3546895.0;
constexpr uint8_t kVolumeEffect = 12;

struct PreviewChannel {
    std::vector<uint8_t> data;  // the voice's bytes, copied when the note starts
    uint64_t position = 0;      // in 1/2^32 samples
    uint64_t step = 0;
    uint8_t volume = 0;
    uint64_t loopStart = 0, loopEnd = 0;  // bytes; loopEnd 0: no loop
    uint32_t framesLeft = 0;
};

using Channels = std::array<PreviewChannel, kChannels>;

// The callback mixes under the lock; the program swaps in new notes under
// it, with their bytes copied beforehand, so it never waits longer than a
// block's mixing takes.
class PreviewSource : public AudioSource {
public:
    bool Mix(int32_t* into, uint32_t frames, int64_t firstFrame) override;
    std::mutex lock;
    Channels channels;
};

PreviewSource source;

bool MixChannel(PreviewChannel& channel, int32_t* into, uint32_t frames) {
    uint32_t count = std::min(frames, channel.framesLeft);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t at = channel.position >> 32;
        // Only whole bytes are taken off, so the fraction survives the wrap: with a loop from 100
        // to 200, position 200.25 becomes 100.25.
        if (channel.loopEnd != 0 && at >= channel.loopEnd) {
            channel.position -= (channel.loopEnd - channel.loopStart) << 32;
            at = channel.position >> 32;
        }
        if (at >= channel.data.size()) {
            channel.framesLeft = 0;
            return i > 0;
        }
        into[i] += PreviewSample(channel.data[at], channel.volume);
        channel.position += channel.step;
    }
    channel.framesLeft -= count;
    return count > 0;
}

bool PreviewSource::Mix(int32_t* into, uint32_t frames, int64_t) {
    std::lock_guard<std::mutex> hold(lock);
    bool sounded = false;
    // MixChannel stands left of the || so that one sounding channel does not keep the later ones
    // from being mixed.
    for (PreviewChannel& channel : channels) sounded = MixChannel(channel, into, frames) || sounded;
    return sounded;
}

PreviewChannel NoteChannel(uint8_t voice, uint16_t period, int volume) {
    PreviewChannel channel;
    // The default channel has no frames left and stays silent; the test also keeps period 0 out of
    // the division in PreviewStepSize.
    if (voice < 1 || voice > kMaxVoices || period == 0) return channel;
    const VoiceSlot& slot = Song.voices[voice];
    if (slot.length == 0) return channel;
    channel.data.assign(slot.data.begin(), slot.data.begin() + std::min<size_t>(slot.length, slot.data.size()));
    channel.step = PreviewStepSize(period, slot.finetune);
    channel.volume = static_cast<uint8_t>(std::min(volume < 0 ? slot.volume : volume, 64));
    // A loop of one word is the format's "no loop".
    uint64_t loopEnd = 2ull * (slot.loopStart + slot.loopLength);
    if (slot.loopLength > 1 && loopEnd <= channel.data.size()) {
        channel.loopStart = 2ull * slot.loopStart;
        channel.loopEnd = loopEnd;
    }
    channel.framesLeft = kPreviewFrames;
    return channel;
}

void Start(Channels& started) {
    if (!AudioOutputAvailable()) return;
    AddAudioSource(&source, false);
    std::lock_guard<std::mutex> hold(source.lock);
    // The old channels leave in started, so the caller frees their bytes after the lock is
    // released.
    std::swap(source.channels, started);
}

}  // namespace

void PreviewNote(uint8_t voice, uint16_t period) {
    Channels started;
    started[0] = NoteChannel(voice, period, -1);
    Start(started);
}

void PreviewStep(const TrackCell* cells) {
    Channels started;
    for (int c = 0; c < kChannels; ++c) {
        const TrackCell& cell = cells[c];
        // -1 asks for the voice's own volume, so an effect volume of 0 still silences the note.
        int volume = cell.effect == kVolumeEffect ? cell.param : -1;
        started[c] = NoteChannel(cell.voice, cell.period, volume);
    }
    Start(started);
}

uint64_t PreviewStepSize(uint16_t period, uint8_t finetune) {
    // The low four bits are signed: 15 becomes -1, and 8 becomes -8, which is 8/96 of an octave or
    // one half-tone down.
    int tune = (finetune & 15) >= 8 ? (finetune & 15) - 16 : finetune & 15;
    double hz = kPaulaClockHz / period * std::exp2(tune / 96.0);
    return static_cast<uint64_t>(hz / kAudioRateHz * 4294967296.0);
}

// At volume 64 the result spans -8192..8128, so the sum of four channels still fits 16 bits.
int32_t PreviewSample(uint8_t byte, uint8_t volume) { return (int32_t{byte} - 128) * volume; }

// The source leaves the mix first, because the channels are then cleared without the lock.
void ResetNotePreview() {
    RemoveAudioSource(&source);
    source.channels = Channels{};
}
