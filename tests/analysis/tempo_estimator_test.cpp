/*
 * Runs estimate_bpm on synthetic recordings, then checks the steps of the estimate separately on
 * small inputs with results worked out by hand. The steps fit together through their data: an
 * onset curve with one value per 64-sample frame, autocorrelation scores over a range of lags,
 * peak positions ranked by score, and candidates in BPM from which one tempo is chosen. Recordings
 * that cannot be used end in a TempoError, whose text is compared in full. The constants and
 * helpers at the top are shared by these tests.
 */
#include "analysis/tempo_estimator.h"

#include "analysis/signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace tempo_estimator;
using test_signals::click_track;

namespace {

constexpr int SR = 11025;
// estimate_tempo words its own level failure differently ("Check your mixer input and level."), so
// this text shows that estimate_bpm itself refused the recording.
const std::string ESTIMATOR_NO_SIGNAL = "No usable audio signal. Check the selected input and level.";
const std::string NO_TRANSIENTS = "No detectable rhythmic transients in this recording.";
const std::string INSUFFICIENT = "Insufficient rhythmic information.";

// The message estimate_bpm fails with, or "" when it returns a tempo.
std::string failure_of(const std::vector<float>& samples, int sr)
{
    try {
        estimate_bpm(samples, sr);
        return "";
    } catch (const TempoError& error) {
        // Only TempoError becomes a message; an exception of another type leaves the helper and
        // fails the test.
        return error.what();
    }
}

// Mono frames of 64 samples, each held at a constant level.
std::vector<float> frames_at_levels(const std::vector<float>& levels)
{
    // A frame held at one value has that value as its RMS level, so a test can set the loudness of
    // each frame directly.
    std::vector<float> out;
    for (const float level : levels)
        out.insert(out.end(), HOP, level);
    return out;
}

}  // namespace

TEST(EstimateBpm, ClickTracksAreReportedNearTheirTempo)
{
    struct Case {
        double bpm;
        double expected;
    };
    // 174 is reported by its two-beat peak; 60 has no peak in 70...140 and is doubled.
    for (const Case c : {Case{90, 90}, Case{120, 120}, Case{128, 128}, Case{174, 87}, Case{60, 120}}) {
        const double bpm = estimate_bpm(click_track(c.bpm, 20, SR), SR);
        // The tolerance is finer than whole lags allow. At 128 BPM a beat lasts 80.75 frames,
        // while lags 80 and 81 mean 129.2 and 127.6 BPM, so the result needs the step between
        // frames.
        EXPECT_NEAR(bpm, c.expected, 0.3) << "click track at " << c.bpm;
        EXPECT_EQ(bpm, std::round(bpm * 10) / 10) << "one decimal";
    }
}

TEST(EstimateBpm, FailsWithTheMessageOfEachUnusableRecording)
{
    std::vector<float> short_take = click_track(120, 3.9, SR);
    std::vector<float> quiet = click_track(120, 10, SR);
    std::vector<float> audible = quiet;
    // The real peak is measured because the decaying burst never reaches its nominal amplitude of
    // 0.8. Scaling by it puts the loudest sample at 0.0004 in one copy and 0.0005 in the other, on
    // either side of the level limit.
    float peak = 0;
    for (const float v : quiet)
        peak = std::max(peak, std::fabs(v));
    for (float& v : quiet)
        v *= 0.0004f / peak;
    for (float& v : audible)
        v *= 0.0005f / peak;
    std::vector<float> with_nan = click_track(120, 10, SR);
    // One NaN among 110250 samples is enough to make the recording unusable.
    with_nan[500] = std::numeric_limits<float>::quiet_NaN();

    // Four seconds at 100 Hz are six frames: the lag range shrinks to the single lag 2.
    std::vector<float> low_rate = frames_at_levels({0.1f, 0.9f, 0.1f, 0.9f, 0.3f, 0.9f});
    // Six frames are 384 samples. The 16 added here bring the take to four seconds at 100 Hz,
    // enough for the length test, without completing a seventh frame.
    low_rate.resize(400, 0.2f);

    EXPECT_EQ(failure_of(short_take, SR), ESTIMATOR_NO_SIGNAL);
    // One sample short of four seconds but loud, so only the length can be the cause.
    EXPECT_EQ(failure_of(std::vector<float>(4 * SR - 1, 0.5f), SR), ESTIMATOR_NO_SIGNAL);
    EXPECT_EQ(failure_of(std::vector<float>(10 * SR, 0.0f), SR), ESTIMATOR_NO_SIGNAL);
    EXPECT_EQ(failure_of(quiet, SR), ESTIMATOR_NO_SIGNAL);
    EXPECT_EQ(failure_of(audible, SR), "") << "a peak of exactly 0.0005 is usable";
    EXPECT_EQ(failure_of(with_nan, SR), ESTIMATOR_NO_SIGNAL);
    // The tone is loud enough to pass the level test, but its frames all have the same level, so
    // nothing ever rises.
    EXPECT_EQ(failure_of(test_signals::steady_tone(10, SR), SR), NO_TRANSIENTS);
    EXPECT_EQ(failure_of(low_rate, 100), INSUFFICIENT);
}

