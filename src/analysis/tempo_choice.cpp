#include "analysis/tempo_choice.h"

#include "analysis/bpm_genres.h"

#include <cmath>

namespace tempo_choice {

Choices choose(double measured, std::optional<double> likely_alternative,
               std::optional<std::pair<int, int>> typical)
{
    Choices out;
    // Whole tenths keep half and double free of binary rounding: 124.3 is 1243 tenths.
    const long long tenths = std::llround(measured * 10.0);
    out.values[Measured] = static_cast<double>(tenths) / 10.0;
    out.values[Half] = static_cast<double>((tenths + 1) / 2) / 10.0;
    out.values[Double] = static_cast<double>(tenths * 2) / 10.0;

    if (likely_alternative && std::isfinite(*likely_alternative) && *likely_alternative != measured)
        out.hint = *likely_alternative < measured ? Half : Double;

    if (typical) {
        int inside = 0;
        Reading found = Measured;
        for (Reading r : {Measured, Half, Double}) {
            const double v = out.values[r];
            if (v >= typical->first && v <= typical->second) {
                ++inside;
                found = r;
            }
        }
        if (inside == 1) {
            out.selected = found;
            out.reason = Reason::GenreRange;
        }
    }
    return out;
}

Choices choose(double measured, std::optional<double> likely_alternative, std::string_view genre)
{
    std::optional<std::pair<int, int>> typical;
    if (const bpm_genres::Range* range = bpm_genres::RANGES.find(genre))
        typical = range->typical;
    return choose(measured, likely_alternative, typical);
}

}  // namespace tempo_choice
