#include "platform/audio_engine.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {

struct SpeakerChange {
    int64_t timeNs;
    uint16_t hz;
};

// Changes the program has made and the callback has not yet played. The
// lock is held only to add or take a few entries.
struct SpeakerQueue {
    std::mutex lock;
    std::array<SpeakerChange, 64> changes{};
    size_t count = 0;
};

// Owned by the callback: where the output stands and how it maps to time.
struct MixState {
    int64_t renderedFrames = 0;
    bool clockSet = false;
    int64_t originNs = 0;
    int64_t originFrame = 0;
    int64_t lastCallbackNs = 0;
    uint16_t speakerHz = 0;
    // Position within the square wave's period, counted in steps of hz
    // out of kAudioRateHz per period, so every period is exact on average.
    uint32_t speakerPhase = 0;
};

// The speaker's part of the mix: the changes the program queued, each at
// its own frame.
class SpeakerSource : public AudioSource {
public:
    bool Mix(int32_t* into, uint32_t frames, int64_t firstFrame) override;
};

SpeakerSource speaker;

// The mix list, the speaker first. The callback holds the lock for a block;
// changes to the list wait for that, so a removed source is never touched
// afterwards.
struct SourceList {
    std::mutex lock;
    std::array<AudioSource*, 8> entries{&speaker};
    std::array<bool, 8> holds{false};  // the entry keeps the device open
    size_t count = 1;
};

struct AudioDevice {
    bool tried = false;
    SDL_AudioDeviceID id = 0;
    bool closedForIdling = false;  // not "no device": the next sound opens it again
    bool test = false;             // the output counts as open; the tests render the mix
};

// When a source last sounded (steady clock); the device closes a second later.
std::atomic<int64_t> lastSoundNs{0};
constexpr int64_t kIdleCloseNs = 1000000000;

SpeakerQueue queue;
MixState mix;
SourceList sources;
AudioDevice device;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The output frame that plays at timeNs (rounded down, also before the origin).
int64_t FrameAt(int64_t timeNs) {
    __int128 scaled = static_cast<__int128>(timeNs - mix.originNs) * kAudioRateHz;
    __int128 frames = scaled / 1000000000;
    if (scaled % 1000000000 < 0) --frames;
    return mix.originFrame + static_cast<int64_t>(frames);
}

void SetClock(int64_t nowNs, int64_t frame) {
    mix.clockSet = true;
    mix.originNs = nowNs;
    mix.originFrame = frame;
}

// The time of the first change waiting, else orElseNs.
int64_t EarliestChangeNs(int64_t orElseNs) {
    std::lock_guard<std::mutex> hold(queue.lock);
    return queue.count > 0 ? queue.changes[0].timeNs : orElseNs;
}

// Keeps "now" mapped to lead frames past the block about to be rendered.
// Within a quarter block of that the mapping stays, so callback jitter
// changes no tone's length; beyond it, steps of a few frames follow the
// device's drift; a mapping that would put a change made now into this
// block or earlier, or too far ahead, is set afresh.
// The first block after opening maps the earliest change waiting (made
// while the device opened) to that lead, so a tone that opened the device
// keeps its exact frames even when the opening took longer than the lead.
// EarliestChangeNs(nowNs) == nowNs: nothing is queued.
void KeepClockInStep(uint32_t frames, int64_t nowNs) {
    const int64_t start = mix.renderedFrames;
    const int64_t lead = frames * 3 / 2;
    const int64_t sinceLastNs = nowNs - mix.lastCallbackNs;
    mix.lastCallbackNs = nowNs;
    if (!mix.clockSet) {
        SetClock(std::min(nowNs, EarliestChangeNs(nowNs)), start + lead);
        return;
    }
    const int64_t mapped = FrameAt(nowNs);
    // Far ahead after a stall, or with nothing to keep in step: set afresh.
    // Far ahead with a tone going on (the device took long to open): step back.
    const bool stalled = sinceLastNs > 4 * int64_t{frames} * 1000000000 / kAudioRateHz;
    const bool free = mix.speakerHz == 0 && EarliestChangeNs(nowNs) == nowNs;
    if (mapped < start + frames || (mapped > start + 2 * lead && (stalled || free))) {
        SetClock(nowNs, start + lead);
    } else if (int64_t error = start + lead - mapped; std::abs(error) > frames / 4) {
        mix.originFrame += std::clamp<int64_t>(error, -4, 4);
    }
}

