#include "analysis/bpm_engine.h"

#include "analysis/enhanced_tempo.h"
#include "analysis/essentia_extractor.h"

#include <soxr.h>

#include <cmath>
#include <numeric>
#include <stdexcept>

namespace bpm_engine {

namespace {

constexpr int ESSENTIA_RATE = 44100;

const char* const NO_SIGNAL = "No usable audio signal. Check your mixer input and level.";
const char* const ORIGINAL_METHOD = "Original estimator";
const char* const ORIGINAL_WARNING = "Demo estimate; verify independently.";
const char* const ESSENTIA_METHOD = "Essentia RhythmExtractor2013";
const char* const ESSENTIA_WARNING = "Demo estimate; check half/double-time and verify by ear.";
const char* const LOW_CONFIDENCE_WARNING = "Low beat confidence; manually check the tempo.";
const char* const ENHANCED_METHOD = "Enhanced estimator";
const char* const ENHANCED_WARNING = "Check half/double-time and verify by ear.";
const char* const ENHANCED_WEAK_WARNING = "Weak or changing beat; verify the tempo by ear.";

// Below this share of agreeing analysis windows the beat is called weak.
constexpr double ENHANCED_WEAK_CONFIDENCE = 0.5;

TempoResult run_enhanced(std::span<const float> mono, int sample_rate)
{
    const enhanced_tempo::Estimate estimate = enhanced_tempo::estimate(mono, sample_rate);
    const double bpm = round_to_tenth(estimate.bpm);
    const double confidence = std::round(estimate.confidence * 100.0) / 100.0;
    std::string warning = ENHANCED_WARNING;
    std::optional<double> likely;
    if (confidence < ENHANCED_WEAK_CONFIDENCE) {
        warning = ENHANCED_WEAK_WARNING;
    } else if (estimate.alternative_bpm &&
               other_octave_likely(estimate.bpm, *estimate.alternative_bpm, estimate.alternative_weight)) {
        warning = (*estimate.alternative_bpm < estimate.bpm ? "Half-time " : "Double-time ") +
                  format_tenth(*estimate.alternative_bpm) + " BPM is also likely; verify by ear.";
        likely = round_to_tenth(*estimate.alternative_bpm);
    }
    return TempoResult(bpm, ENHANCED_METHOD, confidence, warning, likely);
}

TempoResult run_essentia(std::span<const float> mono, int sample_rate, RhythmExtractor& extractor)
{
    std::vector<float> signal;
    if (sample_rate == ESSENTIA_RATE) {
        // extract takes a vector, so the samples are copied even when the rate already fits.
        signal.assign(mono.begin(), mono.end());
    } else {
        // From 11025 Hz the factors are (4, 1), so 220500 samples become about 882000.
        const auto [up, down] = resampling_factors(sample_rate, ESSENTIA_RATE);
        signal = resample_rational(mono, up, down);
    }

    const RhythmAnalysis analysis = extractor.extract(signal);
    const double tempo = analysis.bpm;
    // A NaN, infinite, zero or negative tempo, or fewer than five beats, counts as a failure. The
    // throw lands in the catch clauses of estimate_tempo, which throw a new error with the
    // Essentia prefix.
    if (!std::isfinite(tempo) || tempo <= 0.0 || analysis.ticks.size() < 5)
        throw TempoError("Insufficient stable beats detected");

    std::optional<double> confidence;
    // A NaN or infinite confidence is left out of the result, which then carries the general
    // warning. A value of 1.4 gives the low-confidence one, 1.5 no longer does.
    if (std::isfinite(analysis.confidence))
        confidence = static_cast<double>(analysis.confidence);
    const char* warning = confidence && *confidence < 1.5 ? LOW_CONFIDENCE_WARNING : ESSENTIA_WARNING;
    return TempoResult(round_to_tenth(tempo), ESSENTIA_METHOD, confidence, warning);
}

}  // namespace

bool other_octave_likely(double bpm, double alternative, double weight, double min_weight)
{
    const auto inside = [](double tempo) { return tempo >= LIKELY_BAND.first && tempo <= LIKELY_BAND.second; };
    return weight >= min_weight && inside(alternative) && !inside(bpm);
}

std::unique_ptr<RhythmExtractor> load_essentia()
{
#ifdef MORVEL_HAVE_ESSENTIA
    return make_essentia_extractor();
#else
    return nullptr;
#endif
}

bool advanced_engine_available()
{
    // Builds an extractor just to see whether one comes back, and discards it at once.
    return load_essentia() != nullptr;
}

TempoResult estimate_tempo(PcmView samples, int sample_rate, const TempoFunction& fallback,
                           std::string_view engine)
{
    return estimate_tempo(samples, sample_rate, fallback, engine, load_essentia);
}

TempoResult estimate_tempo(PcmView samples, int sample_rate, const TempoFunction& fallback,
                           std::string_view engine, const ExtractorLoader& load_extractor)
{
    // A bad rate is thrown as std::invalid_argument, so a caller that catches TempoError alone
    // does not see it.
    if (sample_rate <= 0)
        throw std::invalid_argument("sample rate must be positive");

    // mono is a view without samples of its own and may point into mixed, so mixed has to live
    // unchanged until the estimator returns.
    std::vector<float> mixed;
    const std::span<const float> mono = to_mono(samples, mixed);
    if (!usable_signal(mono, sample_rate))
        throw TempoError(NO_SIGNAL);

    if (engine == "Original") {
        // No try surrounds this call, so an exception from the fallback reaches the caller as it
        // is.
        const double bpm = fallback(PcmView(mono), sample_rate);
        return TempoResult(bpm, ORIGINAL_METHOD, std::nullopt, ORIGINAL_WARNING);
    }
    if (engine == "Enhanced") {
        try {
            return run_enhanced(mono, sample_rate);
        } catch (const TempoError&) {
            throw;
        } catch (const std::exception& error) {
            throw TempoError(std::string("Enhanced analysis failed: ") + error.what());
        }
    }
    if (engine != "Essentia")
        throw TempoError("Unknown BPM analysis method");

    // An empty loader is treated like one that returns null; calling it would throw
    // std::bad_function_call.
    std::unique_ptr<RhythmExtractor> extractor = load_extractor ? load_extractor() : nullptr;
    if (!extractor)
        throw TempoError("Essentia is not installed; choose Original or install Essentia.");

    try {
        return run_essentia(mono, sample_rate, *extractor);
    } catch (const std::exception& error) {
        throw TempoError(std::string("Essentia analysis failed: ") + error.what());
    } catch (...) {
        throw TempoError("Essentia analysis failed: unknown error");
    }
}

std::vector<std::string> engine_names()
{
    return {"Original", "Enhanced", "Essentia"};
}

int capture_rate(std::string_view engine)
{
    // The name is not validated here: an unknown one gets 11025, and estimate_tempo turns it down
    // later.
    return engine == "Essentia" ? 44100 : 11025;
}

std::pair<int, int> resampling_factors(int rate, int target)
{
    if (rate <= 0 || target <= 0)
        throw std::invalid_argument("sample rates must be positive");
    // For 96000 to 44100 the divisor is 300, which gives (147, 320).
    const int g = std::gcd(rate, target);
    return {target / g, rate / g};
}

std::vector<float> resample_rational(std::span<const float> signal, int up, int down)
{
    if (up <= 0 || down <= 0)
        throw std::invalid_argument("resampling factors must be positive");
    if (signal.empty())
        return {};
    // libsoxr works from the ratio of its two rates, so the reduced factors serve as rates.
    const std::size_t capacity =
        (signal.size() * static_cast<std::size_t>(up) + static_cast<std::size_t>(down) - 1) /
            static_cast<std::size_t>(down) + 16;
    // The capacity is the output length rounded up plus 16 spare samples: 1000 samples at 147 /
    // 160 give 919 + 16 = 935.
    std::vector<float> out(capacity);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // The input rate is down and the output rate is up, in that order; swapping them would invert
    // the ratio.
    const soxr_error_t error = soxr_oneshot(static_cast<double>(down), static_cast<double>(up), 1, signal.data(),
                                            signal.size(), &consumed, out.data(), out.size(), &produced, &io,
                                            &quality, &runtime);
    if (error != nullptr)
        throw std::runtime_error(std::string("resampling failed: ") + error);
    // Cuts the buffer to the samples really written, so the spare zeros do not reach the
    // estimator.
    out.resize(produced);
    return out;
}

}  // namespace bpm_engine
