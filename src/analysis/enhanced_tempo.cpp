#include "analysis/enhanced_tempo.h"

#include "analysis/bpm_engine.h"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numbers>
#include <numeric>

namespace enhanced_tempo {

namespace {

const char* const NO_TRANSIENTS = "No detectable rhythmic transients in this recording.";
const char* const TOO_SHORT = "Insufficient rhythmic information.";

// Band edges in bins of the 256-point spectrum (43 Hz apart at 11025 Hz), roughly equal
// steps on a logarithmic frequency scale: 43 Hz ... 5.5 kHz in 20 bands.
constexpr std::array<int, 21> BAND_EDGES = {1,  2,  3,  4,  5,  6,  8,  10, 12, 15, 18,
                                            22, 27, 33, 40, 49, 60, 73, 89, 108, 128};
constexpr std::size_t BANDS = BAND_EDGES.size() - 1;

// Band energies relative to the recording's mean band energy are compressed by
// ln(1 + COMPRESSION * e): logarithmic above -20 dB, linear (no rises from noise) below.
constexpr double COMPRESSION = 100.0;

// The onset strength is low-pass filtered (cut-off about 7 Hz) before its periodicity is
// measured: 9 taps at 172 frames a second, a 50 ms span.
constexpr std::size_t SMOOTH_TAPS = 9;
constexpr double SMOOTH_CUTOFF_HZ = 7.0;

// The strongest peaks of a window's enhanced autocorrelation that compete in that window.
constexpr std::size_t PEAKS_PER_WINDOW = 10;

// The tempo histogram: bins 1/240 octave wide, each window's winner spread by a
// Gaussian with a standard deviation of 1 % of its tempo.
constexpr double BINS_PER_OCTAVE = 240.0;
constexpr double VOTE_SPREAD = 0.01;

// Tempo preference: log-Gaussian centred on 120 BPM, one octave standard deviation.
constexpr double PREFERRED_BPM = 120.0;
constexpr double PREFERENCE_OCTAVES = 1.0;

// The octave decision's pulse-count factor. A pulse train's salience is the mean rise of
// its pulses; a window holds a number of pulses in proportion to the tempo, and a matched
// filter's signal-to-noise ratio grows with the square root of its pulse count, so each
// candidate's salience is weighted by tempo^0.5. Weaker weightings (tempo^0.25) read more
// slow grooves at their beat but as many drum and bass and half-time grooves at half
// their tempo.
constexpr double PULSE_COUNT_EXPONENT = 0.5;

// The lowest input rate analysed, in Hz.
constexpr int MIN_SAMPLE_RATE = 4000;

// Two tempos agree when they are within 4 % of each other.
constexpr double AGREEMENT = 0.04;

// The onset strength has no transients worth measuring when its strongest rise stays
// below this (in nats summed over bands), as for a steady tone.
constexpr double MIN_ONSET = 0.02;

// A real FFT plan of kissfft, freed on scope exit.
class FftPlan {
public:
    FftPlan(int n, bool inverse) : cfg_(kiss_fftr_alloc(n, inverse ? 1 : 0, nullptr, nullptr))
    {
        if (cfg_ == nullptr)
            throw std::bad_alloc();
    }
    ~FftPlan() { kiss_fftr_free(cfg_); }
    FftPlan(const FftPlan&) = delete;
    FftPlan& operator=(const FftPlan&) = delete;

    void forward(const float* in, kiss_fft_cpx* out) const { kiss_fftr(cfg_, in, out); }
    void inverse(const kiss_fft_cpx* in, float* out) const { kiss_fftri(cfg_, in, out); }

private:
    kiss_fftr_cfg cfg_;
};

std::vector<float> hann(std::size_t n)
{
    std::vector<float> w(n);
    for (std::size_t i = 0; i < n; ++i)
        w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                       static_cast<double>(n)));
    return w;
}

// Symmetric low-pass FIR: a Hann-windowed sinc, unit gain at 0 Hz.
std::array<double, SMOOTH_TAPS> smoothing_taps()
{
    std::array<double, SMOOTH_TAPS> taps{};
    const double fc = SMOOTH_CUTOFF_HZ / FRAME_RATE;
    const double half = static_cast<double>(SMOOTH_TAPS - 1) / 2.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < SMOOTH_TAPS; ++i) {
        const double n = static_cast<double>(i) - half;
        const double sinc = n == 0.0 ? 1.0 : std::sin(2.0 * std::numbers::pi * fc * n) / (std::numbers::pi * n) / (2.0 * fc);
        const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * n / (half + 1.0));
        taps[i] = sinc * window;
        sum += taps[i];
    }
    for (double& t : taps)
        t /= sum;
    return taps;
}

