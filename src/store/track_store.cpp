#include "store/track_store.h"

#include "store/crate_store.h"

#include "store/kept_listing.h"
#include "store/record_sql.h"
#include "store/records.h"
#include "store/write_note.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace {

constexpr const char* INSERT_TRACK =
    "INSERT INTO tracks (artist, title, album, bpm, side, genre, rpm, notes, location) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* INSERT_RELEASE =
    "INSERT OR REPLACE INTO discogs_track_metadata (track_id, release_id, release_json) VALUES (?, ?, ?)";

// Binds the eight stored fields to parameters 1 to 8 and the location to 9.
void bind_fields(SQLite::Statement& statement, const Track& track)
{
    statement.bind(1, track.artist.toStdString());
    statement.bind(2, track.title.toStdString());
    statement.bind(3, track.album.toStdString());
    if (track.bpm)
        statement.bind(4, *track.bpm);
    else
        statement.bind(4);
    statement.bind(5, track.side.toStdString());
    statement.bind(6, track.genre.toStdString());
    statement.bind(7, track.rpm.toStdString());
    statement.bind(8, track.notes.toStdString());
    statement.bind(9, track.location.toStdString());
}

void check_key(const Track& track)
{
    if (track.key && (*track.key < 0 || *track.key > 23))
        throw std::invalid_argument("A musical key is a number from 0 to 23, not " + std::to_string(*track.key) + ".");
}

// Writes the track's key row as `track.key` says: stored, or removed when there is none.
void write_key(SQLite::Database& db, std::int64_t track_id, const std::optional<int>& key)
{
    if (key) {
        SQLite::Statement statement(db, "INSERT INTO track_keys (track_id, key) VALUES (?, ?)"
                                        " ON CONFLICT(track_id) DO UPDATE SET key = excluded.key");
        statement.bind(1, static_cast<int64_t>(track_id));
        statement.bind(2, *key);
        statement.exec();
    } else {
        SQLite::Statement statement(db, "DELETE FROM track_keys WHERE track_id = ?");
        statement.bind(1, static_cast<int64_t>(track_id));
        statement.exec();
    }
}

void insert_release(SQLite::Database& db, std::int64_t track_id, const ReleaseLink& release)
{
    SQLite::Statement statement(db, INSERT_RELEASE);
    statement.bind(1, static_cast<int64_t>(track_id));
    statement.bind(2, static_cast<int64_t>(release.release_id));
    statement.bind(3, release.release_json);
    statement.exec();
}

QString text_of(const SQLite::Column& column)
{
    // getText gives an empty string for a NULL column, so NULL and empty text read back the same.
    return QString::fromUtf8(column.getText());
}

// The stored fields of a track as the queries below select them (tracks as t, their
// key row as k), and the reading of them from column `first` on.
constexpr const char* TRACK_ROW_COLUMNS =
    "t.artist, t.title, t.album, t.bpm, t.side, t.genre, t.rpm, t.notes, k.key, t.location";

Track track_of_row(const SQLite::Statement& query, int first)
{
    Track track;
    track.artist = text_of(query.getColumn(first));
    track.title = text_of(query.getColumn(first + 1));
    track.album = text_of(query.getColumn(first + 2));
    if (!query.getColumn(first + 3).isNull())
        track.bpm = query.getColumn(first + 3).getDouble();
    track.side = text_of(query.getColumn(first + 4));
    track.genre = text_of(query.getColumn(first + 5));
    track.rpm = text_of(query.getColumn(first + 6));
    track.notes = text_of(query.getColumn(first + 7));
    // A key row another tool wrote outside 0 to 23 (the table's check forbids it) is no key.
    if (const SQLite::Column key = query.getColumn(first + 8);
        key.getType() == SQLITE_INTEGER && key.getInt64() >= 0 && key.getInt64() <= 23)
        track.key = key.getInt();
    track.location = text_of(query.getColumn(first + 9));
    return track;
}

}  // namespace

SQLite::Database& TrackStore::db() const
{
    if (!db_)
        throw std::runtime_error("The database is closed.");
    return *db_;
}

std::shared_ptr<const LibraryCollection> TrackStore::load_library() const
{
    sqlite3* handle = db().getHandle();
    return kept_ ? kept_->listing(handle) : LibraryCollection::load(handle);
}

