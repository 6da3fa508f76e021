#include "analysis/enhanced_tempo.h"

#include "analysis/bpm_engine.h"
#include "analysis/signals.h"
#include "analysis/tempo_estimator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace bpm_engine;
using test_signals::DrumBar;

namespace {

const std::string NO_SIGNAL = "No usable audio signal. Check your mixer input and level.";
const std::string NO_TRANSIENTS = "No detectable rhythmic transients in this recording.";
const std::string ORDINARY = "Check half/double-time and verify by ear.";
const std::string WEAK = "Weak or changing beat; verify the tempo by ear.";

// Grooves, one character per sixteenth note of a 4/4 bar: kick, snare, hats.
const DrumBar FOUR_ON_THE_FLOOR{"x...x...x...x...", "....x.......x...", "..x...x...x...x."};
const DrumBar BACKBEAT{"x.......x.......", "....x.......x...", "x.x.x.x.x.x.x.x."};
const DrumBar ROCK{"x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x."};
const DrumBar BOOM_BAP{"x......x.x......", "....x.......x...", "x.x.x.x.x.x.x.x."};
const DrumBar TWO_STEP{"x.........x.....", "....x.......x...", "x.x.x.x.x.x.x.x."};
const DrumBar HALF_TIME{"x.........x.....", "........x.......", "x.x.x.x.x.x.x.x."};

TempoResult enhanced(const std::vector<float>& samples, int rate = 11025)
{
    return estimate_tempo(samples, rate, estimate_bpm, "Enhanced");
}

std::string failure_of(const std::function<void()>& call)
{
    try {
        call();
        return "";
    } catch (const TempoError& error) {
        return error.what();
    }
}

}  // namespace

TEST(EnhancedTempo, FindsTheTempoOfGroovesAcrossTheRange)
{
    struct Case {
        const char* name;
        double bpm;
        const DrumBar& bar;
    };
    // 87 and 174 sit an octave apart around the preferred tempo, where the Original
    // estimator's 70-140 window folds 174 to 87.
    const Case cases[] = {
        {"slow backbeat", 80, BACKBEAT},   {"boom bap", 87, BOOM_BAP},           {"boom bap", 93, BOOM_BAP},
        {"rock", 100, ROCK},               {"house", 120, FOUR_ON_THE_FLOOR},    {"house", 128, FOUR_ON_THE_FLOOR},
        {"techno", 140, FOUR_ON_THE_FLOOR}, {"half-time rock", 150, HALF_TIME}, {"rock", 165, ROCK},
        {"drum and bass", 174, TWO_STEP},  {"punk", 180, ROCK},
    };
    for (const Case& c : cases) {
        const TempoResult result = enhanced(test_signals::drum_loop(c.bpm, 20, 11025, c.bar));
        EXPECT_NEAR(result.bpm(), c.bpm, 0.5) << c.name << " at " << c.bpm;
    }
}

TEST(EnhancedTempo, KeepsTheOctaveOfClickTracksThatTheOriginalFolds)
{
    for (const double bpm : {70.0, 87.0, 174.0, 180.0}) {
        const std::vector<float> clicks = test_signals::click_track(bpm, 20, 11025);
        EXPECT_NEAR(enhanced(clicks).bpm(), bpm, 0.5) << bpm;
    }
    EXPECT_NEAR(estimate_bpm(test_signals::click_track(174, 20, 11025), 11025), 87, 1.0);
}

TEST(EnhancedTempo, HandlesSwingAndStrongOffBeats)
{
    // Swung eighths: the second eighth of each beat comes late (62 %).
    DrumBar swung = BOOM_BAP;
    swung.swing = 0.62;
    EXPECT_NEAR(enhanced(test_signals::drum_loop(90, 20, 11025, swung)).bpm(), 90, 0.5);

    // Off-beat hats three times as loud as usual, no snare: still the kick's tempo.
    const DrumBar offbeats{"x...x...x...x...", "................", "..x...x...x...x.", 3.0f};
    EXPECT_NEAR(enhanced(test_signals::drum_loop(124, 20, 11025, offbeats)).bpm(), 124, 0.5);
}

