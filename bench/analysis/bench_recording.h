#pragma once
// The recording the tempo benchmarks analyse: a kick on every beat at 124 BPM, an
// off-beat hat, and a noise floor.

#include "analysis/signals.h"

#include <cstddef>
#include <random>
#include <vector>

inline std::vector<float> bench_recording(double seconds, int sr)
{
    std::vector<float> signal = test_signals::click_track(124, seconds, sr, 0.6f);
    const std::vector<float> hats = test_signals::click_track(124, seconds, sr, 0.15f);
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
