#pragma once
// Crates: named lists of records (store/records.h), kept in the tables `crates` and
// `crate_records` beside the tracks, and the gig bag a crate becomes when it is marked
// for a date: its pull list in shelf order, the packed and returned ticks, and what is
// still out. A CrateStore is a light handle on the one connection, like TrackStore, used
// on the event thread only; values are always bound as parameters, and failures throw
// std::runtime_error (SQLite::Exception) with the engine's message. Crate writes touch no
// track: the kept listing is told so, and stays as it is.
//
// A record is in a crate at most once (the key is part of the primary key). Each entry
// names its record by key, so it lasts while any track of the record does; deleting the
// last one removes the entry in the same transaction (TrackStore::remove), and an edit
// that moves the last track elsewhere carries the entry along (TrackStore::update). An
// entry whose record has no track (a file another tool wrote) is left out of every
// listing below.

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}
class KeptListing;

// The estimated weight of one record in a bag (a 12" in its sleeve), in kilograms: the
// default of the display choices' "Weight of one record".
inline constexpr double RECORD_WEIGHT_KG = 0.2;

// A crate name that cannot be kept. what() is one of:
// "A crate needs a name."
// "A crate name can be at most 200 characters long."
// "There is already a crate with this name."
class CrateNameError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The name as it is kept: every run of blanks and control characters (tabs, line
// breaks, NULs, ...) becomes one space, and blanks around it are dropped. Throws
// CrateNameError when nothing is left or when more than CRATE_NAME_LIMIT characters
// (code points) are; a long name is refused rather than cut, so nothing typed is lost unseen.
inline constexpr int CRATE_NAME_LIMIT = 200;
QString clean_crate_name(const QString& name);

struct Crate {
    std::int64_t id = 0;
    QString name;
    std::optional<QDate> bag_date;  // set when the crate is a bag for that day
    // A bag's date as stored when it is not a date (YYYY-MM-DD) another tool wrote:
    // the crate is a bag all the same; empty otherwise.
    QString bag_date_text;
    int entries = 0;  // the records listed in it
    bool is_bag() const { return bag_date.has_value() || !bag_date_text.isEmpty(); }
};

// One record of a crate, as its tracks are now.
struct CrateRecord {
    std::string key;
    bool packed = false;
    bool returned = false;
    std::vector<std::int64_t> track_ids;  // ascending
    QString artist;                       // of its first track
    QString album;
    // The record's location: the first of its tracks' locations in natural order
    // (store/location_order.h), empty when none has one; `mixed` when its tracks do not
    // all have the same one.
    QString location;
    bool mixed_locations = false;
    std::vector<std::optional<double>> tempos;  // per track, in track_ids order
    std::vector<std::optional<int>> keys;       // 0 to 23, per track
    // Without a location: listed last in a pull list, and flagged there.
    bool unplaced() const { return location.trimmed().isEmpty(); }
};

// What a bag holds: the records and their estimated weight at `record_kg` each.
struct BagLoad {
    int records = 0;
    double kilograms = 0;
};
BagLoad bag_load(int records, double record_kg = RECORD_WEIGHT_KG);

// A record out in a bag: packed, and not yet ticked returned.
struct OutRecord {
    std::int64_t crate_id = 0;
    QString crate_name;
    std::optional<QDate> bag_date;
    CrateRecord record;
};

class CrateStore {
public:
    explicit CrateStore(SQLite::Database* db, KeptListing* kept = nullptr) : db_(db), kept_(kept) {}

    // Every crate, in the order they were created.
    std::vector<Crate> crates() const;
    // A new empty crate with clean_crate_name(name); its id. Throws CrateNameError.
    std::int64_t create(const QString& name) const;
    // Renames a crate (CrateNameError as for create; its own name again is fine); false
    // when there is no such crate.
    bool rename(std::int64_t crate_id, const QString& name) const;
    // Deletes a crate and its entries, together.
    void remove(std::int64_t crate_id) const;

    // The crate's records in its order.
    std::vector<CrateRecord> records(std::int64_t crate_id) const;
    // Adds the records with these keys at the end, in the order given, in one
    // transaction: a record the crate holds already, a key given twice and a key of no
    // record are passed over. Returns how many were added; 0 when there is no such crate.
    int add_records(std::int64_t crate_id, const std::vector<std::string>& keys) const;
    // The same for the records of these tracks (the selected rows' records).
    int add_records_of_tracks(std::int64_t crate_id, const std::vector<std::int64_t>& track_ids) const;
    // Takes a record out of the crate; false when it was not in it.
    bool remove_record(std::int64_t crate_id, const std::string& key) const;
    // Moves a record to place `to` (0 first; past the end: last) of the crate's order as
    // records() lists it (entries of no record are not counted, and stay where they are
    // among the others); false when it is not in the crate.
    bool move_record(std::int64_t crate_id, const std::string& key, int to) const;

    // Marks the crate as a bag for `date`, or, with nothing, as a plain crate again
    // (the ticks stay); a date that could not be read before is replaced. False when
    // there is no such crate.
    bool set_bag_date(std::int64_t crate_id, const std::optional<QDate>& date) const;
    // The crate's records in shelf order: by location in natural order, records without
    // a location last (CrateRecord::unplaced), records at the same location in the
    // crate's order; every record once.
    std::vector<CrateRecord> pull_list(std::int64_t crate_id) const;
    // The ticks of a record in the crate; false when it is not in it.
    bool set_packed(std::int64_t crate_id, const std::string& key, bool packed) const;
    bool set_returned(std::int64_t crate_id, const std::string& key, bool returned) const;
    // Records out in a bag: in a crate marked as a bag (Crate::is_bag), ticked packed and not returned;
    // by crate, then in each crate's order.
    std::vector<OutRecord> out_in_bags() const;
    // The tracks of those records (the library's "out in a bag" filter).
    std::set<std::int64_t> tracks_out_in_bags() const;

private:
    SQLite::Database& db() const;
    bool set_tick(std::int64_t crate_id, const std::string& key, const char* column, bool value) const;
    SQLite::Database* db_;
    KeptListing* kept_;
};
