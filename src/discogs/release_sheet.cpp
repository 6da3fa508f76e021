#include "discogs/release_sheet.h"

#include "discogs/collection_fields.h"
#include "discogs/discogs_client.h"
#include "discogs/join.h"
#include "discogs/json_member.h"
#include "discogs/release_lookup.h"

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
    std::vector<std::string> formats;
    if (const Json* list = member(release, "formats"); list && list->is_array()) {
        for (const Json& format : *list) {
            std::vector<std::string> parts;
            if (std::string name = text_member(format, "name"); !name.empty())
                parts.push_back(std::move(name));
            if (const Json* descriptions = member(format, "descriptions"); descriptions && descriptions->is_array())
                for (const Json& d : *descriptions)
                    if (d.is_string())
                        parts.push_back(d.get<std::string>());
            std::string text = join(parts, ", ");
            const std::string qty = text_member(format, "qty");
            if (!qty.empty() && qty != "1")
                text = qty + "\u00d7 " + text;
            if (!text.empty())
                formats.push_back(std::move(text));
        }
    }
    out.format = join(formats, " + ");
    // The year, as a collection export gives it; else the release date as the release gives it.
    if (const auto year = collection_fields::integer_member(release, "year", 1, 9999))
        out.released = std::to_string(*year);
    else
        out.released = text_member(release, "released");
    return out;
}

ReleaseSheetFields release_sheet_fields(const std::string& stored_document)
{
    try {
        return release_sheet_fields(parse_discogs_json(stored_document));
    } catch (const std::exception&) {
        return {};
    }
}
