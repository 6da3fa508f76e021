#pragma once
// The musical key of a recording: the key (12 tonics x major/minor), a confidence, the
// runner-up key and the tuning the recording was measured at, or a clear "no key".
// Pure; safe on any thread; no widgets.
//
// 1. The signal is brought to 11025 Hz (libsoxr) and cut into 8192-sample Hann frames
//    every 2048 samples (0.74 s frames, 5.4 a second; 1.35 Hz between spectrum bins).
// 2. In each frame's magnitude spectrum, the spectral peaks from 30 to 2000 Hz that stand
//    at least PEAK_RATIO above the mean magnitude of the 33 bins around them are the
//    frame's tonal partials (low down, where a kick drum fills the surroundings, less is
//    enough: 1.5 times up to 87 Hz, rising evenly by the octave to PEAK_RATIO at 195 Hz, so
//    that a bass line's fundamentals are not lost and a transposed one loses none at a
//    step; the prominence needed is the one at the partial's refined frequency, not at its
//    bin's centre), their frequencies refined by a parabola through the log
//    magnitudes of the peak's bin and its neighbours. A partial weighs the square root of
//    its magnitude, so that a loud bass does not outweigh a chord.
// 3. Tuning: every partial's distance from the nearest equal-tempered semitone of A440,
//    averaged round the circle (a distance of +0.5 and -0.5 semitones is the same), each
//    weighted by its weight: the recording's offset in cents (-50 ... +50).
// 4. Chroma: each partial adds its weight to the pitch class it lies nearest to once the
//    tuning is taken off, less the further it lies from that semitone's centre. The chroma
//    takes partials from 35 Hz, fully from 70 to 1000 Hz, less and less up to 2000 Hz; a
//    second, bass chroma takes them fully up to 100 Hz and less and less up to 200 Hz. The
//    ranges fade over an octave rather than end, so that a transposed recording gains or
//    loses no partial all at once. Each frame's chroma is scaled to sum 1 before the
//    frames are added, so that every moment counts alike.
// 5. Each frame's chord is the triad (major, minor, diminished or augmented; the last two
//    need to hold 1.1 times the share of the best major or minor one) holding the largest
//    share of its chroma. A frame holding a root and fifth but neither third (a bass note
//    and its harmonics between two stabs of a chord) takes the third that the whole
//    recording holds more of on that root.
// 6. The score of each of the 24 keys: the correlation of the chroma with the best fitting
//    of that key's mode profiles (below) less that mode's prior, plus BASS_WEIGHT times the
//    bass chroma's share on the key's tonic, plus HARMONY_WEIGHT times how well the chords
//    heard fit the key: each frame's chord counts by its place in the key (the tonic triad
//    1, V and IV of major 0.7 and 0.6, VI, VII and V of minor 0.6, and so down to chords a
//    mode borrows, such as dorian's IV or phrygian's bII; a chord outside the key 0). The
//    chords tell a key from its relative (the same notes) and a modal vamp's tonic from
//    the major chord beside it whose scale is nearly the same: in i - IV of dorian, both
//    chords belong to the minor key, while the minor chord would be a borrowed v of the
//    major one. The best key wins; the next best is the runner-up.
// 7. "No key": a recording too short (under four seconds), too quiet or not finite has no
//    signal; one where fewer than MIN_TONAL_SHARE of the frames hold at least three tonal
//    partials, or whose best correlation stays under MIN_CORRELATION (noise, drums without
//    pitched sound) has no tonal content. Neither names a key.
// 8. Confidence (0 ... 1): how far the best key's score stands above the runner-up's,
//    1 - exp(-gap / CONFIDENCE_GAP), times how clearly the chroma matches a key profile
//    at all ((correlation - MIN_CORRELATION) / 0.4, at most 1), times DISAGREEMENT_FACTOR
//    for each of three witnesses that names another tonic (a bass note or chord naming one
//    holds 1.2 times the share of any other; a near tie counts half): the key the profiles alone
//    prefer, the note the bass chroma holds most and the chord heard most often. A key
//    that only the weighing of them picks is not called certain.
//
// The weights and thresholds were chosen on the fit half of the evaluation set that
// bench/analysis/key_eval/render_key_set.sh renders (run_key_eval.py --half fit scores it;
// --half check is the other half).
//
// The key profiles are our own, for music built on loops and sustained chords: the tonic
// triad carries most of the weight, the rest of the scale less and the notes outside it
// little; the minor profile holds the natural minor's sixth and seventh and, more weakly,
// the leading tone of harmonic minor. A minor key may also be in harmonic minor (the leading
// tone in the scale, the minor seventh out of it), dorian or phrygian, a major one
// mixolydian or lydian: the same profile with the mode's own sixth, seventh, second or
// fourth, less a prior (none for harmonic minor, 0.05 for dorian and mixolydian, 0.04 for
// phrygian and lydian).

#include "analysis/musical_key.h"

#include <array>
#include <optional>
#include <span>
#include <string>

namespace key_engine {

inline constexpr int ANALYSIS_RATE = 11025;   // Hz; other rates are resampled first
inline constexpr std::size_t FRAME = 8192;    // samples per spectrum frame
inline constexpr std::size_t HOP = 2048;      // samples between frames
inline constexpr double PEAK_RATIO = 4.0;     // a partial's magnitude over its surroundings'
inline constexpr double BASS_WEIGHT = 0.15;
inline constexpr double HARMONY_WEIGHT = 1.0;
inline constexpr double MIN_TONAL_SHARE = 0.2;
inline constexpr double MIN_CORRELATION = 0.35;
inline constexpr double CONFIDENCE_GAP = 0.05;
inline constexpr double DISAGREEMENT_FACTOR = 0.6;

// Why a recording has no key.
enum class NoKey {
    NoSignal,        // too short, too quiet, not finite, or recorded under 4000 Hz
    NoTonalContent,  // noise, unpitched percussion: nothing to take a key from
};

struct KeyEstimate {
    std::optional<musical_key::MusicalKey> key;        // absent: no key (see no_key)
    std::optional<musical_key::MusicalKey> runner_up;  // set with key
    double confidence = 0.0;     // 0 ... 1, two decimals; 0 without a key
    double tuning_cents = 0.0;   // the recording's offset from A440, -50 ... +50
    std::optional<NoKey> no_key; // set exactly when key is absent
    std::array<double, 12> chroma{};  // the summed chroma, C first, summing to 1 (0 when none)
    double tonal_share = 0.0;    // the share of frames holding at least three tonal partials
};

// The key of the mono `samples` recorded at `sample_rate` Hz.
KeyEstimate estimate(std::span<const float> samples, int sample_rate);

// The English message for a no-key outcome ("No key: ...").
std::string no_key_message(NoKey reason);

}  // namespace key_engine
