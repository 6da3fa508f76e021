#pragma once
// The library listing kept in a file beside the database between runs, so that a start
// lists a large collection without reading every track again.
//
// A snapshot is tied to the exact state of the database file it was taken from: the
// engine's file header (whose change counter moves with every commit), the file's
// device, inode, size and modification time, the engine's version and this program's
// version. It is used only when all of them are as they were and the file is whole;
// otherwise the collection is read in full, as without it. Databases in write-ahead-log
// mode, whose header does not move with each commit, get no snapshot.
//
// The file: eight bytes "MVLLIST3" (the layout's name), the stamp's length and the stamp, the listing as
// LibraryCollection::write_to lays it out (listing_image.h), zeros up to a multiple of
// eight bytes, and a sum over all of that (sum_of).

#include "store/library_collection.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
class KeptListing;
class ListingProgress;

class ListingSnapshot {
public:
    // The snapshot's place in a data directory.
    static std::filesystem::path path_in(const std::filesystem::path& data_dir);

    // What identifies the committed state of the main database of `db`. Call it inside a
    // read transaction, so that no commit can come between it and what is read. Empty
    // when the state cannot be told (no file, write-ahead-log mode, unreadable header).
    static std::string database_stamp(sqlite3* db);

    // Writes `listing` with `stamp` to `path`, through a temporary file renamed over it.
    // Throws std::runtime_error when it cannot be written (the old file stays then).
    static void save(const LibraryCollection& listing, const std::string& stamp, const std::filesystem::path& path);

    // The listing saved in `path` with `stamp`; nullptr when there is none, it was saved
    // with another stamp or by another version, or it is damaged in any way.
    static std::shared_ptr<const LibraryCollection> load(const std::filesystem::path& path, const std::string& stamp);

    // The sum a snapshot ends with, over `bytes` (all of the file before it). With it, a
    // file built or changed by hand passes as whole; load() still checks all it holds.
    static std::uint64_t sum_of(std::string_view bytes);

    // The listing of `db`, in one read transaction: the snapshot in `path` when it matches
    // the database as it is, else every track read (LibraryCollection::load, which throws),
    // noted in `progress` when given (ListingProgress::reading_in_full once the snapshot is
    // refused).
    static std::shared_ptr<const LibraryCollection> read(sqlite3* db, const std::filesystem::path& path,
                                                         ListingProgress* progress = nullptr);

    // Keeps what `kept` lists for `db` in `path` for the next start, when that is the
    // collection as `db` holds it (brought up to date from the tracks written since it was
    // read); otherwise removes an older snapshot. Never throws: at worst the next start
    // reads everything.
    static void keep(KeptListing& kept, sqlite3* db, const std::filesystem::path& path) noexcept;
};
