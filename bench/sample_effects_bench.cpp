// The sample arithmetic of the four voice effects on a voice of the largest
// size a module holds. Each iteration starts again from the same voice (a
// 61000-byte copy, part of the figure), so no effect works on its own output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "voiceeditor/sample_effects.h"

namespace {

constexpr uint32_t kVoiceBytes = 61000;

// A decaying 440 Hz tone at 8000 Hz with quiet stretches, so the noise gate has runs to find.
const std::vector<uint8_t>& TestVoice() {
    static const std::vector<uint8_t> voice = [] {
        std::vector<uint8_t> v(kVoiceBytes);
        for (uint32_t i = 0; i < kVoiceBytes; ++i) {
            double envelope = (i / 4000) % 2 == 0 ? std::exp(-double(i % 4000) / 800) : 0.01;
            v[i] = static_cast<uint8_t>(128 + 120 * envelope * std::sin(i * 2 * 3.141592653589793 * 440 / 8000));
        }
        return v;
    }();
    return voice;
}

template <typename Effect>
void RunEffect(benchmark::State& state, Effect effect) {
    static uint8_t work[kVoiceBytes];
    for (auto _ : state) {
        std::memcpy(work, TestVoice().data(), kVoiceBytes);
        effect(work);
        benchmark::DoNotOptimize(work);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVoiceBytes);
}

void BM_EliminateNoise(benchmark::State& state) {
    RunEffect(state, [](uint8_t* s) { GateNoise(s, kVoiceBytes, 3, 120); });
}
void BM_ChangeVolume(benchmark::State& state) {
    RunEffect(state, [](uint8_t* s) { ScaleVolume(s, kVoiceBytes, 150); });
}
void BM_CreateEcho(benchmark::State& state) {
    RunEffect(state, [](uint8_t* s) { MixEcho(s, kVoiceBytes, 1000); });
}
void BM_ModulateVoice(benchmark::State& state) {
    RunEffect(state, [](uint8_t* s) { ModulateSamples(s, kVoiceBytes, 60, 8000); });
}
void BM_CopyOnly(benchmark::State& state) {
    RunEffect(state, [](uint8_t*) {});
}

}  // namespace

BENCHMARK(BM_EliminateNoise);
BENCHMARK(BM_ChangeVolume);
BENCHMARK(BM_CreateEcho);
BENCHMARK(BM_ModulateVoice);
BENCHMARK(BM_CopyOnly);
