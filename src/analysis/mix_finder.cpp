#include "analysis/mix_finder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

namespace mix {

using musical_key::MusicalKey;
using musical_key::Relation;

namespace {

// Runs of the ranked list: in range or not (8 apart), then closeness() 0 ... 7.
constexpr int GROUPS = 16;
constexpr int TEMPO_ONLY = 7;
constexpr int BETWEEN_KEYS = 5;

bool before(std::uint32_t order_a, std::uint32_t position_a, std::uint32_t order_b, std::uint32_t position_b)
{
    return order_a != order_b ? order_a < order_b : position_a < position_b;
}

}  // namespace

MixFinder::MixFinder(std::span<const double> bpm, std::span<const std::int8_t> key,
                     std::span<const std::uint32_t> order)
{
    if (bpm.size() != key.size() || bpm.size() != order.size())
        throw std::invalid_argument("the candidates' tempo, key and order arrays differ in length");
    if (bpm.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::invalid_argument("too many candidates");
    bpm_.assign(bpm.begin(), bpm.end());
    key_.assign(key.begin(), key.end());
    struct Sorting {
        double bpm;
        Entry entry;
    };
    std::vector<Sorting> sorting;
    for (std::size_t i = 0; i < bpm.size(); ++i) {
        if (key[i] < -1 || key[i] > 23)
            throw std::invalid_argument("candidate " + std::to_string(i) + " has key " + std::to_string(key[i]) +
                                        ", not -1 ... 23");
        if (std::isfinite(bpm[i]) && bpm[i] > 0.0)
            sorting.push_back({bpm[i], {static_cast<std::uint32_t>(i), order[i], key[i]}});
    }
    std::sort(sorting.begin(), sorting.end(), [](const Sorting& a, const Sorting& b) {
        if (a.bpm != b.bpm)
            return a.bpm < b.bpm;
        return before(a.entry.order, a.entry.position, b.entry.order, b.entry.position);
    });
    by_tempo_.reserve(sorting.size());
    for (const Sorting& s : sorting) {
        if (tempos_.empty() || tempos_.back() != s.bpm) {
            tempos_.push_back(s.bpm);
            runs_.push_back(static_cast<std::uint32_t>(by_tempo_.size()));
        }
        by_tempo_.push_back(s.entry);
    }
    runs_.push_back(static_cast<std::uint32_t>(by_tempo_.size()));
}

Match MixFinder::match(std::size_t position) const
{
    if (position >= bpm_.size())
        throw std::out_of_range("no candidate at position " + std::to_string(position));
    const std::optional<MusicalKey> key =
        key_[position] < 0 ? std::nullopt : std::optional(MusicalKey::from_code(key_[position]));
    const std::optional<Match> m = mix::match(current_, bpm_[position], key, range_, rule_);
    if (!m)
        throw std::out_of_range("the candidate at position " + std::to_string(position) + " has no tempo");
    return *m;
}

void MixFinder::rank(const Current& current, double range, Rule rule, std::size_t skip)
{
    check(current, range);
    current_ = current;
    range_ = range;
    rule_ = rule;

    // The rule once per distinct tempo.
    fits_.resize(tempos_.size());
    for (std::size_t d = 0; d < tempos_.size(); ++d)
        fits_[d] = fit_tempo(current, tempos_[d], range);

    // The closeness of a clean pair by the candidate's key moved by 0 ... 11 semitones.
    std::array<std::array<std::uint8_t, 24>, 12> closeness_after{};
    for (int shift = 0; shift < 12; ++shift) {
        for (int k = 0; k < 24; ++k) {
            closeness_after[shift][k] = static_cast<std::uint8_t>(
                current.key ? closeness(musical_key::relation(*current.key, MusicalKey::from_code(k).transposed(shift)))
                            : TEMPO_ONLY);
        }
    }
    std::array<bool, 8> compatible_closeness{};
    for (const Relation r :
         {Relation::Same, Relation::Step, Relation::Relative, Relation::RelativeStep, Relation::TwoSteps})
        compatible_closeness[closeness(r)] = compatible(r, rule);

    // Distinct tempos by |pitch|; their candidates follow in that order, each tempo's
    // already by order index. Tempos with the same |pitch| (rare) have theirs merged.
    by_pitch_.resize(tempos_.size());
    std::iota(by_pitch_.begin(), by_pitch_.end(), 0u);
    std::stable_sort(by_pitch_.begin(), by_pitch_.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::abs(fits_[a].pitch) < std::abs(fits_[b].pitch);
    });
    emitted_.clear();
    groups_.clear();
    std::array<std::uint32_t, GROUPS + 1> starts{};
    for (std::size_t i = 0; i < by_pitch_.size();) {
        std::size_t j = i + 1;
        const double p = std::abs(fits_[by_pitch_[i]].pitch);
        while (j < by_pitch_.size() && std::abs(fits_[by_pitch_[j]].pitch) == p)
            ++j;
        const std::size_t first = emitted_.size();
        for (std::size_t q = i; q < j; ++q) {
            const std::uint32_t d = by_pitch_[q];
            const TempoFit& fit = fits_[d];
            const int base = fit.in_range ? 0 : 8;
            const auto& after = closeness_after[((fit.key_shift % 12) + 12) % 12];
            for (std::uint32_t e = runs_[d]; e < runs_[d + 1]; ++e) {
                const Entry& entry = by_tempo_[e];
                if (entry.position == skip)
                    continue;
                const int c = entry.key < 0 ? TEMPO_ONLY
                              : !current.key ? TEMPO_ONLY
                              : fit.between_keys ? BETWEEN_KEYS
                                                 : after[entry.key];
                emitted_.push_back(entry);
                groups_.push_back(static_cast<std::uint8_t>(base + c));
            }
        }
        if (j - i > 1) {
            std::vector<std::uint32_t> index(emitted_.size() - first);
            std::iota(index.begin(), index.end(), static_cast<std::uint32_t>(first));
            std::sort(index.begin(), index.end(), [&](std::uint32_t a, std::uint32_t b) {
                return before(emitted_[a].order, emitted_[a].position, emitted_[b].order, emitted_[b].position);
            });
            std::vector<Entry> entries;
            std::vector<std::uint8_t> groups;
            for (const std::uint32_t x : index) {
                entries.push_back(emitted_[x]);
                groups.push_back(groups_[x]);
            }
            std::copy(entries.begin(), entries.end(), emitted_.begin() + static_cast<std::ptrdiff_t>(first));
            std::copy(groups.begin(), groups.end(), groups_.begin() + static_cast<std::ptrdiff_t>(first));
        }
        i = j;
    }

    // Placed by run, keeping the order within each (a counting sort).
    compatible_ = 0;
    for (const std::uint8_t g : groups_) {
        ++starts[g + 1];
        compatible_ += g < 8 && compatible_closeness[g];
    }
    in_range_ = 0;
    for (int g = 0; g < 8; ++g)
        in_range_ += starts[g + 1];
    for (int g = 0; g < GROUPS; ++g)
        starts[g + 1] += starts[g];
    ranked_.resize(emitted_.size());
    for (std::size_t i = 0; i < emitted_.size(); ++i)
        ranked_[starts[groups_[i]]++] = emitted_[i].position;
}

}  // namespace mix