TEST(EnhancedTempo, GivesTheSameTempoAtEveryCaptureRate)
{
    // 60 seconds at 44100 Hz is the longest take at the highest rate the analyzer records.
    for (const auto& [rate, seconds] : {std::pair{11025, 20}, {22050, 20}, {44100, 60}, {48000, 20}}) {
        const TempoResult result = enhanced(test_signals::drum_loop(128, seconds, rate, FOUR_ON_THE_FLOOR), rate);
        EXPECT_NEAR(result.bpm(), 128, 0.3) << rate;
    }
}

TEST(EnhancedTempo, AveragesChannelsAndSurvivesClipping)
{
    const std::vector<float> mono = test_signals::drum_loop(126, 20, 11025, FOUR_ON_THE_FLOOR);
    const std::vector<float> stereo = test_signals::interleave(mono, mono);
    EXPECT_EQ(estimate_tempo(PcmView(stereo, 2), 11025, estimate_bpm, "Enhanced"), enhanced(mono));

    // Twenty times too loud: every hit is clipped flat at full scale.
    EXPECT_NEAR(enhanced(test_signals::drum_loop(126, 20, 11025, FOUR_ON_THE_FLOOR, 20.0f)).bpm(), 126, 0.5);
}

TEST(EnhancedTempo, ReportsTheMethodAConfidenceAndTheWarning)
{
    const TempoResult result = enhanced(test_signals::drum_loop(120, 20, 11025, FOUR_ON_THE_FLOOR));
    EXPECT_EQ(result.method(), "Enhanced estimator");
    EXPECT_EQ(result.bpm(), round_to_tenth(result.bpm()));
    ASSERT_TRUE(result.confidence().has_value());
    EXPECT_GE(*result.confidence(), 0.9);  // every window agrees on a steady groove
    EXPECT_LE(*result.confidence(), 1.0);
    EXPECT_EQ(result.warning(), ORDINARY);
    EXPECT_FALSE(result.likely_alternative());
}

TEST(EnhancedTempo, NamesTheOtherOctaveOnlyWhereItIsTheLikelierReading)
{
    // Outside 90-180 BPM, a close other octave inside it is named as also likely.
    const struct {
        double bpm;
        const char* warning;
        const char* alternative;
    } named[] = {
        {70, "Double-time 139.9 BPM is also likely; verify by ear.", "139.9"},
        {190, "Half-time 94.9 BPM is also likely; verify by ear.", "94.9"},
    };
    for (const auto& c : named) {
        SCOPED_TRACE(c.bpm);
        const TempoResult result = enhanced(test_signals::click_track(c.bpm, 20, 11025));
        EXPECT_NEAR(result.bpm(), c.bpm, 0.2);
        EXPECT_EQ(result.warning(), c.warning);
        ASSERT_TRUE(result.likely_alternative());
        EXPECT_EQ(format_tenth(*result.likely_alternative()), c.alternative);
    }

    // Inside the band the reading stands alone, however regular its half: a click track
    // has nothing between its beats.
    const TempoResult clicks = enhanced(test_signals::click_track(174, 20, 11025));
    EXPECT_NEAR(clicks.bpm(), 174, 0.2);
    EXPECT_EQ(clicks.warning(), ORDINARY);
    EXPECT_FALSE(clicks.likely_alternative());
}

