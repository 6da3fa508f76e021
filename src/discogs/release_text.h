#pragma once
// Text forms of a Discogs release object: the plain summary shown to the user and
// the stored form kept with each linked track. Widget-free; any thread.

#include <nlohmann/json.hpp>

#include <string>

// Fifteen lines joined by "\n" (none after the last), UTF-8.
std::string discogs_details_text(const nlohmann::ordered_json& data);

// The release exactly as received, as one line of JSON: members in their order,
// ", " between members and elements, ": " after names, no indentation, characters
// outside ASCII written as themselves. Nothing is removed or added.
std::string release_json(const nlohmann::ordered_json& data);
