#pragma once
// Which records mix with the one playing: the pitch a candidate's deck needs to
// beat-match it, whether the deck's fader reaches that pitch, the keys both records sound
// in at their pitches (vinyl has no key lock), and how those keys sit on the key wheel.
// Pure; no widgets, no state. Keys are whole keys (0 ... 23, musical_key.h): stored keys
// carry no tuning offset.
//
// The current record: tempo T at 0 %, key K (or none), its deck at pitch p0 (percent), so
// it is heard at T (1 + p0 / 100). A candidate: tempo t at 0 %, key k (or none).
//  - Pitch: p = T (1 + p0 / 100) f / t - 1 (as a percent), for f = 1 (beat for beat),
//    1/2 (the candidate at half the heard tempo: 64 BPM against 128) and 2 (at double);
//    the smallest |p| wins; on an exact tie, the order 1, 1/2, 2.
//  - In range when |p| <= the deck's range (percent, 8 by default, 16 the other common one).
//  - Sounding keys: the candidate k + 12 log2(1 + p / 100) semitones and the current record
//    K + 12 log2(1 + p0 / 100), each rounded to the nearest key (a tie goes up) and marked
//    between two keys when its shift lands within HALF_SEMITONE_MARGIN of a half semitone.
//  - The pair: what the ear compares is the candidate against the current record, so the
//    relation and the pair's "between keys" mark come from the candidate's shift relative
//    to the current record's, d = 12 log2(1 + p / 100) - 12 log2(1 + p0 / 100): the
//    relation of K and k moved by d rounded, between keys when d lands within the margin of
//    a half semitone. With the current deck at 0 % this is exactly the relation of the two
//    rounded sounding keys. Off 0 % it is what keeps two records shifted alike (both at
//    +3.2 %) in tune with each other, and two records each shifted a third of a semitone
//    the other way (+2 % and -2 %, 0.69 semitones apart) from passing as the same key.
//  - A pair between keys is never compatible and never shown as a clean relation: it
//    sorts after every clean relation except None (see closeness()), and `nearest` keeps
//    the relation the rounding gave, for information.
//  - Compatible relations: Strict: same key, one step, relative; Wide: also the relative's
//    one step and two steps ("energy boost").

#include "analysis/musical_key.h"

#include <optional>

namespace mix {

enum class Rule { Strict, Wide };

inline constexpr double DEFAULT_RANGE = 8.0;  // percent either way
inline constexpr double WIDE_RANGE = 16.0;

// The record playing. `bpm` must be finite and positive; `pitch` finite and above -100.
struct Current {
    double bpm = 0.0;
    std::optional<musical_key::MusicalKey> key;
    double pitch = 0.0;  // its deck's pitch, percent
};

// How the candidate's beats meet the current record's.
enum class TempoMatch {
    Same,        // beat for beat
    HalfTime,    // the candidate at half the current record's heard tempo (64 against 128)
    DoubleTime,  // the candidate at double (256 against 128)
};

struct SoundingKey {
    musical_key::MusicalKey key;  // rounded to the nearest key
    double semitones = 0.0;       // the shift from the key at 0 %
    bool between_keys = false;    // the shift within the margin of a half semitone
};

// How the candidate's key meets the current record's.
enum class KeyMatch {
    NoKey,        // one of the two has no key: a tempo-only match
    Clean,        // the relative shift rounds safely: `relation` holds
    BetweenKeys,  // the relative shift lands near a half semitone: never compatible
};

struct Match {
    double pitch = 0.0;  // percent, to set on the candidate's deck
    TempoMatch tempo = TempoMatch::Same;
    bool in_range = false;
    std::optional<SoundingKey> current_key;    // present when the current record has a key
    std::optional<SoundingKey> candidate_key;  // present when the candidate has a key
    KeyMatch key_match = KeyMatch::NoKey;
    // The wheel relation of the pair (with KeyMatch::BetweenKeys: what the rounding gave;
    // None with NoKey).
    musical_key::Relation nearest = musical_key::Relation::None;
    // The candidate's wheel position less the current record's, -5 ... 6 (the shorter way
    // round; 6 is opposite), for "+1" / "-1" / "+2"; 0 with NoKey.
    int wheel_steps = 0;
    bool compatible = false;  // Clean and `nearest` in the rule's set
};

// Throws std::invalid_argument for a current record without a finite positive tempo or
// with its pitch not finite or at or below -100 %, and for a range not finite and positive.
// nullopt when the candidate has no tempo (NaN, infinite, zero or negative).
std::optional<Match> match(const Current& current, double candidate_bpm,
                           std::optional<musical_key::MusicalKey> candidate_key, double range, Rule rule);

// Whether `relation` counts as compatible under `rule` (for a clean pair).
bool compatible(musical_key::Relation relation, Rule rule);

// What the candidate's tempo alone decides, for callers that match many candidates of one
// tempo (match() is made of it). The current record and range must be valid (check()) and
// the tempo finite and positive.
struct TempoFit {
    double pitch = 0.0;
    TempoMatch tempo = TempoMatch::Same;
    bool in_range = false;
    double candidate_shift = 0.0;  // 12 log2(1 + pitch / 100)
    double current_shift = 0.0;    // 12 log2(1 + current.pitch / 100)
    int key_shift = 0;             // the candidate's shift less the current record's, rounded
    bool between_keys = false;     // ... within the margin of a half semitone
};
TempoFit fit_tempo(const Current& current, double candidate_bpm, double range);

// The order of relations from nearest to farthest: 0 same, 1 step, 2 relative, 3 relative
// step, 4 two steps, 5 between keys, 6 none; 7 for a tempo-only match. Every rule's
// compatible set is a prefix of this order.
int closeness(const Match& m);
// The closeness of a clean pair in `relation` (0 ... 4, 6).
int closeness(musical_key::Relation relation);

// The ranking, best first: in range before out of range; then keyed before tempo-only;
// then by closeness() (compatible before not follows from it); then by |pitch|. Equal on
// all of these: the caller's order decides (MixFinder takes a library order index).
// Returns whether `a` sorts before `b` on the rule alone (false for a tie).
bool ranks_before(const Match& a, const Match& b);

// Throws unless `current` and `range` are valid (the rules of match()).
void check(const Current& current, double range);

}  // namespace mix
