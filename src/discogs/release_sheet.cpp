#include "discogs/release_sheet.h"

#include "discogs/collection_fields.h"
#include "discogs/join.h"
#include "discogs/json_member.h"
#include "discogs/release_lookup.h"

#include <optional>
#include <string_view>
#include <vector>

using Json = nlohmann::ordered_json;
using discogs_json::member;

ReleaseSheetFields release_sheet_fields(const Json& release)
{
    using collection_fields::text_member;
    ReleaseSheetFields out;
    if (!release.is_object())
        return out;
    out.artist = release_artist(release);
    out.title = text_member(release, "title");
    std::vector<std::string> names, catalogs;
    if (const Json* labels = member(release, "labels"); labels && labels->is_array()) {
        for (const Json& label : *labels) {
            if (std::string name = text_member(label, "name"); !name.empty())
                names.push_back(std::move(name));
            if (std::string catno = text_member(label, "catno"); !catno.empty())
                catalogs.push_back(std::move(catno));
        }
    }
    out.label = join(names, ", ");
    out.catalog = join(catalogs, ", ");
    out.format = collection_fields::format_text(release);
    // The year, as a collection export gives it; else the release date as the release gives it.
    if (const auto year = collection_fields::integer_member(release, "year", 1, 9999))
        out.released = std::to_string(*year);
    else
        out.released = text_member(release, "released");
    return out;
}

namespace {

// The members of a release document the columns read. A release's tracklist, notes,
// images and credits (most of its bytes) are not.
bool wanted_member(std::string_view name)
{
    return name == "title" || name == "year" || name == "released" || name == "artists" || name == "labels"
           || name == "formats";
}

// Past the string whose opening quote is at `at`; npos when it does not end.
std::size_t past_string(std::string_view text, std::size_t at)
{
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return std::string_view::npos;
}

std::size_t past_blanks(std::string_view text, std::size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
        ++at;
    return at;
}

// The end of the member value starting at `at`: the comma or the closing brace after it
// at the document's top level; npos when there is none.
std::size_t end_of_value(std::string_view text, std::size_t at)
{
    int depth = 0;
    for (std::size_t i = at; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            i = past_string(text, i);
            if (i == std::string_view::npos)
                return i;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                return i;
            --depth;
        } else if (c == ',' && depth == 0) {
            return i;
        }
        ++i;
    }
    return std::string_view::npos;
}

// The wanted top-level members of a document, each parsed on its own after a scan that
// only finds where they lie; nothing when the scan does not find one object of members
// (the whole document is then parsed, keeping the same members).
std::optional<Json> wanted_members(std::string_view text)
{
    std::size_t i = past_blanks(text, 0);
    if (i >= text.size() || text[i] != '{')
        return std::nullopt;
    Json out = Json::object();
    i = past_blanks(text, i + 1);
    if (i < text.size() && text[i] == '}')
        return out;
    for (;;) {
        if (i >= text.size() || text[i] != '"')
            return std::nullopt;
        const std::size_t key_end = past_string(text, i);
        if (key_end == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = text.substr(i + 1, key_end - i - 2);
        i = past_blanks(text, key_end);
        if (i >= text.size() || text[i] != ':')
            return std::nullopt;
        const std::size_t value_start = i + 1;
        const std::size_t value_end = end_of_value(text, value_start);
        if (value_end == std::string_view::npos)
            return std::nullopt;
        if (key.find('\\') != std::string_view::npos)
            return std::nullopt;  // an escaped name: left to the whole parse
        if (wanted_member(key)) {  // a name given twice: the last counts, as for the whole parse
            Json value = Json::parse(text.substr(value_start, value_end - value_start), nullptr, false);
            if (value.is_discarded())
                return std::nullopt;
            out[std::string(key)] = std::move(value);
        }
        i = value_end;
        if (text[i] == '}')
            return past_blanks(text, i + 1) == text.size() ? std::optional<Json>(std::move(out)) : std::nullopt;
        i = past_blanks(text, i + 1);
    }
}

}  // namespace

ReleaseSheetFields release_sheet_fields(const std::string& stored_document)
{
    if (std::optional<Json> members = wanted_members(stored_document))
        return release_sheet_fields(*members);
    const Json::parser_callback_t keep = [](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 1 && event == Json::parse_event_t::key)
            return parsed.is_string() && wanted_member(parsed.get_ref<const std::string&>());
        return true;
    };
    const Json release = Json::parse(stored_document, keep, false);
    if (release.is_discarded())
        return {};
    return release_sheet_fields(release);
}