TEST(EstimateBpm, ExactlyFourSecondsPassTheLengthTest)
{
    EXPECT_EQ(failure_of(click_track(120, 4.0, SR), SR), "");
}

TEST(EstimateBpm, TwoChannelsGiveTheResultOfTheirMonoAverage)
{
    // The channels differ in tempo and level, so a result taken from one of them would not pass
    // for the average.
    const std::vector<float> left = click_track(120, 20, SR, 0.3f);
    const std::vector<float> right = click_track(97, 20, SR, 0.9f);
    std::vector<float> mono(left.size());
    for (std::size_t i = 0; i < left.size(); ++i)
        mono[i] = (left[i] + right[i]) / 2.0f;
    const std::vector<float> stereo = test_signals::interleave(left, right);

    const double averaged = estimate_bpm(mono, SR);
    EXPECT_EQ(estimate_bpm(PcmView(stereo, 2), SR), averaged);
    EXPECT_NE(estimate_bpm(left, SR), averaged) << "the right channel must take part";
}

TEST(EstimateBpm, TheTailThatDoesNotFillAFrameIsIgnored)
{
    std::vector<float> whole = click_track(128, 20, SR);
    // Cuts 220500 samples to 220480, which is 3445 full frames.
    whole.resize(whole.size() / HOP * HOP);
    std::vector<float> with_tail = whole;
    // 63 samples is the longest tail that still completes no frame, and full scale makes it as
    // loud as possible.
    for (int i = 0; i < 63; ++i)
        with_tail.push_back(i % 2 ? 1.0f : -1.0f);
    EXPECT_EQ(estimate_bpm(with_tail, SR), estimate_bpm(whole, SR));

    // The tail still counts in the level test: a silent recording with a loud tail
    // gets past it and fails only for want of transients.
    std::vector<float> silent(5 * SR / HOP * HOP, 0.0f);
    // The 55104 zeros fill exactly 861 frames, so these three samples belong to none of them.
    silent.insert(silent.end(), {0.0f, 0.5f, 0.0f});
    EXPECT_EQ(failure_of(silent, SR), NO_TRANSIENTS);
}

TEST(OnsetCurve, ClipsAtThe995thPercentileOnlyWhenItIsAboveZero)
{
    // 2000 frames with three rises of different size: the 99.5th percentile is 0, so the
    // curve keeps every height.
    std::vector<float> levels(2000, 0.0f);
    // Three rises in 2000 frames are 0.15 %, less than the 0.5 % above the percentile, which is
    // therefore 0. Clipping to that would flatten the whole curve.
    levels[500] = 0.2f;
    levels[1000] = 0.5f;
    levels[1500] = 0.9f;
    const std::vector<double> sparse = onset_curve(frames_at_levels(levels));
    ASSERT_EQ(sparse.size(), 2000u);
    // Differences are compared because the curve has its mean removed, and that shift cancels out
    // between two frames.
    EXPECT_NEAR(sparse[1000] - sparse[500], 0.3, 1e-6);
    EXPECT_NEAR(sparse[1500] - sparse[1000], 0.4, 1e-6);

    // 400 frames, a rise every fourth frame, one of them three times louder: the
    // percentile is the ordinary rise and the loud one is clipped to it.
    std::vector<float> busy(400, 0.0f);
    // 100 of the 400 frames rise, so the percentile falls among the ordinary rises of 0.3. Frames
    // 101 and 201 both follow a multiple of four, which makes them comparable below.
    for (std::size_t k = 0; k < busy.size(); k += 4)
        busy[k + 1] = 0.3f;
    busy[201] = 0.9f;
    const std::vector<double> clipped = onset_curve(frames_at_levels(busy));
    EXPECT_DOUBLE_EQ(clipped[201], clipped[101]);
    // Guards against a curve clipped flat: a rise must still stand above the silent frame after
    // it.
    EXPECT_GT(clipped[101], clipped[102]);

    double mean = 0;
    for (const double v : clipped)
        mean += v;
    EXPECT_NEAR(mean / static_cast<double>(clipped.size()), 0.0, 1e-12) << "mean removed";
}

