#include "analysis/mix_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <tuple>
#include <vector>

using musical_key::MusicalKey;
using namespace mix;

namespace {

constexpr double NO_BPM = std::numeric_limits<double>::quiet_NaN();

std::int8_t code_of(const char* wheel)
{
    return static_cast<std::int8_t>(musical_key::parse(wheel)->code());
}

struct Library {
    std::vector<double> bpm;
    std::vector<std::int8_t> key;
    std::vector<std::uint32_t> order;
    MixFinder finder() const { return MixFinder(bpm, key, order); }
};

// Against 128 BPM in A minor (8A), the deck at 0 %, +-8 %.
const Library FIXTURE = {
    //  0      1      2      3         4      5      6      7      8      9      10     11
    {128.0, 130.0, 126.0, NO_BPM, 128.0, 64.0, 108.0, 124.0, 129.0, 128.0, 100.0, 127.0},
    {code_of("8A"), code_of("9A"), code_of("8B"), code_of("8A"), -1, code_of("7A"), code_of("11A"), code_of("1A"), code_of("6A"), code_of("8A"), -1, code_of("3A")},
    {5, 1, 2, 3, 4, 6, 7, 8, 9, 0, 10, 11},
};
const Current PLAYING{128, MusicalKey::from_code(code_of("8A"))};

std::vector<std::uint32_t> ranked(const MixFinder& f)
{
    return {f.ranked().begin(), f.ranked().end()};
}

}  // namespace

TEST(MixFinder, RanksByRelationThenPitchWithTheUnplayableLast)
{
    MixFinder f = FIXTURE.finder();
    f.rank(PLAYING, DEFAULT_RANGE, Rule::Strict);
    // Same key (9 before 0 on the library order, both at 0 %); one step (5 at half tempo,
    // 0 %, before 1 at -1.5 %); relative (2); two steps (8, not compatible when strict);
    // between keys (7, +3.2 %, nearest the same key); no relation (11); tempo-only (4);
    // then out of range: the same key at +18.5 % (6), tempo-only at +28 % (10). 3 has no tempo.
    const std::vector<std::uint32_t> expected{9, 0, 5, 1, 2, 8, 7, 11, 4, 6, 10};
    EXPECT_EQ(ranked(f), expected);
    EXPECT_EQ(f.size(), 11u);
    EXPECT_EQ(f.in_range_count(), 9u);
    EXPECT_EQ(f.compatible_count(), 5u);
    EXPECT_EQ(f.match(5).tempo, TempoMatch::HalfTime);
    EXPECT_EQ(f.match(7).key_match, KeyMatch::BetweenKeys);
    EXPECT_FALSE(f.match(6).in_range);
    EXPECT_THROW(f.match(3), std::out_of_range);  // no tempo
    EXPECT_THROW(f.match(12), std::out_of_range);

    // Wide: two steps count; at +-16 % the same-key record at +18.5 % stays out of range.
    f.rank(PLAYING, WIDE_RANGE, Rule::Wide);
    EXPECT_EQ(ranked(f), expected);
    EXPECT_EQ(f.compatible_count(), 6u);
    EXPECT_EQ(f.in_range_count(), 9u);
    // At +-20 % it is reachable and joins the same-key run, after the ones at 0 %.
    f.rank(PLAYING, 20, Rule::Wide);
    EXPECT_EQ(ranked(f), (std::vector<std::uint32_t>{9, 0, 6, 5, 1, 2, 8, 7, 11, 4, 10}));
    EXPECT_EQ(f.in_range_count(), 10u);
    EXPECT_EQ(f.compatible_count(), 7u);
}

TEST(MixFinder, CurrentRecordWithoutKeyListsEverythingByPitch)
{
    MixFinder f = FIXTURE.finder();
    f.rank({128, std::nullopt}, DEFAULT_RANGE, Rule::Strict, 0);  // the current record is 0
    // Every one tempo-only: by |pitch|, ties (9, 4, 5 at 0 %) by the library order.
    EXPECT_EQ(ranked(f), (std::vector<std::uint32_t>{9, 4, 5, 8, 11, 1, 2, 7, 6, 10}));
    EXPECT_EQ(f.compatible_count(), 0u);
}