TEST(EnhancedTempo, TheOtherOctaveIsLikelyOnlyCloseAndInsideTheBandTheReadingIsOutside)
{
    const struct {
        double bpm, alternative, weight;
        bool likely;
    } cases[] = {
        {87.0, 174.0, 0.95, true},    // double-time inside, the reading below
        {184.0, 92.0, 0.80, true},    // half-time inside, the reading above; the weight at its floor
        {184.0, 92.0, 0.79, false},   // not close enough
        {80.0, 160.0, 1.0, true},
        {89.9, 179.8, 1.0, true},     // just outside, just inside
        {90.0, 180.0, 1.0, false},    // both inside: the band's ends belong to it
        {180.0, 90.0, 1.0, false},
        {174.0, 87.0, 1.0, false},    // the reading inside, the other octave outside
        {100.0, 200.0, 1.0, false},
        {200.0, 400.0, 1.0, false},   // both outside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpm << " / " << c.alternative << " at " << c.weight);
        EXPECT_EQ(other_octave_likely(c.bpm, c.alternative, c.weight), c.likely);
    }
}

TEST(EnhancedTempo, CallsNoiseAWeakBeat)
{
    for (const std::uint32_t seed : {1u, 2u}) {
        const TempoResult result = enhanced(test_signals::white_noise(20, 11025, 0.3f, seed));
        ASSERT_TRUE(result.confidence().has_value());
        EXPECT_LT(*result.confidence(), 0.5) << seed;
        EXPECT_EQ(result.warning(), WEAK) << seed;
    }
}

TEST(EnhancedTempo, RefusesSignalsWithoutRhythm)
{
    // A tone of constant loudness, aligned to the frames or not.
    EXPECT_EQ(failure_of([] { enhanced(test_signals::steady_tone(10, 11025)); }), NO_TRANSIENTS);
    std::vector<float> sine(10 * 44100);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / 44100.0));
    EXPECT_EQ(failure_of([&] { enhanced(sine, 44100); }), NO_TRANSIENTS);

    // Called directly, without the engine selection's level test first.
    EXPECT_EQ(failure_of([] { enhanced_tempo::estimate(std::vector<float>(10 * 11025, 0.0f), 11025); }), NO_TRANSIENTS);
    EXPECT_EQ(failure_of([] { enhanced_tempo::estimate(test_signals::click_track(120, 2, 11025), 11025); }),
              "Insufficient rhythmic information.");
    // Four seconds at 100 Hz: far too coarse for any onset (and never blown up to 11025 Hz).
    EXPECT_EQ(failure_of([] { enhanced(test_signals::white_noise(4, 100), 100); }),
              "Insufficient rhythmic information.");
}

TEST(EnhancedTempo, StartsWithTheLengthAndLevelTest)
{
    const std::vector<float> clicks = test_signals::click_track(120, 10, 11025);
    std::vector<float> short_take(clicks.begin(), clicks.begin() + 4 * 11025 - 1);
    EXPECT_EQ(failure_of([&] { enhanced(short_take); }), NO_SIGNAL);
    short_take.push_back(0.0f);  // exactly four seconds pass
    EXPECT_NEAR(enhanced(short_take).bpm(), 120, 1.0);

    EXPECT_EQ(failure_of([] { enhanced(std::vector<float>(10 * 11025, 0.0f)); }), NO_SIGNAL);
    EXPECT_EQ(failure_of([] { enhanced(test_signals::click_track(120, 10, 11025, 0.0004f)); }), NO_SIGNAL);

    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        std::vector<float> broken = clicks;
        broken[1000] = bad;
        EXPECT_EQ(failure_of([&] { enhanced(broken); }), NO_SIGNAL) << bad;
    }
}

TEST(EnhancedTempo, IsOfferedBetweenTheOtherEnginesAndNamedExactly)
{
    EXPECT_EQ(engine_names(), (std::vector<std::string>{"Original", "Enhanced", "Essentia"}));
    EXPECT_EQ(capture_rate("Enhanced"), 11025);
    EXPECT_EQ(capture_rate("Original"), 11025);
    EXPECT_EQ(capture_rate("Essentia"), 44100);

    const std::vector<float> clicks = test_signals::click_track(120, 10, 11025);
    for (const char* engine : {"enhanced", "ENHANCED", "Enhanced "})
        EXPECT_EQ(failure_of([&] { estimate_tempo(clicks, 11025, estimate_bpm, engine); }), "Unknown BPM analysis method")
            << engine;
}
