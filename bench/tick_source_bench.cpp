// The sound card's tick source in real time: the producer thread paced by
// SDL's dummy device (or by the clock without one), as in a real run.
// Counters: the ticks run, and the CPU time of the whole process as a
// percentage of one core over the wall time (getrusage).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>

#include "harness/real_time_host.h"
#include "platform/audio_engine.h"
#include "shell/program_state.h"
#include "song/song.h"
#include "sound/playback.h"
#include "sound/recording.h"
#include "sound/sample_timer.h"
#include "sound/sound_blaster.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs body with the card at 220h and reports ticks and CPU.
template <typename Body>
void Measure(benchmark::State& state, bool device, Body body) {
    setenv("SDL_AUDIODRIVER", device ? "dummy" : "no-such-driver", 1);
    setenv("TRACVOX_SB", "220", 1);
    for (auto _ : state) {
        AudioShutdown();
        RealTimeHost host;
        SetActiveHost(&host);
        ResetProgramState();
        SbPort = ProbeSoundBlaster();
        const double cpu0 = CpuSeconds();
        const auto t0 = Clock::now();
        body(host);
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["ticks"] = static_cast<double>(TickCount());
        state.counters["wall_s"] = wall;
        state.counters["cpu_pct"] = 100 * (CpuSeconds() - cpu0) / wall;
        ResetProgramState();
        SetActiveHost(nullptr);
    }
}

// A looped 60000-byte voice played for 3 s: 66288 ticks at 22050 Hz
// (divisor 54, 22095.9 a second).
void LoopedVoiceFor3s(benchmark::State& state) {
    const auto rateHz = static_cast<uint16_t>(state.range(0));
    Measure(state, state.range(1) != 0, [rateHz](RealTimeHost& host) {
        for (uint32_t i = 0; i < 60000; ++i) SampleBuffer[i] = static_cast<uint8_t>(i);
        host.keyAt = Clock::now() + std::chrono::seconds(3);
        PlaySample(rateHz, 60000, 0, 30000);
    });
}
BENCHMARK(LoopedVoiceFor3s)
    ->Args({22050, 1})
    ->Args({22050, 0})
    ->Args({8000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// 16000 bytes at 8000 Hz: 16000 ticks of 149 / 1193180 s, 1.998 s.
void Record16000BytesAt8000Hz(benchmark::State& state) {
    Measure(state, true, [](RealTimeHost& host) {
        TransferEnd = 16000;
        TransferPosition = 0;
        TransferDone = 0;
        StartSampleTimer(RecordTick, 8000);
        while (TransferDone == 0) host.WaitKeyOrWake(-1);
        StopSampleTimer();
        if (TransferPosition != 16000) std::abort();
    });
}
BENCHMARK(Record16000BytesAt8000Hz)->Iterations(1)->Unit(benchmark::kMillisecond);

// The level meter's loop for 5 s without an input device: silence read at
// 48000 samples a second.
void LevelMeterFor5s(benchmark::State& state) {
    Measure(state, true, [](RealTimeHost& host) {
        host.keyAt = Clock::now() + std::chrono::seconds(5);
        uint64_t reads = 0;
        while (!host.KeyWaiting()) {
            LevelMeterStep(static_cast<uint8_t>(std::abs(ReadAdcSample() - 128) / 3));
            ++reads;
        }
        if (reads < 5 * 40000) std::abort();
    });
}
BENCHMARK(LevelMeterFor5s)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
