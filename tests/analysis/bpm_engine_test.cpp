/*
 * Checks the engine choice, the input checks and the results of estimate_tempo, then the resampler
 * that brings audio to 44100 Hz. The tests put doubles at both ends: FallbackProbe takes the place
 * of the original estimator, and fake_loader hands out a FakeExtractor in place of the Essentia
 * one. Both write what they receive into objects owned by the test, so a test sets the planned
 * answer first, makes the call, and then reads the counts and the signal. Failures are compared as
 * whole texts through failure_of.
 */
#include "analysis/bpm_engine.h"

#include "analysis/signals.h"
#include "analysis/tempo_estimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

using namespace bpm_engine;

namespace {

// Expected for input that is too short as well as for input that is too quiet.
const std::string NO_SIGNAL = "No usable audio signal. Check your mixer input and level.";
const std::string NOT_INSTALLED = "Essentia is not installed; choose Original or install Essentia.";
const std::string TOO_FEW_BEATS = "Essentia analysis failed: Insufficient stable beats detected";
const std::string ESSENTIA_WARNING = "Demo estimate; check half/double-time and verify by ear.";
const std::string LOW_CONFIDENCE = "Low beat confidence; manually check the tempo.";
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Stands in for RhythmExtractor2013: answers with a planned analysis (or failure) and
// keeps the signal it was given.
struct FakeRun {
    // The defaults just pass: five ticks are the fewest accepted, and a confidence of 3.0 is above
    // the 1.5 limit for the low-confidence warning. A test can therefore change one field and know
    // that this field caused the outcome.
    RhythmAnalysis answer{120.0f, {0.5f, 1.0f, 1.5f, 2.0f, 2.5f}, 3.0f};
    std::string failure;
    std::vector<float> signal;
    int calls = 0;
};

class FakeExtractor : public RhythmExtractor {
public:
    explicit FakeExtractor(FakeRun& run) : run_(run) {}
    RhythmAnalysis extract(const std::vector<float>& signal) override
    {
        ++run_.calls;
        run_.signal = signal;
        if (!run_.failure.empty())
            throw std::runtime_error(run_.failure);
        return run_.answer;
    }

private:
    // A reference, because the loader gives the extractor away in a unique_ptr; the test can still
    // read the run once the extractor is gone.
    FakeRun& run_;
};

// The loader captures the run by reference, so the run must outlive every call of the loader.
ExtractorLoader fake_loader(FakeRun& run)
{
    return [&run] { return std::make_unique<FakeExtractor>(run); };
}

// A fallback that records its call and answers a fixed tempo.
struct FallbackProbe {
    double answer = 100.0;
    int calls = 0;
    std::size_t channels = 0;
    std::size_t frames = 0;
    TempoFunction function()
    {
        // Captures this, so the probe must stay alive and in place while the returned function is
        // in use.
        return [this](PcmView samples, int) {
            ++calls;
            channels = samples.channels;
            frames = samples.frames();
            return answer;
        };
    }
};

// A constant signal has no beats, which is enough wherever a double supplies the tempo; only its
// length and level matter.
std::vector<float> loud(std::size_t n)
{
    return std::vector<float>(n, 0.25f);
}

// Returns an empty string when the call succeeds. Only TempoError is caught, so an exception of
// another type escapes and fails the test.
std::string failure_of(const std::function<void()>& call)
{
    try {
        call();
        return "";
    } catch (const TempoError& error) {
        return error.what();
    }
}

// Five seconds at the given rate clears the four-second minimum, so the outcome depends on the
// planned run alone.
TempoResult essentia_result(FakeRun& run, int rate = 44100)
{
    FallbackProbe fallback;
    return estimate_tempo(loud(static_cast<std::size_t>(rate) * 5), rate, fallback.function(), "Essentia",
                          fake_loader(run));
}

}  // namespace

TEST(EstimateTempo, TestsLengthAndLevelOnTheAveragedSignalForBothEngines)
{
    // Each channel is loud, but they cancel: the averaged signal is silent.
    const std::vector<float> left = test_signals::click_track(120, 10, 11025);
    std::vector<float> right(left);
    for (float& v : right)
        v = -v;
    const std::vector<float> stereo = test_signals::interleave(left, right);

    for (const char* engine : {"Original", "Essentia"}) {
        FallbackProbe fallback;
        FakeRun run;
        EXPECT_EQ(failure_of([&] {
                      estimate_tempo(PcmView(stereo, 2), 11025, fallback.function(), engine, fake_loader(run));
                  }),
                  NO_SIGNAL)
            << engine;
        // The signal is refused before either engine is consulted.
        EXPECT_EQ(fallback.calls + run.calls, 0) << engine;
    }

    FallbackProbe fallback;
    // A constant signal makes the level easy to state: 0.0004 is refused, and 0.0005 below is
    // accepted.
    EXPECT_EQ(failure_of([&] { estimate_tempo(std::vector<float>(5 * 11025, 0.0004f), 11025, fallback.function()); }),
              NO_SIGNAL);
    EXPECT_EQ(failure_of([&] { estimate_tempo(std::vector<float>(5 * 11025, 0.0005f), 11025, fallback.function()); }),
              "");
}

