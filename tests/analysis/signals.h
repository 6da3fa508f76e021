#pragma once
// Test signals made on the spot: click tracks, tones and silence, 32-bit float mono.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>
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

// Reproducible white noise, uniform in -amplitude ... amplitude (its own generator, so the
// same on every platform).
inline std::vector<float> white_noise(double seconds, int sr, float amplitude = 0.3f, std::uint32_t seed = 1)
{
    std::vector<float> out(static_cast<std::size_t>(seconds * sr));
    std::uint32_t state = seed;
    for (float& v : out) {
        state = state * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

// One bar of drums, one character per sixteenth note in each line ('x' a hit, anything
// else none). The hat line is played at `hat_gain` times its usual level.
struct DrumBar {
    std::string kick;
    std::string snare;
    std::string hats;
    float hat_gain = 1.0f;
    // Where the second eighth of each beat falls, as a fraction of the beat: 0.5 straight,
    // about 0.62 for a swung groove.
    double swing = 0.5;
};

// The bar played over and over at `bpm` for `seconds`: a kick (a falling 120 -> 50 Hz sine
// with a beater click),
// a snare (a noise burst over a 180 Hz body) and a hat (short bright noise), clipped to +-1.
inline std::vector<float> drum_loop(double bpm, double seconds, int sr, const DrumBar& bar, float gain = 1.0f)
{
    const auto n = static_cast<std::size_t>(seconds * sr);
    std::vector<float> out(n, 0.0f);
    const std::vector<float> noise = white_noise(0.3, sr, 1.0f, 7);
    const double beat = 60.0 / bpm * sr;
    const auto add = [&](double at, char kind) {
        const auto start = static_cast<std::size_t>(std::lround(at));
        const auto length = static_cast<std::size_t>((kind == 'k' ? 0.25 : 0.15) * sr);
        double phase = 0.0;
        float previous = 0.0f;
        for (std::size_t i = 0; i < length && start + i < n && i < noise.size(); ++i) {
            const double t = static_cast<double>(i) / sr;
            double v = 0.0;
            if (kind == 'k') {
                phase += 2.0 * std::numbers::pi * (50.0 + 70.0 * std::exp(-t / 0.03)) / sr;
                v = 0.9 * std::exp(-t / 0.08) * std::sin(phase) + 0.3 * std::exp(-t / 0.003) * noise[i];
            } else if (kind == 's') {
                v = 0.5 * std::exp(-t / 0.06) * noise[i] + 0.3 * std::exp(-t / 0.04) * std::sin(2.0 * std::numbers::pi * 180.0 * t);
            } else {
                v = 0.1 * bar.hat_gain * std::exp(-t / 0.02) * (noise[i] - previous);
                previous = noise[i];
            }
            out[start + i] += static_cast<float>(v);
        }
    };
    const std::size_t steps = bar.kick.size();
    const double bar_length = beat * static_cast<double>(steps) / 4.0;
    for (double bar_start = 0.0; bar_start < static_cast<double>(n); bar_start += bar_length) {
        for (std::size_t step = 0; step < steps; ++step) {
            double offset = static_cast<double>(step) / 4.0;
            if (step % 4 == 2)
                offset += bar.swing - 0.5;
            const double at = bar_start + offset * beat;
            if (step < bar.kick.size() && bar.kick[step] == 'x')
                add(at, 'k');
            if (step < bar.snare.size() && bar.snare[step] == 'x')
                add(at, 's');
            if (step < bar.hats.size() && bar.hats[step] == 'x')
                add(at, 'h');
        }
    }
    for (float& v : out)
        v = std::clamp(v * gain, -1.0f, 1.0f);
    return out;
}

}  // namespace test_signals
