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
// needs, before anything in it is changed. The two columns that are added when
// missing, and `location`, which nothing uses, are not required.
void check_required_columns(SQLite::Database& db)
{
    const struct {
        const char* table;
        std::vector<const char*> columns;
    } required[] = {
        {"tracks", REQUIRED_TRACK_COLUMNS},
        {"discogs_track_metadata", REQUIRED_RELEASE_COLUMNS},
        {"track_keys", REQUIRED_KEY_COLUMNS},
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
    tx.commit();

    // Finding the tracks that link a release (is it in the library already?) without
    // reading every stored release document. It only speeds up lookups: a database
    // that cannot take it (a read-only file) still opens.
    try {
        db->exec("CREATE INDEX IF NOT EXISTS discogs_track_metadata_release_id ON discogs_track_metadata(release_id)");
    } catch (const SQLite::Exception&) {
    }
    return db;
}
