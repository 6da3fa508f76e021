/*
 * Turns a release, held as parsed JSON, into text for display and storage: a labelled multi-line
 * summary, a one-line JSON form, name/value pairs and tracklist rows. The readers share helpers
 * that look up a member, convert it to text and supply a fallback, so a release with gaps still
 * gives a full result. Lists go through one filter that drops nulls before their entries are
 * formatted and joined. No state is kept and the release is only read.
 */
#include "discogs/release_text.h"

#include "discogs/join.h"
#include "discogs/json_member.h"

#include <vector>

using Json = nlohmann::ordered_json;

namespace {

const char* const EM_DASH = "\u2014";
const char* const TIMES = "\u00d7";

// A value as the summary prints it: texts as they are, numbers in decimal, anything
// else in its JSON form.
std::string text_of(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    // A JSON null becomes empty text, so the word "null" does not reach the display.
    if (value.is_null())
        return {};
    // A negative indent keeps the dump on one line: 1999 gives "1999". The replace handler puts
    // U+FFFD for invalid UTF-8 inside nested values, where the default handler would throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

using discogs_json::member;

// The fallback applies only when the lookup yields no value. A value that is found is used even if
// its text is empty, which is why some callers add or_dash on top.
std::string member_text(const Json& object, const char* key, const std::string& when_absent)
{
    const Json* value = member(object, key);
    return value ? text_of(*value) : when_absent;
}

// The entries of a list member; none when absent or not a list.
std::vector<const Json*> entries(const Json& object, const char* key)
{
    // The pointers refer into `object`, so they hold only while it lives unchanged.
    std::vector<const Json*> out;
    const Json* list = member(object, key);
    if (!list || !list->is_array())
        return out;
    for (const auto& entry : *list) {
        if (!entry.is_null())
            out.push_back(&entry);
    }
    return out;
}

// Applied after joining, so a list with no usable entries reads as a dash instead of leaving its
// label bare.
std::string or_dash(const std::string& text)
{
    return text.empty() ? std::string(EM_DASH) : text;
}

std::string texts_joined(const Json& data, const char* key)
{
    std::vector<std::string> parts;
    for (const Json* entry : entries(data, key))
        parts.push_back(text_of(*entry));
    return join(parts, ", ");
}

// Recurses through objects and arrays because dump() on one line puts no space after "," or ":".
// For example {"id":1,"a":[2,3]} is written {"id": 1, "a": [2, 3]}. Output is appended to `out`,
// which is not cleared first.
void write_json(const Json& value, std::string& out)
{
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ", ";
            first = false;
            // Wrapping the name in a Json string lets dump() add the quotes and escape special
            // characters in it.
            out += Json(it.key()).dump(-1, ' ', false);
            out += ": ";
            write_json(it.value(), out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ", ";
            first = false;
            write_json(element, out);
        }
        out += ']';
    } else {
        out += value.dump(-1, ' ', false);
    }
}

}  // namespace

