/*
 * Estimates a tempo from the rhythm of loudness rises. The signal is mixed to mono and reduced to
 * one novelty value per HOP samples, and that curve is correlated with itself at the lags of
 * plausible beat periods. Peaks of the correlation are ranked, refined to fractions of a frame and
 * turned into BPM, from which one is chosen and moved by octaves into the accepted range. Scores
 * are indexed from the first lag, so the same offset has to reach both the correlation and the
 * refinement.
 */
#include "analysis/tempo_estimator.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace tempo_estimator {

// Returns positions in increasing order. A flat top counts once, at its middle rounded down: 1, 3,
// 3, 3, 2 gives position 2. The first and last positions are never peaks, nor is a plateau that
// runs into the end.
std::vector<std::size_t> local_maxima(std::span<const double> x)
{
    std::vector<std::size_t> peaks;
    const std::size_t n = x.size();
    if (n < 3)
        return peaks;
    std::size_t i = 1;
    while (i < n - 1) {
        if (x[i - 1] < x[i]) {
            // Walk over a flat top to the next value that differs (the last position at most).
            std::size_t ahead = i + 1;
            while (ahead < n - 1 && x[ahead] == x[i])
                ++ahead;
            if (x[ahead] < x[i]) {
                peaks.push_back((i + ahead - 1) / 2);
                i = ahead;  // x[ahead] lies below its left neighbour: no maximum there
            }
        }
        ++i;
    }
    return peaks;
}

// Interpolates linearly between neighbouring ranks and reorders `values`, so pass a copy if their
// order matters. With 101 values and q = 99.5, p is 99.5 and the result lies midway between the
// two largest.
double percentile(std::span<double> values, double q)
{
    const std::size_t n = values.size();
    if (n == 0)
        return 0.0;
    const double p = static_cast<double>(n - 1) * q / 100.0;
    const double floor_p = std::floor(p);
    const auto lo = static_cast<std::size_t>(floor_p);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(lo), values.end());
    const double v_lo = values[lo];
    const double fraction = p - floor_p;
    if (lo + 1 >= n || fraction == 0.0)
        return v_lo;
    // Everything after position lo is at least v_lo; the next rank is the smallest of them.
    const double v_hi = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(lo + 1), values.end());
    return v_lo + fraction * (v_hi - v_lo);
}

std::vector<double> onset_curve(std::span<const float> mono)
{
    const std::size_t frames = mono.size() / HOP;
    std::vector<double> novelty(frames, 0.0);
    double previous = 0.0;
    for (std::size_t k = 0; k < frames; ++k) {
        const float* frame = mono.data() + k * HOP;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        // Reads four samples per step, so HOP must be a multiple of four or the last step would
        // pass the end of the frame.
        for (std::size_t i = 0; i < HOP; i += 4) {
            const double a = frame[i], b = frame[i + 1], c = frame[i + 2], d = frame[i + 3];
            s0 += a * a;
            s1 += b * b;
            s2 += c * c;
            s3 += d * d;
        }
        const double envelope = std::sqrt((s0 + s1 + s2 + s3) / static_cast<double>(HOP) + 1e-12);
        // Only rises count, as attacks matter and decays do not. The first frame has no
        // predecessor and gets 0, otherwise audio that starts loud would look like an onset.
        novelty[k] = k == 0 ? 0.0 : std::max(0.0, envelope - previous);
        previous = envelope;
    }
    if (frames == 0)
        return novelty;

    std::vector<double> scratch(novelty);
    const double cap = percentile(scratch, 99.5);
    // Clipping keeps a few very loud hits from dominating the correlation. A cap of zero means
    // that nearly all frames have no rise, and clipping to it would erase the few that do.
    if (cap > 0.0) {
        for (double& v : novelty)
            v = std::min(v, cap);
    }
    // Without removing the mean, its square would add a constant to the products at every lag and
    // blur the peaks.
    const double mean = std::accumulate(novelty.begin(), novelty.end(), 0.0) / static_cast<double>(frames);
    for (double& v : novelty)
        v -= mean;
    return novelty;
}

double population_std(std::span<const double> x)
{
    if (x.empty())
        return 0.0;
    const double n = static_cast<double>(x.size());
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / n;
    double squares = 0.0;
    for (const double v : x)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / n);
}

std::vector<double> autocorrelation(std::span<const double> x, std::size_t first, std::size_t last)
{
    const std::size_t m = x.size();
    if (last < first || last >= m)
        throw std::invalid_argument("autocorrelation lags out of range");
    std::vector<double> ac(last - first + 1, 0.0);
    const double* v = x.data();
    // Four lags at a time for independent accumulators; each lag still sums its
    // products in increasing n, exactly as a lag-by-lag loop would.
    std::size_t lag = first;
    for (; lag + 3 <= last; lag += 4) {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        const std::size_t common = m - (lag + 3);  // n < common is valid for all four lags
        for (std::size_t n = 0; n < common; ++n) {
            const double a = v[n];
            s0 += a * v[n + lag];
            s1 += a * v[n + lag + 1];
            s2 += a * v[n + lag + 2];
            s3 += a * v[n + lag + 3];
        }
        // Adds the products that the shorter sums lack. With m = 10 and lag = 2, `common` is 5 and
        // n runs over 5, 6, 7: the first lag takes all three, the second 5 and 6, the third only
        // 5.
        for (std::size_t n = common; n < m - lag; ++n) {
            const double a = v[n];
            s0 += a * v[n + lag];
            if (n < m - lag - 1)
                s1 += a * v[n + lag + 1];
            if (n < m - lag - 2)
                s2 += a * v[n + lag + 2];
        }
        ac[lag - first] = s0;
        ac[lag - first + 1] = s1;
        ac[lag - first + 2] = s2;
        ac[lag - first + 3] = s3;
    }
    for (; lag <= last; ++lag) {
        double s = 0.0;
        for (std::size_t n = 0; n < m - lag; ++n)
            s += v[n] * v[n + lag];
        ac[lag - first] = s;
    }
    return ac;
}

