#pragma once
// Records: the tracks of one vinyl record, and the key that names a record in a crate.
// Pure functions over plain values, for any thread.
//
// A record is
//  - the tracks that link one Discogs release (the same release_id in
//    discogs_track_metadata): key "r:<release id>";
//  - otherwise, the tracks without a release whose artist and album are equal as the
//    library compares names (ASCII letters folded, as COLLATE NOCASE does; nothing
//    trimmed): key "a:<bytes of the folded artist>:<folded artist><folded album>", the
//    artist's length in decimal so that no artist and album run into each other;
//  - a track without a release and with an empty album is a record of its own (a single
//    without an album title says nothing about which others it shares a sleeve with):
//    key "t:<track id>".
// The key follows the record rather than a track: it lasts while any track of the
// record does, whichever are deleted, and an edit that moves the last track of a record
// out of it carries its crate entries over to the record it moved to (TrackStore).

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace records {

// What grouping needs of one track.
struct Member {
    std::int64_t track_id = 0;
    std::optional<std::int64_t> release_id;
    QString artist;
    QString album;
};

// The key of the record `member` belongs to.
std::string key_of(const Member& member);

// One record: its key and its tracks' ids, ascending.
struct Group {
    std::string key;
    std::vector<std::int64_t> track_ids;
};

// The tracks grouped into records, each track in exactly one; records ordered by their
// lowest track id.
std::vector<Group> group(const std::vector<Member>& members);

// The kind of a key and what it holds; nothing for a text that is no record key.
struct ParsedKey {
    enum Kind { Release, ArtistAlbum, Single } kind = Single;
    std::int64_t id = 0;        // Release, Single
    std::string artist, album;  // ArtistAlbum, folded, as UTF-8
};
std::optional<ParsedKey> parse(const std::string& key);

// ASCII letters folded to lower case, as COLLATE NOCASE compares; UTF-8.
std::string fold_name(const QString& name);

}  // namespace records
