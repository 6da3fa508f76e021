#pragma once
// The "Enhanced" tempo estimator, built on
//   G. Percival and G. Tzanetakis, "Streamlined Tempo Estimation Based on Autocorrelation
//   and Cross-correlation With Pulses", IEEE/ACM Trans. Audio, Speech and Language
//   Processing 22(12), 2014 (onset strength, windowed generalised autocorrelation with
//   harmonic enhancement, pulse-train cross-correlation per window, tempo accumulator);
//   D. P. W. Ellis, "Beat Tracking by Dynamic Programming", J. New Music Research 36(1),
//   2007 (log-Gaussian tempo preference centred on 120 BPM);
//   A. Klapuri, A. Eronen and J. Astola, "Analysis of the Meter of Acoustic Musical
//   Signals", IEEE Trans. Audio, Speech and Language Processing 14(1), 2006 (log-compressed
//   band energies and their rectified differences as the accent signal).
//
// 1. The signal is brought to 11025 Hz and cut into 256-sample Hann frames every 64
//    samples (172.3 frames a second). Each frame's power spectrum is summed into bands
//    on a logarithmic frequency scale; the band energies, taken relative to the
//    recording's mean band energy, are compressed by ln(1 + 100 e). The onset strength
//    is the sum over bands of the rises from one frame to the next, low-pass filtered.
// 2. Over 5.9-second windows, 0.37 s apart: the generalised autocorrelation (the inverse
//    transform of the magnitude spectrum raised to 0.5) is enhanced by adding its values
//    at twice and four times each lag; its ten strongest peaks between 50 and 210 BPM are
//    the window's candidates. Each candidate is cross-correlated with pulse trains (beats,
//    every other beat, and dotted beats) at every phase; the candidate whose best phase
//    and spread over phases are strongest wins the window.
// 3. The winners are accumulated in a tempo histogram whose strongest peak is the
//    dominant reading. The octave decision weighs that reading and its metrical relatives
//    in range (x 1/4, 1/3, 1/2, 2/3, 3/2, 2, 3, 4): for each, a pulse train is laid over
//    every window at its best phase, and how far its pulses rise above the mean onset
//    strength, times the square root of its pulse count (the matched filter's signal-to-
//    noise ratio), times a log-Gaussian preference centred on 120 BPM with one octave
//    standard deviation, scores it. The best score wins; the best of the readings one
//    octave away is the alternative.

#include "analysis/pcm.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace enhanced_tempo {

inline constexpr int ANALYSIS_RATE = 11025;   // Hz; other rates are resampled first
inline constexpr std::size_t FRAME = 256;     // samples per spectrum frame
inline constexpr std::size_t HOP = 64;        // samples between frames
inline constexpr double FRAME_RATE = static_cast<double>(ANALYSIS_RATE) / HOP;  // 172.27 frames/s
inline constexpr std::size_t WINDOW = 1024;   // onset frames per periodicity window (5.9 s)
inline constexpr std::size_t WINDOW_HOP = 64; // onset frames between windows (0.37 s)
inline constexpr double MIN_BPM = 50.0;
inline constexpr double MAX_BPM = 210.0;

struct Estimate {
    double bpm = 0.0;         // unrounded
    // Share of the analysis windows whose beat period agrees with bpm (within 4 %,
    // also at half or double): 1 when every part of the recording agrees.
    double confidence = 0.0;
    // The best reading one octave away (bpm / 2 or bpm * 2) in the octave decision and
    // its score relative to the chosen reading's (0 ... 1); absent when neither octave
    // is in range or neither scores above zero.
    std::optional<double> alternative_bpm;
    double alternative_weight = 0.0;
    std::size_t windows = 0;  // analysis windows
};

// The tempo of the mono `samples` at `sample_rate` Hz (resampled to ANALYSIS_RATE when
// different). Pure; safe on any thread. Throws TempoError with a user-facing message
// when the recording has no rhythmic transients, or is too short or its rate too low
// (under 4000 Hz) to measure.
Estimate estimate(std::span<const float> samples, int sample_rate);

// The onset-strength curve (step 1) of a mono signal at ANALYSIS_RATE: one value per
// whole frame, never negative. Empty when the signal is shorter than one frame.
std::vector<float> onset_strength(std::span<const float> samples);

}  // namespace enhanced_tempo
