#pragma once
// What one fetched release of the collection puts into the library: the tracks and the
// release link the album form would store for it, and storing them in one transaction.
// Widget-free.
// Threads: collection_album any; store_collection_release on the thread that owns the
// store. Throws: DiscogsDocumentError, std::runtime_error (the database).

#include "discogs/collection_problem.h"
#include "store/track_store.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// What the album form would store for `release` after importing it with no tempos
// typed and no note: one Track per usable track (artist, album, genre trimmed, speed
// from the formats with "33⅓" as the form's default, BPM null, note empty) and the
// release link with the stored form of the document.
struct CollectionAlbum {
    std::vector<Track> tracks;  // empty: no usable tracks
    ReleaseLink link;
};
// Fails (DiscogsDocumentError) when the document is no release or its id is not
// `requested_id`, it lists more than COLLECTION_MAX_TRACKS usable tracks, names no
// artist, or a text to store is longer than COLLECTION_MAX_TEXT characters.
CollectionAlbum collection_album(const nlohmann::ordered_json& release, const std::string& requested_id);

// Stores one fetched release, on the thread that owns the store, in one transaction:
// nothing when a track already links this release id (checked inside the same
// transaction), nothing when it has no usable tracks, else every track with its
// release row. A database failure rolls back and throws std::runtime_error; an
// unusable document throws a DiscogsDocumentError (collection_album).
struct StoredRelease {
    enum class Outcome { Imported, NoUsableTracks, AlreadyInLibrary };
    Outcome outcome = Outcome::Imported;
    int tracks = 0;  // tracks stored
};
StoredRelease store_collection_release(const TrackStore& store, const nlohmann::ordered_json& release,
                                       const std::string& requested_id);

