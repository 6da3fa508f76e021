#pragma once
// The columns a Discogs collection export gives a release, filled from a stored release
// document, for the collection's spreadsheet export. Widget-free; any thread.

#include <nlohmann/json.hpp>

#include <string>

struct ReleaseSheetFields {
    std::string catalog;   // every label's catalog number, joined with ", "
    std::string artist;    // the release's artists, as the album form joins them
    std::string title;
    std::string label;     // every label's name, joined with ", "
    std::string format;    // "2× Vinyl, LP, Album" entries joined with " + ", as the collection listing shows them
    std::string released;  // the release's year, as a collection export gives it, else its date as given, else ""
};

// The fields of a release document; members of another shape count as absent.
ReleaseSheetFields release_sheet_fields(const nlohmann::ordered_json& release);
// The same for a stored document (TrackStore::release_document); nothing but empty
// fields for a document that cannot be read.
ReleaseSheetFields release_sheet_fields(const std::string& stored_document);
