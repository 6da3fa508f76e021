#pragma once
// From a measured tempo to the value a track gets: the three readings a DJ picks
// from (the measured tempo, its half and its double) and the one offered first.
//
// Which reading is offered first: the one reading of the three that lies in a chosen
// genre's typical range (both ends included), when exactly one does: the genre is what
// the user knows about the record itself. Otherwise the measured tempo, the reading the
// engines get right most often. A genre range holding none or more than one of the
// readings decides nothing.
//
// The other octave an engine names as also likely is never offered first on its own
// (measured on rendered records, it was the true tempo less often than the measured
// value even where the engine named it): it is kept as a hint the chooser shows.
// Pure; no widgets, no state.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace tempo_choice {

enum Reading { Measured = 0, Half = 1, Double = 2 };

// Why a reading was offered first.
enum class Reason { MeasuredValue, GenreRange };

struct Choices {
    // Indexed by Reading, each with one decimal. Half and double are taken from the
    // measured value as shown (one decimal), computed in whole tenths, halves of a
    // tenth rounding up: 124.3 gives 62.2 and 248.6.
    std::array<double, 3> values{};
    Reading selected = Measured;
    Reason reason = Reason::MeasuredValue;
    // The reading the engine named as also likely (Half when the named tempo is below
    // the measured one, Double when above), if any.
    std::optional<Reading> hint;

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
