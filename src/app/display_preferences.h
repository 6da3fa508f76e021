#pragma once
// The display choices beside the language and the theme: the notation musical keys are
// shown in, the library's optional columns and the mix finder's deck range and rule. They live in a file of their own,
// "display.json" beside "settings.json", so that the preferences file keeps exactly its
// two members:
//   {"key_notation": "classical" | "open_key" | "wheel", "library_key_column": true | false,
//    "library_location_column": true | false,
//    "mix_range": a percentage (MIX_RANGE_MIN ... MIX_RANGE_MAX), "mix_rule": "strict" | "wide",
//    "record_weight_kg": kilograms (RECORD_WEIGHT_MIN ... RECORD_WEIGHT_MAX),
//    "list_paper": "a4" | "letter"}
// Each member is judged on its own; a missing, unreadable, oversized or foreign file
// gives the defaults (classical, the Key and Location columns hidden, a range of 8 %, the strict rule,
// 0.2 kg a record, printed lists on A4).

#include "analysis/mix_rule.h"
#include "analysis/musical_key.h"
#include "print/list_document.h"
#include "store/crate_store.h"

#include <filesystem>
#include <optional>
#include <string_view>

struct DisplayPreferences {
    musical_key::Notation key_notation = musical_key::Notation::Classical;
    bool library_key_column = false;
    double mix_range = mix::DEFAULT_RANGE;  // the deck's pitch range, percent either way
    mix::Rule mix_rule = mix::Rule::Strict;
    bool library_location_column = false;
    double record_weight_kg = RECORD_WEIGHT_KG;  // one record in a gig bag, for its estimated weight
    print::Paper list_paper = print::Paper::A4;  // the paper printed lists are laid out for

    bool operator==(const DisplayPreferences&) const = default;
};

// The mix finder's range as stored and as typed: above 0, at most 50 % (no deck reaches further).
inline constexpr double MIX_RANGE_MIN = 0.1;
inline constexpr double MIX_RANGE_MAX = 50.0;

// The weight of one record as stored and as typed: from a 7" single to a heavy box set's disc.
inline constexpr double RECORD_WEIGHT_MIN = 0.05;
inline constexpr double RECORD_WEIGHT_MAX = 2.0;

DisplayPreferences load_display_preferences(const std::filesystem::path& path);

// Writes the file through "display.json.tmp" and one rename; creates the directory when
// missing. Throws std::runtime_error with the file system's message on failure.
void save_display_preferences(const std::filesystem::path& path, const DisplayPreferences& preferences);

// "classical", "open_key", "wheel" and back; nullopt for any other name.
const char* notation_id(musical_key::Notation notation);
std::optional<musical_key::Notation> notation_from_id(std::string_view id);
// "strict", "wide" and back.
const char* mix_rule_id(mix::Rule rule);
std::optional<mix::Rule> mix_rule_from_id(std::string_view id);
// "a4", "letter" and back.
const char* paper_id(print::Paper paper);
std::optional<print::Paper> paper_from_id(std::string_view id);
