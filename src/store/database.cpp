#include "store/database.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

std::set<std::string> column_names(SQLite::Database& db, const char* table)
{
    std::set<std::string> columns;
    SQLite::Statement info(db, "SELECT name FROM pragma_table_info(?)");
    info.bind(1, table);
    while (info.executeStep())
        columns.insert(info.getColumn(0).getString());
    return columns;
}

namespace {

// How long a write waits for another connection's lock before it fails.
constexpr int WRITE_WAIT_MS = 3000;

// Refuses a file whose existing tables lack columns that every reader and writer
// needs, before anything in it is changed. The three columns that are added when
// missing (rpm, notes, location) are not required.
void check_required_columns(SQLite::Database& db)
{
    const struct {
        const char* table;
        std::vector<const char*> columns;
    } required[] = {
        {"tracks", REQUIRED_TRACK_COLUMNS},
        {"discogs_track_metadata", REQUIRED_RELEASE_COLUMNS},
        {"track_keys", REQUIRED_KEY_COLUMNS},
        {"crates", REQUIRED_CRATE_COLUMNS},
        {"crate_records", REQUIRED_CRATE_RECORD_COLUMNS},
    };
    for (const auto& [table, columns] : required) {
        const std::set<std::string> present = column_names(db, table);
        if (present.empty())
            continue;  // created below
        std::string missing;
        for (const char* column : columns) {
            if (!present.count(column))
                missing += (missing.empty() ? "" : ", ") + std::string(column);
        }
        if (!missing.empty())
            throw std::runtime_error("The table " + std::string(table) + " lacks required columns: " + missing);
    }
}

}  // namespace

std::unique_ptr<SQLite::Database> database_connect(const fs::path& path)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());

    auto db = std::make_unique<SQLite::Database>(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The listing is also read through a connection of its own on a worker (at start-up):
    // a write that meets that read's lock waits for it to end rather than failing.
    db->setBusyTimeout(WRITE_WAIT_MS);
    SQLite::Transaction tx(*db);
    check_required_columns(*db);
    db->exec(
        "CREATE TABLE IF NOT EXISTS tracks ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " artist TEXT NOT NULL,"
        " title TEXT NOT NULL,"
        " album TEXT NOT NULL DEFAULT '',"
        " bpm REAL,"
        " side TEXT NOT NULL DEFAULT '',"
        " genre TEXT NOT NULL DEFAULT '',"
        " location TEXT NOT NULL DEFAULT '',"
        " notes TEXT NOT NULL DEFAULT '')");

    const std::set<std::string> columns = column_names(*db, "tracks");

    if (!columns.count("rpm"))
        db->exec("ALTER TABLE tracks ADD COLUMN rpm TEXT NOT NULL DEFAULT ''");
    if (!columns.count("notes"))
        db->exec("ALTER TABLE tracks ADD COLUMN notes TEXT NOT NULL DEFAULT ''");
    if (!columns.count("location"))
        db->exec("ALTER TABLE tracks ADD COLUMN location TEXT NOT NULL DEFAULT ''");

    db->exec(
        "CREATE TABLE IF NOT EXISTS discogs_track_metadata ("
        " track_id INTEGER PRIMARY KEY,"
        " release_id INTEGER NOT NULL,"
        " release_json TEXT NOT NULL,"
        " FOREIGN KEY(track_id) REFERENCES tracks(id))");
    // The musical key of a track, 0 to 23, in a table of its own so that `tracks` keeps
    // its columns; a file from before it gains it here.
    db->exec(
        "CREATE TABLE IF NOT EXISTS track_keys ("
        " track_id INTEGER PRIMARY KEY REFERENCES tracks(id),"
        " key INTEGER NOT NULL CHECK (key BETWEEN 0 AND 23))");
    // Crates: named lists of records, in the order the user keeps them. A crate marked
    // as a bag has its date (YYYY-MM-DD). A record is named by its key (store/records.h),
    // once per crate, with its place in the crate and its packed and returned ticks.
    db->exec(
        "CREATE TABLE IF NOT EXISTS crates ("
        " id INTEGER PRIMARY KEY,"
        " name TEXT NOT NULL,"
        " bag_date TEXT,"
        " position INTEGER NOT NULL DEFAULT 0)");
    db->exec(
        "CREATE TABLE IF NOT EXISTS crate_records ("
        " crate_id INTEGER NOT NULL REFERENCES crates(id),"
        " record_key TEXT NOT NULL,"
        " position INTEGER NOT NULL DEFAULT 0,"
        " packed INTEGER NOT NULL DEFAULT 0 CHECK (packed IN (0, 1)),"
        " returned INTEGER NOT NULL DEFAULT 0 CHECK (returned IN (0, 1)),"
        " PRIMARY KEY (crate_id, record_key))");
    tx.commit();

    // Finding the tracks that link a release (is it in the library already?) without
    // reading every stored release document. It only speeds up lookups: a database
    // that cannot take it (a read-only file) still opens.
    try {
        db->exec("CREATE INDEX IF NOT EXISTS discogs_track_metadata_release_id ON discogs_track_metadata(release_id)");
    } catch (const SQLite::Exception&) {
    }
    // The same for the tracks of a record without a release (same artist and album as the
    // library compares names), and for the crates a record is in.
    try {
        db->exec("CREATE INDEX IF NOT EXISTS tracks_artist_album ON tracks(artist COLLATE NOCASE, album COLLATE NOCASE)");
        db->exec("CREATE INDEX IF NOT EXISTS crate_records_record_key ON crate_records(record_key)");
    } catch (const SQLite::Exception&) {
    }
    return db;
}
