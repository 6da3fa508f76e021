#pragma once
// Finding the release the user holds: what the "Search Discogs" input means, the
// barcode rule, the requests a lookup thread makes, the pressing list's rows, and
// what a release puts into the album form. Widget-free; the request functions block
// and belong on lookup threads, everything else runs anywhere.

#include "discogs/discogs_client.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// ---- Input rules ----------------------------------------------------------------

struct ReleaseInput {
    enum class Kind {
        ReleaseId,      // digits only, or a release URL: `release_id` holds the digits
        CatalogNumber,  // anything else: `text` is searched as a catalog number
        NotARelease,    // names the Discogs site but is no release URL (master, search, ...)
    };
    Kind kind = Kind::CatalogNumber;
    std::string release_id;
    std::string text;  // the input, trimmed
};

// Classifies the trimmed input of "Search Discogs". Digits only: a release ID, never a
// catalog number. Otherwise the first match, ignoring case, of
//   <site_domain> "/" [one segment "/"] "release/" <digits>
// anywhere in the input gives the ID. Otherwise: NotARelease when the input holds
// the site domain (ignoring case), else a catalog number. An empty input is a
// catalog number with empty text (the caller refuses it first).
ReleaseInput classify_release_input(const std::string& input, const std::string& site_domain);

// The barcode digits: every white-space character and hyphen removed; the rest must
// be 8, 12, 13 or 14 ASCII digits (no check digit is verified). Nothing otherwise.
std::optional<std::string> normalize_barcode(const std::string& input);

// The catalog number with all white space removed (the second try of a search).
std::string compact_catalog_number(const std::string& catno);

// ---- Requests (lookup threads) ----------------------------------------------------

// GET "/releases/<id>". Throws RequestFailure.
nlohmann::ordered_json fetch_release(const DiscogsSession& session, const std::string& release_id);
// Catalog-number search: the input as given; when that finds nothing and its compact
// form differs, once more with the compact form. The results of the last search made
// (the "results" array; empty when absent). Throws RequestFailure.
std::vector<nlohmann::ordered_json> search_catalog_number(const DiscogsSession& session, const std::string& catno);
// Barcode search with the digits. Throws RequestFailure.
std::vector<nlohmann::ordered_json> search_barcode_digits(const DiscogsSession& session, const std::string& digits);

// The short reason a failed ID or catalog-number lookup shows: by HTTP status 401
// "Invalid token", 403 "Discogs denied access", 404 "Release not found", 429
// "Rate limit reached; retry later", other statuses "HTTP <status>"; any other
// failure its description.
std::string lookup_failure_reason(const RequestFailure& failure);

// The release id of a search result, as digits; empty when the result has none
// (loading it then fails as an unsupported endpoint).
std::string search_result_id(const nlohmann::ordered_json& result);

// ---- Pressing list ------------------------------------------------------------------

// One row of the pressing list: catno (16, cut and padded), year (padded to 5, never
// cut), country (12, cut and padded), title (38, cut and padded), labels joined with
// ", " (first 18), formats joined with ", " (first 22), joined by " | ". Missing
// members read "?" ("Unknown" for the title). Widths count characters, not bytes.
std::string pressing_row(const nlohmann::ordered_json& result);

// ---- Applying a release -------------------------------------------------------------

struct ReleaseTrack {
    std::string title;     // trimmed, never empty
    std::string position;  // trimmed, empty when absent
};

// The entries of `tracklist` whose type_ is "track" (or absent) and whose trimmed
// title is not empty, in order. Headings and index entries (and their sub-tracks) are
// skipped.
std::vector<ReleaseTrack> usable_tracks(const nlohmann::ordered_json& release);

// The album artist: each artist's name up to its first " (0)", with a trailing
// namesake number " (N)" removed as well, joined with ", ".
std::string release_artist(const nlohmann::ordered_json& release);
// The album title ("" when absent) and the genres joined with ", ".
std::string release_album(const nlohmann::ordered_json& release);
std::string release_genre(const nlohmann::ordered_json& release);

// The speed a release implies: the formats' descriptions joined with spaces; "45"
// when that holds "45 RPM" or "45 rpm", else "33⅓" when it holds "33", else
// `current` unchanged.
std::string release_speed(const nlohmann::ordered_json& release, const std::string& current);

// The release's id as text ("" when absent), for status lines and links.
std::string release_id_text(const nlohmann::ordered_json& release);
