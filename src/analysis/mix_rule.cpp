#include "analysis/mix_rule.h"

#include <cmath>
#include <stdexcept>

namespace mix {

using musical_key::MusicalKey;
using musical_key::Relation;

namespace {

// The rounding of at_zero_pitch(): the nearest whole semitone (a tie goes up), and whether
// the shift lies within the margin of a half semitone.
struct Rounded {
    int semitones;
    bool between;
};
Rounded round_shift(double semitones)
{
    const double nearest = std::floor(semitones + 0.5);
    const double fraction = semitones - nearest;  // -0.5 ... 0.5
    return {static_cast<int>(nearest),
            std::abs(fraction) >= 0.5 - musical_key::HALF_SEMITONE_MARGIN - 1e-12};
}

SoundingKey sounding(MusicalKey key, double semitones)
{
    const Rounded r = round_shift(semitones);
    return {key.transposed(r.semitones), semitones, r.between};
}

}  // namespace

void check(const Current& current, double range)
{
    if (!(std::isfinite(current.bpm) && current.bpm > 0.0))
        throw std::invalid_argument("the current record has no tempo");
    if (!(std::isfinite(current.pitch) && current.pitch > -100.0))
        throw std::invalid_argument("the current deck's pitch must be a number above -100 %");
    if (!(std::isfinite(range) && range > 0.0))
        throw std::invalid_argument("the deck's range must be a positive number of percent");
}

bool compatible(Relation relation, Rule rule)
{
    switch (relation) {
    case Relation::Same:
    case Relation::Step:
    case Relation::Relative:
        return true;
    case Relation::RelativeStep:
    case Relation::TwoSteps:
        return rule == Rule::Wide;
    case Relation::None:
        return false;
    }
    return false;
}

TempoFit fit_tempo(const Current& current, double candidate_bpm, double range)
{
    const double heard = current.bpm * (1.0 + current.pitch / 100.0);
    TempoFit fit;
    fit.pitch = (heard / candidate_bpm - 1.0) * 100.0;
    const double half = (heard * 0.5 / candidate_bpm - 1.0) * 100.0;
    const double twice = (heard * 2.0 / candidate_bpm - 1.0) * 100.0;
    if (std::abs(half) < std::abs(fit.pitch)) {
        fit.pitch = half;
        fit.tempo = TempoMatch::HalfTime;
    }
    if (std::abs(twice) < std::abs(fit.pitch)) {
        fit.pitch = twice;
        fit.tempo = TempoMatch::DoubleTime;
    }
    fit.in_range = std::abs(fit.pitch) <= range;
    fit.candidate_shift = musical_key::pitch_semitones(fit.pitch);
    fit.current_shift = musical_key::pitch_semitones(current.pitch);
    const Rounded apart = round_shift(fit.candidate_shift - fit.current_shift);
    fit.key_shift = apart.semitones;
    fit.between_keys = apart.between;
    return fit;
}

std::optional<Match> match(const Current& current, double candidate_bpm, std::optional<MusicalKey> candidate_key,
                           double range, Rule rule)
{
    check(current, range);
    if (!(std::isfinite(candidate_bpm) && candidate_bpm > 0.0))
        return std::nullopt;

    const TempoFit fit = fit_tempo(current, candidate_bpm, range);
    Match m;
    m.pitch = fit.pitch;
    m.tempo = fit.tempo;
    m.in_range = fit.in_range;
    if (current.key)
        m.current_key = sounding(*current.key, fit.current_shift);
    if (candidate_key)
        m.candidate_key = sounding(*candidate_key, fit.candidate_shift);
    if (!current.key || !candidate_key)
        return m;

    const MusicalKey heard_against = candidate_key->transposed(fit.key_shift);
    m.nearest = musical_key::relation(*current.key, heard_against);
    const int steps = (heard_against.wheel_number() - current.key->wheel_number() + 12) % 12;  // 0 ... 11
    m.wheel_steps = steps > 6 ? steps - 12 : steps;
    m.key_match = fit.between_keys ? KeyMatch::BetweenKeys : KeyMatch::Clean;
    m.compatible = m.key_match == KeyMatch::Clean && compatible(m.nearest, rule);
    return m;
}

int closeness(const Match& m)
{
    switch (m.key_match) {
    case KeyMatch::NoKey:
        return 7;
    case KeyMatch::BetweenKeys:
        return 5;
    case KeyMatch::Clean:
        break;
    }
    return closeness(m.nearest);
}

int closeness(Relation relation)
{
    switch (relation) {
    case Relation::Same:
        return 0;
    case Relation::Step:
        return 1;
    case Relation::Relative:
        return 2;
    case Relation::RelativeStep:
        return 3;
    case Relation::TwoSteps:
        return 4;
    case Relation::None:
        return 6;
    }
    return 6;
}

bool ranks_before(const Match& a, const Match& b)
{
    if (a.in_range != b.in_range)
        return a.in_range;
    const int ca = closeness(a), cb = closeness(b);
    if (ca != cb)
        return ca < cb;
    return std::abs(a.pitch) < std::abs(b.pitch);
}

}  // namespace mix