TEST(EstimateTempo, ExactlyFourSecondsPassAndOneSampleLessFails)
{
    FallbackProbe fallback;
    EXPECT_EQ(failure_of([&] { estimate_tempo(loud(4 * 11025), 11025, fallback.function()); }), "");
    EXPECT_EQ(fallback.calls, 1);
    // 44099 samples at 11025 Hz are refused, and the count staying at 1 shows that the fallback
    // was not called again.
    EXPECT_EQ(failure_of([&] { estimate_tempo(loud(4 * 11025 - 1), 11025, fallback.function()); }), NO_SIGNAL);
    EXPECT_EQ(fallback.calls, 1);
}

TEST(EstimateTempo, EngineNamesAreComparedExactly)
{
    for (const char* engine : {"original", "ORIGINAL", "essentia", "", "Original "}) {
        FallbackProbe fallback;
        FakeRun run;
        EXPECT_EQ(failure_of([&] { estimate_tempo(loud(5 * 11025), 11025, fallback.function(), engine, fake_loader(run)); }),
                  "Unknown BPM analysis method")
            << '"' << engine << '"';
    }
}

TEST(EstimateTempo, OriginalPassesTheMonoSignalToTheFallbackAndKeepsItsTempo)
{
    const std::vector<float> stereo = test_signals::interleave(loud(5 * 11025), loud(5 * 11025));
    FallbackProbe fallback;
    fallback.answer = 123.456;  // already rounded by the estimator: not rounded again
    const TempoResult result = estimate_tempo(PcmView(stereo, 2), 11025, fallback.function());
    EXPECT_EQ(result, TempoResult(123.456, "Original estimator", std::nullopt, "Demo estimate; verify independently."));
    EXPECT_EQ(fallback.channels, 1u);
    EXPECT_EQ(fallback.frames, 5u * 11025);
}

TEST(EstimateTempo, OriginalRunsTheBuiltInEstimatorAndPassesItsFailuresUp)
{
    const TempoResult result = estimate_tempo(test_signals::click_track(120, 20, 11025), 11025, estimate_bpm);
    EXPECT_NEAR(result.bpm(), 120.0, 0.3);
    EXPECT_EQ(result.method(), "Original estimator");
    EXPECT_FALSE(result.confidence().has_value());

    // A steady tone is long and loud enough to pass the input checks, so this message comes from
    // the estimator itself and arrives without a prefix.
    EXPECT_EQ(failure_of([] { estimate_tempo(test_signals::steady_tone(10, 11025), 11025, estimate_bpm); }),
              "No detectable rhythmic transients in this recording.");
}

TEST(EstimateTempo, EssentiaWithoutTheLibraryIsRefused)
{
    FallbackProbe fallback;
    // A loader that returns a null pointer signals that the library is absent. The zero count
    // below shows that the engine does not quietly switch to the fallback.
    const ExtractorLoader missing = [] { return std::unique_ptr<RhythmExtractor>(); };
    EXPECT_EQ(failure_of([&] { estimate_tempo(loud(5 * 44100), 44100, fallback.function(), "Essentia", missing); }),
              NOT_INSTALLED);
    EXPECT_EQ(fallback.calls, 0);
}

#ifndef MORVEL_HAVE_ESSENTIA
TEST(EstimateTempo, ThisBuildHasNoEssentia)
{
    EXPECT_FALSE(advanced_engine_available());
    FallbackProbe fallback;
    // No loader is passed here, so the default one is exercised.
    EXPECT_EQ(failure_of([&] { estimate_tempo(loud(5 * 44100), 44100, fallback.function(), "Essentia"); }),
              NOT_INSTALLED);
}
#endif

TEST(EstimateTempo, EssentiaNeedsAPositiveTempoAndFiveBeats)
{
    struct Case {
        float bpm;
        std::size_t beats;
        bool accepted;
    };
    // Infinity is greater than zero, so a test for a positive tempo alone would let it through;
    // the tempo must also be finite.
    for (const Case c : {Case{120, 5, true}, Case{120, 40, true}, Case{120, 4, false}, Case{120, 0, false},
                         Case{0, 10, false}, Case{-90, 10, false}, Case{NaN, 10, false}, Case{INF, 10, false}}) {
        FakeRun run;
        run.answer.bpm = c.bpm;
        // All ticks share one time, so these cases depend on how many there are, not on their
        // spacing.
        run.answer.ticks.assign(c.beats, 1.0f);
        EXPECT_EQ(failure_of([&] { essentia_result(run); }), c.accepted ? "" : TOO_FEW_BEATS)
            << c.bpm << " BPM, " << c.beats << " beats";
    }
}

