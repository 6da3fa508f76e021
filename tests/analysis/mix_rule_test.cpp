#include "analysis/mix_rule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

using musical_key::MusicalKey;
using musical_key::Relation;
using namespace mix;

namespace {

MusicalKey wk(const char* wheel)
{
    return *musical_key::parse(wheel);
}

constexpr double NO_TEMPO = std::numeric_limits<double>::quiet_NaN();

struct Case {
    const char* name;
    Current current;
    double bpm;
    std::optional<MusicalKey> key;
    double range;
    // Expected:
    double pitch;
    TempoMatch tempo;
    bool in_range;
    std::optional<MusicalKey> sounds_in;  // the candidate's sounding key
    bool sounds_between;                 // ... marked between two keys
    KeyMatch key_match;
    Relation nearest;
    int wheel_steps;
    bool strict, wide;  // compatible under each rule
};

const Case CASES[] = {
    // 124 against 128: +3.2 %, half a semitone up (0.55): between keys. A candidate whose
    // nearest key is the current one is still never a clean "same key".
    {"124to128", {128, wk("8A")}, 124, wk("8A"), 8, 3.2258, TempoMatch::Same, true, wk("3A"), true,
     KeyMatch::BetweenKeys, Relation::None, -5, false, false},
    {"124to128NearSame", {128, wk("8A")}, 124, wk("1A"), 8, 3.2258, TempoMatch::Same, true, wk("8A"), true,
     KeyMatch::BetweenKeys, Relation::Same, 0, false, false},
    // 120 against 126: +5 %, 0.84 semitones, one semitone up: A minor sounds in B-flat minor.
    {"120to126", {126, wk("3A")}, 120, wk("8A"), 8, 5.0, TempoMatch::Same, true, wk("3A"), false, KeyMatch::Clean,
     Relation::Same, 0, true, true},
    // Half and double tempo.
    {"HalfTempo", {128, wk("8A")}, 64, wk("9A"), 8, 0.0, TempoMatch::HalfTime, true, wk("9A"), false,
     KeyMatch::Clean, Relation::Step, 1, true, true},
    {"DoubleTempo", {128, wk("8A")}, 260, wk("8B"), 8, -1.5385, TempoMatch::DoubleTime, true, wk("8B"), false,
     KeyMatch::Clean, Relation::Relative, 0, true, true},
    // Out of range: +10.3 % reaches a +-16 deck only; +18.5 % neither.
    {"OutOfEight", {128, wk("8A")}, 116, wk("8A"), 8, 10.3448, TempoMatch::Same, false, wk("10A"), false,
     KeyMatch::Clean, Relation::TwoSteps, 2, false, true},
    {"WithinSixteen", {128, wk("8A")}, 116, wk("8A"), 16, 10.3448, TempoMatch::Same, true, wk("10A"), false,
     KeyMatch::Clean, Relation::TwoSteps, 2, false, true},
    {"OutOfSixteen", {128, wk("8A")}, 108, wk("8A"), 16, 18.5185, TempoMatch::Same, false, wk("5A"), false,
     KeyMatch::Clean, Relation::None, -3, false, false},
    // The current deck at +2 % (heard 127.5, sounding 0.34 semitones up, still its own key).
    {"CurrentAtPlusTwo", {125, wk("8A"), 2.0}, 127.5, wk("8A"), 8, 0.0, TempoMatch::Same, true, wk("8A"), false,
     KeyMatch::Clean, Relation::Same, 0, true, true},
    // ... and a candidate at -2 %: each key rounds to itself, but the two records sound
    // 0.69 semitones apart, so the candidate meets the current record a semitone down.
    {"CurrentUpCandidateDown", {125, wk("8A"), 2.0}, 130.10204, wk("8A"), 8, -2.0, TempoMatch::Same, true, wk("8A"),
     false, KeyMatch::Clean, Relation::None, 5, false, false},
    // Both records shifted alike (+3.2 %): each sounding key is between two keys, the two
    // are in tune with each other.
    {"BothShiftedAlike", {124, wk("8A"), 3.2258}, 124, wk("8A"), 8, 3.2258, TempoMatch::Same, true, wk("3A"),
     true, KeyMatch::Clean, Relation::Same, 0, true, true},
    // Missing keys: a tempo-only match.
    {"CandidateWithoutKey", {128, wk("8A")}, 128, std::nullopt, 8, 0.0, TempoMatch::Same, true, std::nullopt, false,
     KeyMatch::NoKey, Relation::None, 0, false, false},
    {"CurrentWithoutKey", {128, std::nullopt}, 128, wk("8A"), 8, 0.0, TempoMatch::Same, true, wk("8A"), false,
     KeyMatch::NoKey, Relation::None, 0, false, false},
    // Every relation at 0 %, in both rules.
    {"Same", {128, wk("8A")}, 128, wk("8A"), 8, 0, TempoMatch::Same, true, wk("8A"), false, KeyMatch::Clean,
     Relation::Same, 0, true, true},
    {"StepUp", {128, wk("8A")}, 128, wk("9A"), 8, 0, TempoMatch::Same, true, wk("9A"), false, KeyMatch::Clean,
     Relation::Step, 1, true, true},
    {"StepDownRound", {128, wk("1B")}, 128, wk("12B"), 8, 0, TempoMatch::Same, true, wk("12B"), false,
     KeyMatch::Clean, Relation::Step, -1, true, true},
    {"Relative", {128, wk("8B")}, 128, wk("8A"), 8, 0, TempoMatch::Same, true, wk("8A"), false, KeyMatch::Clean,
     Relation::Relative, 0, true, true},
    {"RelativeStep", {128, wk("8A")}, 128, wk("7B"), 8, 0, TempoMatch::Same, true, wk("7B"), false,
     KeyMatch::Clean, Relation::RelativeStep, -1, false, true},
    {"TwoStepsUp", {128, wk("8A")}, 128, wk("10A"), 8, 0, TempoMatch::Same, true, wk("10A"), false,
     KeyMatch::Clean, Relation::TwoSteps, 2, false, true},
    {"TwoStepsDownRound", {128, wk("1A")}, 128, wk("11A"), 8, 0, TempoMatch::Same, true, wk("11A"), false,
     KeyMatch::Clean, Relation::TwoSteps, -2, false, true},
    {"ThreeSteps", {128, wk("8A")}, 128, wk("11A"), 8, 0, TempoMatch::Same, true, wk("11A"), false,
     KeyMatch::Clean, Relation::None, 3, false, false},
    {"RelativeTwoSteps", {128, wk("8A")}, 128, wk("10B"), 8, 0, TempoMatch::Same, true, wk("10B"), false,
     KeyMatch::Clean, Relation::None, 2, false, false},
    {"Opposite", {128, wk("8A")}, 128, wk("2A"), 8, 0, TempoMatch::Same, true, wk("2A"), false, KeyMatch::Clean,
     Relation::None, 6, false, false},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class MixRuleTable : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(MixRuleTable, PitchKeysAndRelation)
{
    const Case& c = GetParam();
    for (const Rule rule : {Rule::Strict, Rule::Wide}) {
        SCOPED_TRACE(rule == Rule::Strict ? "strict" : "wide");
        const std::optional<Match> m = match(c.current, c.bpm, c.key, c.range, rule);
        ASSERT_TRUE(m);
        EXPECT_NEAR(m->pitch, c.pitch, 5e-4);
        EXPECT_EQ(m->tempo, c.tempo);
        EXPECT_EQ(m->in_range, c.in_range);
        ASSERT_EQ(m->candidate_key.has_value(), c.sounds_in.has_value());
        if (c.sounds_in) {
            EXPECT_EQ(musical_key::name(m->candidate_key->key, musical_key::Notation::Wheel),
                      musical_key::name(*c.sounds_in, musical_key::Notation::Wheel));
            EXPECT_EQ(m->candidate_key->between_keys, c.sounds_between);
            EXPECT_NEAR(m->candidate_key->semitones, musical_key::pitch_semitones(c.pitch), 1e-3);
        }
        EXPECT_EQ(m->current_key.has_value(), c.current.key.has_value());
        EXPECT_EQ(m->key_match, c.key_match);
        EXPECT_EQ(m->nearest, c.nearest);
        EXPECT_EQ(m->wheel_steps, c.wheel_steps);
        EXPECT_EQ(m->compatible, rule == Rule::Strict ? c.strict : c.wide);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MixRuleTable, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(MixRule, CurrentKeySoundsAtItsOwnPitch)
{
    // At +3.2 % the current record sounds between A minor and B-flat minor; at +2 % it is
    // still A minor.
    const auto up = match({124, wk("8A"), 3.2258}, 128, wk("8A"), 8, Rule::Strict);
    ASSERT_TRUE(up && up->current_key);
    EXPECT_EQ(up->current_key->key, wk("3A"));
    EXPECT_TRUE(up->current_key->between_keys);
    const auto two = match({125, wk("8A"), 2.0}, 128, wk("8A"), 8, Rule::Strict);
    ASSERT_TRUE(two && two->current_key);
    EXPECT_EQ(two->current_key->key, wk("8A"));
    EXPECT_FALSE(two->current_key->between_keys);
    EXPECT_NEAR(two->current_key->semitones, 0.3428, 1e-4);
}

TEST(MixRule, CandidatesWithoutTempoAreLeftOut)
{
    for (const double bpm : {NO_TEMPO, 0.0, -120.0, std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(match({128, wk("8A")}, bpm, wk("8A"), 8, Rule::Wide)) << bpm;
}

TEST(MixRule, RefusesACurrentRecordOrRangeItCannotUse)
{
    EXPECT_THROW(match({NO_TEMPO, wk("8A")}, 128, wk("8A"), 8, Rule::Strict), std::invalid_argument);
    EXPECT_THROW(match({0, wk("8A")}, 128, wk("8A"), 8, Rule::Strict), std::invalid_argument);
    EXPECT_THROW(match({128, wk("8A"), -100}, 128, wk("8A"), 8, Rule::Strict), std::invalid_argument);
    EXPECT_THROW(match({128, wk("8A"), NO_TEMPO}, 128, wk("8A"), 8, Rule::Strict), std::invalid_argument);
    EXPECT_THROW(match({128, wk("8A")}, 128, wk("8A"), 0, Rule::Strict), std::invalid_argument);
    EXPECT_THROW(match({128, wk("8A")}, 128, wk("8A"), NO_TEMPO, Rule::Strict), std::invalid_argument);
    // ... even for a candidate that would be left out.
    EXPECT_THROW(match({0, wk("8A")}, NO_TEMPO, wk("8A"), 8, Rule::Strict), std::invalid_argument);
}

TEST(MixRule, RangeEdgeIsReachable)
{
    // 128 / (1 + 8 %): exactly +8 %, within a +-8 deck (up to rounding of the division).
    const auto m = match({128, std::nullopt}, 128.0 / 1.08, std::nullopt, 8 + 1e-9, Rule::Strict);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->in_range);
    EXPECT_FALSE(match({128, std::nullopt}, 128.0 / 1.081, std::nullopt, 8, Rule::Strict)->in_range);
}

TEST(MixRule, ClosenessOrdersRelationsAndEveryCompatibleSetIsAPrefix)
{
    const struct {
        const char* key;
        int closeness;
    } order[] = {{"8A", 0}, {"9A", 1}, {"8B", 2}, {"9B", 3}, {"10A", 4}, {"3A", 6}};
    for (const auto& o : order) {
        const auto m = match({128, wk("8A")}, 128, wk(o.key), 8, Rule::Strict);
        EXPECT_EQ(closeness(*m), o.closeness) << o.key;
    }
    EXPECT_EQ(closeness(*match({128, wk("8A")}, 124, wk("1A"), 8, Rule::Strict)), 5);  // between keys
    EXPECT_EQ(closeness(*match({128, wk("8A")}, 124, std::nullopt, 8, Rule::Strict)), 7);
    for (const Rule rule : {Rule::Strict, Rule::Wide}) {
        bool seen_incompatible = false;
        for (const Relation r : {Relation::Same, Relation::Step, Relation::Relative, Relation::RelativeStep,
                                 Relation::TwoSteps, Relation::None}) {
            if (!compatible(r, rule))
                seen_incompatible = true;
            else
                EXPECT_FALSE(seen_incompatible);
        }
    }
}
