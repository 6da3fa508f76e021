// The enhanced tempo estimator through the engine selection on the analyzer's takes:
// 20, 30 and 60 seconds at 11025 Hz (its capture rate) and at 44100 Hz (resampled first).
// Target: at most 60 ms for 60 seconds on one core; time grows in step with the length.
//   enhanced_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include "analysis/bpm_engine.h"
#include "analysis/enhanced_tempo.h"
#include "analysis/tempo_estimator.h"

#include "bench_recording.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

void run(benchmark::State& state, int sr)
{
    const std::vector<float> samples = bench_recording(static_cast<double>(state.range(0)), sr);
    double bpm = 0;
    for (auto _ : state) {
        bpm = bpm_engine::estimate_tempo(samples, sr, estimate_bpm, "Enhanced").bpm();
        benchmark::DoNotOptimize(bpm);
    }
    state.counters["bpm"] = bpm;
    state.counters["samples"] = static_cast<double>(samples.size());
}

void BM_Enhanced11025(benchmark::State& state)
{
    run(state, 11025);
}
BENCHMARK(BM_Enhanced11025)->Arg(20)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_Enhanced44100(benchmark::State& state)
{
    run(state, 44100);
}
BENCHMARK(BM_Enhanced44100)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond);

// The onset-strength stage alone (spectra, bands, flux) on 60 seconds at 11025 Hz.
void BM_EnhancedOnsetStrength60s(benchmark::State& state)
{
    const std::vector<float> samples = bench_recording(60, 11025);
    for (auto _ : state)
        benchmark::DoNotOptimize(enhanced_tempo::onset_strength(samples));
}
BENCHMARK(BM_EnhancedOnsetStrength60s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
