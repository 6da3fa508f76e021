#pragma once
// Test signals made on the spot: click tracks, tones and silence, 32-bit float mono.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace test_signals {

// A steady click track: a 50 ms decaying 1 kHz burst on every beat, starting at 0.
inline std::vector<float> click_track(double bpm, double seconds, int sr, float amplitude = 0.8f)
{
    const auto n = static_cast<std::size_t>(seconds * sr);
    std::vector<float> out(n, 0.0f);
    const double period = 60.0 / bpm * sr;
    const auto burst = static_cast<std::size_t>(0.05 * sr);
    for (double onset = 0.0; onset < static_cast<double>(n); onset += period) {
        const auto start = static_cast<std::size_t>(std::lround(onset));
        for (std::size_t i = 0; i < burst && start + i < n; ++i) {
            const double t = static_cast<double>(i) / sr;
            out[start + i] += static_cast<float>(amplitude * std::exp(-t / 0.01) *
                                                 std::sin(2.0 * std::numbers::pi * 1000.0 * t));
        }
    }
    return out;
}

// A tone of constant loudness: a whole number of periods in every 64-sample frame,
// so every frame has exactly the same level.
inline std::vector<float> steady_tone(double seconds, int sr, float amplitude = 0.5f)
{
    const auto n = static_cast<std::size_t>(seconds * sr);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 4.0 * static_cast<double>(i % 64) / 64.0));
    return out;
}

// Interleaves two mono signals of equal length into rows of two channels.
inline std::vector<float> interleave(const std::vector<float>& left, const std::vector<float>& right)
{
    std::vector<float> out(left.size() * 2);
    for (std::size_t i = 0; i < left.size(); ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return out;
}

}  // namespace test_signals
