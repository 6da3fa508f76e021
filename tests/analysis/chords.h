#pragma once
// Chord progressions made on the spot for the key tests: a soft-edged synth, 32-bit float mono.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace test_chords {

// A chord progression played by a soft-edged synth (five harmonics per note, each chord
// fading in and out over 20 ms) with a bass note an octave and more below the chord's
// root. `chords` are MIDI notes, the first of each the root; `cents` detunes everything.
inline std::vector<float> progression(const std::vector<std::vector<int>>& chords, double seconds_per_chord, double seconds,
                               int sr, double cents = 0.0)
{
    const auto n = static_cast<std::size_t>(seconds * sr);
    std::vector<float> out(n, 0.0f);
    const auto per_chord = static_cast<std::size_t>(seconds_per_chord * sr);
    const auto edge = static_cast<std::size_t>(0.02 * sr);
    for (std::size_t start = 0, index = 0; start < n; start += per_chord, ++index) {
        const std::vector<int>& chord = chords[index % chords.size()];
        std::vector<int> notes = chord;
        notes.push_back(chord.front() - 24);  // the bass
        for (std::size_t i = 0; i < per_chord && start + i < n; ++i) {
            const double t = static_cast<double>(i) / sr;
            const double envelope = std::min({1.0, static_cast<double>(i) / edge, static_cast<double>(per_chord - i) / edge});
            double v = 0.0;
            for (std::size_t k = 0; k < notes.size(); ++k) {
                const double hz = 440.0 * std::pow(2.0, (notes[k] - 69 + cents / 100.0) / 12.0);
                const double level = k + 1 == notes.size() ? 0.12 : 0.06;
                for (int h = 1; h <= 5; ++h)
                    v += level / h * std::sin(2.0 * std::numbers::pi * hz * h * t);
            }
            out[start + i] += static_cast<float>(envelope * v);
        }
    }
    return out;
}

// The triad on `root` (a MIDI note, 60 = middle C), minor or major.
inline std::vector<int> triad(int root, bool minor)
{
    return {root, root + (minor ? 3 : 4), root + 7};
}

}  // namespace test_chords