std::shared_ptr<const LibraryCollection> TrackStore::catch_up_listing() const
{
    // A read still running on a worker is waited for by the next listing, not here.
    if (!kept_ || kept_->expecting())
        return nullptr;
    return kept_->kept_for(db().getHandle());
}

std::optional<Track> TrackStore::track(std::int64_t id) const
{
    SQLite::Statement query(db(), std::string("SELECT ") + TRACK_ROW_COLUMNS +
                                      " FROM tracks t LEFT JOIN track_keys k ON k.track_id = t.id WHERE t.id = ?");
    query.bind(1, static_cast<int64_t>(id));
    if (!query.executeStep())
        return std::nullopt;
    Track track = track_of_row(query, 0);
    track.id = id;
    return track;
}

std::int64_t TrackStore::insert(const Track& track) const
{
    check_key(track);
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Transaction tx(database);
    SQLite::Statement statement(database, INSERT_TRACK);
    bind_fields(statement, track);
    statement.exec();
    const std::int64_t id = database.getLastInsertRowid();
    if (track.key)
        write_key(database, id, track.key);
    tx.commit();
    note.committed({id});
    return id;
}

bool TrackStore::update(const Track& track) const
{
    check_key(track);
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Transaction tx(database);
    // The names before the edit, for the record the track leaves (an edit keeps its release).
    records::Member before{track.id, std::nullopt, {}, {}};
    {
        SQLite::Statement names(database, "SELECT artist, album FROM tracks WHERE id = ?");
        names.bind(1, static_cast<int64_t>(track.id));
        if (names.executeStep()) {
            before.artist = text_of(names.getColumn(0));
            before.album = text_of(names.getColumn(1));
        }
    }
    SQLite::Statement statement(database, "UPDATE tracks SET artist = ?, title = ?, album = ?, bpm = ?, side = ?, "
                                          "genre = ?, rpm = ?, notes = ?, location = ? WHERE id = ?");
    bind_fields(statement, track);
    statement.bind(10, static_cast<int64_t>(track.id));
    const bool updated = statement.exec() > 0;
    if (updated) {
        write_key(database, track.id, track.key);
        before.release_id = record_sql::release_of(database, track.id);
        const records::Member after{track.id, before.release_id, track.artist, track.album};
        record_sql::carry_crate_entries(database, records::key_of(before), records::key_of(after));
    }
    tx.commit();
    note.committed({track.id});
    return updated;
}

void TrackStore::remove(std::int64_t id) const
{
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Transaction tx(database);
    const std::optional<std::string> record = record_sql::key_of_track(database, id);
    SQLite::Statement release(database, "DELETE FROM discogs_track_metadata WHERE track_id = ?");
    release.bind(1, static_cast<int64_t>(id));
    release.exec();
    SQLite::Statement key(database, "DELETE FROM track_keys WHERE track_id = ?");
    key.bind(1, static_cast<int64_t>(id));
    key.exec();
    SQLite::Statement track(database, "DELETE FROM tracks WHERE id = ?");
    track.bind(1, static_cast<int64_t>(id));
    track.exec();
    // The track leaves every crate: its record's entries go when it was the last of it.
    if (record)
        record_sql::carry_crate_entries(database, *record, std::nullopt);
    tx.commit();
    note.committed({id});
}

namespace {

std::vector<std::int64_t> insert_album_rows(SQLite::Database& database, const std::vector<Track>& tracks,
                                            const std::optional<ReleaseLink>& release)
{
    std::vector<std::int64_t> ids;
    ids.reserve(tracks.size());
    SQLite::Statement statement(database, INSERT_TRACK);
    for (const Track& track : tracks) {
        statement.reset();
        statement.clearBindings();
        bind_fields(statement, track);
        statement.exec();
        ids.push_back(database.getLastInsertRowid());
        if (track.key)
            write_key(database, ids.back(), track.key);
        if (release)
            insert_release(database, ids.back(), *release);
    }
    return ids;
}

}  // namespace

std::vector<std::int64_t> TrackStore::insert_album(const std::vector<Track>& tracks,
                                                   const std::optional<ReleaseLink>& release) const
{
    for (const Track& track : tracks)
        check_key(track);
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Transaction tx(database);
    std::vector<std::int64_t> ids = insert_album_rows(database, tracks, release);
    tx.commit();
    note.committed(ids);
    return ids;
}

