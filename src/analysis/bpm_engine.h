#pragma once
// Tempo engine selection: the one entry point through which recorded samples become a
// TempoResult, from the built-in estimator ("Original"), the enhanced estimator
// ("Enhanced", always available) or from Essentia's RhythmExtractor2013 ("Essentia")
// when the library was found at build time.
// Knows nothing of widgets, devices or the database.

#include "analysis/pcm.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bpm_engine {

// The outcome of one analysis. Immutable: set at creation, compared by value.
class TempoResult {
public:
    TempoResult(double bpm, std::string method, std::optional<double> confidence = std::nullopt,
                std::string warning = {}, std::optional<double> likely_alternative = std::nullopt)
        : bpm_(bpm),
          method_(std::move(method)),
          confidence_(confidence),
          warning_(std::move(warning)),
          likely_alternative_(likely_alternative)
    {
    }

    double bpm() const { return bpm_; }                             // BPM, one decimal
    const std::string& method() const { return method_; }           // the engine's display name
    std::optional<double> confidence() const { return confidence_; }  // the engine's beat confidence
    const std::string& warning() const { return warning_; }         // caution shown after the result
    // The reading one octave away (half or double, one decimal) that the engine found
    // nearly as likely and names in its warning; absent when it names none.
    std::optional<double> likely_alternative() const { return likely_alternative_; }

    bool operator==(const TempoResult&) const = default;

private:
    double bpm_;
    std::string method_;
    std::optional<double> confidence_;
    std::string warning_;
    std::optional<double> likely_alternative_;
};

// The Original estimator as handed in by the caller: (mono samples, sample rate) -> BPM.
using TempoFunction = std::function<double(PcmView, int)>;

// What RhythmExtractor2013 yields that the engine uses (its first three outputs).
struct RhythmAnalysis {
    float bpm = 0.0f;
    std::vector<float> ticks;  // beat positions in seconds
    float confidence = 0.0f;
};

// One use of the rhythm extractor. extract() creates RhythmExtractor2013 (method
// "multifeature", tempo 55...210 BPM), runs it on a mono 44100 Hz signal and discards it;
// failures are thrown as exceptions carrying their message.
class RhythmExtractor {
public:
    virtual ~RhythmExtractor() = default;
    virtual RhythmAnalysis extract(const std::vector<float>& signal) = 0;
};

// Loads the rhythm library; returns null when it is not installed.
using ExtractorLoader = std::function<std::unique_ptr<RhythmExtractor>()>;

// The real loader: Essentia's standard algorithm set when this build includes Essentia, else null.
std::unique_ptr<RhythmExtractor> load_essentia();

// True when Essentia's standard algorithms can be loaded. Asked afresh on every call.
bool advanced_engine_available();

// When the Enhanced engine names the estimator's other octave as also likely: when that
// reading scores at least `min_weight` of the chosen one (`weight`, 0 ... 1) and lies in
// LIKELY_BAND while the chosen reading `bpm` lies outside it. Measured on rendered
// records (bench/analysis/tempo_eval), the other octave was the true tempo more often than
// the chosen reading only there: inside the band the chosen reading was right far more
// often, however close the runner-up scored. A weak beat names no other octave at all.
inline constexpr double LIKELY_WEIGHT = 0.8;
inline constexpr std::pair<double, double> LIKELY_BAND{90.0, 180.0};
bool other_octave_likely(double bpm, double alternative, double weight, double min_weight = LIKELY_WEIGHT);

// Every engine name estimate_tempo accepts, in the order the analyzer offers them.
std::vector<std::string> engine_names();

// The rate the analyzer records at for `engine`: 44100 Hz for Essentia (its extractor
// works at that rate), 11025 Hz for the built-in engines (the enhanced estimator works
// at 11025 Hz and resamples anything else to it). A device that refuses it is recorded
// at 11025 Hz instead.
int capture_rate(std::string_view engine);

// The tempo of `samples` (mono, or rows of channels that are averaged first) recorded at
// `sample_rate` Hz, by `engine` ("Original", "Enhanced" or "Essentia", compared exactly).
// `fallback` is the Original estimator. Throws TempoError with the user-facing message
// on failure. An Enhanced result carries the share of analysis windows that agree with
// its tempo (0 ... 1, two decimals) as its confidence.
TempoResult estimate_tempo(PcmView samples, int sample_rate, const TempoFunction& fallback,
                           std::string_view engine = "Original");

// The same with the rhythm library's loader handed in (tests pass a fake extractor).
TempoResult estimate_tempo(PcmView samples, int sample_rate, const TempoFunction& fallback,
                           std::string_view engine, const ExtractorLoader& load_extractor);

// The rational factor (up, down) that takes `rate` to `target`: target / g and rate / g
// with g their greatest common divisor. 11025 -> 44100 is (4, 1); 48000 -> 44100 is (147, 160).
std::pair<int, int> resampling_factors(int rate, int target = 44100);

// `signal` resampled by up / down (libsoxr, high quality, anti-aliased): about
// signal.size() * up / down samples. Throws std::runtime_error with libsoxr's message.
std::vector<float> resample_rational(std::span<const float> signal, int up, int down);

}  // namespace bpm_engine