double lag_of(double bpm)
{
    return 60.0 * FRAME_RATE / bpm;
}

double bpm_of(double lag)
{
    return 60.0 * FRAME_RATE / lag;
}

double preference(double bpm)
{
    const double octaves = std::log2(bpm / PREFERRED_BPM) / PREFERENCE_OCTAVES;
    return std::exp(-0.5 * octaves * octaves);
}

bool agrees(double a, double b)
{
    return std::fabs(a - b) <= AGREEMENT * b;
}

// Vertex offset of the parabola through three neighbours, within -0.5 ... 0.5.
double parabolic_offset(double y1, double y2, double y3)
{
    const double d = y1 - 2.0 * y2 + y3;
    if (std::fabs(d) < 1e-12)
        return 0.0;
    return std::clamp(0.5 * (y1 - y3) / d, -0.5, 0.5);
}

// One window's periodicity analysis (step 2). `oss` is the whole smoothed onset strength,
// the window starts at `start` and holds `length` frames. Returns the winning tempo, or
// nothing when the window holds no periodicity at all.
class WindowAnalysis {
public:
    explicit WindowAnalysis(std::size_t length)
        : length_(length), nfft_(2 * WINDOW), forward_(static_cast<int>(nfft_), false),
          inverse_(static_cast<int>(nfft_), true), frame_(nfft_), spectrum_(nfft_ / 2 + 1), gac_(nfft_)
    {
        min_lag_ = static_cast<std::size_t>(std::floor(lag_of(MAX_BPM)));
        max_lag_ = static_cast<std::size_t>(std::ceil(lag_of(MIN_BPM)));
        enhanced_.assign(max_lag_ + 2, 0.0);
    }

