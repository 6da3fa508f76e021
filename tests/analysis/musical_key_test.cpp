#include "analysis/musical_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace musical_key;

namespace {

MusicalKey key(PitchClass tonic, Mode mode)
{
    return MusicalKey::from_tonic(tonic, mode);
}

const MusicalKey A_MINOR = key(9, Mode::Minor);
const MusicalKey C_MAJOR = key(0, Mode::Major);

}  // namespace

TEST(MusicalKey, EncodingFollowsTheWheel)
{
    EXPECT_EQ(A_MINOR.code(), 7);
    EXPECT_EQ(C_MAJOR.code(), 19);
    EXPECT_EQ(MusicalKey::from_code(0), key(8, Mode::Minor));   // 1A G# minor
    EXPECT_EQ(MusicalKey::from_code(12), key(11, Mode::Major)); // 1B B major
    EXPECT_EQ(A_MINOR.relative(), C_MAJOR);
    EXPECT_EQ(C_MAJOR.relative(), A_MINOR);
    EXPECT_EQ(A_MINOR.parallel(), key(9, Mode::Major));
    EXPECT_EQ(A_MINOR.transposed(-10), key(11, Mode::Minor));
    EXPECT_EQ(key(-3, Mode::Minor), A_MINOR);
    EXPECT_THROW(MusicalKey::from_code(24), std::out_of_range);
    EXPECT_THROW(MusicalKey::from_code(-1), std::out_of_range);
}

