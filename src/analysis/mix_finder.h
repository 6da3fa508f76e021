#pragma once
// The mix finder over a whole library: every candidate matched to the current record by
// the rule of mix_rule.h and ranked, fast enough to follow a pitch, range or rule change
// at once on a large collection. Widget-free; the caller reads the tracks once (plain
// arrays) and asks for rankings as the settings change.
//
// The ranked list holds every candidate with a tempo, best first, in four runs:
//   in range:     keyed (compatible first, by closeness, then |pitch|), then tempo-only
//   out of range: the same order again
// A DJ plays from the first run; records the fader cannot reach stay listed after the
// playable ones (a deck with a wider range reaches them; the range is a setting), and
// in_range_count() tells where they start, so a caller can draw the line or hide them.
// Candidates without a tempo are left out. Ties on the rule are broken by the order index
// the caller gives (its library order), then by position in the arrays.

#include "analysis/mix_rule.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace mix {

class MixFinder {
public:
    static constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

    // The candidates, as arrays of one length (else std::invalid_argument): the tempo at
    // 0 % (NaN when none), the key (-1 for none, else 0 ... 23; anything else is refused
    // with std::invalid_argument) and a stable order index. The arrays are copied.
    MixFinder(std::span<const double> bpm, std::span<const std::int8_t> key, std::span<const std::uint32_t> order);

    // Ranks every candidate for `current` (leaving out the one at position `skip`, the
    // current record itself when it is in the arrays). Throws as mix::check() does; the
    // previous ranking is kept then.
    void rank(const Current& current, double range, Rule rule, std::size_t skip = NONE);

    // Positions in the candidate arrays, best first (every candidate with a tempo).
    std::span<const std::uint32_t> ranked() const { return ranked_; }
    std::size_t size() const { return ranked_.size(); }
    // The candidate at `position` in the arrays against the record and settings last
    // ranked (mix::match()). Throws std::out_of_range for a position outside the arrays or
    // without a tempo, std::invalid_argument before the first rank().
    Match match(std::size_t position) const;
    // ranked()[0 ... in_range_count()) is reachable with the fader.
    std::size_t in_range_count() const { return in_range_; }
    // Of those, the compatible ones come first.
    std::size_t compatible_count() const { return compatible_; }

private:
    // The candidates with a tempo, ordered once by tempo, then order index, then position:
    // the rule is worked out once per distinct tempo, and each tempo's candidates are
    // already in their tie order.
    struct Entry {
        std::uint32_t position;
        std::uint32_t order;
        std::int8_t key;
    };
    std::vector<double> bpm_;          // by position
    std::vector<std::int8_t> key_;     // by position
    std::vector<Entry> by_tempo_;
    std::vector<double> tempos_;       // the distinct tempos, ascending
    std::vector<std::uint32_t> runs_;  // by_tempo_[runs_[d] ... runs_[d + 1]) has tempos_[d]

    // Of the last rank().
    Current current_;
    double range_ = DEFAULT_RANGE;
    Rule rule_ = Rule::Strict;
    std::vector<TempoFit> fits_;            // by distinct tempo
    std::vector<std::uint32_t> by_pitch_;   // distinct tempos by |pitch|
    std::vector<Entry> emitted_;            // candidates by |pitch|, order, position
    std::vector<std::uint8_t> groups_;      // ... and their runs
    std::vector<std::uint32_t> ranked_;
    std::size_t in_range_ = 0;
    std::size_t compatible_ = 0;
};

}  // namespace mix
