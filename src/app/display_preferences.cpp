#include "app/display_preferences.h"

#include "app/preferences.h"
#include "net/json_reader.h"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

const char* notation_id(musical_key::Notation notation)
{
    switch (notation) {
    case musical_key::Notation::OpenKey:
        return "open_key";
    case musical_key::Notation::Wheel:
        return "wheel";
    case musical_key::Notation::Classical:
        break;
    }
    return "classical";
}

std::optional<musical_key::Notation> notation_from_id(std::string_view id)
{
    for (auto n : {musical_key::Notation::Classical, musical_key::Notation::OpenKey, musical_key::Notation::Wheel})
        if (id == notation_id(n))
            return n;
    return std::nullopt;
}

const char* mix_rule_id(mix::Rule rule)
{
    return rule == mix::Rule::Wide ? "wide" : "strict";
}

std::optional<mix::Rule> mix_rule_from_id(std::string_view id)
{
    for (auto r : {mix::Rule::Strict, mix::Rule::Wide})
        if (id == mix_rule_id(r))
            return r;
    return std::nullopt;
}

const char* paper_id(print::Paper paper)
{
    return paper == print::Paper::Letter ? "letter" : "a4";
}

std::optional<print::Paper> paper_from_id(std::string_view id)
{
    for (auto p : {print::Paper::A4, print::Paper::Letter})
        if (id == paper_id(p))
            return p;
    return std::nullopt;
}

namespace {

const char* sticker_sheet_id(DisplayPreferences::StickerSheet sheet)
{
    switch (sheet) {
    case DisplayPreferences::StickerSheet::Letter_3x10:
        return "letter_3x10";
    case DisplayPreferences::StickerSheet::Custom:
        return "custom";
    case DisplayPreferences::StickerSheet::A4_3x8:
        break;
    }
    return "a4_3x8";
}

// A custom grid as stored: every member present with its type, and a grid that fits
// its paper; else nothing.
std::optional<print::LabelGrid> sticker_grid_from(const nlohmann::json& doc)
{
    if (!doc.is_object())
        return std::nullopt;
    print::LabelGrid grid;
    const auto paper = doc.find("paper");
    if (paper == doc.end() || !paper->is_string())
        return std::nullopt;
    const auto paper_kind = paper_from_id(paper->get<std::string>());
    if (!paper_kind)
        return std::nullopt;
    grid.paper = *paper_kind;
    for (const auto& [name, field] : {std::pair{"columns", &grid.columns}, std::pair{"rows", &grid.rows}}) {
        const auto it = doc.find(name);
        if (it == doc.end() || !it->is_number_integer())
            return std::nullopt;
        const auto n = it->get<std::int64_t>();
        if (n < 1 || n > print::GRID_MAX_COUNT)
            return std::nullopt;
        *field = static_cast<int>(n);
    }
    for (const auto& [name, field] :
         {std::pair{"label_width_mm", &grid.label_width}, std::pair{"label_height_mm", &grid.label_height},
          std::pair{"margin_left_mm", &grid.margin_left}, std::pair{"margin_top_mm", &grid.margin_top},
          std::pair{"gap_x_mm", &grid.gap_x}, std::pair{"gap_y_mm", &grid.gap_y}}) {
        const auto it = doc.find(name);
        if (it == doc.end() || !it->is_number())
            return std::nullopt;
        *field = it->get<double>();
    }
    try {
        print::check_grid(grid);
    } catch (const print::SheetError&) {
        return std::nullopt;
    }
    return grid;
}

} // namespace

print::LabelGrid sticker_grid_of(const DisplayPreferences& prefs)
{
    switch (prefs.sticker_sheet) {
    case DisplayPreferences::StickerSheet::Letter_3x10:
        return print::letter_3x10();
    case DisplayPreferences::StickerSheet::Custom:
        return prefs.sticker_grid;
    case DisplayPreferences::StickerSheet::A4_3x8:
        break;
    }
    return print::a4_3x8();
}

