// The key engine on the analyzer's takes: 20, 30 and 60 seconds at 11025 Hz (the rate the
// built-in engines record at) and 60 seconds at 44100 Hz (resampled first).
// Target: at most 50 ms for 60 seconds of recorded audio on one core.
//   key_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include "analysis/key_engine.h"

#include "bench_recording.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The tempo benchmarks' drum recording with an A minor chord progression over it
// (Am Dm E Am, a chord every two seconds, three harmonics per note).
std::vector<float> tonal_recording(double seconds, int sr)
{
    std::vector<float> signal = bench_recording(seconds, sr);
    const int chords[4][3] = {{57, 60, 64}, {50, 53, 57}, {52, 56, 59}, {57, 60, 64}};
    for (std::size_t i = 0; i < signal.size(); ++i) {
        const double t = static_cast<double>(i) / sr;
        const auto& chord = chords[static_cast<std::size_t>(t / 2.0) % 4];
        double v = 0;
        for (int note : chord) {
            const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            for (int h = 1; h <= 3; ++h)
                v += 0.05 / h * std::sin(2.0 * std::numbers::pi * hz * h * t);
        }
        signal[i] += static_cast<float>(v);
    }
    return signal;
}

void run(benchmark::State& state, int sr)
{
    const std::vector<float> samples = tonal_recording(static_cast<double>(state.range(0)), sr);
    int code = -1;
    for (auto _ : state) {
        const key_engine::KeyEstimate estimate = key_engine::estimate(samples, sr);
        code = estimate.key ? estimate.key->code() : -1;
        benchmark::DoNotOptimize(code);
    }
    state.counters["key"] = code;
}

void BM_Key11025(benchmark::State& state)
{
    run(state, 11025);
}
BENCHMARK(BM_Key11025)->Arg(20)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_Key44100(benchmark::State& state)
{
    run(state, 44100);
}
BENCHMARK(BM_Key44100)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
