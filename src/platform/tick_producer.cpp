#include "platform/tick_producer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_engine.h"
#include "platform/host.h"
#include "platform/input_file_stream.h"
#include "platform/port_bus.h"
#include "platform/sound_codec.h"
#include "platform/virtual_card.h"

namespace {

using Clock = std::chrono::steady_clock;

// The producer keeps this much output queued: one device block plus half
// a block of margin, so the callback always finds a whole block.
constexpr uint64_t kLeadFrames = kAudioBlockFrames * 3 / 2;
constexpr uint64_t kMaxQueuedFrames = kAudioBlockFrames * 4;
// A device that takes nothing for this long is taken as gone.
constexpr auto kStallTime = std::chrono::milliseconds(250);
// Without a device, ticks run in batches this long.
constexpr auto kClockBatch = std::chrono::milliseconds(5);
constexpr int kCaptureWaitMs = 250;
constexpr auto kInputIdleTime = std::chrono::seconds(1);
// The converter at three quarters of full scale leaves room for the
// speaker's quarter, so the sum never clips.
constexpr int kConverterScale = 192;
constexpr uint8_t kSilence = 0x80;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The converter's output on its way to the mixer: filled by the producer,
// drained by the device callback.
class ConverterSource : public AudioSource {
public:
    bool Mix(int32_t* into, uint32_t frames, int64_t firstFrame) override;
    uint64_t Queued() const { return written_ - read_; }
    uint64_t Drained() const { return read_; }
    // Beyond kMaxQueuedFrames (a device that came back after the ticks went
    // over to the clock) frames are dropped, so the delay stays short.
    void Push(int16_t value) {
        if (Queued() < kMaxQueuedFrames) {
            ring_[written_ % ring_.size()] = value;
            ++written_;
        }
    }
    // Only while the source is out of the mix.
    void Clear() {
        written_ = 0;
        read_ = 0;
        last_ = 0;
    }
    // While the producer keeps up with the device, a block that finds too
    // few frames (after the first ones came) is an underrun of the engine;
    // before a transfer's first tick, during a hold and by the clock it is not.
    void SetFeeding(bool on) { feeding_ = on; }

private:
    std::array<int16_t, 16384> ring_{};
    std::atomic<uint64_t> written_{0}, read_{0};
    std::atomic<bool> feeding_{false};
    int16_t last_ = 0;  // held through an underrun, as the converter holds its level
};

struct ProducerState {
    VirtualCard card;
    WavStreamWriter output;
    std::vector<uint8_t> outputBlock;
    InputFileStream inputFile;
    bool captureFailed = false;

    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    bool deviceMode = false;
    int64_t clockStartNs = 0;
    uint64_t emittedTicks = 0, emittedFrames = 0;

    // Input of the ticks of a transfer (producer thread) and of direct
    // reads (main flow).
    uint64_t tickInputs = 0, captureBase = 0;
    bool captureStalled = false;
    uint64_t directInputs = 0, nextDirectCapture = 0;
    int64_t directPaceStartNs = 0;
    std::atomic<int64_t> lastInputNs{0};
};

ConverterSource converter;
ProducerState producer;

void NotifyProducer() {
    { std::lock_guard<std::mutex> hold(producer.lock); }
    producer.wake.notify_all();
}

bool ConverterSource::Mix(int32_t* into, uint32_t frames, int64_t) {
    const uint64_t available = Queued();
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(available, frames));
    for (uint32_t i = 0; i < n; ++i) {
        last_ = ring_[(read_ + i) % ring_.size()];
        into[i] += last_;
    }
    for (uint32_t i = n; i < frames; ++i) into[i] += last_;
    if (n < frames && read_ > 0 && feeding_) NoteAudioShortfall();
    read_ += n;
    NotifyProducer();
    return n > 0 || last_ != 0;
}

void FlushOutputFile() {
    if (producer.outputBlock.empty()) return;
    producer.output.Write(producer.outputBlock.data(), producer.outputBlock.size());
    producer.outputBlock.clear();
}