std::optional<std::vector<std::int64_t>> TrackStore::insert_album_unless_linked(const std::vector<Track>& tracks,
                                                                                const ReleaseLink& release) const
{
    for (const Track& track : tracks)
        check_key(track);
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    // IMMEDIATE: the write lock is held from the check on, so nothing links the release in between.
    SQLite::Transaction tx(database, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement linked(database, "SELECT 1 FROM discogs_track_metadata WHERE release_id = ? LIMIT 1");
    linked.bind(1, static_cast<int64_t>(release.release_id));
    if (linked.executeStep()) {
        note.nothing_written();
        return std::nullopt;  // the transaction rolls back, having written nothing
    }
    std::vector<std::int64_t> ids = insert_album_rows(database, tracks, release);
    tx.commit();
    note.committed(ids);
    return ids;
}

std::vector<Track> TrackStore::all_tracks() const
{
    SQLite::Statement query(db(), std::string("SELECT t.id, ") + TRACK_ROW_COLUMNS +
                                      " FROM tracks t LEFT JOIN track_keys k ON k.track_id = t.id ORDER BY t.id");
    std::vector<Track> out;
    while (query.executeStep()) {
        Track track = track_of_row(query, 1);
        track.id = query.getColumn(0).getInt64();
        out.push_back(std::move(track));
    }
    return out;
}

std::map<std::int64_t, std::int64_t> TrackStore::release_ids() const
{
    std::map<std::int64_t, std::int64_t> out;
    SQLite::Statement query(db(), "SELECT track_id, release_id FROM discogs_track_metadata");
    while (query.executeStep())
        out.emplace(query.getColumn(0).getInt64(), query.getColumn(1).getInt64());
    return out;
}

std::optional<std::string> TrackStore::release_document(std::int64_t release_id) const
{
    SQLite::Statement query(db(), "SELECT release_json FROM discogs_track_metadata WHERE release_id = ?"
                                  " ORDER BY track_id LIMIT 1");
    query.bind(1, static_cast<int64_t>(release_id));
    if (!query.executeStep())
        return std::nullopt;
    return query.getColumn(0).getString();
}

std::vector<std::int64_t> TrackStore::insert_tracks_into_crates(const std::vector<Track>& tracks,
                                                                const std::vector<std::vector<QString>>& crates) const
{
    for (const Track& track : tracks)
        check_key(track);
    // Every name is checked before anything is written.
    std::vector<std::vector<std::string>> names(crates.size());
    for (std::size_t i = 0; i < crates.size(); ++i)
        for (const QString& name : crates[i])
            names[i].push_back(clean_crate_name(name).toStdString());
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Transaction tx(database);
    std::vector<std::int64_t> ids = insert_album_rows(database, tracks, std::nullopt);
    std::map<std::string, std::int64_t> crate_ids;
    for (std::size_t i = 0; i < ids.size() && i < names.size(); ++i) {
        if (names[i].empty())
            continue;
        const std::optional<std::string> key = record_sql::key_of_track(database, ids[i]);
        for (const std::string& name : names[i]) {
            auto [it, fresh] = crate_ids.emplace(name, 0);
            if (fresh)
                it->second = record_sql::crate_named(database, name);
            if (key)
                record_sql::append_to_crate(database, it->second, *key);
        }
    }
    tx.commit();
    note.committed(ids);
    return ids;
}

std::set<std::int64_t> TrackStore::linked_release_ids() const
{
    std::set<std::int64_t> ids;
    SQLite::Statement query(db(), "SELECT DISTINCT release_id FROM discogs_track_metadata");
    while (query.executeStep())
        ids.insert(query.getColumn(0).getInt64());
    return ids;
}

bool TrackStore::has_release(std::int64_t track_id) const
{
    SQLite::Statement query(db(), "SELECT 1 FROM discogs_track_metadata WHERE track_id = ?");
    query.bind(1, static_cast<int64_t>(track_id));
    // The first step returns true exactly when a row was found, so its value is not read.
    return query.executeStep();
}

std::optional<ReleaseRow> TrackStore::release(std::int64_t track_id) const
{
    SQLite::Statement query(db(),
                            "SELECT release_id, release_json FROM discogs_track_metadata WHERE track_id = ?");
    query.bind(1, static_cast<int64_t>(track_id));
    if (!query.executeStep())
        return std::nullopt;
    ReleaseRow row;
    row.track_id = track_id;
    row.release_id = query.getColumn(0).getInt64();
    row.release_json = query.getColumn(1).getString();
    return row;
}

void TrackStore::link_release(std::int64_t track_id, const ReleaseLink& release) const
{
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Transaction tx(database);
    const std::optional<std::string> record_before = record_sql::key_of_track(database, track_id);
    insert_release(database, track_id, release);
    if (record_before)
        record_sql::carry_crate_entries(database, *record_before, record_sql::key_of_track(database, track_id));
    tx.commit();
    note.committed({track_id});
}

std::optional<std::string> TrackStore::record_key(std::int64_t track_id) const
{
    return record_sql::key_of_track(db(), track_id);
}

std::vector<std::int64_t> TrackStore::record_tracks(std::int64_t track_id) const
{
    SQLite::Database& database = db();
    const std::optional<std::string> key = record_sql::key_of_track(database, track_id);
    return key ? record_sql::tracks_of(database, *key) : std::vector<std::int64_t>{};
}

std::vector<std::int64_t> TrackStore::set_record_location(std::int64_t track_id, const QString& location) const
{
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Transaction tx(database);
    std::vector<std::int64_t> ids;
    if (const std::optional<std::string> key = record_sql::key_of_track(database, track_id))
        ids = record_sql::tracks_of(database, *key);
    SQLite::Statement statement(database, "UPDATE tracks SET location = ? WHERE id = ?");
    const std::string text = location.toStdString();
    for (const std::int64_t id : ids) {
        statement.reset();
        statement.bind(1, text);
        statement.bind(2, static_cast<int64_t>(id));
        statement.exec();
    }
    tx.commit();
    note.committed(ids);
    return ids;
}

// The library listing carries each track's key, so a key write names its track: the
// kept listing reads that track anew (as after any other write to it), and what it lists
// afterwards is what a fresh read of the collection lists.

std::optional<int> TrackStore::key(std::int64_t track_id) const
{
    SQLite::Statement query(db(), "SELECT key FROM track_keys WHERE track_id = ?");
    query.bind(1, static_cast<int64_t>(track_id));
    if (!query.executeStep())
        return std::nullopt;
    return query.getColumn(0).getInt();
}

std::map<std::int64_t, int> TrackStore::keys() const
{
    std::map<std::int64_t, int> keys;
    SQLite::Statement query(db(), "SELECT track_id, key FROM track_keys");
    while (query.executeStep())
        keys.emplace(query.getColumn(0).getInt64(), query.getColumn(1).getInt());
    return keys;
}

std::map<std::int64_t, QString> TrackStore::locations(int max_chars) const
{
    std::map<std::int64_t, QString> found;
    SQLite::Database& database = db();
    SQLite::Statement has_column(database, "SELECT 1 FROM pragma_table_info('tracks') WHERE name = 'location'");
    if (!has_column.executeStep())
        return found;
    // The text of whatever another tool stored there, its first characters only.
    SQLite::Statement query(database, "SELECT id, substr(CAST(location AS TEXT), 1, ?) FROM tracks"
                                      " WHERE location IS NOT NULL AND CAST(location AS TEXT) <> ''");
    query.bind(1, max_chars);
    while (query.executeStep()) {
        const SQLite::Column text = query.getColumn(1);
        QString location = QString::fromUtf8(static_cast<const char*>(text.getBlob()), text.getBytes()).trimmed();
        if (!location.isEmpty())
            found.emplace(query.getColumn(0).getInt64(), std::move(location));
    }
    return found;
}

bool TrackStore::set_key(std::int64_t track_id, int key) const
{
    if (key < 0 || key > 23)
        throw std::invalid_argument("A musical key is a number from 0 to 23, not " + std::to_string(key) + ".");
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    // Only an existing track gets a key: the row is inserted from the track's own row.
    SQLite::Statement statement(database, "INSERT INTO track_keys (track_id, key) SELECT id, ? FROM tracks WHERE id = ?"
                                          " ON CONFLICT(track_id) DO UPDATE SET key = excluded.key");
    statement.bind(1, key);
    statement.bind(2, static_cast<int64_t>(track_id));
    const bool stored = statement.exec() > 0;
    note.committed({track_id});
    return stored;
}

void TrackStore::clear_key(std::int64_t track_id) const
{
    SQLite::Database& database = db();
    WriteNote note(kept_, database);
    SQLite::Statement statement(database, "DELETE FROM track_keys WHERE track_id = ?");
    statement.bind(1, static_cast<int64_t>(track_id));
    statement.exec();
    note.committed({track_id});
}
