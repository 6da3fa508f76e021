#pragma once
// The built-in ("Original") tempo estimator: onset strength from a 64-sample RMS
// envelope, its autocorrelation searched between 200 and 55 BPM, parabolic peak
// refinement, and a 70-140 BPM preference window with octave folding.

#include "analysis/pcm.h"

#include <cstddef>
#include <span>
#include <vector>

// The tempo of `samples` (mono, or rows of channels that are averaged) recorded at
// `sr` Hz, in BPM rounded to one decimal. Pure; safe to call from any thread.
// Throws TempoError with the user-facing message when the recording holds no usable
// signal, no rhythmic transients, or too little rhythmic information.
double estimate_bpm(PcmView samples, int sr);

// The steps of the estimator, exposed so they can be checked one by one.
namespace tempo_estimator {

inline constexpr std::size_t HOP = 64;       // frame length and frame step, in samples
inline constexpr std::size_t MAX_RANKED = 12;

struct Candidate {
    double bpm;
    double score;
};

// Positions of all local maxima, increasing. A flat top counts once, at its middle
// (the lower middle for an even run); the first and last positions never count.
std::vector<std::size_t> local_maxima(std::span<const double> x);

// The q-th percentile of `values` with linear interpolation between the nearest ranks.
// `values` is reordered. Returns 0 for an empty sequence.
double percentile(std::span<double> values, double q);

// Onset strength of the whole frames of `mono`: the rectified first difference of the
// frames' RMS levels, clipped at its 99.5th percentile when that is above zero, mean removed.
std::vector<double> onset_curve(std::span<const float> mono);

// Population standard deviation (divisor n); 0 for an empty sequence.
double population_std(std::span<const double> x);

// ac[L] = sum over n of x[n] * x[n + L], for L = first ... last (both included, last < x.size()).
std::vector<double> autocorrelation(std::span<const double> x, std::size_t first, std::size_t last);

// The searched lag range in frames at sample rate `sr` for M frames (may be empty: last <= first).
struct LagRange {
    long long first;
    long long last;
};
LagRange lag_range(int sr, std::size_t frames);

// Peak positions of `scores` ordered by score, highest first, equal scores in position
// order, at most MAX_RANKED of them. Without any local maximum: the first largest score.
std::vector<std::size_t> rank_peaks(std::span<const double> scores);

// Tempo and score of each ranked position, its lag refined by parabolic interpolation
// (never more than one frame) unless it lies at either end of `scores`.
std::vector<Candidate> refine(std::span<const double> scores, std::span<const std::size_t> ranked,
                              long long minlag, double frame_rate);

// The reported tempo: the best-scoring candidate within 70...140 BPM, else the first
// candidate; folded into 65...160 by octaves and rounded to one decimal.
double choose_tempo(std::span<const Candidate> candidates);

}  // namespace tempo_estimator