// The frames of the tick just run: its share of the output, holding the
// converter's level (silence while the speaker is off).
void EmitTickFrames() {
    const uint64_t ticks = ++producer.emittedTicks;
    const uint64_t total = ticks * TickDivisor() * kAudioRateHz / kTimerClockHz;
    const uint64_t frames = total - producer.emittedFrames;
    producer.emittedFrames = total;
    const uint8_t level = producer.card.SpeakerOn() ? producer.card.ConverterLevel() : kSilence;
    const auto value = static_cast<int16_t>((level - 128) * kConverterScale);
    for (uint64_t i = 0; i < frames; ++i) converter.Push(value);
    if (producer.output.IsOpen()) {
        producer.outputBlock.insert(producer.outputBlock.end(), frames, level);
        if (producer.outputBlock.size() >= 4096) FlushOutputFile();
    }
}

// Runs ticks until the pacing says enough or one ends the transfer; that
// tick still has its frames, so the last byte sounds its full tick.
template <typename Enough>
void RunTicks(Enough enough) {
    while (!enough() && TicksRunning() && !TicksHeld()) {
        const bool ended = RunTick();
        EmitTickFrames();
        if (ended) ActiveHost().Wake();
    }
}

int64_t ClockDueNs() { return producer.clockStartNs + static_cast<int64_t>(TickTimeNs(producer.emittedTicks)); }

void SwitchToClock() {
    producer.deviceMode = false;
    converter.SetFeeding(false);
    producer.clockStartNs = NowNs() - static_cast<int64_t>(TickTimeNs(producer.emittedTicks));
}

void ProducerLoop() {
    std::unique_lock<std::mutex> hold(producer.lock);
    while (!producer.stop) {
        converter.SetFeeding(producer.deviceMode && !TicksHeld());
        if (TicksHeld()) {
            producer.wake.wait(hold, [] { return producer.stop || !TicksHeld(); });
            continue;
        }
        if (producer.deviceMode) {
            if (converter.Queued() >= kLeadFrames) {
                const uint64_t drained = converter.Drained();
                producer.wake.wait_for(hold, kStallTime,
                                       [] { return producer.stop || converter.Queued() < kLeadFrames; });
                if (!producer.stop && converter.Drained() == drained) SwitchToClock();
                continue;
            }
            hold.unlock();
            RunTicks([] { return converter.Queued() >= kLeadFrames; });
        } else {
            const int64_t now = NowNs();
            if (ClockDueNs() > now) {
                producer.wake.wait_for(hold, std::chrono::nanoseconds(ClockDueNs() - now) + kClockBatch,
                                       [] { return producer.stop; });
                continue;
            }
            hold.unlock();
            const int64_t until = now + std::chrono::nanoseconds(kClockBatch).count();
            RunTicks([until] { return ClockDueNs() > until; });
        }
        hold.lock();
    }
    converter.SetFeeding(false);
}

// Direct reads come at the pace the input delivers: rateHz in real time,
// sleeping now and then instead of waiting for each sample. After a pause
// the pace starts afresh.
void PaceDirectRead(uint32_t rateHz) {
    const uint64_t n = producer.directInputs;
    const int64_t now = NowNs();
    int64_t due = producer.directPaceStartNs + static_cast<int64_t>(n * 1000000000u / rateHz);
    if (n == 0 || now - due > 100000000) {
        producer.directPaceStartNs = now - static_cast<int64_t>(n * 1000000000u / rateHz);
        due = now;
    }
    if (due > now + 10000000) std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
}

uint8_t DirectCaptureRead() {
    if (!producer.captureFailed && !AudioCaptureRunning()) {
        producer.captureFailed = !AudioCaptureStart();
        producer.nextDirectCapture = 0;
    }
    if (!producer.captureFailed) {
        // A reader that fell behind the kept second goes on from now.
        const uint64_t captured = AudioCapturedFrames();
        if (captured > producer.nextDirectCapture + kAudioRateHz / 2) producer.nextDirectCapture = captured;
        uint8_t value = kSilence;
        if (AudioCapturedFrame(producer.nextDirectCapture, kCaptureWaitMs, value)) {
            ++producer.nextDirectCapture;
            return value;
        }
        // The input stalled or went away: silence from now on.
        AudioCaptureStop();
        producer.captureFailed = true;
    }
    PaceDirectRead(kAudioRateHz);
    ++producer.directInputs;
    return kSilence;
}