DisplayPreferences load_display_preferences(const fs::path& path)
{
    DisplayPreferences prefs;
    const std::optional<std::string> text = read_small_file(path);
    if (!text)
        return prefs;
    nlohmann::json doc;
    try {
        doc = read_json<nlohmann::json>(*text);
    } catch (const std::exception&) {
        return prefs;
    }
    if (!doc.is_object())
        return prefs;
    if (auto it = doc.find("key_notation"); it != doc.end() && it->is_string())
        if (auto notation = notation_from_id(it->get<std::string>()))
            prefs.key_notation = *notation;
    if (auto it = doc.find("library_key_column"); it != doc.end() && it->is_boolean())
        prefs.library_key_column = it->get<bool>();
    if (auto it = doc.find("library_location_column"); it != doc.end() && it->is_boolean())
        prefs.library_location_column = it->get<bool>();
    if (auto it = doc.find("mix_range"); it != doc.end() && it->is_number()) {
        const double range = it->get<double>();
        if (range >= MIX_RANGE_MIN && range <= MIX_RANGE_MAX)
            prefs.mix_range = range;
    }
    if (auto it = doc.find("mix_rule"); it != doc.end() && it->is_string())
        if (auto rule = mix_rule_from_id(it->get<std::string>()))
            prefs.mix_rule = *rule;
    if (auto it = doc.find("record_weight_kg"); it != doc.end() && it->is_number()) {
        const double weight = it->get<double>();
        if (weight >= RECORD_WEIGHT_MIN && weight <= RECORD_WEIGHT_MAX)
            prefs.record_weight_kg = weight;
    }
    if (auto it = doc.find("list_paper"); it != doc.end() && it->is_string())
        if (auto paper = paper_from_id(it->get<std::string>()))
            prefs.list_paper = *paper;
    if (auto it = doc.find("sticker_sheet"); it != doc.end() && it->is_string())
        for (auto sheet : {DisplayPreferences::StickerSheet::A4_3x8, DisplayPreferences::StickerSheet::Letter_3x10,
                           DisplayPreferences::StickerSheet::Custom})
            if (*it == sticker_sheet_id(sheet))
                prefs.sticker_sheet = sheet;
    if (auto it = doc.find("sticker_grid"); it != doc.end())
        if (auto grid = sticker_grid_from(*it))
            prefs.sticker_grid = *grid;
    if (auto it = doc.find("sticker_start"); it != doc.end() && it->is_number_integer()) {
        const auto start = it->get<std::int64_t>();
        if (start >= 1 && start <= STICKER_START_MAX)
            prefs.sticker_start = static_cast<int>(start);
    }
    return prefs;
}

void save_display_preferences(const fs::path& path, const DisplayPreferences& prefs)
{
    nlohmann::ordered_json doc;
    doc["key_notation"] = notation_id(prefs.key_notation);
    doc["library_key_column"] = prefs.library_key_column;
    doc["library_location_column"] = prefs.library_location_column;
    doc["mix_range"] = prefs.mix_range;
    doc["mix_rule"] = mix_rule_id(prefs.mix_rule);
    doc["record_weight_kg"] = prefs.record_weight_kg;
    doc["list_paper"] = paper_id(prefs.list_paper);
    doc["sticker_sheet"] = sticker_sheet_id(prefs.sticker_sheet);
    const print::LabelGrid& grid = prefs.sticker_grid;
    doc["sticker_grid"] = nlohmann::ordered_json{{"paper", paper_id(grid.paper)},
                                                 {"columns", grid.columns},
                                                 {"rows", grid.rows},
                                                 {"label_width_mm", grid.label_width},
                                                 {"label_height_mm", grid.label_height},
                                                 {"margin_left_mm", grid.margin_left},
                                                 {"margin_top_mm", grid.margin_top},
                                                 {"gap_x_mm", grid.gap_x},
                                                 {"gap_y_mm", grid.gap_y}};
    doc["sticker_start"] = prefs.sticker_start;
    replace_small_file(path, doc.dump(2));
}