TEST(LocalMaxima, FindsPeaksAndTheMiddleOfFlatTops)
{
    struct Case {
        std::vector<double> x;
        std::vector<std::size_t> peaks;
    };
    // A peak needs a smaller value on both sides. A run of equal values counts once, at the
    // rounded-down middle of its ends: positions 1 to 4 give 2.
    const std::vector<Case> cases = {
        {{0, 2, 1, 2, 0}, {1, 3}},
        {{1, 3, 3, 3, 1}, {2}},           // odd run: its middle
        {{0, 1, 1, 1, 1, 0}, {2}},        // even run: the lower middle
        {{1, 2, 2, 1}, {1}},
        {{0, 1, 1, 2, 0}, {3}},           // a step up is not a top
        {{0, 1, 1}, {}},                  // flat to the end: nothing smaller follows
        {{5, 1, 5}, {}},                  // the ends never count
        {{1, 2, 3, 4}, {}},
        {{4, 3, 2, 1}, {}},
        {{}, {}},
        {{7}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(local_maxima(c.x), c.peaks) << ::testing::PrintToString(c.x);
}

TEST(Percentile, InterpolatesLinearlyBetweenRanks)
{
    // The rank is p / 100 * (n - 1) in sorted order, here 1.5, halfway between 2 and 3. For the
    // 200 values below it is 0.995 * 199 = 198.005. The inputs are deliberately out of order.
    std::vector<double> four = {4, 1, 3, 2};
    EXPECT_DOUBLE_EQ(percentile(four, 50), 2.5);
    std::vector<double> ramp;
    for (int i = 199; i >= 0; --i)
        ramp.push_back(i);
    EXPECT_DOUBLE_EQ(percentile(ramp, 99.5), 198.005);
    std::vector<double> one = {3};
    EXPECT_DOUBLE_EQ(percentile(one, 99.5), 3);
}

TEST(RankPeaks, OrdersByScoreWithEqualScoresInLagOrder)
{
    // The peaks are at 1, 3, 5 and 7. Those scoring 2 come first, and within equal scores the
    // smaller position leads.
    const std::vector<double> scores = {0, 1, 0, 2, 0, 1, 0, 2, 0};
    EXPECT_EQ(rank_peaks(scores), (std::vector<std::size_t>{3, 7, 1, 5}));

    // Without a local maximum the first largest score is the only candidate.
    EXPECT_EQ(rank_peaks(std::vector<double>{1, 2, 3, 4}), (std::vector<std::size_t>{3}));
    EXPECT_EQ(rank_peaks(std::vector<double>{4, 3, 2, 1}), (std::vector<std::size_t>{0}));
    EXPECT_EQ(rank_peaks(std::vector<double>{2, 2, 2}), (std::vector<std::size_t>{0}));

    std::vector<double> many;
    // Puts the value i at position 2i + 1. Position 1 holds 0 and is no peak, which leaves 19,
    // more than the 12 that are kept: values 19 down to 8, at positions 39 down to 17.
    for (int i = 0; i < 20; ++i)
        many.insert(many.end(), {0.0, static_cast<double>(i)});
    // Without this closing zero the largest value would be at the end of the data and could not
    // count as a peak.
    many.push_back(0);
    const std::vector<std::size_t> ranked = rank_peaks(many);
    ASSERT_EQ(ranked.size(), 12u);
    EXPECT_EQ(ranked.front(), 39u);
    EXPECT_EQ(ranked.back(), 17u);
}

TEST(Refine, MovesALagByAtMostOneFrameAndNeverAtTheEnds)
{
    const double rate = SR / 64.0;
    // Parabola through (0, 1, 2.1) puts its vertex 10.5 frames to the left: clamped to one.
    const std::vector<double> steep = {0, 1, 2.1};
    const std::vector<std::size_t> middle = {1};
    EXPECT_DOUBLE_EQ(refine(steep, middle, 100, rate).at(0).bpm, 60 * rate / 100.0);

    // The vertex lies at 0.5 * (0.5 - 0) / (0.5 - 2 + 0) = -1/6 of a frame from the middle, which
    // is lag 101 because the scores start at lag 100.
    const std::vector<double> peak = {0.5, 1.0, 0.0};
    const std::vector<Candidate> refined = refine(peak, middle, 100, rate);
    EXPECT_DOUBLE_EQ(refined.at(0).bpm, 60 * rate / (101 - 1.0 / 6.0));
    EXPECT_DOUBLE_EQ(refined.at(0).score, 1.0) << "the unrefined score";

    // The first and last scores lack a neighbour for the parabola, so their whole lags 100 and 102
    // are used unchanged.
    const std::vector<std::size_t> ends = {0, 2};
    const std::vector<Candidate> at_ends = refine(steep, ends, 100, rate);
    EXPECT_DOUBLE_EQ(at_ends.at(0).bpm, 60 * rate / 100.0);
    EXPECT_DOUBLE_EQ(at_ends.at(1).bpm, 60 * rate / 102.0);

    // Here 1 - 2 * 2 + 3 is 0, which would be the divisor in the vertex formula, so the lag has to
    // stay at 101.
    const std::vector<double> straight = {1, 2, 3};
    EXPECT_DOUBLE_EQ(refine(straight, middle, 100, rate).at(0).bpm, 60 * rate / 101.0) << "no curvature";
}

TEST(ChooseTempo, PrefersTheWindowThenFoldsByOctaves)
{
    struct Case {
        const char* what;
        std::vector<Candidate> candidates;
        double tempo;
    };
    // A candidate from 70 to 140, ends included, beats any outside it, however weak. With none
    // inside, the strongest is doubled or halved as often as needed. The folding is looser than
    // the window: 150 is kept although 75 would fit, while 180 is halved. The values 87.25 and
    // 87.75 are exact in binary and so are true ties.
    const std::vector<Case> cases = {
        {"a faint 139.5 beats a strong 60", {{60, 0.9}, {139.5, 0.01}}, 139.5},
        {"180 halves", {{180, 0.5}, {200, 0.4}}, 90.0},
        {"62 doubles", {{62, 0.5}}, 124.0},
        {"150 stays", {{150, 0.5}, {40, 0.3}}, 150.0},
        {"400 halves twice", {{400, 0.5}}, 100.0},
        {"30 doubles twice", {{30, 0.5}}, 120.0},
        {"70.0 is inside", {{200, 0.9}, {70.0, 0.1}}, 70.0},
        {"140.0 is inside", {{40, 0.9}, {140.0, 0.1}}, 140.0},
        {"69.99 is outside", {{150, 0.9}, {69.99, 0.8}}, 150.0},
        {"the best score inside wins", {{100, 0.3}, {120, 0.5}}, 120.0},
        {"equal scores: the earlier", {{100, 0.5}, {120, 0.5}}, 100.0},
        {"ties round to the even tenth", {{87.25, 1}}, 87.2},
        {"and up to it", {{87.75, 1}}, 87.8},
        {"otherwise to the nearest", {{123.456, 1}}, 123.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_tempo(c.candidates), c.tempo) << c.what;
}

TEST(LagRange, CoversTwoHundredToFiftyFiveBpm)
{
    // There are 11025 / 64 = 172.27 frames per second. 200 BPM is 51.68 frames, rounded down to
    // 51, and 55 BPM is 187.93, rounded up to 188.
    const LagRange at_11025 = lag_range(11025, 10335);
    EXPECT_EQ(at_11025.first, 51);
    EXPECT_EQ(at_11025.last, 188);
    EXPECT_EQ(lag_range(11025, 100).last, 98) << "never beyond M - 2";
    // At 100 Hz, 200 BPM is only 0.47 frames, so the first lag is held at 2. 55 BPM is 1.7 frames,
    // which rounds up to the same lag.
    const LagRange at_100 = lag_range(100, 6);
    EXPECT_EQ(at_100.first, 2);
    EXPECT_EQ(at_100.last, 2);
}

TEST(Autocorrelation, SumsTheProductsOfEachLag)
{
    const std::vector<double> x = {1, -2, 3, 0.5, -1, 2, 4, -3, 1.5};
    // Goes through all 45 ranges of lags, lag 0 included, so neither the start nor the width of a
    // range may change a sum.
    for (std::size_t first = 0; first < x.size(); ++first) {
        for (std::size_t last = first; last < x.size(); ++last) {
            const std::vector<double> ac = autocorrelation(x, first, last);
            ASSERT_EQ(ac.size(), last - first + 1);
            for (std::size_t lag = first; lag <= last; ++lag) {
                double expected = 0;
                // The sum stops at the end of the data and is not scaled by the number of terms:
                // lag 8 has the single product 1 * 1.5.
                for (std::size_t n = 0; n + lag < x.size(); ++n)
                    expected += x[n] * x[n + lag];
                EXPECT_DOUBLE_EQ(ac[lag - first], expected) << "lag " << lag;
            }
        }
    }
}

TEST(Rounding, TiesGoToTheEvenTenthWhateverTheLocale)
{
    // 31.25 is exact in binary, so 312.5 tenths is a true tie and goes to the even 312. Likewise
    // 317.5 goes up to 318, and -22.5 to -22.
    EXPECT_EQ(format_tenth(31.25), "31.2");
    EXPECT_EQ(format_tenth(125.0), "125.0");
    EXPECT_EQ(format_tenth(0.05), "0.1");  // 0.05 lies just above the tie in binary
    EXPECT_EQ(round_to_tenth(31.75), 31.8);
    EXPECT_EQ(round_to_tenth(-2.25), -2.2);
}
