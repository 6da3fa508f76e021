#include "store/record_sql.h"

#include "store/records.h"

#include <SQLiteCpp/Statement.h>

namespace record_sql {

std::optional<std::string> key_of_track(SQLite::Database& db, std::int64_t track_id)
{
    SQLite::Statement query(db, "SELECT t.artist, t.album, m.release_id FROM tracks t"
                                " LEFT JOIN discogs_track_metadata m ON m.track_id = t.id WHERE t.id = ?");
    query.bind(1, static_cast<int64_t>(track_id));
    if (!query.executeStep())
        return std::nullopt;
    records::Member member;
    member.track_id = track_id;
    member.artist = QString::fromUtf8(query.getColumn(0).getText());
    member.album = QString::fromUtf8(query.getColumn(1).getText());
    if (!query.getColumn(2).isNull())
        member.release_id = query.getColumn(2).getInt64();
    return records::key_of(member);
}

std::optional<std::int64_t> release_of(SQLite::Database& db, std::int64_t track_id)
{
    SQLite::Statement query(db, "SELECT release_id FROM discogs_track_metadata WHERE track_id = ?");
    query.bind(1, static_cast<int64_t>(track_id));
    if (!query.executeStep())
        return std::nullopt;
    return query.getColumn(0).getInt64();
}

std::vector<std::int64_t> tracks_of(SQLite::Database& db, const std::string& key)
{
    std::vector<std::int64_t> ids;
    const auto parsed = records::parse(key);
    if (!parsed)
        return ids;
    std::optional<SQLite::Statement> query;
    switch (parsed->kind) {
    case records::ParsedKey::Release:
        query.emplace(db, "SELECT track_id FROM discogs_track_metadata WHERE release_id = ? ORDER BY track_id");
        query->bind(1, static_cast<int64_t>(parsed->id));
        break;
    case records::ParsedKey::Single:
        query.emplace(db, "SELECT id FROM tracks t WHERE id = ? AND album = ''"
                          " AND NOT EXISTS (SELECT 1 FROM discogs_track_metadata m WHERE m.track_id = t.id)");
        query->bind(1, static_cast<int64_t>(parsed->id));
        break;
    case records::ParsedKey::ArtistAlbum:
        query.emplace(db, "SELECT id FROM tracks t WHERE artist = ?1 COLLATE NOCASE AND album = ?2 COLLATE NOCASE"
                          " AND NOT EXISTS (SELECT 1 FROM discogs_track_metadata m WHERE m.track_id = t.id)"
                          " ORDER BY id");
        query->bind(1, parsed->artist);
        query->bind(2, parsed->album);
        break;
    }
    while (query->executeStep())
        ids.push_back(query->getColumn(0).getInt64());
    return ids;
}

void carry_crate_entries(SQLite::Database& db, const std::string& old_key, const std::optional<std::string>& new_key)
{
    if (new_key && *new_key == old_key)
        return;
    if (!tracks_of(db, old_key).empty())
        return;
    if (new_key) {
        SQLite::Statement move(db, "UPDATE OR IGNORE crate_records SET record_key = ? WHERE record_key = ?");
        move.bind(1, *new_key);
        move.bind(2, old_key);
        move.exec();
    }
    SQLite::Statement drop(db, "DELETE FROM crate_records WHERE record_key = ?");
    drop.bind(1, old_key);
    drop.exec();
}

}  // namespace record_sql
