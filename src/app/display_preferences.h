#pragma once
// The display choices beside the language and the theme: the notation musical keys are
// shown in, the library's optional columns and the mix finder's deck range and rule. They live in a file of their own,
// "display.json" beside "settings.json", so that the preferences file keeps exactly its
// two members:
//   {"key_notation": "classical" | "open_key" | "wheel", "library_key_column": true | false,
//    "library_location_column": true | false,
//    "mix_range": a percentage (MIX_RANGE_MIN ... MIX_RANGE_MAX), "mix_rule": "strict" | "wide",
//    "record_weight_kg": kilograms (RECORD_WEIGHT_MIN ... RECORD_WEIGHT_MAX),
//    "list_paper": "a4" | "letter",
//    "sticker_sheet": "a4_3x8" | "letter_3x10" | "custom",
//    "sticker_grid": {"paper": "a4" | "letter", "columns": n, "rows": n, "label_width_mm": mm,
//                     "label_height_mm": mm, "margin_left_mm": mm, "margin_top_mm": mm,
//                     "gap_x_mm": mm, "gap_y_mm": mm}  (the custom grid, taken whole or not at all),
//    "sticker_start": the first free label's number, 1 ... STICKER_START_MAX}
// Each member is judged on its own; a missing, unreadable, oversized or foreign file
// gives the defaults (classical, the Key and Location columns hidden, a range of 8 %, the strict rule,
// 0.2 kg a record, printed lists on A4, the A4 3 × 8 sticker sheet, a custom grid like it, the first label).

#include "analysis/mix_rule.h"
#include "analysis/musical_key.h"
#include "print/label_sheet.h"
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
    // The sticker sheet: which sheet, the custom grid (kept while another sheet is
    // chosen) and the label the last sheet started at (1-based, row by row).
    enum class StickerSheet { A4_3x8, Letter_3x10, Custom };
    StickerSheet sticker_sheet = StickerSheet::A4_3x8;
    print::LabelGrid sticker_grid = print::a4_3x8();
    int sticker_start = 1;

    bool operator==(const DisplayPreferences&) const = default;
};

// The mix finder's range as stored and as typed: above 0, at most 50 % (no deck reaches further).
inline constexpr double MIX_RANGE_MIN = 0.1;
inline constexpr double MIX_RANGE_MAX = 50.0;

// The weight of one record as stored and as typed: from a 7" single to a heavy box set's disc.
inline constexpr double RECORD_WEIGHT_MIN = 0.05;
inline constexpr double RECORD_WEIGHT_MAX = 2.0;

// The highest label number remembered: the last label of the largest grid.
inline constexpr int STICKER_START_MAX = print::GRID_MAX_COUNT * print::GRID_MAX_COUNT;

// The grid of the chosen sticker sheet.
print::LabelGrid sticker_grid_of(const DisplayPreferences& preferences);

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
