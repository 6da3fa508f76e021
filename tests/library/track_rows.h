/*
 * Writes single rows into the tracks and discogs_track_metadata tables through prepared
 * statements, so a test can build a library from literals. The row id that the first insert
 * returns is the track id the second one takes, so the track goes in first.
 */
#pragma once
// Inserting hand-made tracks for the library tests.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <optional>

struct TrackRow {
    const char* artist;
    const char* title;
    std::optional<double> bpm;
    const char* genre = "";
    const char* notes = "";
    const char* album = "";
    const char* side = "";
    const char* rpm = "";
};

inline std::int64_t insert_track(SQLite::Database& db, const TrackRow& t)
{
    SQLite::Statement q(db, "INSERT INTO tracks (artist, title, album, bpm, side, genre, rpm, notes)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    q.bind(1, t.artist);
    q.bind(2, t.title);
    q.bind(3, t.album);
    // An absent bpm is bound as SQL NULL by the one-argument bind, which keeps it distinct from a
    // tempo of 0.0.
    if (t.bpm)
        q.bind(4, *t.bpm);
    else
        q.bind(4);
    q.bind(5, t.side);
    q.bind(6, t.genre);
    q.bind(7, t.rpm);
    q.bind(8, t.notes);
    q.exec();
    return db.getLastInsertRowid();
}

inline void link_release(SQLite::Database& db, std::int64_t track_id, std::int64_t release_id)
{
    SQLite::Statement q(db, "INSERT INTO discogs_track_metadata (track_id, release_id, release_json) VALUES (?, ?, ?)");
    q.bind(1, static_cast<int64_t>(track_id));
    q.bind(2, static_cast<int64_t>(release_id));
    q.bind(3, "{\"id\": 1}");
    q.exec();
}
