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
    replace_small_file(path, doc.dump(2));
}
