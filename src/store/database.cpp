#include "store/database.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <set>
#include <string>

namespace fs = std::filesystem;

std::unique_ptr<SQLite::Database> database_connect(const fs::path& path)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());

    auto db = std::make_unique<SQLite::Database>(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction tx(*db);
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

    std::set<std::string> columns;
    SQLite::Statement info(*db, "SELECT name FROM pragma_table_info('tracks')");
    while (info.executeStep())
        columns.insert(info.getColumn(0).getString());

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
    tx.commit();
    return db;
}
