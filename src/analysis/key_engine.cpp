#include "analysis/key_engine.h"

#include "analysis/bpm_engine.h"
#include "analysis/pcm.h"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <vector>

namespace key_engine {

namespace {

using musical_key::Mode;
using musical_key::MusicalKey;

// The profiles, indexed by the interval above the tonic in semitones.
constexpr std::array<double, 12> MAJOR_PROFILE{1.0, 0.1, 0.45, 0.12, 0.75, 0.5, 0.12, 0.85, 0.12, 0.5, 0.2, 0.4};
constexpr std::array<double, 12> MINOR_PROFILE{1.0, 0.1, 0.45, 0.75, 0.12, 0.5, 0.12, 0.85, 0.5, 0.15, 0.45, 0.25};

// The modes a key may be in: the tonic, third and fifth weigh as in the key's profile, and
// the mode's own sixth, seventh, second or fourth replaces the profile's. The church modes
// are less common in this music than major and minor: a mode's score counts less by its
// PRIOR, so that only a chroma that fits it clearly better picks it.
struct ModeProfile {
    std::array<double, 12> profile;
    Mode mode;
    double prior;
};

constexpr double IN_SCALE = 0.45;
constexpr double OUT_OF_SCALE = 0.12;
constexpr double DORIAN_MIXOLYDIAN_PRIOR = 0.05;
constexpr double PHRYGIAN_LYDIAN_PRIOR = 0.04;

constexpr std::array<double, 12> with(std::array<double, 12> profile, std::size_t raised, std::size_t lowered)
{
    profile[raised] = IN_SCALE;
    profile[lowered] = OUT_OF_SCALE;
    return profile;
}

constexpr std::array<ModeProfile, 7> MODES{{
    // harmonic minor: the leading tone, no minor seventh; as common as the natural minor
    {with(MINOR_PROFILE, 11, 10), Mode::Minor, 0.0},
    {MAJOR_PROFILE, Mode::Major, 0.0},
    {MINOR_PROFILE, Mode::Minor, 0.0},
    // dorian: the major sixth, no minor sixth and no leading tone
    {with(with(MINOR_PROFILE, 9, 8), 10, 11), Mode::Minor, DORIAN_MIXOLYDIAN_PRIOR},
    // mixolydian: the minor seventh, no leading tone
    {with(MAJOR_PROFILE, 10, 11), Mode::Major, DORIAN_MIXOLYDIAN_PRIOR},
    // phrygian: the minor second, no major second and no leading tone
    {with(with(MINOR_PROFILE, 1, 2), 10, 11), Mode::Minor, PHRYGIAN_LYDIAN_PRIOR},
    // lydian: the augmented fourth, no fourth
    {with(MAJOR_PROFILE, 6, 5), Mode::Major, PHRYGIAN_LYDIAN_PRIOR},
}};

// The four triads a frame's chord may be, by the intervals of their third and fifth.
enum Quality : std::size_t { MINOR = 0, MAJOR = 1, DIMINISHED = 2, AUGMENTED = 3 };
constexpr std::array<std::size_t, 4> THIRD{3, 4, 3, 4};
constexpr std::array<std::size_t, 4> FIFTH{7, 7, 6, 8};
// A diminished or augmented triad needs to hold this many times the share of the best
// major or minor one: a root and fifth with a stray note are not read as one.
constexpr double ALTERED_TRIAD_MARGIN = 1.1;
// A frame's chord whose two thirds differ by less than this share of its triad's chroma
// has no third of its own.
constexpr double BARE_FIFTH = 0.003;

// How well a chord fits a key: by the interval of its root above the tonic and its quality
// ([interval * 4 + quality]); the tonic triad 1, the chords of the key's functions less,
// the chords a mode borrows little, anything else 0.
using ChordFit = std::array<double, 48>;

constexpr ChordFit chord_fit(Mode mode)
{
    ChordFit f{};
    auto at = [&f](std::size_t interval, std::size_t quality) -> double& { return f[interval * 4 + quality]; };
    if (mode == Mode::Major) {
        at(0, MAJOR) = 1.0;     // I
        at(7, MAJOR) = 0.7;     // V
        at(5, MAJOR) = 0.6;     // IV
        at(9, MINOR) = 0.45;    // vi
        at(2, MINOR) = 0.35;    // ii
        at(4, MINOR) = 0.25;    // iii
        at(11, DIMINISHED) = 0.3;  // vii°
        at(10, MAJOR) = 0.4;    // bVII (mixolydian)
        at(2, MAJOR) = 0.15;    // II (lydian)
        at(5, MINOR) = 0.15;    // iv (borrowed from minor)
        at(7, MINOR) = 0.1;     // v (mixolydian)
    } else {
        at(0, MINOR) = 1.0;     // i
        at(7, MAJOR) = 0.6;     // V (harmonic minor)
        at(8, MAJOR) = 0.6;     // VI
        at(10, MAJOR) = 0.6;    // VII
        at(5, MINOR) = 0.5;     // iv
        at(11, DIMINISHED) = 0.5;  // vii° (harmonic minor)
        at(3, MAJOR) = 0.4;     // III
        at(7, MINOR) = 0.35;    // v
        at(2, DIMINISHED) = 0.3;   // ii°
        at(5, MAJOR) = 0.45;    // IV (dorian)
        at(1, MAJOR) = 0.4;     // bII (phrygian)
        // III+ of harmonic minor: the same three notes from 3, 7 and 11.
        at(3, AUGMENTED) = at(7, AUGMENTED) = at(11, AUGMENTED) = 0.5;
    }
    return f;
}

constexpr ChordFit MAJOR_CHORDS = chord_fit(Mode::Major);
constexpr ChordFit MINOR_CHORDS = chord_fit(Mode::Minor);

constexpr double LOW_HZ = 30.0;
constexpr double CHROMA_LOW_HZ = 70.0;
constexpr double BASS_HIGH_HZ = 200.0;
constexpr double HIGH_HZ = 2000.0;
// Low down a kick drum's broad thump raises a bass note's surroundings, so that a bass
// fundamental standing clear of it by PEAK_RATIO would be lost and only its harmonics (a
// fifth up) counted: a bass partial needs to stand out less, LOW_PEAK_RATIO up to
// LOW_PEAK_FROM_HZ and PEAK_RATIO from LOW_PEAK_TO_HZ on, between them by a ratio that
// grows evenly with the octave (no step, so that a transposed bass line keeps its notes).
constexpr double LOW_PEAK_FROM_HZ = 86.7;
constexpr double LOW_PEAK_TO_HZ = 195.0;
constexpr double LOW_PEAK_RATIO = 1.5;
constexpr std::size_t NEIGHBOURHOOD = 16;  // bins either side for a peak's surroundings
constexpr std::size_t MIN_PARTIALS = 3;

struct Partial {
    double semitones;  // above A440, unrounded
    double weight;
    double bass;    // how much it counts in the bass chroma, 0 ... 1
    double chroma;  // how much it counts in the chroma, 0 ... 1
    bool clear;     // stands PEAK_RATIO above its surroundings (a bass partial may not)
};

// The ranges fade in and out over an octave rather than end at a frequency, so that a
// recording transposed by a few semitones loses or gains no partial all at once.
double chroma_gain(double hz)
{
    return std::clamp(std::log2(hz / (CHROMA_LOW_HZ / 2)), 0.0, 1.0) * std::clamp(std::log2(HIGH_HZ / hz), 0.0, 1.0);
}

double peak_ratio_at(double hz)
{
    const double t = std::clamp(std::log2(hz / LOW_PEAK_FROM_HZ) / std::log2(LOW_PEAK_TO_HZ / LOW_PEAK_FROM_HZ), 0.0, 1.0);
    return LOW_PEAK_RATIO * std::pow(PEAK_RATIO / LOW_PEAK_RATIO, t);
}

double bass_gain(double hz)
{
    return std::clamp(std::log2(BASS_HIGH_HZ / hz), 0.0, 1.0) * std::clamp(2.0 * std::log2(hz / LOW_HZ), 0.0, 1.0);
}

class FftPlan {
public:
    explicit FftPlan(int n) : cfg_(kiss_fftr_alloc(n, 0, nullptr, nullptr)) {}
    ~FftPlan() { kiss_fftr_free(cfg_); }
    FftPlan(const FftPlan&) = delete;
    FftPlan& operator=(const FftPlan&) = delete;
    void forward(const float* in, kiss_fft_cpx* out) const { kiss_fftr(cfg_, in, out); }

private:
    kiss_fftr_cfg cfg_;
};

double correlation(const std::array<double, 12>& chroma, const std::array<double, 12>& profile, int tonic)
{
    double mc = 0, mp = 0;
    for (int i = 0; i < 12; ++i) {
        mc += chroma[static_cast<std::size_t>(i)];
        mp += profile[static_cast<std::size_t>(i)];
    }
    mc /= 12;
    mp /= 12;
    double num = 0, dc = 0, dp = 0;
    for (int i = 0; i < 12; ++i) {
        const double c = chroma[static_cast<std::size_t>((tonic + i) % 12)] - mc;
        const double p = profile[static_cast<std::size_t>(i)] - mp;
        num += c * p;
        dc += c * c;
        dp += p * p;
    }
    return dc > 0 && dp > 0 ? num / std::sqrt(dc * dp) : 0.0;
}

// How far a witness is from naming `index`: 0 when values[index] holds at least 1.2 times
// any other value, 1 when another value holds 1.2 times values[index], 0.5 for a near tie.
template <std::size_t N>
double dissent(const std::array<double, N>& values, std::size_t index)
{
    double other = 0.0;
    for (std::size_t i = 0; i < N; ++i)
        if (i != index)
            other = std::max(other, values[i]);
    return values[index] >= 1.2 * other ? 0.0 : other >= 1.2 * values[index] ? 1.0 : 0.5;
}

// Pitch class (0 = C) of a distance in whole semitones above A.
std::size_t pitch_class_of(long semitones_above_a)
{
    return static_cast<std::size_t>((((semitones_above_a + 9) % 12) + 12) % 12);
}

}  // namespace

std::string no_key_message(NoKey reason)
{
    switch (reason) {
    case NoKey::NoSignal:
        return "No key: no usable audio signal.";
    case NoKey::NoTonalContent:
        return "No key: the recording has no clear tonal content.";
    }
    return "No key.";
}

KeyEstimate estimate(std::span<const float> samples, int sample_rate)
{
    KeyEstimate out;
    if (sample_rate < 4000 || !usable_signal(samples, sample_rate)) {
        out.no_key = NoKey::NoSignal;
        return out;
    }
    std::vector<float> resampled;
    if (sample_rate != ANALYSIS_RATE) {
        const auto [up, down] = bpm_engine::resampling_factors(sample_rate, ANALYSIS_RATE);
        resampled = bpm_engine::resample_rational(samples, up, down);
        samples = resampled;
    }

    const double bin_hz = static_cast<double>(ANALYSIS_RATE) / FRAME;
    const auto first_bin = static_cast<std::size_t>(LOW_HZ / bin_hz);
    const auto last_bin = static_cast<std::size_t>(HIGH_HZ / bin_hz) + 1;
    std::vector<float> window(FRAME);
    for (std::size_t i = 0; i < FRAME; ++i)
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / FRAME));

    FftPlan plan(static_cast<int>(FRAME));
    std::vector<float> frame(FRAME);
    std::vector<kiss_fft_cpx> spectrum(FRAME / 2 + 1);
    std::vector<double> magnitude(FRAME / 2 + 1);
    std::vector<double> prefix(FRAME / 2 + 2);
    std::vector<std::vector<Partial>> frames;
    // A floor far under any audible partial, so that digital silence inside a recording
    // yields no peaks of rounding noise.
    const double floor_magnitude = 1e-5 * static_cast<double>(FRAME);

    std::complex<double> tuning_sum{0.0, 0.0};
    for (std::size_t start = 0; start + FRAME <= samples.size(); start += HOP) {
        for (std::size_t i = 0; i < FRAME; ++i)
            frame[i] = samples[start + i] * window[i];
        plan.forward(frame.data(), spectrum.data());
        for (std::size_t k = 0; k < spectrum.size(); ++k)
            magnitude[k] = std::hypot(spectrum[k].r, spectrum[k].i);
        prefix[0] = 0;
        for (std::size_t k = 0; k < magnitude.size(); ++k)
            prefix[k + 1] = prefix[k] + magnitude[k];

        std::vector<Partial> partials;
        for (std::size_t k = std::max<std::size_t>(first_bin, NEIGHBOURHOOD); k < last_bin; ++k) {
            const double m = magnitude[k];
            if (m < floor_magnitude || m <= magnitude[k - 1] || m < magnitude[k + 1])
                continue;
            const double surroundings =
                (prefix[k + NEIGHBOURHOOD + 1] - prefix[k - NEIGHBOURHOOD]) / (2 * NEIGHBOURHOOD + 1);
            const bool clear = m >= PEAK_RATIO * surroundings;
            if (m < LOW_PEAK_RATIO * surroundings)
                continue;
            const double a = std::log(magnitude[k - 1] + 1e-12), b = std::log(m), c = std::log(magnitude[k + 1] + 1e-12);
            const double denominator = a - 2 * b + c;
            const double offset = denominator < 0 ? std::clamp(0.5 * (a - c) / denominator, -0.5, 0.5) : 0.0;
            const double hz = (static_cast<double>(k) + offset) * bin_hz;
            // The needed prominence is the one at the partial's own frequency, not at its
            // bin's centre: a bass line transposed by a few cents or semitones keeps the
            // same partials rather than losing one whose bin edge it crosses.
            if (hz < LOW_HZ || hz > HIGH_HZ || m < peak_ratio_at(hz) * surroundings)
                continue;
            const double semitones = 12.0 * std::log2(hz / 440.0);
            const double weight = std::sqrt(m);
            partials.push_back({semitones, weight, bass_gain(hz), chroma_gain(hz), clear});
            if (hz >= CHROMA_LOW_HZ) {
                const double phase = 2.0 * std::numbers::pi * (semitones - std::round(semitones));
                tuning_sum += std::polar(weight, phase);
            }
        }
        frames.push_back(std::move(partials));
    }

    const double tuning = std::abs(tuning_sum) > 0 ? std::arg(tuning_sum) / (2.0 * std::numbers::pi) : 0.0;
    out.tuning_cents = std::round(tuning * 1000.0) / 10.0;

    std::array<double, 12> chroma{};
    std::array<double, 12> bass{};
    std::size_t tonal_frames = 0;
    std::array<double, 48> triads{};  // [root * 4 + quality]
    std::vector<std::array<double, 12>> frame_chromas;  // each frame's chroma summing to 1, or 0 without partials
    for (const std::vector<Partial>& partials : frames) {
        std::array<double, 12> frame_chroma{};
        std::array<double, 12> frame_bass{};
        std::size_t chroma_partials = 0;
        for (const Partial& p : partials) {
            const double tuned = p.semitones - tuning;
            const long nearest = std::lround(tuned);
            const double off = tuned - static_cast<double>(nearest);
            const double closeness = std::cos(std::numbers::pi * 0.8 * off);
            const double w = p.weight * closeness * closeness;
            const std::size_t pc = pitch_class_of(nearest);
            if (p.chroma > 0) {
                frame_chroma[pc] += w * p.chroma;
                // Only clear partials tell a tonal frame from noise, whose low bins
                // stand out of their surroundings by chance.
                chroma_partials += p.clear ? 1 : 0;
            }
            frame_bass[pc] += w * p.bass;
        }
        if (chroma_partials >= MIN_PARTIALS)
            ++tonal_frames;
        const double total = std::accumulate(frame_chroma.begin(), frame_chroma.end(), 0.0);
        const double bass_total = std::accumulate(frame_bass.begin(), frame_bass.end(), 0.0);
        for (std::size_t i = 0; i < 12; ++i) {
            if (total > 0)
                frame_chroma[i] /= total;
            chroma[i] += frame_chroma[i];
            if (bass_total > 0)
                bass[i] += frame_bass[i] / bass_total;
        }
        frame_chromas.push_back(frame_chroma);
    }
    for (const std::array<double, 12>& frame_chroma : frame_chromas) {
        if (std::accumulate(frame_chroma.begin(), frame_chroma.end(), 0.0) <= 0)
            continue;
        // The frame's chord: the triad (root, third, fifth) holding most of its chroma.
        std::size_t best = 0;
        double best_score = -1;
        for (std::size_t r = 0; r < 12; ++r) {
            for (std::size_t q = MINOR; q <= AUGMENTED; ++q) {
                const double score = (frame_chroma[r] + frame_chroma[(r + THIRD[q]) % 12] + frame_chroma[(r + FIFTH[q]) % 12]) /
                                     (q >= DIMINISHED ? ALTERED_TRIAD_MARGIN : 1.0);
                if (score > best_score + 1e-12) {
                    best_score = score;
                    best = r * 4 + q;
                }
            }
        }
        // A root and fifth without either third (a bass note and its harmonics between two
        // stabs of a chord) take the third the whole recording holds more of on that root.
        const std::size_t root = best / 4;
        const double major_third = frame_chroma[(root + 4) % 12], minor_third = frame_chroma[(root + 3) % 12];
        if (best % 4 <= MAJOR && std::abs(major_third - minor_third) < BARE_FIFTH * best_score)
            best = root * 4 + (chroma[(root + 4) % 12] > chroma[(root + 3) % 12] ? MAJOR : MINOR);
        triads[best] += 1;
    }
    if (const double chords = std::accumulate(triads.begin(), triads.end(), 0.0); chords > 0)
        for (double& t : triads)
            t /= chords;
    out.tonal_share = frames.empty() ? 0.0 : static_cast<double>(tonal_frames) / static_cast<double>(frames.size());
    const double chroma_total = std::accumulate(chroma.begin(), chroma.end(), 0.0);
    const double bass_total = std::accumulate(bass.begin(), bass.end(), 0.0);
    if (chroma_total > 0)
        for (std::size_t i = 0; i < 12; ++i)
            out.chroma[i] = chroma[i] / chroma_total;
    if (bass_total > 0)
        for (double& b : bass)
            b /= bass_total;

    if (out.tonal_share < MIN_TONAL_SHARE) {
        out.no_key = NoKey::NoTonalContent;
        return out;
    }

    struct Scored {
        MusicalKey key;
        double correlation;
        double score;
    };
    std::vector<Scored> scored;
    for (int tonic = 0; tonic < 12; ++tonic) {
        for (const Mode mode : {Mode::Minor, Mode::Major}) {
            // The best fitting of the key's modes, less its prior.
            double r = -2.0, profile_score = -2.0;
            for (const ModeProfile& m : MODES) {
                if (m.mode != mode)
                    continue;
                const double c = correlation(out.chroma, m.profile, tonic);
                if (c - m.prior > profile_score) {
                    profile_score = c - m.prior;
                    r = c;
                }
            }
            const ChordFit& fit = mode == Mode::Major ? MAJOR_CHORDS : MINOR_CHORDS;
            double harmony = 0.0;
            for (std::size_t i = 0; i < triads.size(); ++i) {
                const std::size_t interval = (i / 4 + 12 - static_cast<std::size_t>(tonic)) % 12;
                harmony += triads[i] * fit[interval * 4 + i % 4];
            }
            scored.push_back({MusicalKey::from_tonic(tonic, mode), r,
                              profile_score + BASS_WEIGHT * bass[static_cast<std::size_t>(tonic)] + HARMONY_WEIGHT * harmony});
        }
    }
    std::sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        return a.score != b.score ? a.score > b.score : a.key.code() < b.key.code();
    });
    if (scored[0].correlation < MIN_CORRELATION) {
        out.no_key = NoKey::NoTonalContent;
        return out;
    }
    out.key = scored[0].key;
    out.runner_up = scored[1].key;
    const double gap = scored[0].score - scored[1].score;
    const double clarity = std::min(1.0, (scored[0].correlation - MIN_CORRELATION) / 0.4);
    // Agreement: the key the profiles alone prefer, the note the bass rests on most and the
    // chord heard most each name the winner's tonic clearly, tie, or name another; each
    // that does not name it costs, a tie half as much.
    const int tonic = scored[0].key.tonic();
    const bool major = scored[0].key.mode() == Mode::Major;
    const auto by_correlation = std::max_element(scored.begin(), scored.end(),
        [](const Scored& a, const Scored& b) { return a.correlation < b.correlation; });
    const double disagreements = (by_correlation->key == scored[0].key ? 0.0 : 1.0) +
                                 dissent(bass, static_cast<std::size_t>(tonic)) +
                                 dissent(triads, static_cast<std::size_t>(tonic) * 4 + (major ? MAJOR : MINOR));
    const double agreement = std::pow(DISAGREEMENT_FACTOR, disagreements);
    out.confidence = std::round(100.0 * (1.0 - std::exp(-gap / CONFIDENCE_GAP)) * clarity * agreement) / 100.0;
    return out;
}

}  // namespace key_engine
