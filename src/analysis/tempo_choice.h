#pragma once
// From a measured tempo to the value a track gets: the three readings a DJ picks
// from (the measured tempo, its half and its double) and the one offered first.
//
// Which reading is offered first, strongest reason first:
//  1. a genre is chosen and exactly one of the three readings lies in its typical
//     range (both ends included): that reading. The genre is what the user knows
//     about the record itself, so it outweighs the engine's runner-up;
//  2. otherwise, when the engine named the reading one octave away as also likely:
//     that octave (half when the named reading is below the measured one, double
//     when above);
//  3. otherwise the measured tempo.
// A genre range holding none or more than one of the readings decides nothing.
// Pure; no widgets, no state.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tempo_choice {

enum Reading { Measured = 0, Half = 1, Double = 2 };

// Why a reading was offered first.
enum class Reason { MeasuredValue, EngineAlternative, GenreRange };

struct Choices {
    // Indexed by Reading, each with one decimal. Half and double are taken from the
    // measured value as shown (one decimal), computed in whole tenths, halves of a
    // tenth rounding up: 124.3 gives 62.2 and 248.6.
    std::array<double, 3> values{};
    Reading selected = Measured;
    Reason reason = Reason::MeasuredValue;

    bool operator==(const Choices&) const = default;
};

// The readings of `measured` (BPM, greater than 0) and the one offered first.
// `likely_alternative` is the other-octave reading the engine named, if any;
// `typical` is the chosen genre's typical range, absent when no genre is chosen.
Choices choose(double measured, std::optional<double> likely_alternative,
               std::optional<std::pair<int, int>> typical);

// The same with the genre given by name: a name of the genre ranges, or anything
// else (such as "Unknown / Other") for no genre.
Choices choose(double measured, std::optional<double> likely_alternative, std::string_view genre);

}  // namespace tempo_choice