TEST(EstimateTempo, EssentiaConfidenceChoosesTheWarning)
{
    struct Case {
        float confidence;
        // Float literals such as 1.49f widen to a double that differs from 1.49, and the
        // comparison below is exact.
        std::optional<double> kept;
        const std::string& warning;
    };
    const Case cases[] = {
        {1.49f, 1.49f, LOW_CONFIDENCE},
        {1.5f, 1.5, ESSENTIA_WARNING},
        {0.0f, 0.0, LOW_CONFIDENCE},
        {3.9f, 3.9f, ESSENTIA_WARNING},
        {NaN, std::nullopt, ESSENTIA_WARNING},
        {INF, std::nullopt, ESSENTIA_WARNING},
    };
    for (const Case& c : cases) {
        FakeRun run;
        // Essentia's tempo is rounded to one decimal, giving 123.5, while the Original engine's
        // 123.456 is kept as it is.
        run.answer.bpm = 123.456f;
        run.answer.confidence = c.confidence;
        const TempoResult result = essentia_result(run);
        EXPECT_EQ(result, TempoResult(123.5, "Essentia RhythmExtractor2013", c.kept, c.warning)) << c.confidence;
    }
}

TEST(EstimateTempo, EssentiaFailuresCarryThePrefix)
{
    FakeRun run;
    // The extractor throws a runtime_error; failure_of sees it only because the engine turns it
    // into a TempoError.
    run.failure = "RhythmExtractor2013: input signal too short";
    EXPECT_EQ(failure_of([&] { essentia_result(run); }),
              "Essentia analysis failed: RhythmExtractor2013: input signal too short");
}

TEST(EstimateTempo, EssentiaGetsTheSignalAt44100Hz)
{
    const std::vector<float> at_44100 = test_signals::click_track(120, 5, 44100);
    FakeRun same;
    FallbackProbe fallback;
    estimate_tempo(at_44100, 44100, fallback.function(), "Essentia", fake_loader(same));
    EXPECT_EQ(same.signal, at_44100) << "no resampling at 44100 Hz";

    struct Case {
        int rate;
        double factor;
    };
    // Each case should give about 220500 samples, five seconds at 44100 Hz: 55125 * 4, 240000 *
    // 147 / 160 and 110250 * 2.
    for (const Case c : {Case{11025, 4.0}, Case{48000, 147.0 / 160.0}, Case{22050, 2.0}}) {
        const auto n = static_cast<std::size_t>(c.rate) * 5;
        FakeRun run;
        estimate_tempo(loud(n), c.rate, fallback.function(), "Essentia", fake_loader(run));
        EXPECT_NEAR(static_cast<double>(run.signal.size()), static_cast<double>(n) * c.factor, 2.0) << c.rate;
    }
}

TEST(Resampling, ReducesTheRatioTo44100)
{
    // The pair is the factor up, then the factor down. For 48000 the common divisor with 44100 is
    // 300, which leaves 147 and 160. The optional second argument replaces 44100 as the target.
    EXPECT_EQ(resampling_factors(11025), std::make_pair(4, 1));
    EXPECT_EQ(resampling_factors(48000), std::make_pair(147, 160));
    EXPECT_EQ(resampling_factors(22050), std::make_pair(2, 1));
    EXPECT_EQ(resampling_factors(44100), std::make_pair(1, 1));
    EXPECT_EQ(resampling_factors(44100, 11025), std::make_pair(1, 4));
}

TEST(Resampling, KeepsATonesPitchAndLevel)
{
    // 1 kHz at 11025 Hz for 2 s, taken up to 44100 Hz: 4000 zero crossings, RMS 0.5 / sqrt 2.
    std::vector<float> tone(2 * 11025);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 11025.0 + 0.3));
    const std::vector<float> up = resample_rational(tone, 4, 1);
    ASSERT_NEAR(static_cast<double>(up.size()), 4.0 * tone.size(), 2.0);

    int crossings = 0;
    double squares = 0;
    // Skips a tenth of a second at each end; starting above zero also keeps up[i - 1] inside the
    // vector.
    const std::size_t from = 4410, to = up.size() - 4410;  // away from the filter's edges
    for (std::size_t i = from; i < to; ++i) {
        // Adds 1 whenever neighbouring samples differ in sign, with zero counted as positive.
        crossings += (up[i - 1] < 0) != (up[i] < 0);
        squares += static_cast<double>(up[i]) * up[i];
    }
    const double seconds = static_cast<double>(to - from) / 44100.0;
    // A 1 kHz tone crosses zero twice per period, hence 2000 times a second. Dividing by the
    // measured span makes the trimmed edges irrelevant.
    EXPECT_NEAR(crossings / seconds, 2000.0, 10.0);
    EXPECT_NEAR(std::sqrt(squares / static_cast<double>(to - from)), 0.5 / std::sqrt(2.0), 0.01);
}
