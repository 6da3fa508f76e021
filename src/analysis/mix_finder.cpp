#include "analysis/mix_finder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace mix {

namespace {

// Runs of the ranked list: in range or not (8 apart), then closeness() 0 ... 7.
constexpr int GROUPS = 16;

int group(const Match& m)
{
    return (m.in_range ? 0 : 8) + closeness(m);
}

}  // namespace

MixFinder::MixFinder(std::span<const double> bpm, std::span<const std::int8_t> key,
                     std::span<const std::uint32_t> order)
{
    if (bpm.size() != key.size() || bpm.size() != order.size())
        throw std::invalid_argument("the candidates' tempo, key and order arrays differ in length");
    if (bpm.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::invalid_argument("too many candidates");
    candidates_.reserve(bpm.size());
    for (std::size_t i = 0; i < bpm.size(); ++i) {
        if (key[i] < -1 || key[i] > 23)
            throw std::invalid_argument("candidate " + std::to_string(i) + " has key " + std::to_string(key[i]) +
                                        ", not -1 ... 23");
        candidates_.push_back({bpm[i], key[i], order[i]});
        if (std::isfinite(bpm[i]) && bpm[i] > 0.0)
            with_tempo_.push_back(static_cast<std::uint32_t>(i));
    }
    matches_.resize(candidates_.size());
}

void MixFinder::rank(const Current& current, double range, Rule rule, std::size_t skip)
{
    check(current, range);

    std::array<std::uint32_t, GROUPS + 1> starts{};
    compatible_ = 0;
    for (const std::uint32_t pos : with_tempo_) {
        if (pos == skip)
            continue;
        const Candidate& c = candidates_[pos];
        const std::optional<musical_key::MusicalKey> key =
            c.key < 0 ? std::nullopt : std::optional(musical_key::MusicalKey::from_code(c.key));
        matches_[pos] = *mix::match(current, c.bpm, key, range, rule);
        ++starts[group(matches_[pos]) + 1];
        compatible_ += matches_[pos].in_range && matches_[pos].compatible;
    }
    for (int g = 0; g < GROUPS; ++g)
        starts[g + 1] += starts[g];

    // Placed by group (a counting sort), then each group ordered by |pitch| and order.
    scratch_.resize(starts[GROUPS]);
    std::array<std::uint32_t, GROUPS> next{};
    std::copy(starts.begin(), starts.end() - 1, next.begin());
    for (const std::uint32_t pos : with_tempo_) {
        if (pos == skip)
            continue;
        const Match& m = matches_[pos];
        scratch_[next[group(m)]++] = {std::abs(m.pitch), candidates_[pos].order, pos};
    }
    for (int g = 0; g < GROUPS; ++g) {
        std::sort(scratch_.begin() + starts[g], scratch_.begin() + starts[g + 1],
                  [](const SortEntry& a, const SortEntry& b) {
                      if (a.abs_pitch != b.abs_pitch)
                          return a.abs_pitch < b.abs_pitch;
                      if (a.order != b.order)
                          return a.order < b.order;
                      return a.position < b.position;
                  });
    }

    ranked_.resize(scratch_.size());
    for (std::size_t i = 0; i < scratch_.size(); ++i)
        ranked_[i] = scratch_[i].position;
    in_range_ = starts[8];
}

}  // namespace mix