// Covers beat periods from 200 down to 55 BPM, in novelty frames. At 44100 Hz the bounds are 206
// and 752. A short curve lowers `last`, possibly below `first`, so the caller must compare them
// before use.
LagRange lag_range(int sr, std::size_t frames)
{
    // rate = sr / 64 frames per second; rate * 60 / 200 = sr * 60 / 12800 and
    // rate * 60 / 55 = sr * 60 / 3520, floored exactly in integers.
    const long long rate60 = static_cast<long long>(sr) * 60;
    const long long first = std::max<long long>(2, rate60 / 12800);
    const long long last = std::min<long long>(static_cast<long long>(frames) - 2, rate60 / 3520 + 1);
    return {first, last};
}

std::vector<std::size_t> rank_peaks(std::span<const double> scores)
{
    std::vector<std::size_t> peaks = local_maxima(scores);
    // Scores that only rise or fall have no inner peak; their largest value then stands in, so
    // non-empty scores always yield a candidate.
    if (peaks.empty() && !scores.empty())
        peaks.push_back(static_cast<std::size_t>(std::max_element(scores.begin(), scores.end()) - scores.begin()));
    // Equal scores keep the shorter lag, the faster tempo, in front.
    std::stable_sort(peaks.begin(), peaks.end(),
                     [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
    if (peaks.size() > MAX_RANKED)
        peaks.resize(MAX_RANKED);
    return peaks;
}

std::vector<Candidate> refine(std::span<const double> scores, std::span<const std::size_t> ranked,
                              long long minlag, double frame_rate)
{
    std::vector<Candidate> candidates;
    candidates.reserve(ranked.size());
    for (const std::size_t j : ranked) {
        double lag = static_cast<double>(minlag + static_cast<long long>(j));
        // Places the peak at the vertex of a parabola through three scores: 1, 3, 2 shifts the lag
        // by 0.5 * (1 - 2) / -3, about +0.17, towards the higher neighbour. Edge positions lack a
        // neighbour and keep their whole lag.
        if (j > 0 && j + 1 < scores.size()) {
            const double y1 = scores[j - 1], y2 = scores[j], y3 = scores[j + 1];
            const double d = y1 - 2.0 * y2 + y3;
            if (std::fabs(d) > 1e-12)
                lag += std::clamp(0.5 * (y1 - y3) / d, -1.0, 1.0);
        }
        candidates.push_back({60.0 * frame_rate / lag, scores[j]});
    }
    return candidates;
}

double choose_tempo(std::span<const Candidate> candidates)
{
    if (candidates.empty())
        throw std::invalid_argument("no tempo candidates");
    const Candidate* best = nullptr;
    // A candidate within 70 to 140 BPM wins even over a stronger one outside; the front of the
    // list, the strongest, is used only when none lies there.
    for (const Candidate& c : candidates) {
        if (c.bpm >= 70.0 && c.bpm <= 140.0 && (best == nullptr || c.score > best->score))
            best = &c;
    }
    double tempo = best != nullptr ? best->bpm : candidates.front().bpm;
    // Must come before the loops: doubling zero or halving infinity would never end.
    if (!(tempo > 0.0) || !std::isfinite(tempo))
        throw std::invalid_argument("tempo candidate is not a positive number");
    // The loops cannot undo each other: halving stops above 80 and doubling stops below 130. So
    // 190 becomes 95 and 60 becomes 120, while 150 stays.
    while (tempo > 160.0)
        tempo /= 2.0;
    while (tempo < 65.0)
        tempo *= 2.0;
    return round_to_tenth(tempo);
}

}  // namespace tempo_estimator

double estimate_bpm(PcmView samples, int sr)
{
    using namespace tempo_estimator;
    // Checked first because a rate of zero or less would make the length test below pass for any
    // signal.
    if (sr <= 0)
        throw std::invalid_argument("sample rate must be positive");

    std::vector<float> mixed;
    const std::span<const float> mono = to_mono(samples, mixed);
    if (!usable_signal(mono, sr))
        throw TempoError("No usable audio signal. Check the selected input and level.");

    const std::vector<double> novelty = onset_curve(mono);
    // Steady sound has almost no changes in level, so its curve is nearly flat and its peaks would
    // be noise.
    if (population_std(novelty) < 1e-7)
        throw TempoError("No detectable rhythmic transients in this recording.");

    const std::size_t frames = novelty.size();
    const LagRange lags = lag_range(sr, frames);
    if (lags.last <= lags.first)
        throw TempoError("Insufficient rhythmic information.");

    std::vector<double> scores = autocorrelation(novelty, static_cast<std::size_t>(lags.first),
                                                 static_cast<std::size_t>(lags.last));
    // Longer lags sum fewer products and would score lower for that alone: with 2756 frames, lag
    // 206 has 2550 products and lag 752 has 2004. Dividing by the count makes them comparable.
    for (std::size_t j = 0; j < scores.size(); ++j) {
        const long long products = static_cast<long long>(frames) - (lags.first + static_cast<long long>(j));
        scores[j] /= static_cast<double>(std::max<long long>(1, products));
    }

    const std::vector<std::size_t> ranked = rank_peaks(scores);
    const double frame_rate = static_cast<double>(sr) / static_cast<double>(HOP);
    const std::vector<Candidate> candidates = refine(scores, ranked, lags.first, frame_rate);
    return choose_tempo(candidates);
}
