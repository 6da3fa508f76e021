#pragma once
// Every statement the program runs against the collection, behind plain value types.
// A TrackStore is a light handle on the one connection (owned by the window) and is
// used on the event thread only. Built with the connection's KeptListing, it reuses the
// listing while nothing was written and tells it about every write. Values are always bound as parameters. Failures
// throw std::runtime_error (SQLite::Exception) with the engine's message.

#include "store/library_collection.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}
class KeptListing;

// One track: the eight stored fields in their order, its id (0 before insertion), its
// musical key (the track_keys row), which insert, update and insert_album write in the
// same transaction as the track, and its record's location (tracks.location: where the
// record sits, "Shelf B / 3"; empty when not told), written with the other fields.
struct Track {
    std::int64_t id = 0;
    QString artist;
    QString title;
    QString album;
    std::optional<double> bpm;
    QString side;
    QString genre;
    QString rpm;
    QString notes;
    std::optional<int> key;  // 0 to 23 (the analysis layer's encoding); none: no key row
    QString location;
};

// A track's linked release: the Discogs release id and the whole stored document.
struct ReleaseRow {
    std::int64_t track_id = 0;
    std::int64_t release_id = 0;
    std::string release_json;
};

// A release to link to each track of an album as it is inserted.
struct ReleaseLink {
    std::int64_t release_id = 0;
    std::string release_json;
};

class TrackStore {
public:
    // `db` may be null (the window has closed it): every call then throws. Without
    // `kept`, every listing is read afresh.
    explicit TrackStore(SQLite::Database* db, KeptListing* kept = nullptr) : db_(db), kept_(kept) {}

    // Every track in library order (the library page's listing): the kept listing while
    // the collection has not changed since it was read.
    std::shared_ptr<const LibraryCollection> load_library() const;
    // The kept listing brought up to date with the writes since it was last listed, when
    // that reads only the tracks they touched; nullptr, having read nothing, when there is
    // no kept listing, a read of it is still running on a worker, or the next
    // load_library() would read every track anyway. A long run
    // of writes (the collection import) calls it now and then, so that the listing is
    // never far behind and the next load_library() reads only a few tracks.
    std::shared_ptr<const LibraryCollection> catch_up_listing() const;
    // The eight stored fields of one track and its key; nothing when there is no such track.
    std::optional<Track> track(std::int64_t id) const;
    // Inserts the eight stored fields and the key, if any, in one transaction; returns the
    // new id. A key outside 0 to 23 is refused with std::invalid_argument before anything
    // is written (the same for update and the album inserts).
    std::int64_t insert(const Track& track) const;
    // Updates the eight stored fields and the location of track.id and sets or removes
    // its key, together; false (nothing written) when no row has that id. When the edit
    // takes the last track out of its record (store/records.h), the record's crate
    // entries go over to the record the track is in now.
    bool update(const Track& track) const;
    // Deletes the track's release row, key row and the track, committed together; when it
    // was the last track of its record, the record leaves every crate in the same
    // transaction.
    void remove(std::int64_t id) const;
    // Inserts the tracks of one album in one transaction, each with its key and with the
    // release row when `release` is given; rolled back as a whole on any failure. Returns the ids.
    std::vector<std::int64_t> insert_album(const std::vector<Track>& tracks,
                                           const std::optional<ReleaseLink>& release) const;

    // The same, unless a track already links `release.release_id`: then nothing is
    // written and nothing is returned. The check runs inside the transaction.
    std::optional<std::vector<std::int64_t>> insert_album_unless_linked(const std::vector<Track>& tracks,
                                                                        const ReleaseLink& release) const;
    // Every release id some track links.
    std::set<std::int64_t> linked_release_ids() const;

    // ---- The collection as a spreadsheet (one read of every track, one write of many)
    // Every track with its stored fields, key and location, in id order.
    std::vector<Track> all_tracks() const;
    // The release id each linked track links, by track id.
    std::map<std::int64_t, std::int64_t> release_ids() const;
    // The stored document of a release some track links (the first such track's); nothing
    // when no track links it.
    std::optional<std::string> release_document(std::int64_t release_id) const;
    // Inserts the tracks, each with its key and location, and puts each track's record
    // into the crates named beside it (`crates[i]` for `tracks[i]`; either may be
    // shorter), all in one transaction: a crate of no such name (compared as crate names
    // are) is created with clean_crate_name, a record the crate holds already is not
    // added again, new records go to the end in the order of their first track. A refused
    // crate name (CrateNameError) or any failure rolls back everything. Returns the new ids.
    std::vector<std::int64_t> insert_tracks_into_crates(const std::vector<Track>& tracks,
                                                        const std::vector<std::vector<QString>>& crates) const;

    // Whether a track has a release row.
    bool has_release(std::int64_t track_id) const;
    // The track's release row, if any.
    std::optional<ReleaseRow> release(std::int64_t track_id) const;
    // Links a track to a release, replacing any earlier link (crate entries follow the
    // track as for update).
    void link_release(std::int64_t track_id, const ReleaseLink& release) const;

    // The track's musical key, 0 to 23 (the analysis layer's encoding); nothing when it
    // has none.
    std::optional<int> key(std::int64_t track_id) const;
    // Every stored key, by track id.
    std::map<std::int64_t, int> keys() const;
    // Where each record is kept (the tracks' `location` column) for the tracks that have
    // one (not empty once blanks around it are dropped), cut to its first `max_chars`
    // characters. Empty when the table
    // has no such column (an older file).
    std::map<std::int64_t, QString> locations(int max_chars) const;
    // Stores the track's key, replacing an earlier one; false (nothing stored) when no
    // track has that id. A key outside 0 to 23 is refused with std::invalid_argument
    // before anything is written.
    bool set_key(std::int64_t track_id, int key) const;
    // Removes the track's key, if it has one.
    void clear_key(std::int64_t track_id) const;

    // The key of the record the track belongs to (store/records.h); nothing when there is
    // no such track.
    std::optional<std::string> record_key(std::int64_t track_id) const;
    // The ids of every track of the track's record, itself included, ascending; none when
    // there is no such track.
    std::vector<std::int64_t> record_tracks(std::int64_t track_id) const;
    // Writes `location`, as given, to every track of the track's record in one
    // transaction; returns their ids (none, and nothing written, when there is no such
    // track).
    std::vector<std::int64_t> set_record_location(std::int64_t track_id, const QString& location) const;

private:
    SQLite::Database& db() const;
    SQLite::Database* db_;
    KeptListing* kept_;
};
