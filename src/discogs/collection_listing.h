#pragma once
// The user's Discogs collection as it is listed: who the token belongs to, the folders,
// and every page of a folder's listing with one row per listed instance, each row
// saying whether it can be imported. Widget-free.
// Threads: any (blocking, through the run's PacedDiscogs). Throws: RequestFailure from
// the requests, DiscogsDocumentError for an answer that cannot be used, ImportStopped
// when the run is stopped.

#include "discogs/collection_pacing.h"
#include "discogs/collection_problem.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---- The collection listing -----------------------------------------------------------

inline constexpr int COLLECTION_PER_PAGE = 100;
// A collection of more pages than this is refused as implausible (100,000 releases).
inline constexpr int COLLECTION_MAX_PAGES = 1000;
// Texts longer than this (in characters) are refused: the album form's fields hold no more.
inline constexpr int COLLECTION_MAX_TEXT = 32767;
// A release of more usable tracks than this is refused, as the album form refuses it.
inline constexpr std::size_t COLLECTION_MAX_TRACKS = 1000;

struct CollectionFolder {
    std::int64_t id = 0;  // 0 = every release
    std::string name;
    std::int64_t count = 0;
};

// One row of the collection listing (an instance: the same release may be listed
// more than once).
struct CollectionItem {
    // The release number's decimal digits without leading zeros (a listed "007" is 7);
    // empty when the listing's id is no number from 1 to INT64_MAX (see `problem`).
    std::string release_id;
    std::string artist;      // basic_information.artists names, as the album form joins them
    std::string title;
    std::string year;        // "" when absent or 0
    std::string format;      // e.g. "2× Vinyl, LP, Album"
    std::string label;       // "Label / CAT-1" entries joined with ", "
    std::int64_t folder_id = 0;
    // Set when this row cannot be imported: its id is no number or out of range, a text
    // too long, listed twice (a later instance of a release already listed).
    CollectionProblem problem;
    // The problem is that the release was listed before: nothing is wrong with it.
    bool listed_twice = false;
};

struct CollectionListing {
    std::string username;
    std::vector<CollectionFolder> folders;  // as listed by Discogs (folder 0 first)
    std::int64_t folder_id = 0;
    std::vector<CollectionItem> items;      // in the order listed
};

// "/oauth/identity" -> the user name; an answer without a usable name (letters,
// digits, ".", "_", "-", at most 100) is a DiscogsDocumentError.
std::string fetch_identity(PacedDiscogs& api);
// "/users/<name>/collection/folders".
std::vector<CollectionFolder> fetch_folders(PacedDiscogs& api, const std::string& username);
// Every page of "/users/<name>/collection/folders/<id>/releases" (per_page=100,
// page=1..). Page 1's pagination decides the number of pages; a later page that
// contradicts it (another page count or item count, an empty page before the last,
// more rows than announced) ends the listing with a DiscogsDocumentError naming the
// page. A user name that is not one, or a negative folder, is refused before any
// request (a value RequestFailure, as discogs_request refuses such a path). `page_read` is told each page as it arrives (1-based, of
// `pages`).
std::vector<CollectionItem> fetch_collection(PacedDiscogs& api, const std::string& username,
                                             std::int64_t folder_id,
                                             const std::function<void(int page, int pages)>& page_read = {});
// One listing page's rows (for fetch_collection and tests); a malformed page throws
// a DiscogsDocumentError.
std::vector<CollectionItem> collection_page_items(const nlohmann::ordered_json& page);
// Marks every later instance of a release id already listed as listed twice.
void mark_repeated_releases(std::vector<CollectionItem>& items);