TEST(MixFinder, EqualOrderIndicesKeepTheArrayOrder)
{
    const Library lib{{120, 120, 120}, {-1, -1, -1}, {7, 7, 7}};
    MixFinder f = lib.finder();
    f.rank({120, std::nullopt}, DEFAULT_RANGE, Rule::Strict);
    EXPECT_EQ(ranked(f), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(MixFinder, RefusesBadInputAndKeepsItsRanking)
{
    EXPECT_THROW(MixFinder(std::vector<double>{120}, std::vector<std::int8_t>{24}, std::vector<std::uint32_t>{0}),
                 std::invalid_argument);
    EXPECT_THROW(MixFinder(std::vector<double>{120}, std::vector<std::int8_t>{-2}, std::vector<std::uint32_t>{0}),
                 std::invalid_argument);
    EXPECT_THROW(MixFinder(std::vector<double>{120, 121}, std::vector<std::int8_t>{1}, std::vector<std::uint32_t>{0, 1}),
                 std::invalid_argument);
    MixFinder f = FIXTURE.finder();
    f.rank(PLAYING, DEFAULT_RANGE, Rule::Strict);
    const auto before = ranked(f);
    EXPECT_THROW(f.rank({NO_BPM, std::nullopt}, DEFAULT_RANGE, Rule::Strict), std::invalid_argument);
    EXPECT_THROW(f.rank(PLAYING, -8, Rule::Strict), std::invalid_argument);
    EXPECT_EQ(ranked(f), before);
    EXPECT_EQ(f.in_range_count(), 9u);
}

// The finder against a plain implementation of the ranking: every candidate matched one by
// one and sorted by the documented order in a single comparison.
TEST(MixFinder, EqualsAPlainRankingOnARandomCollection)
{
    std::mt19937 rng(34);
    Library lib;
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        const int kind = static_cast<int>(rng() % 20);
        double bpm = 60.0 + static_cast<double>(rng() % 1300) / 10.0;  // 60.0 ... 189.9
        if (kind == 0)
            bpm = NO_BPM;
        else if (kind == 1)
            bpm = 128.0;  // many exact ties, also across tempos: 64, 128 and 256 all at 0 %
        else if (kind == 3)
            bpm = 64.0;
        else if (kind == 4)
            bpm = 256.0;
        lib.bpm.push_back(bpm);
        lib.key.push_back(static_cast<std::int8_t>(kind == 2 ? -1 : static_cast<int>(rng() % 24)));
        lib.order.push_back(static_cast<std::uint32_t>(rng() % (n / 2)));  // some equal
    }
    MixFinder f = lib.finder();

    const struct {
        Current current;
        double range;
        Rule rule;
    } settings[] = {
        {{128, MusicalKey::from_code(7)}, 8, Rule::Strict},
        {{128, MusicalKey::from_code(7)}, 8, Rule::Wide},
        {{128, MusicalKey::from_code(7), 2.0}, 16, Rule::Strict},
        {{124.5, MusicalKey::from_code(20), -3.3}, 8, Rule::Wide},
        {{96, MusicalKey::from_code(0), 7.9}, 4.5, Rule::Strict},
        {{174, std::nullopt, 0.5}, 16, Rule::Wide},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(testing::Message() << s.current.bpm << " BPM at " << s.current.pitch << " %, range " << s.range);
        f.rank(s.current, s.range, s.rule, 17);

        std::vector<std::uint32_t> plain;
        std::vector<Match> matches(n);
        for (int i = 0; i < n; ++i) {
            const auto key = lib.key[i] < 0 ? std::nullopt : std::optional(MusicalKey::from_code(lib.key[i]));
            if (auto m = match(s.current, lib.bpm[i], key, s.range, s.rule); m && i != 17) {
                matches[i] = *m;
                plain.push_back(static_cast<std::uint32_t>(i));
            }
        }
        auto rank_key = [&](std::uint32_t i) {
            const Match& m = matches[i];
            return std::make_tuple(!m.in_range, m.key_match == KeyMatch::NoKey, !m.compatible, closeness(m),
                                   std::abs(m.pitch), lib.order[i], i);
        };
        std::sort(plain.begin(), plain.end(), [&](auto a, auto b) { return rank_key(a) < rank_key(b); });

        ASSERT_EQ(ranked(f), plain);
        std::size_t in_range = 0, compatible = 0;
        for (const std::uint32_t i : plain) {
            EXPECT_EQ(f.match(i).pitch, matches[i].pitch);
            EXPECT_EQ(f.match(i).compatible, matches[i].compatible);
            in_range += matches[i].in_range;
            compatible += matches[i].in_range && matches[i].compatible;
        }
        EXPECT_EQ(f.in_range_count(), in_range);
        EXPECT_EQ(f.compatible_count(), compatible);
        EXPECT_GT(in_range, 100u);
        if (s.current.key)
            EXPECT_GT(compatible, 10u);
        else
            EXPECT_EQ(compatible, 0u);
    }
}
