// The built-in tempo estimator on a 60-second recording at 11025 Hz, the analyzer's
// longest take for this engine. Target: at most 5 ms median.
//   estimator_bench --benchmark_repetitions=20 --benchmark_report_aggregates_only=true

#include "analysis/tempo_estimator.h"

#include "analysis/signals.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// A kick on every beat at 124 BPM, an off-beat hat, and a noise floor.
std::vector<float> sixty_seconds()
{
    constexpr int sr = 11025;
    std::vector<float> signal = test_signals::click_track(124, 60, sr, 0.6f);
    const std::vector<float> hats = test_signals::click_track(124, 60, sr, 0.15f);
    const auto half_beat = static_cast<std::size_t>(60.0 / 124 / 2 * sr);
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    for (std::size_t i = 0; i < signal.size(); ++i) {
        if (i >= half_beat)
            signal[i] += hats[i - half_beat];
        signal[i] += noise(rng);
    }
    return signal;
}

void BM_EstimateBpm60sAt11025(benchmark::State& state)
{
    const std::vector<float> samples = sixty_seconds();
    double bpm = 0;
    for (auto _ : state) {
        bpm = estimate_bpm(samples, 11025);
        benchmark::DoNotOptimize(bpm);
    }
    state.counters["bpm"] = bpm;
    state.counters["samples"] = static_cast<double>(samples.size());
}
BENCHMARK(BM_EstimateBpm60sAt11025)->Unit(benchmark::kMillisecond);

void BM_EstimateBpm60sStereoAt11025(benchmark::State& state)
{
    const std::vector<float> mono = sixty_seconds();
    const std::vector<float> stereo = test_signals::interleave(mono, mono);
    for (auto _ : state)
        benchmark::DoNotOptimize(estimate_bpm(PcmView(stereo, 2), 11025));
}
BENCHMARK(BM_EstimateBpm60sStereoAt11025)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
