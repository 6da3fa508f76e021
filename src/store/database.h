#pragma once
// The collection database: opening it, creating and upgrading its schema.

#include <SQLiteCpp/Database.h>

#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Opens (creating when needed) the database at `path`: creates the folder that holds
// it, creates the five tables (tracks, releases, musical keys, crates and their records) when missing and adds the columns an older file lacks.
// A file whose tables lack a required column is refused unchanged (std::runtime_error).
// Throws SQLite::Exception or std::filesystem::filesystem_error on other failures.
std::unique_ptr<SQLite::Database> database_connect(const std::filesystem::path& path);

// The columns every reader and writer needs, by table (`rpm`, `notes`, `location`, the
// release, key and crate tables are added when missing).
inline const std::vector<const char*> REQUIRED_TRACK_COLUMNS = {"id", "artist", "title", "album", "bpm", "side", "genre"};
inline const std::vector<const char*> REQUIRED_RELEASE_COLUMNS = {"track_id", "release_id", "release_json"};
inline const std::vector<const char*> REQUIRED_KEY_COLUMNS = {"track_id", "key"};
inline const std::vector<const char*> REQUIRED_CRATE_COLUMNS = {"id", "name", "bag_date", "position"};
inline const std::vector<const char*> REQUIRED_CRATE_RECORD_COLUMNS = {"crate_id", "record_key", "position", "packed",
                                                                       "returned"};

// The column names of `table`; empty when there is no such table.
std::set<std::string> column_names(SQLite::Database& db, const char* table);

// The six fields of the single-track form, in form order, and their labels.
inline constexpr std::array<const char*, 6> FIELDS = {"artist", "title", "album", "bpm", "side", "genre"};
inline constexpr std::array<const char*, 6> LABELS = {"Artist", "Track title", "Album", "BPM",
                                                      "Record position (e.g. A1)", "Genre"};
// The eight stored fields of a track, in the order every reader and writer uses.
inline constexpr std::array<const char*, 8> STORED_FIELDS = {"artist", "title", "album", "bpm",
                                                             "side",   "genre", "rpm",   "notes"};
