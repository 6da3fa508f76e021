#pragma once
// The library the crate benches work on: records of eight tracks, as an LP's sides hold
// (runs of eight ids share an album, or a release for the tracks that have one), every
// track of a record on the same shelf, nine records in ten with a place.

#include "store/records.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QString>

#include <random>
#include <string>
#include <vector>

// Lays the generated collection in `db` out so; returns its records.
inline std::vector<records::Group> shelve_records(SQLite::Database& db, std::mt19937& random)
{
    db.exec("UPDATE tracks SET album = 'LP ' || ((id - 1) / 8), artist = 'Artist ' || ((id - 1) / 8 % 5000)");
    db.exec("UPDATE discogs_track_metadata SET release_id = 1000000 + (track_id - 1) / 8");
    std::vector<records::Member> members;
    {
        SQLite::Statement query(db, "SELECT t.id, t.artist, t.album, m.release_id FROM tracks t"
                                    " LEFT JOIN discogs_track_metadata m ON m.track_id = t.id");
        while (query.executeStep()) {
            records::Member member;
            member.track_id = query.getColumn(0).getInt64();
            member.artist = QString::fromUtf8(query.getColumn(1).getText());
            member.album = QString::fromUtf8(query.getColumn(2).getText());
            if (!query.getColumn(3).isNull())
                member.release_id = query.getColumn(3).getInt64();
            members.push_back(std::move(member));
        }
    }
    std::vector<records::Group> groups = records::group(members);
    db.exec("BEGIN");
    SQLite::Statement place(db, "UPDATE tracks SET location = ? WHERE id = ?");
    for (const records::Group& g : groups) {
        const std::string location = random() % 10 ? std::string(1, static_cast<char>('A' + random() % 26)) +
                                                         " / " + std::to_string(1 + random() % 60)
                                                   : std::string();
        for (const std::int64_t id : g.track_ids) {
            place.reset();
            place.bind(1, location);
            place.bind(2, static_cast<int64_t>(id));
            place.exec();
        }
    }
    db.exec("COMMIT");
    return groups;
}
