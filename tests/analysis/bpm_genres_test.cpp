/*
 * Checks the verdict evaluate() gives on a tempo for a genre, and the tables its ranges come from.
 * A genre name leads to a typical and a wider extended range, and the tempo's place in them
 * decides between "typical", "extended" and "review". The table tests then pin how RANGES is put
 * together: the records of BASE first, followed by one entry per alias in INHERIT that carries its
 * parent's record. Names are compared exactly throughout, so spelling counts as part of the data.
 */
#include "analysis/bpm_genres.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace bpm_genres;

namespace {

// A bare string, unlike the three below, because a half-time or double-time hint can be appended
// to the review message.
const std::string REVIEW = "Outside extended range: manual review recommended.";
const Evaluation UNKNOWN{"unknown", "No genre restriction. Compare with the audio and exact recording."};
const Evaluation TYPICAL{"typical", "Within the typical DJ range. This does not prove the BPM is correct."};
const Evaluation EXTENDED{"extended", "Outside typical range but plausible; verify the recording."};

}  // namespace

TEST(Evaluate, JudgesHouseAgainstItsRanges)
{
    struct Case {
        double bpm;
        Evaluation expected;
    };
    // House is typical at 118 to 130 and extended to 110 and 140, all four ends included. Outside
    // that, the hint appears when half or double the tempo lands in the extended range, not just
    // the typical one: 55 doubles to 110 and 280 halves to 140, and both still get it.
    const std::vector<Case> cases = {
        {118, TYPICAL},
        {124, TYPICAL},
        {130, TYPICAL},
        {130.1, EXTENDED},
        {110, EXTENDED},
        {140, EXTENDED},
        {109.9, {"review", REVIEW}},
        {140.1, {"review", REVIEW}},
        {250, {"review", REVIEW + " Possible interpretation: Half-time: 125.0."}},
        {62, {"review", REVIEW + " Possible interpretation: Double-time: 124.0."}},
        {55, {"review", REVIEW + " Possible interpretation: Double-time: 110.0."}},
        {280, {"review", REVIEW + " Possible interpretation: Half-time: 140.0."}},
        {300, {"review", REVIEW}},  // half of it, 150, is outside 110...140 too
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluate("House", c.bpm), c.expected) << c.bpm;
}

TEST(Evaluate, AliasesUseTheRangesOfTheirGenre)
{
    EXPECT_EQ(evaluate("Tech House", 124), TYPICAL);
    EXPECT_EQ(evaluate("Tech House", 135), EXTENDED);
    EXPECT_EQ(evaluate("Soul", 50), EXTENDED);
    // Only the status is compared, so the check does not depend on whether a double-time hint for
    // 99.8 follows the message.
    EXPECT_EQ(evaluate("Downtempo", 49.9).status, "review");
}

TEST(Evaluate, WithoutAKnownGenreOrATempoThereIsNoRestriction)
{
    EXPECT_EQ(evaluate("Unknown / Other", 124), UNKNOWN);
    // The lookup neither folds case nor trims: a lower-case initial or a trailing space already
    // makes the genre unknown.
    EXPECT_EQ(evaluate("house", 124), UNKNOWN);
    EXPECT_EQ(evaluate("House ", 124), UNKNOWN);
    EXPECT_EQ(evaluate("", 124), UNKNOWN);
    // A zero, negative or absent tempo gives the same answer as an unknown genre, even though
    // House has ranges.
    EXPECT_EQ(evaluate("House", 0.0), UNKNOWN);
    EXPECT_EQ(evaluate("House", -120.0), UNKNOWN);
    EXPECT_EQ(evaluate("House", std::nullopt), UNKNOWN);
}

TEST(GenreTables, HoldSixtySixGenresInSixFamilies)
{
    EXPECT_EQ(BASE.size(), 29u);
    EXPECT_EQ(INHERIT.size(), 37u);
    // 29 base genres plus 37 aliases, so no entry is lost or merged when the two are joined.
    ASSERT_EQ(RANGES.size(), 66u);

    EXPECT_EQ(FAMILIES, (std::vector<std::string>{"Electronic & Breaks", "Funk, Soul & Disco", "Hip-Hop & R&B",
                                                  "House", "Pop & Dance", "Reggae & Caribbean"}));
    std::map<std::string, int> counts;
    for (const auto& [name, range] : RANGES)
        ++counts[range.family];
    // The counts add up to 66. Comparing whole maps also catches a misspelt family, which would
    // show up as an extra key.
    EXPECT_EQ(counts, (std::map<std::string, int>{{"Electronic & Breaks", 7},
                                                  {"Funk, Soul & Disco", 19},
                                                  {"Hip-Hop & R&B", 16},
                                                  {"House", 17},
                                                  {"Pop & Dance", 2},
                                                  {"Reggae & Caribbean", 5}}));
}

TEST(GenreTables, RangesListBaseGenresThenAliasesWithTheirParentsRecords)
{
    for (std::size_t i = 0; i < BASE.size(); ++i)
        EXPECT_EQ(RANGES[i], BASE[i]);
    for (std::size_t i = 0; i < INHERIT.size(); ++i) {
        // The parent is looked up in BASE, so an alias may not point to another alias.
        const auto& [alias, parent] = INHERIT[i];
        EXPECT_EQ(RANGES[BASE.size() + i].first, alias);
        // find() returns null for a missing name, so this must stop the test before the next line
        // dereferences it.
        ASSERT_NE(BASE.find(parent), nullptr) << parent;
        EXPECT_EQ(RANGES[BASE.size() + i].second, *BASE.find(parent)) << alias;
        EXPECT_FALSE(BASE.contains(alias)) << alias;
    }
    // The typical range must lie within the extended one, as with House: 110, 118, 130, 140.
    for (const auto& [name, r] : RANGES) {
        EXPECT_LE(r.extended.first, r.typical.first) << name;
        EXPECT_LE(r.typical.first, r.typical.second) << name;
        EXPECT_LE(r.typical.second, r.extended.second) << name;
    }
}

TEST(GenreTables, NamesAreSpelledExactly)
{
    const Range* rnb = RANGES.find("R&B (80s\u201390s)");  // en dash
    ASSERT_NE(rnb, nullptr);
    EXPECT_EQ(*rnb, (Range{{70, 110}, {60, 135}, "Hip-Hop & R&B"}));
    // The same name with a plain hyphen is a different key and finds nothing.
    EXPECT_EQ(RANGES.find("R&B (80s-90s)"), nullptr);
    ASSERT_NE(RANGES.find("Jackin' House"), nullptr);
    EXPECT_EQ(*RANGES.find("Jackin' House"), (Range{{122, 130}, {115, 138}, "House"}));
    EXPECT_EQ(*RANGES.find("UK Garage"), (Range{{128, 140}, {120, 150}, "Electronic & Breaks"}));
    EXPECT_EQ(*RANGES.find("Pop"), (Range{{95, 130}, {75, 160}, "Pop & Dance"}));
    EXPECT_EQ(*INHERIT.find("Filter House"), "French House / French Touch");
    EXPECT_EQ(BASE[0].first, "Old School Hip-Hop");
    EXPECT_EQ(INHERIT[INHERIT.size() - 1].first, "Roots Reggae");
}