    std::optional<double> run(std::span<const float> oss, std::size_t start)
    {
        const std::span<const float> x = oss.subspan(start, length_);
        const double mean = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(length_);
        std::fill(frame_.begin(), frame_.end(), 0.0f);
        for (std::size_t i = 0; i < length_; ++i)
            frame_[i] = static_cast<float>(x[i] - mean);
        forward_.forward(frame_.data(), spectrum_.data());
        for (kiss_fft_cpx& c : spectrum_) {
            const float power = c.r * c.r + c.i * c.i;
            c.r = std::sqrt(std::sqrt(power));  // |X|^0.5
            c.i = 0.0f;
        }
        inverse_.inverse(spectrum_.data(), gac_.data());
        if (!(gac_[0] > 0.0f))
            return std::nullopt;

        // Harmonic enhancement: a period is supported by its own multiples.
        const auto at = [&](std::size_t lag) { return lag < length_ ? static_cast<double>(gac_[lag]) : 0.0; };
        for (std::size_t lag = min_lag_ - 1; lag <= max_lag_ + 1; ++lag)
            enhanced_[lag] = at(lag) + at(2 * lag) + at(4 * lag);

        peaks_.clear();
        for (std::size_t lag = min_lag_; lag <= max_lag_; ++lag) {
            const double e = enhanced_[lag];
            if (e > 0.0 && e > enhanced_[lag - 1] && e >= enhanced_[lag + 1])
                peaks_.push_back(lag);
        }
        if (peaks_.empty())
            return std::nullopt;
        const std::size_t keep = std::min(PEAKS_PER_WINDOW, peaks_.size());
        std::partial_sort(peaks_.begin(), peaks_.begin() + static_cast<std::ptrdiff_t>(keep), peaks_.end(),
                          [&](std::size_t a, std::size_t b) { return enhanced_[a] > enhanced_[b]; });
        peaks_.resize(keep);

        // Pulse-train cross-correlation of each candidate at every phase.
        best_max_.clear();
        best_var_.clear();
        lags_.clear();
        for (const std::size_t lag : peaks_) {
            const double period =
                static_cast<double>(lag) + parabolic_offset(enhanced_[lag - 1], enhanced_[lag], enhanced_[lag + 1]);
            const auto [top, spread] = pulse_scores(oss, start, period);
            lags_.push_back(period);
            best_max_.push_back(top);
            best_var_.push_back(spread);
        }
        const double sum_max = std::accumulate(best_max_.begin(), best_max_.end(), 0.0);
        const double sum_var = std::accumulate(best_var_.begin(), best_var_.end(), 0.0);
        if (!(sum_max > 0.0) || !(sum_var > 0.0))
            return std::nullopt;
        std::size_t winner = 0;
        double winner_score = -1.0;
        for (std::size_t i = 0; i < lags_.size(); ++i) {
            const double score = best_max_[i] / sum_max + best_var_[i] / sum_var;
            if (score > winner_score) {
                winner_score = score;
                winner = i;
            }
        }
        return bpm_of(lags_[winner]);
    }

private:
    // The best pulse-train sum over phases and the variance of the sums over phases for a
    // beat period of `period` frames. Pulses: four beats (weight 1), four every-other
    // beats (0.5) and four dotted beats (0.5), starting at each phase of one period.
    std::pair<double, double> pulse_scores(std::span<const float> oss, std::size_t start, double period) const
    {
        static constexpr std::array<std::pair<double, double>, 12> PULSES = {{
            {0.0, 1.0}, {1.0, 1.0}, {2.0, 1.0}, {3.0, 1.0},
            {0.0, 0.5}, {2.0, 0.5}, {4.0, 0.5}, {6.0, 0.5},
            {0.0, 0.5}, {1.5, 0.5}, {3.0, 0.5}, {4.5, 0.5},
        }};
        const auto phases = static_cast<std::size_t>(std::ceil(period));
        const std::size_t size = oss.size();
        double top = 0.0;
        double sum = 0.0;
        double sum_sq = 0.0;
        for (std::size_t phase = 0; phase < phases; ++phase) {
            double s = 0.0;
            for (const auto& [beats, weight] : PULSES) {
                const std::size_t pos = start + phase + static_cast<std::size_t>(std::lround(beats * period));
                if (pos < size)
                    s += weight * oss[pos];
            }
            top = std::max(top, s);
            sum += s;
            sum_sq += s * s;
        }
        const double n = static_cast<double>(phases);
        const double mean = sum / n;
        return {top, std::max(0.0, sum_sq / n - mean * mean)};
    }

    std::size_t length_;
    std::size_t nfft_;
    FftPlan forward_;
    FftPlan inverse_;
    std::vector<float> frame_;
    std::vector<kiss_fft_cpx> spectrum_;
    std::vector<float> gac_;
    std::vector<double> enhanced_;
    std::size_t min_lag_ = 0;
    std::size_t max_lag_ = 0;
    std::vector<std::size_t> peaks_;
    std::vector<double> lags_;
    std::vector<double> best_max_;
    std::vector<double> best_var_;
};

// The tempo histogram over MIN_BPM ... MAX_BPM on a logarithmic axis.
class TempoHistogram {
public:
    TempoHistogram() : bins_(static_cast<std::size_t>(std::ceil(std::log2(MAX_BPM / MIN_BPM) * BINS_PER_OCTAVE)) + 1, 0.0) {}

    void add(double bpm)
    {
        const double centre = position(bpm);
        const double sigma = std::log2(1.0 + VOTE_SPREAD) * BINS_PER_OCTAVE;
        const auto reach = static_cast<long>(std::ceil(3.0 * sigma));
        const auto middle = static_cast<long>(std::lround(centre));
        for (long i = middle - reach; i <= middle + reach; ++i) {
            if (i < 0 || i >= static_cast<long>(bins_.size()))
                continue;
            const double d = (static_cast<double>(i) - centre) / sigma;
            bins_[static_cast<std::size_t>(i)] += std::exp(-0.5 * d * d);
        }
    }

    std::size_t size() const { return bins_.size(); }
    std::size_t largest() const
    {
        return static_cast<std::size_t>(std::max_element(bins_.begin(), bins_.end()) - bins_.begin());
    }
    double operator[](std::size_t i) const { return bins_[i]; }
    double tempo(double position) const { return MIN_BPM * std::exp2(position / BINS_PER_OCTAVE); }
    double position(double bpm) const { return std::log2(bpm / MIN_BPM) * BINS_PER_OCTAVE; }

