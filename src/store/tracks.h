#pragma once
// Statements on single tracks shared by several pages.

#include <SQLiteCpp/Database.h>
#include <cstdint>

// Deletes a track's release row and the track, committed together.
void delete_track_and_release(SQLite::Database& db, std::int64_t track_id);
