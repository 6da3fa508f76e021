#include "analysis/key_engine.h"

#include "analysis/chords.h"
#include "analysis/signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace musical_key;
using test_chords::progression;
using test_chords::triad;

TEST(KeyEngine, FindsTheKeyOfChordProgressionsWithTheirTuning)
{
    struct Case {
        const char* name;
        std::vector<std::vector<int>> chords;
        double cents;
        int sr;
        const char* key;
    };
    const std::vector<Case> cases{
        // i - iv - V - i, the dominant with the leading tone.
        {"A minor", {triad(57, true), triad(62, true), triad(64, false), triad(57, true)}, 0.0, 11025, "A minor"},
        // IV - V - vi - I: starts away from the tonic, detuned sharp.
        {"D major", {triad(55, false), triad(57, false), triad(59, true), triad(62, false)}, 30.0, 11025, "D major"},
        // iv - VII - i - i in F minor, starting away from the tonic, detuned flat, at 44100 Hz.
        {"F minor", {triad(58, true), triad(63, false), triad(65, true), triad(65, true)}, -25.0, 44100, "F minor"},
        // I - V - vi - IV in Eb major at 48000 Hz.
        {"Eb major", {triad(63, false), triad(58, false), triad(60, true), triad(56, false)}, 12.0, 48000, "Eb major"},
        // Dorian vamp: i - i - IV - i (IV with the raised sixth), a minor key.
        {"E dorian", {triad(64, true), triad(64, true), triad(69, false), triad(64, true)}, 0.0, 11025, "E minor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const key_engine::KeyEstimate estimate = key_engine::estimate(progression(c.chords, 2.0, 24.0, c.sr, c.cents), c.sr);
        ASSERT_TRUE(estimate.key);
        EXPECT_FALSE(estimate.no_key);
        EXPECT_EQ(name(*estimate.key), c.key);
        ASSERT_TRUE(estimate.runner_up);
        EXPECT_NE(*estimate.runner_up, *estimate.key);
        EXPECT_NEAR(estimate.tuning_cents, c.cents, 3.0);
        EXPECT_GT(estimate.confidence, 0.3);
        EXPECT_LE(estimate.confidence, 1.0);
    }
}

TEST(KeyEngine, SilenceNoiseAndDrumsHaveNoKey)
{
    struct Case {
        const char* name;
        std::vector<float> samples;
        key_engine::NoKey reason;
    };
    const test_signals::DrumBar groove{"x...x...x...x...", "....x.......x...", "..x...x...x...x."};
    std::vector<float> pink(20 * 11025);
    {
        // Brown-ish noise: white noise through a leaky integrator.
        const std::vector<float> white = test_signals::white_noise(20.0, 11025, 0.3f, 5);
        double state = 0;
        for (std::size_t i = 0; i < white.size(); ++i)
            pink[i] = static_cast<float>(state = 0.98 * state + white[i]);
    }
    std::vector<Case> cases;
    cases.push_back({"silence", std::vector<float>(20 * 11025, 0.0f), key_engine::NoKey::NoSignal});
    cases.push_back({"three seconds", progression({triad(57, true)}, 2.0, 3.0, 11025), key_engine::NoKey::NoSignal});
    cases.push_back({"white noise", test_signals::white_noise(20.0, 11025, 0.3f), key_engine::NoKey::NoTonalContent});
    cases.push_back({"low noise", pink, key_engine::NoKey::NoTonalContent});
    cases.push_back({"noise at 44100 Hz", test_signals::white_noise(20.0, 44100, 0.3f, 3), key_engine::NoKey::NoTonalContent});
    cases.push_back({"clicks", test_signals::click_track(124, 20.0, 11025), key_engine::NoKey::NoTonalContent});
    cases.push_back({"drums", test_signals::drum_loop(124, 20.0, 11025, groove), key_engine::NoKey::NoTonalContent});
    std::vector<float> broken = progression({triad(57, true)}, 2.0, 20.0, 11025);
    broken[1000] = std::nanf("");
    cases.push_back({"not finite", broken, key_engine::NoKey::NoSignal});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const key_engine::KeyEstimate estimate = key_engine::estimate(c.samples, 11025 * (c.samples.size() == 20u * 44100 ? 4 : 1));
        EXPECT_FALSE(estimate.key);
        EXPECT_FALSE(estimate.runner_up);
        EXPECT_EQ(estimate.confidence, 0.0);
        ASSERT_TRUE(estimate.no_key);
        EXPECT_EQ(*estimate.no_key, c.reason);
    }
}

TEST(KeyEngine, TransposingTheRecordingMovesTheKeyByAsMuch)
{
    const std::vector<std::vector<int>> base{triad(55, false), triad(60, false), triad(52, true), triad(57, true),
                                             triad(53, false), triad(55, false), triad(60, false), triad(60, false)};
    for (int k = -5; k <= 6; ++k) {
        SCOPED_TRACE(k);
        std::vector<std::vector<int>> chords = base;
        for (auto& chord : chords)
            for (int& note : chord)
                note += k;
        const key_engine::KeyEstimate estimate = key_engine::estimate(progression(chords, 1.0, 16.0, 11025), 11025);
        ASSERT_TRUE(estimate.key);
        EXPECT_EQ(*estimate.key, MusicalKey::from_tonic(k, Mode::Major));
    }
}