    // The largest value within `ratio` of `bpm` (0 when out of range).
    double around(double bpm, double ratio) const
    {
        const double lo = std::max(0.0, std::ceil(position(bpm * (1.0 - ratio))));
        const double hi = std::min(static_cast<double>(bins_.size()) - 1.0, std::floor(position(bpm * (1.0 + ratio))));
        double best = 0.0;
        for (double i = lo; i <= hi; i += 1.0)
            best = std::max(best, bins_[static_cast<std::size_t>(i)]);
        return best;
    }

private:
    std::vector<double> bins_;
};

// How far the onsets at the best phase of a pulse train with `period` frames rise above
// the window's mean onset strength (positions between frames are interpolated).
double pulse_salience(std::span<const float> x, double period)
{
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
    const auto phases = static_cast<std::size_t>(std::ceil(period));
    const double last = static_cast<double>(x.size() - 1);
    double best = -1e300;
    for (std::size_t phase = 0; phase < phases; ++phase) {
        double sum = 0.0;
        std::size_t count = 0;
        for (double pos = static_cast<double>(phase); pos <= last; pos += period) {
            const auto i = static_cast<std::size_t>(pos);
            const double frac = pos - static_cast<double>(i);
            sum += i + 1 < x.size() ? x[i] + frac * (x[i + 1] - x[i]) : x[i];
            ++count;
        }
        if (count > 0)
            best = std::max(best, sum / static_cast<double>(count));
    }
    return best - mean;
}

// `samples` at ANALYSIS_RATE: the samples themselves, or resampled into `storage`.
std::span<const float> at_analysis_rate(std::span<const float> samples, int sample_rate, std::vector<float>& storage)
{
    if (sample_rate == ANALYSIS_RATE)
        return samples;
    const auto [up, down] = bpm_engine::resampling_factors(sample_rate, ANALYSIS_RATE);
    storage = bpm_engine::resample_rational(samples, up, down);
    return storage;
}

}  // namespace

std::vector<float> onset_strength(std::span<const float> samples)
{
    if (samples.size() < FRAME)
        return {};
    const std::size_t frames = 1 + (samples.size() - FRAME) / HOP;

    // Band energies of every frame.
    const FftPlan fft(static_cast<int>(FRAME), false);
    const std::vector<float> window = hann(FRAME);
    std::vector<float> frame(FRAME);
    std::vector<kiss_fft_cpx> spectrum(FRAME / 2 + 1);
    std::vector<float> energy(frames * BANDS);
    double total = 0.0;
    for (std::size_t m = 0; m < frames; ++m) {
        const float* in = samples.data() + m * HOP;
        for (std::size_t i = 0; i < FRAME; ++i)
            frame[i] = in[i] * window[i];
        fft.forward(frame.data(), spectrum.data());
        float* out = energy.data() + m * BANDS;
        for (std::size_t b = 0; b < BANDS; ++b) {
            float e = 0.0f;
            for (int k = BAND_EDGES[b]; k < BAND_EDGES[b + 1]; ++k)
                e += spectrum[k].r * spectrum[k].r + spectrum[k].i * spectrum[k].i;
            out[b] = e;
            total += e;
        }
    }

    std::vector<float> flux(frames, 0.0f);
    const double reference = total / static_cast<double>(energy.size());
    if (!(reference > 0.0) || !std::isfinite(reference))
        return flux;
    const auto gain = static_cast<float>(COMPRESSION / reference);
    for (float& e : energy)
        e = std::log1p(gain * e);
    for (std::size_t m = 1; m < frames; ++m) {
        const float* now = energy.data() + m * BANDS;
        const float* before = now - BANDS;
        float rise = 0.0f;
        for (std::size_t b = 0; b < BANDS; ++b)
            rise += std::max(0.0f, now[b] - before[b]);
        flux[m] = rise;
    }

    // Zero-phase low-pass: each value becomes the weighted mean of its neighbours.
    static const std::array<double, SMOOTH_TAPS> taps = smoothing_taps();
    constexpr auto half = static_cast<long>(SMOOTH_TAPS / 2);
    std::vector<float> smooth(frames);
    const auto count = static_cast<long>(frames);
    for (long m = 0; m < count; ++m) {
        double s = 0.0;
        for (long t = -half; t <= half; ++t) {
            const long i = m + t;
            if (i >= 0 && i < count)
                s += taps[static_cast<std::size_t>(t + half)] * flux[static_cast<std::size_t>(i)];
        }
        smooth[static_cast<std::size_t>(m)] = static_cast<float>(std::max(0.0, s));
    }
    return smooth;
}

