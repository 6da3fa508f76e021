#pragma once
// Text forms of a Discogs release object: the plain summary shown to the user and
// the stored form kept with each linked track. Widget-free; any thread.

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

// Fifteen lines joined by "\n" (none after the last), UTF-8.
std::string discogs_details_text(const nlohmann::ordered_json& data);

// The release exactly as received, as one line of JSON: members in their order,
// ", " between members and elements, ": " after names, no indentation, characters
// outside ASCII written as themselves. Nothing is removed or added.
std::string release_json(const nlohmann::ordered_json& data);

// The fields of a release as the track details window lists them, in order: Year,
// Country, Released, Label / catalog number, Format, Genres, Styles (the caller puts
// the stored release ID first). Values are "" when absent; list entries that are
// not objects are ignored.
std::vector<std::pair<std::string, std::string>> release_detail_fields(const nlohmann::ordered_json& data);

// One line of a release's tracklist: every entry that is an object with a non-empty
// title, headings included, in order.
struct TracklistLine {
    std::string position;  // "" when absent
    std::string title;
    std::string duration;  // "" when absent
};
std::vector<TracklistLine> release_tracklist(const nlohmann::ordered_json& data);
