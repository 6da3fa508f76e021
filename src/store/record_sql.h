#pragma once
// Internal to the store: records (store/records.h) as the database holds them.

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace record_sql {

// The key of the record the track belongs to; nothing when there is no such track.
std::optional<std::string> key_of_track(SQLite::Database& db, std::int64_t track_id);

// The release the track links, if any.
std::optional<std::int64_t> release_of(SQLite::Database& db, std::int64_t track_id);

// The ids of the tracks of the record `key` names, ascending; none for a key of no
// track (or no key at all).
std::vector<std::int64_t> tracks_of(SQLite::Database& db, const std::string& key);

// After a write that may have moved tracks out of the record `old_key` (an edit, a new
// release link, a deletion): when no track is left in it, its crate entries go over to
// `new_key` (the record its last track moved to) where that record is not in the crate
// already, and are removed otherwise. Runs inside the caller's transaction.
void carry_crate_entries(SQLite::Database& db, const std::string& old_key, const std::optional<std::string>& new_key);

// The id of the crate named `name` (already clean, compared as crate names are), created
// at the end of the crates when there is none. Runs inside the caller's transaction.
std::int64_t crate_named(SQLite::Database& db, const std::string& name);
// Adds the record `key` at the end of the crate unless it holds it already; whether it
// was added. Runs inside the caller's transaction.
bool append_to_crate(SQLite::Database& db, std::int64_t crate_id, const std::string& key);

}  // namespace record_sql