Estimate estimate(std::span<const float> samples, int sample_rate)
{
    // A rate this low carries no drum onsets (and resampling it up would only inflate it).
    if (sample_rate < MIN_SAMPLE_RATE)
        throw TempoError(TOO_SHORT);
    std::vector<float> resampled;
    const std::vector<float> oss = onset_strength(at_analysis_rate(samples, sample_rate, resampled));

    // Two periods of the slowest tempo must fit, or no period can be measured.
    const auto longest = static_cast<std::size_t>(std::ceil(lag_of(MIN_BPM)));
    if (oss.size() < 2 * longest + 2)
        throw TempoError(TOO_SHORT);

    const float strongest = *std::max_element(oss.begin(), oss.end());
    if (!(strongest >= MIN_ONSET))
        throw TempoError(NO_TRANSIENTS);

    const std::size_t length = std::min(WINDOW, oss.size());
    const std::size_t windows = 1 + (oss.size() - length) / WINDOW_HOP;
    WindowAnalysis analysis(length);
    TempoHistogram histogram;
    std::vector<double> votes;  // each window's winning tempo
    votes.reserve(windows);
    for (std::size_t w = 0; w < windows; ++w) {
        const std::optional<double> bpm = analysis.run(oss, w * WINDOW_HOP);
        if (bpm) {
            histogram.add(*bpm);
            votes.push_back(*bpm);
        }
    }
    if (votes.empty())
        throw TempoError(NO_TRANSIENTS);

    // The dominant reading: the histogram's strongest peak, made precise by the mean of
    // the windows' readings close to it.
    double bpm = histogram.tempo(static_cast<double>(histogram.largest()));
    double sum = 0.0;
    std::size_t near = 0;
    for (const double v : votes) {
        if (std::fabs(v - bpm) <= 0.02 * bpm) {
            sum += v;
            ++near;
        }
    }
    if (near > 0)
        bpm = sum / static_cast<double>(near);

    // Octave decision among the dominant reading's metrical relatives in range (octaves,
    // and the 3:2 and 3:1 relations a dotted or triple pulse gives): the pulse train that
    // best explains the onsets as a matched filter, weighted by the tempo preference.
    std::vector<std::pair<double, double>> octaves;  // (tempo, score)
    for (const double factor : {0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 1.0, 1.5, 2.0, 3.0, 4.0}) {
        const double candidate = bpm * factor;
        if (candidate < MIN_BPM - 1e-9 || candidate > MAX_BPM + 1e-9)
            continue;
        double salience = 0.0;
        for (std::size_t w = 0; w < windows; ++w)
            salience += pulse_salience(std::span<const float>(oss).subspan(w * WINDOW_HOP, length), lag_of(candidate));
        salience /= static_cast<double>(windows);
        octaves.emplace_back(candidate, std::max(0.0, salience) * std::pow(candidate, PULSE_COUNT_EXPONENT) *
                                            preference(candidate));
    }
    const auto chosen = std::max_element(octaves.begin(), octaves.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    Estimate result;
    result.windows = windows;
    if (chosen != octaves.end() && chosen->second > 0.0) {
        result.bpm = chosen->first;
        for (const auto& [tempo, score] : octaves) {
            const bool adjacent = agrees(tempo, result.bpm * 2.0) || agrees(tempo, result.bpm / 2.0);
            if (adjacent && score / chosen->second > result.alternative_weight) {
                result.alternative_weight = score / chosen->second;
                result.alternative_bpm = tempo;
            }
        }
    } else {
        result.bpm = bpm;
    }

    std::size_t agreeing = 0;
    for (const double v : votes)
        if (agrees(v, result.bpm) || agrees(v, result.bpm / 2.0) || agrees(v, result.bpm * 2.0))
            ++agreeing;
    result.confidence = static_cast<double>(agreeing) / static_cast<double>(windows);
    return result;
}

}  // namespace enhanced_tempo