uint8_t TickCaptureRead() {
    const uint64_t n = producer.tickInputs++;
    if (producer.captureStalled || !AudioCaptureRunning()) return kSilence;
    const uint64_t index = producer.captureBase + n * TickDivisor() * kAudioRateHz / kTimerClockHz;
    uint8_t value = kSilence;
    if (!AudioCapturedFrame(index, kCaptureWaitMs, value)) producer.captureStalled = true;
    return value;
}

void Complain(const char* variable, const std::string& path, const char* what) {
    std::string line = std::string("tracvox: ") + variable + "=" + path + ": " + what + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace

TickProducer::TickProducer() = default;

TickProducer::~TickProducer() { StopTicks(); }

void TickProducer::PlaceCard() {
    const char* where = std::getenv("TRACVOX_SB");
    uint16_t port = 0;
    if (where != nullptr && std::strcmp(where, "220") == 0)
        port = 0x220;
    else if (where != nullptr && std::strcmp(where, "240") == 0)
        port = 0x240;
    else if (where == nullptr || std::strcmp(where, "none") != 0)
        port = AudioOutputAvailable() ? 0x220 : 0;
    producer.card.SetInputSource(TickBackendCardInput);
    if (port == 0) return;
    MapPorts(port, VirtualCard::kPortCount, &producer.card);
    producer.directInputs = 0;
    producer.inputFile.Close();
    producer.output.Close();
    if (const char* in = std::getenv("TRACVOX_SB_IN"); in != nullptr && in[0] != '\0') {
        if (!producer.inputFile.Open(in))
            Complain("TRACVOX_SB_IN", in, "not a readable sound file; the input device is used");
    }
    if (const char* out = std::getenv("TRACVOX_SB_OUT"); out != nullptr && out[0] != '\0') {
        if (!producer.output.Open(out, static_cast<int>(kAudioRateHz)))
            Complain("TRACVOX_SB_OUT", out, "cannot be written; nothing is recorded");
    }
}

void TickProducer::StartTicks() {
    converter.Clear();
    producer.stop = false;
    producer.emittedTicks = 0;
    producer.emittedFrames = 0;
    producer.tickInputs = 0;
    producer.captureStalled = false;
    producer.captureBase = AudioCaptureRunning() ? AudioCapturedFrames() : 0;
    producer.deviceMode = AudioOutputAvailable();
    producer.clockStartNs = NowNs();
    if (producer.deviceMode) AddAudioSource(&converter);
    producer.thread = std::thread(ProducerLoop);
}

void TickProducer::StopTicks() {
    if (!producer.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(producer.lock);
        producer.stop = true;
    }
    producer.wake.notify_all();
    producer.thread.join();
    RemoveAudioSource(&converter);
    converter.Clear();
    FlushOutputFile();
    producer.output.Sync();
}

void TickProducer::ResumeTicks() { NotifyProducer(); }

uint8_t TickProducer::CardInput(bool duringTick) {
    producer.lastInputNs = NowNs();
    if (producer.inputFile.IsOpen()) {
        if (duringTick) return producer.inputFile.NextTick(TickDivisor());
        PaceDirectRead(producer.inputFile.RateHz());
        ++producer.directInputs;
        return producer.inputFile.NextDirect();
    }
    return duringTick ? TickCaptureRead() : DirectCaptureRead();
}

int TickProducer::InputIdleCloseInMs() {
    if (!AudioCaptureRunning()) return -1;
    const int64_t idleNs = NowNs() - producer.lastInputNs;
    const int64_t leftNs = std::chrono::nanoseconds(kInputIdleTime).count() - idleNs;
    return leftNs <= 0 ? 0 : static_cast<int>(leftNs / 1000000) + 1;
}

void ResetTickProducer() {
    producer.output.Close();
    producer.inputFile.Close();
    producer.captureFailed = false;
    producer.directInputs = 0;
    producer.nextDirectCapture = 0;
}

void TickProducer::CloseIdleInput() {
    if (InputIdleCloseInMs() == 0) {
        AudioCaptureStop();
        producer.captureFailed = false;
    }
}