std::string discogs_details_text(const Json& data)
{
    const std::string dash = EM_DASH;
    std::vector<std::string> lines;
    lines.push_back("DISCOGS RELEASE INFORMATION");
    lines.push_back("Release ID: " + member_text(data, "id", dash));
    lines.push_back("Title: " + member_text(data, "title", dash));

    std::vector<std::string> artists;
    for (const Json* artist : entries(data, "artists")) {
        const std::string name = member_text(*artist, "name", "");
        // Nameless artists are dropped here, or the joined list would hold empty items between
        // commas.
        if (!name.empty())
            artists.push_back(name);
    }
    lines.push_back("Artist(s): " + or_dash(join(artists, ", ")));

    lines.push_back("Year: " + member_text(data, "year", dash));
    lines.push_back("Released: " + member_text(data, "released", dash));
    lines.push_back("Country: " + member_text(data, "country", dash));

    std::vector<std::string> labels;
    for (const Json* label : entries(data, "labels")) {
        // Gives "Name (CAT 1)", or "Name (?)" without a catalog number; the details window's
        // version below uses a dash there instead.
        if (label->is_object())
            labels.push_back(member_text(*label, "name", "") + " (" + member_text(*label, "catno", "?") + ")");
    }
    lines.push_back("Label / catalog number: " + or_dash(join(labels, ", ")));

    std::vector<std::string> formats;
    for (const Json* format : entries(data, "formats")) {
        // Two copies of an LP read "2× Vinyl: LP, Album"; a missing quantity counts as 1.
        if (format->is_object())
            formats.push_back(member_text(*format, "qty", "1") + TIMES + " " + member_text(*format, "name", "") + ": "
                              + texts_joined(*format, "descriptions"));
    }
    // Joined with "; " since the descriptions inside one format already use ", ".
    lines.push_back("Format: " + or_dash(join(formats, "; ")));

    lines.push_back("Genres: " + or_dash(texts_joined(data, "genres")));
    lines.push_back("Styles: " + or_dash(texts_joined(data, "styles")));

    std::vector<std::string> identifiers;
    for (const Json* identifier : entries(data, "identifiers")) {
        if (!identifier->is_object())
            continue;
        std::string entry = member_text(*identifier, "type", "") + ": " + member_text(*identifier, "value", "");
        const std::string description = member_text(*identifier, "description", "");
        // The brackets appear only when there is a description to put in them.
        if (!description.empty())
            entry += " (" + description + ")";
        identifiers.push_back(entry);
    }
    lines.push_back("Barcode / matrix / identifiers: " + or_dash(join(identifiers, "; ")));

    lines.push_back("Master ID: " + member_text(data, "master_id", dash));
    lines.push_back("URL: " + member_text(data, "uri", dash));
    // Absent notes are read as "" and then pass through or_dash, so absent and empty notes both
    // show a dash.
    lines.push_back("Notes: " + or_dash(member_text(data, "notes", "")));
    return join(lines, "\n");
}

std::string release_json(const Json& data)
{
    std::string out;
    write_json(data, out);
    return out;
}

std::vector<std::pair<std::string, std::string>> release_detail_fields(const Json& data)
{
    std::vector<std::string> labels;
    for (const Json* entry : entries(data, "labels")) {
        if (entry->is_object())
            labels.push_back(member_text(*entry, "name", "") + " (" + member_text(*entry, "catno", EM_DASH) + ")");
    }
    std::vector<std::string> formats;
    for (const Json* entry : entries(data, "formats")) {
        if (entry->is_object()) {
            // Differs from the summary's form: spaces around the sign and no colon, as in "2 ×
            // Vinyl LP, Album".
            formats.push_back(member_text(*entry, "qty", "1") + " " + TIMES + " " + member_text(*entry, "name", "") +
                              " " + texts_joined(*entry, "descriptions"));
        }
    }
    // Absent values stay "" here, unlike the dashes of the summary, and the order of the pairs is
    // the order of display.
    return {
        {"Year", member_text(data, "year", "")},
        {"Country", member_text(data, "country", "")},
        {"Released", member_text(data, "released", "")},
        {"Label / catalog number", join(labels, ", ")},
        {"Format", join(formats, "; ")},
        {"Genres", texts_joined(data, "genres")},
        {"Styles", texts_joined(data, "styles")},
    };
}

std::vector<TracklistLine> release_tracklist(const Json& data)
{
    std::vector<TracklistLine> lines;
    for (const Json* entry : entries(data, "tracklist")) {
        if (!entry->is_object())
            continue;
        const std::string title = member_text(*entry, "title", "");
        // Only an empty title drops an entry; its type is not looked at, so headings stay in the
        // list.
        if (title.empty())
            continue;
        lines.push_back({member_text(*entry, "position", ""), title, member_text(*entry, "duration", "")});
    }
    return lines;
}
