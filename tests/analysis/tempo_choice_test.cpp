// The three readings of a measured tempo and the one offered first.

#include "analysis/tempo_choice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using namespace tempo_choice;

// The measured tempo is first rounded to tenths and the other readings follow from that. 124.3 is
// 1243 tenths, whose half, 621.5, rounds up to 622, hence 62.2. At 0.1 the half of a single tenth
// rounds back up to 0.1.
TEST(TempoChoice, ReadingsAreHalfAndDoubleOfTheShownValueInWholeTenths)
{
    const struct {
        double measured;
        double half, twice;
    } cases[] = {
        {124.0, 62.0, 248.0},
        {124.3, 62.2, 248.6},  // 62.15 rounds up, free of binary error
        {124.25, 62.2, 248.6},  // the measured value is taken as shown: 124.3
        {87.0, 43.5, 174.0},
        {0.1, 0.1, 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measured);
        // With neither an engine alternative nor a range, only the arithmetic is under test.
        const Choices choices = choose(c.measured, std::nullopt, std::nullopt);
        EXPECT_EQ(choices.values[Half], c.half);
        EXPECT_EQ(choices.values[Double], c.twice);
        // llround takes ties away from zero: 124.25 gives 1242.5 and so 1243 tenths. Comparing in
        // tenths keeps the expected side a whole number.
        EXPECT_EQ(choices.values[Measured] * 10, static_cast<double>(std::llround(c.measured * 10)));
    }
}

TEST(TempoChoice, OfferedFirst)
{
    const std::optional<double> none;
    const std::optional<Reading> no_hint;
    const struct {
        const char* name;
        double measured;
        std::optional<double> alternative;
        std::string genre;
        Reading selected;
        Reason reason;
        std::optional<Reading> hint;
    } cases[] = {
        {"nothing else known", 124.0, none, "Unknown / Other", Measured, Reason::MeasuredValue, no_hint},
        // The engine's other octave is a hint, never the reading offered first.
        {"engine names half-time", 174.0, 86.9, "Unknown / Other", Measured, Reason::MeasuredValue, Half},
        {"engine names double-time", 87.0, 173.9, "Unknown / Other", Measured, Reason::MeasuredValue, Double},
        {"an alternative equal to the measured value is none", 120.0, 120.0, "Unknown / Other", Measured,
         Reason::MeasuredValue, no_hint},
        {"a non-finite alternative is none", 120.0, std::nan(""), "Unknown / Other", Measured, Reason::MeasuredValue,
         no_hint},
        // House is typical at 118-130.
        {"genre holds only the double", 62.0, none, "House", Double, Reason::GenreRange, no_hint},
        {"genre holds only the half", 250.0, none, "House", Half, Reason::GenreRange, no_hint},
        {"genre holds only the measured value", 124.0, none, "House", Measured, Reason::GenreRange, no_hint},
        {"range ends are included (low)", 59.0, none, "House", Double, Reason::GenreRange, no_hint},
        {"range ends are included (high)", 65.0, none, "House", Double, Reason::GenreRange, no_hint},
        {"an alias uses its genre's range", 62.0, none, "Tech House", Double, Reason::GenreRange, no_hint},
        // The genre outweighs the engine's runner-up, which stays a hint.
        {"genre against the engine", 124.0, 62.0, "House", Measured, Reason::GenreRange, Half},
        {"genre agrees with the engine", 62.0, 124.0, "House", Double, Reason::GenreRange, Double},
        // Reggae is typical at 65-90: none of 60 / 120 / 240.
        {"genre holds none", 120.0, none, "Reggae", Measured, Reason::MeasuredValue, no_hint},
        {"genre holds none, engine hints", 120.0, 60.0, "Reggae", Measured, Reason::MeasuredValue, Half},
        {"a name outside the ranges is no genre", 62.0, none, "house", Measured, Reason::MeasuredValue, no_hint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Choices choices = choose(c.measured, c.alternative, c.genre);
        EXPECT_EQ(choices.selected, c.selected);
        EXPECT_EQ(choices.reason, c.reason);
        EXPECT_EQ(choices.hint, c.hint);
    }
}

TEST(TempoChoice, ARangeHoldingTwoReadingsDecidesNothing)
{
    // No genre of the table is that wide, so the range is given directly.
    const std::pair<int, int> wide{60, 130};
    Choices choices = choose(124.0, std::nullopt, wide);  // 62 and 124 inside
    EXPECT_EQ(choices.selected, Measured);
    EXPECT_EQ(choices.reason, Reason::MeasuredValue);

    choices = choose(124.0, 248.0, wide);  // nor does the engine's other octave
    EXPECT_EQ(choices.selected, Measured);
    EXPECT_EQ(choices.reason, Reason::MeasuredValue);
    EXPECT_EQ(choices.hint, Double);

    choices = choose(124.0, std::nullopt, std::pair{62, 62});  // one reading, exactly at both ends
    EXPECT_EQ(choices.selected, Half);
    EXPECT_EQ(choices.reason, Reason::GenreRange);
}