TEST(MusicalKey, NamesOfKnownKeys)
{
    struct Case {
        MusicalKey key;
        const char* english;
        const char* hungarian;
        const char* open_key;
        const char* wheel;
    };
    const std::vector<Case> cases{
        {A_MINOR, "A minor", "a-moll", "1m", "8A"},
        {C_MAJOR, "C major", "C-d\xC3\xBAr", "1d", "8B"},
        {key(6, Mode::Minor), "F# minor", "fisz-moll", "4m", "11A"},
        {key(6, Mode::Major), "F# major", "Fisz-d\xC3\xBAr", "7d", "2B"},
        {key(10, Mode::Minor), "Bb minor", "b-moll", "8m", "3A"},
        {key(11, Mode::Minor), "B minor", "h-moll", "3m", "10A"},
        {key(11, Mode::Major), "B major", "H-d\xC3\xBAr", "6d", "1B"},
        {key(3, Mode::Major), "Eb major", "Esz-d\xC3\xBAr", "10d", "5B"},
        {key(8, Mode::Minor), "G# minor", "gisz-moll", "6m", "1A"},
        {key(1, Mode::Major), "Db major", "Desz-d\xC3\xBAr", "8d", "3B"},
        {key(4, Mode::Major), "E major", "E-d\xC3\xBAr", "5d", "12B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(name(c.key), c.english);
        EXPECT_EQ(name(c.key, Notation::Classical, Language::Hungarian), c.hungarian);
        EXPECT_EQ(name(c.key, Notation::OpenKey), c.open_key);
        EXPECT_EQ(name(c.key, Notation::OpenKey, Language::Hungarian), c.open_key);
        EXPECT_EQ(name(c.key, Notation::Wheel), c.wheel);
        EXPECT_EQ(name(c.key, Notation::Wheel, Language::Hungarian), c.wheel);
    }
}

TEST(MusicalKey, EveryNameOfEveryKeyParsesBackAndNamesAreDistinct)
{
    for (const Notation notation : {Notation::Classical, Notation::OpenKey, Notation::Wheel}) {
        for (const Language language : {Language::English, Language::Hungarian}) {
            std::set<std::string> seen;
            for (int code = 0; code < 24; ++code) {
                const MusicalKey k = MusicalKey::from_code(code);
                const std::string text = name(k, notation, language);
                SCOPED_TRACE(text);
                EXPECT_TRUE(seen.insert(text).second);
                EXPECT_EQ(parse(text), k);
                EXPECT_EQ(MusicalKey::from_tonic(k.tonic(), k.mode()), k);
            }
        }
    }
}

TEST(MusicalKey, ParsesTypedKeysAndRefusesJunk)
{
    struct Case {
        const char* text;
        std::optional<MusicalKey> expected;
    };
    const std::vector<Case> cases{
        {"8A", A_MINOR},
        {" 8 a ", A_MINOR},
        {"08a", A_MINOR},
        {"8b", C_MAJOR},
        {"12B", key(4, Mode::Major)},
        {"1m", A_MINOR},
        {"1M", A_MINOR},
        {"1d", C_MAJOR},
        {"12m", key(2, Mode::Minor)},
        {"Am", A_MINOR},
        {"am", A_MINOR},
        {"A min", A_MINOR},
        {"A minor", A_MINOR},
        {"  a   MINOR ", A_MINOR},
        {"A", key(9, Mode::Major)},
        {"Amaj", key(9, Mode::Major)},
        {"A major", key(9, Mode::Major)},
        {"Bbm", key(10, Mode::Minor)},
        {"A#m", key(10, Mode::Minor)},
        {"bbm", key(10, Mode::Minor)},
        {"Bm", key(11, Mode::Minor)},
        {"B", key(11, Mode::Major)},
        {"Bb", key(10, Mode::Major)},
        {"F# major", key(6, Mode::Major)},
        {"F\xE2\x99\xAF minor", key(6, Mode::Minor)},
        {"E\xE2\x99\xAD", key(3, Mode::Major)},
        {"Cb major", key(11, Mode::Major)},
        {"a-moll", A_MINOR},
        {"A-moll", A_MINOR},
        {"C-d\xC3\xBAr", C_MAJOR},
        {"C-D\xC3\x9AR", C_MAJOR},
        {"c dur", C_MAJOR},
        {"fisz-moll", key(6, Mode::Minor)},
        {"Fisz-d\xC3\xBAr", key(6, Mode::Major)},
        {"b-moll", key(10, Mode::Minor)},
        {"h-moll", key(11, Mode::Minor)},
        {"Asz-d\xC3\xBAr", key(8, Mode::Major)},
        {"esz-moll", key(3, Mode::Minor)},
        // Refusals.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"0A", std::nullopt},
        {"13A", std::nullopt},
        {"8C", std::nullopt},
        {"8", std::nullopt},
        {"A8", std::nullopt},
        {"123A", std::nullopt},
        {"H", std::nullopt},
        {"Hm", std::nullopt},
        {"Cm7", std::nullopt},
        {"A minorx", std::nullopt},
        {"Abb", std::nullopt},
        {"A#b", std::nullopt},
        {"X minor", std::nullopt},
        {"moll", std::nullopt},
        {"x-moll", std::nullopt},
        {"Bb-moll", std::nullopt},
        {"A\xC3\xA9", std::nullopt},
        {"-", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse(c.text), c.expected);
    }
    EXPECT_EQ(parse(std::string(1 << 20, 'a')), std::nullopt);
}

TEST(MusicalKey, WheelOrderAndRelations)
{
    std::vector<int> order;
    for (int code = 0; code < 24; ++code)
        order.push_back(wheel_order(MusicalKey::from_code(code)));
    std::set<int> distinct(order.begin(), order.end());
    EXPECT_EQ(distinct.size(), 24u);
    EXPECT_EQ(wheel_order(*parse("1A")), 0);
    EXPECT_EQ(wheel_order(*parse("1B")), 1);
    EXPECT_EQ(wheel_order(*parse("2A")), 2);
    EXPECT_EQ(wheel_order(*parse("12B")), 23);

    struct Case {
        const char* a;
        const char* b;
        Relation relation;
    };
    const std::vector<Case> cases{
        {"8A", "8A", Relation::Same},        {"8A", "9A", Relation::Step},
        {"8A", "7A", Relation::Step},        {"12A", "1A", Relation::Step},
        {"8A", "8B", Relation::Relative},    {"8A", "9B", Relation::RelativeStep},
        {"8A", "7B", Relation::RelativeStep}, {"1B", "12A", Relation::RelativeStep},
        {"8A", "10A", Relation::TwoSteps},   {"8A", "6A", Relation::TwoSteps},
        {"11B", "1B", Relation::TwoSteps},   {"8A", "10B", Relation::None},
        {"8A", "11A", Relation::None},       {"8A", "2A", Relation::None},
        {"8A", "2B", Relation::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        EXPECT_EQ(relation(*parse(c.a), *parse(c.b)), c.relation);
        EXPECT_EQ(relation(*parse(c.b), *parse(c.a)), c.relation);
    }
}

TEST(MusicalKey, MirexScore)
{
    EXPECT_EQ(mirex_score(A_MINOR, A_MINOR), 1.0);
    EXPECT_EQ(mirex_score(*parse("E minor"), A_MINOR), 0.5);
    EXPECT_EQ(mirex_score(*parse("D minor"), A_MINOR), 0.5);
    EXPECT_EQ(mirex_score(*parse("E major"), A_MINOR), 0.0);
    EXPECT_EQ(mirex_score(C_MAJOR, A_MINOR), 0.3);
    EXPECT_EQ(mirex_score(A_MINOR, C_MAJOR), 0.3);
    EXPECT_EQ(mirex_score(*parse("A major"), A_MINOR), 0.2);
    EXPECT_EQ(mirex_score(*parse("Bb minor"), A_MINOR), 0.0);
}

TEST(PitchRule, TempoAndKeyAtZeroPitch)
{
    struct Case {
        const char* heard;
        double tuning;
        double pitch;
        double bpm;
        const char* at_zero;
        double expected_bpm;
        double residual_cents;
        bool near_half;
    };
    // 12 log2(1.06) = 1.0088 semitones; 12 log2(0.92) = -1.4435; 12 log2(1.03) = 0.5117;
    // 12 log2(1.16) = 2.5695; 12 log2(0.84) = -3.0185.
    const std::vector<Case> cases{
        {"A minor", 0.0, 0.0, 124.0, "A minor", 124.0, 0.0, false},
        {"A minor", 0.9, 6.0, 127.2, "G# minor", 120.0, 0.023, false},
        {"C major", 0.0, -8.0, 115.0, "Db major", 125.0, 44.35, true},
        {"C major", -10.0, -8.0, 115.0, "Db major", 125.0, 34.35, false},
        {"C major", 0.0, 3.0, 103.0, "B major", 100.0, 48.83, true},
        {"C major", 3.0, 3.0, 103.0, "C major", 100.0, -48.17, true},
        {"C major", -30.0, 3.0, 103.0, "B major", 100.0, 18.83, false},
        {"F# minor", 0.0, 16.0, 116.0, "Eb minor", 100.0, 43.05, true},
        {"F# minor", 0.0, -16.0, 84.0, "A minor", 100.0, 1.85, false},
        {"E major", 40.0, 0.0, 128.0, "E major", 128.0, 40.0, true},
        {"E major", 34.0, 0.0, 128.0, "E major", 128.0, 34.0, false},
        {"E major", 50.0, 0.0, 128.0, "F major", 128.0, -50.0, true},  // a tie goes up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.heard) + " at " + std::to_string(c.pitch) + " %, " + std::to_string(c.tuning) + " cents");
        const AtZeroPitch r = at_zero_pitch(*parse(c.heard), c.tuning, c.pitch, c.bpm);
        EXPECT_EQ(name(r.key), c.at_zero);
        ASSERT_TRUE(r.bpm);
        EXPECT_NEAR(*r.bpm, c.expected_bpm, 1e-9);
        EXPECT_NEAR(r.tuning_cents, c.residual_cents, 0.01);
        EXPECT_EQ(r.near_half_semitone, c.near_half);
    }
    EXPECT_FALSE(at_zero_pitch(A_MINOR, 0.0, 2.0).bpm);
    EXPECT_NO_THROW(at_zero_pitch(A_MINOR, 0.0, 16.0));
    EXPECT_NO_THROW(at_zero_pitch(A_MINOR, 0.0, -16.0));
    EXPECT_THROW(at_zero_pitch(A_MINOR, 0.0, 16.1), std::out_of_range);
    EXPECT_THROW(at_zero_pitch(A_MINOR, 0.0, -16.1), std::out_of_range);
    EXPECT_THROW(at_zero_pitch(A_MINOR, 0.0, std::nan("")), std::out_of_range);
}
