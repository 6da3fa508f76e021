// The built-in tempo estimator on a 60-second recording at 11025 Hz, the analyzer's
// longest take for this engine. Target: at most 5 ms median.
//   estimator_bench --benchmark_repetitions=20 --benchmark_report_aggregates_only=true

#include "analysis/tempo_estimator.h"

#include "bench_recording.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

void BM_EstimateBpm60sAt11025(benchmark::State& state)
{
    const std::vector<float> samples = bench_recording(60, 11025);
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
    const std::vector<float> mono = bench_recording(60, 11025);
    const std::vector<float> stereo = test_signals::interleave(mono, mono);
    for (auto _ : state)
        benchmark::DoNotOptimize(estimate_bpm(PcmView(stereo, 2), 11025));
}
BENCHMARK(BM_EstimateBpm60sStereoAt11025)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