// Moves the changes due before frame `end` out of the queue, as frames.
size_t TakeDueChanges(int64_t end, std::array<std::pair<int64_t, uint16_t>, 64>& due) {
    std::lock_guard<std::mutex> hold(queue.lock);
    size_t taken = 0;
    while (taken < queue.count && FrameAt(queue.changes[taken].timeNs) < end) {
        due[taken] = {FrameAt(queue.changes[taken].timeNs), queue.changes[taken].hz};
        ++taken;
    }
    std::copy(queue.changes.begin() + taken, queue.changes.begin() + queue.count, queue.changes.begin());
    queue.count -= taken;
    return taken;
}

void SetSpeakerTone(uint16_t hz) {
    // A tone starting from silence begins with the wave's high half; a
    // change of pitch keeps the phase, as the speaker cone does.
    if (mix.speakerHz == 0) mix.speakerPhase = 0;
    mix.speakerHz = hz;
}

void AddSpeaker(int32_t* into, uint32_t count) {
    if (mix.speakerHz == 0) return;
    for (uint32_t i = 0; i < count; ++i) {
        into[i] += mix.speakerPhase < kAudioRateHz / 2 ? kSpeakerAmplitude : -kSpeakerAmplitude;
        mix.speakerPhase = (mix.speakerPhase + mix.speakerHz) % kAudioRateHz;
    }
}

// Each change at its own frame (a change that arrived too late for its
// frame starts the block).
bool SpeakerSource::Mix(int32_t* into, uint32_t frames, int64_t firstFrame) {
    std::array<std::pair<int64_t, uint16_t>, 64> due;
    size_t count = TakeDueChanges(firstFrame + frames, due);
    bool sounded = mix.speakerHz != 0;
    uint32_t done = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t at = static_cast<uint32_t>(std::max<int64_t>(due[i].first - firstFrame, done));
        AddSpeaker(into + done, at - done);
        done = at;
        SetSpeakerTone(due[i].second);
        sounded = sounded || due[i].second != 0;
    }
    AddSpeaker(into + done, frames - done);
    return sounded;
}

struct BlockCounts {
    std::atomic<uint64_t> blocks{0}, slow{0}, late{0}, shortOfSamples{0};
    int64_t lastStartNs = 0;  // of the device's previous callback; 0 after opening
};

BlockCounts counts;

void CountBlock(uint32_t frames, int64_t startNs, int64_t endNs) {
    const int64_t blockNs = int64_t{frames} * 1000000000 / kAudioRateHz;
    const bool gap = counts.lastStartNs != 0 && startNs - counts.lastStartNs > 2 * blockNs;
    counts.lastStartNs = startNs;
    ++counts.blocks;
    if (endNs - startNs > blockNs) ++counts.slow;
    if (gap) ++counts.late;
}

void DeviceCallback(void*, Uint8* stream, int bytes) {
    const int64_t startNs = NowNs();
    const auto frames = static_cast<uint32_t>(bytes) / 2;
    RenderAudio(reinterpret_cast<int16_t*>(stream), frames, startNs);
    CountBlock(frames, startNs, NowNs());
}

void DiscardSdlMessage(void*, int, SDL_LogPriority, const char*) {}

void DiscardAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA prints its complaints (no card, no configuration) to standard error,
// right over the full-screen display. SDL loads ALSA at run time, so we
// reach the same library the same way and give it a handler that drops
// them. The library stays loaded: ALSA keeps our handler.
void SilenceAlsa() {
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (alsa == nullptr) return;
    if (auto setHandler = reinterpret_cast<int (*)(ErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"))) {
        setHandler(DiscardAlsaMessage);
    }
}

bool InitAudioSubsystem() {
    // The terminal host owns the signals; SDL must not install its own.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Tracvox");
    SDL_LogSetOutputFunction(DiscardSdlMessage, nullptr);
    SilenceAlsa();
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// What the input device delivered, the last second of it: the callback
// appends, the program reads by frame number.
struct CaptureState {
    SDL_AudioDeviceID id = 0;
    std::mutex lock;
    std::condition_variable arrived;
    std::array<uint8_t, kAudioRateHz> ring{};
    uint64_t frames = 0;  // captured since the device opened
};

CaptureState capture;

void CaptureCallback(void*, Uint8* stream, int bytes) {
    {
        std::lock_guard<std::mutex> hold(capture.lock);
        for (int i = 0; i < bytes; ++i)
            capture.ring[(capture.frames + static_cast<uint64_t>(i)) % capture.ring.size()] = stream[i];
        capture.frames += static_cast<uint64_t>(bytes);
    }
    capture.arrived.notify_all();
}

// A mono device at the engine's rate, playing or capturing; 0 when SDL has
// none. No changes allowed: SDL converts to whatever the hardware takes.
SDL_AudioDeviceID OpenSdlDevice(bool capturing, SDL_AudioFormat format, SDL_AudioCallback callback) {
    if (!InitAudioSubsystem()) return 0;
    SDL_AudioSpec wanted{};
    wanted.freq = kAudioRateHz;
    wanted.format = format;
    wanted.channels = 1;
    wanted.samples = kAudioBlockFrames;
    wanted.callback = callback;
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, capturing ? 1 : 0, &wanted, nullptr, 0);
    if (id == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return id;
}

bool OpenDevice() {
    device.id = OpenSdlDevice(false, AUDIO_S16SYS, DeviceCallback);
    if (device.id == 0) return false;
    mix = MixState{};
    counts.lastStartNs = 0;
    lastSoundNs = NowNs();
    SDL_PauseAudioDevice(device.id, 0);
    return true;
}

void CloseDevice() {
    SDL_CloseAudioDevice(device.id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device.id = 0;
}

size_t QueuedChanges() {
    std::lock_guard<std::mutex> hold(queue.lock);
    return queue.count;
}

bool SourceHoldsDevice() {
    std::lock_guard<std::mutex> hold(sources.lock);
    return std::find(sources.holds.begin(), sources.holds.begin() + sources.count, true) !=
           sources.holds.begin() + sources.count;
}

}  // namespace

bool AudioOutputAvailable() {
    if (device.test) return true;
    if (!device.tried || device.closedForIdling) {
        device.tried = true;
        device.closedForIdling = false;
        OpenDevice();
    }
    return device.id != 0;
}

bool AudioOutputMissing() { return device.tried && device.id == 0 && !device.closedForIdling; }

void AudioSetSpeaker(uint16_t hz) {
    // The moment is taken before a closed device is opened again, so the
    // change keeps its place however long the opening takes.
    const int64_t nowNs = NowNs();
    if (AudioOutputAvailable()) QueueSpeakerChange(nowNs, hz);
}

int AudioIdleCloseInMs(int64_t nowNs) {
    // A card or a song in the mix is removed by the main flow, which then waits anew.
    if (device.id == 0 || SourceHoldsDevice()) return -1;
    if (QueuedChanges() > 0) return 100;  // look again once the speaker has played them
    const int64_t leftNs = lastSoundNs + kIdleCloseNs - nowNs;
    return leftNs <= 0 ? 0 : static_cast<int>(leftNs / 1000000) + 1;
}

bool AudioCloseIfIdle(int64_t nowNs) {
    if (AudioIdleCloseInMs(nowNs) != 0) return false;
    CloseDevice();
    device.closedForIdling = true;
    return true;
}

bool AudioCaptureStart() {
    if (capture.id != 0) return true;
    capture.id = OpenSdlDevice(true, AUDIO_U8, CaptureCallback);
    if (capture.id == 0) return false;
    {
        std::lock_guard<std::mutex> hold(capture.lock);
        capture.frames = 0;
    }
    SDL_PauseAudioDevice(capture.id, 0);
    return true;
}

void AudioCaptureStop() {
    if (capture.id == 0) return;
    SDL_CloseAudioDevice(capture.id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    capture.id = 0;
}

bool AudioCaptureRunning() { return capture.id != 0; }

uint64_t AudioCapturedFrames() {
    std::lock_guard<std::mutex> hold(capture.lock);
    return capture.frames;
}

bool AudioCapturedFrame(uint64_t index, int timeoutMs, uint8_t& value) {
    std::unique_lock<std::mutex> hold(capture.lock);
    if (!capture.arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return capture.frames > index; }))
        return false;
    if (capture.frames - index > capture.ring.size()) return false;  // overwritten already
    value = capture.ring[index % capture.ring.size()];
    return true;
}

AudioOutputCounts AudioCounts() { return {counts.blocks, counts.slow, counts.late, counts.shortOfSamples}; }

void NoteAudioShortfall() { ++counts.shortOfSamples; }

void AudioShutdown() {
    AudioCaptureStop();
    if (device.id != 0) CloseDevice();
    device = AudioDevice{};
}

void UseTestAudioDevice(bool on) {
    AudioShutdown();
    device.test = on;
    ResetAudioMix();
}

void QueueSpeakerChange(int64_t timeNs, uint16_t hz) {
    std::lock_guard<std::mutex> hold(queue.lock);
    // A full queue (the callback has stalled) keeps the latest state, so
    // the speaker never stays on after the program switched it off.
    if (queue.count == queue.changes.size()) {
        queue.changes[queue.count - 1].hz = hz;
        return;
    }
    queue.changes[queue.count++] = {timeNs, hz};
}

void AddAudioSource(AudioSource* source, bool holdsDevice) {
    std::lock_guard<std::mutex> hold(sources.lock);
    auto end = sources.entries.begin() + sources.count;
    if (std::find(sources.entries.begin(), end, source) != end || sources.count == sources.entries.size()) return;
    sources.holds[sources.count] = holdsDevice;
    sources.entries[sources.count++] = source;
}

void RemoveAudioSource(AudioSource* source) {
    std::lock_guard<std::mutex> hold(sources.lock);
    auto end = sources.entries.begin() + sources.count;
    auto at = std::find(sources.entries.begin(), end, source);
    if (at == end) return;
    auto held = sources.holds.begin() + (at - sources.entries.begin());
    std::copy(held + 1, sources.holds.begin() + sources.count, held);
    std::copy(at + 1, end, at);
    --sources.count;
}

void RenderAudio(int16_t* out, uint32_t frames, int64_t nowNs) {
    KeepClockInStep(frames, nowNs);
    std::lock_guard<std::mutex> hold(sources.lock);
    std::array<int32_t, 4096> sum;
    for (uint32_t done = 0; done < frames;) {
        uint32_t count = std::min<uint32_t>(frames - done, sum.size());
        std::fill_n(sum.begin(), count, 0);
        bool sounded = false;
        for (size_t i = 0; i < sources.count; ++i)
            sounded = sources.entries[i]->Mix(sum.data(), count, mix.renderedFrames) || sounded;
        if (sounded) lastSoundNs = nowNs;
        for (uint32_t i = 0; i < count; ++i) out[done + i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
        mix.renderedFrames += count;
        done += count;
    }
}

void ResetAudioMix() {
    {
        std::lock_guard<std::mutex> hold(queue.lock);
        queue.count = 0;
    }
    mix = MixState{};
}