// A bass line over a four-on-the-floor kick and nothing else: the bass notes' fundamentals
// (49 to 124 Hz) sit inside the kick's thump, and their third harmonics lie a fifth up. The
// key is the one the bass line's own notes spell, not the one a fifth above it.
TEST(KeyEngine, BassLineUnderAKickKeepsItsOwnTonic)
{
    struct Case {
        const char* name;
        int tonic;  // MIDI note of the bass's tonic
        bool minor;
        const char* key;
    };
    const std::vector<Case> cases{{"A minor", 33, true, "A minor"}, {"E major", 40, false, "E major"}, {"G minor", 31, true, "G minor"}};
    const test_signals::DrumBar kick{"x...x...x...x...", "................", "................"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int sr = 11025;
        std::vector<float> mix = test_signals::drum_loop(126, 24.0, sr, kick);
        // Eighth notes on the scale, returning to the tonic: 1 1 3 1 5 1 7 5.
        const int third = c.minor ? 3 : 4, seventh = c.minor ? 10 : 11;
        const std::vector<int> riff{0, 0, third, 0, 7, 0, seventh, 7};
        const double eighth = 60.0 / 126 / 2;
        for (std::size_t i = 0; i < mix.size(); ++i) {
            const double t = static_cast<double>(i) / sr;
            const auto step = static_cast<std::size_t>(t / eighth);
            const double in_note = t - static_cast<double>(step) * eighth;
            const double hz = 440.0 * std::pow(2.0, (c.tonic + riff[step % riff.size()] - 69) / 12.0);
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)  // a bright synth bass
                v += 0.3 / h * std::sin(2.0 * std::numbers::pi * hz * h * in_note);
            mix[i] += static_cast<float>(v * std::min(1.0, in_note / 0.005) * std::exp(-in_note / 0.4));
        }
        const key_engine::KeyEstimate estimate = key_engine::estimate(mix, sr);
        ASSERT_TRUE(estimate.key);
        EXPECT_EQ(name(*estimate.key), c.key);
    }
}

// Modal vamps and a harmonic-minor turn, each chord played equally long: the tonic is the
// chord whose key holds the other chords (i - IV of dorian, i - VII of aeolian, i - bII of
// phrygian, VI - III+ - vii° - i of harmonic minor), not the major chord whose own scale
// is nearly the same.
TEST(KeyEngine, ModalVampsAndHarmonicMinorKeepTheirTonic)
{
    struct Case {
        const char* name;
        std::vector<std::vector<int>> chords;
        const char* key;
    };
    const std::vector<Case> cases{
        {"G dorian: Gm - C", {triad(55, true), triad(60, false)}, "G minor"},
        {"F# aeolian: F#m - E", {triad(54, true), triad(52, false)}, "F# minor"},
        {"Bb phrygian: Bbm - B", {triad(58, true), triad(59, false)}, "Bb minor"},
        {"A harmonic minor: F - C+ - G#dim - Am", {triad(53, false), {60, 64, 68}, {56, 59, 62}, triad(57, true)}, "A minor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const key_engine::KeyEstimate estimate = key_engine::estimate(progression(c.chords, 2.0, 24.0, 11025), 11025);
        ASSERT_TRUE(estimate.key);
        EXPECT_EQ(name(*estimate.key), c.key);
    }
}

// Major chords struck briefly, each followed by its root and fifth alone for three times as
// long (a power chord over its bass note, in tones of three harmonics, so that no overtone
// lands on a third): the bare fifths take the third the chords around them hold, so that
// the key stays major rather than the bare frames counting as minor chords.
TEST(KeyEngine, BareFifthsBetweenChordStabsKeepTheChordsThird)
{
    const int sr = 11025;
    for (const int tonic : {57, 62}) {  // A major, D major
        SCOPED_TRACE(tonic);
        std::vector<float> signal(static_cast<std::size_t>(24 * sr), 0.0f);
        const double segment = 2.0;  // 0.5 s of the triad, 1.5 s of root and fifth
        for (std::size_t i = 0; i < signal.size(); ++i) {
            const double t = static_cast<double>(i) / sr;
            const auto index = static_cast<std::size_t>(t / segment);
            const double in_segment = t - static_cast<double>(index) * segment;
            const int root = tonic + std::vector<int>{0, 5, 7, 0}[index % 4];  // I - IV - V - I
            std::vector<int> notes{root, root + 7, root - 24};
            if (in_segment < 0.5)
                notes.push_back(root + 4);
            const double envelope = std::min({1.0, in_segment / 0.02, (segment - in_segment) / 0.02});
            double v = 0.0;
            for (const int note : notes) {
                const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
                for (int h = 1; h <= 3; ++h)
                    v += 0.06 / h * std::sin(2.0 * std::numbers::pi * hz * h * t);
            }
            signal[i] = static_cast<float>(envelope * v);
        }
        const key_engine::KeyEstimate estimate = key_engine::estimate(signal, sr);
        ASSERT_TRUE(estimate.key);
        EXPECT_EQ(name(*estimate.key), name(MusicalKey::from_tonic(tonic % 12, Mode::Major)));
    }
}

// Two chords played for equally long, where either could be the tonic (i - VII, i - IV,
// I - ii): whatever key the engine names, it does not call it certain.
TEST(KeyEngine, AmbiguousVampsAreNotCalledCertain)
{
    const std::vector<std::pair<const char*, std::vector<std::vector<int>>>> cases{
        {"F#m - E", {triad(66, true), triad(64, false)}},
        {"Gm - C", {triad(67, true), triad(60, false)}},
        {"C - Dm", {triad(60, false), triad(62, true)}},
    };
    for (const auto& [label, chords] : cases) {
        SCOPED_TRACE(label);
        const key_engine::KeyEstimate estimate = key_engine::estimate(progression(chords, 2.0, 24.0, 11025), 11025);
        ASSERT_TRUE(estimate.key);
        EXPECT_LT(estimate.confidence, 0.9) << name(*estimate.key);
    }
}
