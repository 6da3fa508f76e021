#include "analysis/tap_tempo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

constexpr double NONE = -1;  // no tempo shown after this press

// The readings after each press, the presses given as milliseconds since the first.
std::vector<double> readings(TapTempo& tap, const std::vector<int>& at)
{
    const TapTempo::Time start = TapTempo::Time{} + std::chrono::hours(5);
    std::vector<double> out;
    for (int ms : at) {
        const std::optional<double> bpm = tap.press(start + milliseconds(ms));
        out.push_back(bpm ? *bpm : NONE);
    }
    return out;
}

}  // namespace

TEST(TapTempo, ReadsTheMedianOfTheLastIntervalsFromTheFourthPress)
{
    struct Case {
        const char* name;
        std::vector<int> at;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {"too few taps", {0, 500, 1000}, {NONE, NONE, NONE}},
        {"steady taps", {0, 500, 1000, 1500, 2000, 2500}, {NONE, NONE, NONE, 120.0, 120.0, 120.0}},
        {"one decimal", {0, 470, 940, 1410}, {NONE, NONE, NONE, 127.7}},
        // A mean would end at 112.5; the median does not move.
        {"one late tap", {0, 500, 1000, 1500, 2200, 2700, 3200}, {NONE, NONE, NONE, 120.0, 120.0, 120.0, 120.0}},
        // More than 2 s starts over: that press is the first of a new series. 2 s itself does not.
        {"a pause", {0, 500, 1000, 1500, 4000, 4400, 4800, 5200},
         {NONE, NONE, NONE, 120.0, NONE, NONE, NONE, 150.0}},
        {"a pause of exactly 2 s", {0, 2000, 4000, 6000}, {NONE, NONE, NONE, 30.0}},
        // Only the last 8 intervals count: 4 at 600 ms and 4 at 400 ms give the median 500 ms,
        // one more at 400 ms tips it.
        {"the last eight intervals",
         {0, 600, 1200, 1800, 2400, 3000, 3600, 4200, 4800, 5200, 5600, 6000, 6400, 6800},
         {NONE, NONE, NONE, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 120.0, 150.0}},
        // A press sooner than 200 ms after the last counted one is dropped; the next is
        // measured from the last counted press, so the reading stays that of the beat.
        {"a bounce is dropped", {0, 500, 540, 1000, 1500, 1520, 2000},
         {NONE, NONE, NONE, NONE, 120.0, 120.0, 120.0}},
        // Every 150 ms: each press within 200 ms of a counted one is dropped, so every other counts.
        {"taps faster than 300 BPM", {0, 150, 300, 450, 600, 750, 900}, {NONE, NONE, NONE, NONE, NONE, NONE, 200.0}},
        {"300 BPM itself", {0, 200, 400, 600}, {NONE, NONE, NONE, 300.0}},
        {"a time before the last press", {0, 500, 1000, 900, 1500}, {NONE, NONE, NONE, NONE, 120.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TapTempo tap;
        EXPECT_EQ(readings(tap, c.at), c.expected);
    }
}

TEST(TapTempo, ResetStartsANewSeries)
{
    TapTempo tap;
    readings(tap, {0, 500, 1000, 1500});
    ASSERT_EQ(tap.tempo(), 120.0);
    tap.reset();
    EXPECT_EQ(tap.tempo(), std::nullopt);
    EXPECT_EQ(tap.presses(), 0u);
    // Right after the reset a press 250 ms on is a first press, not a dropped one.
    EXPECT_EQ(readings(tap, {1750, 2250, 2750, 3250}), (std::vector<double>{NONE, NONE, NONE, 120.0}));
}
