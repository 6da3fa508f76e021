#pragma once
// The library listing read once and kept while the collection stays as it was.
//
// One KeptListing lives beside the window's connection; every TrackStore built on that
// connection shares it. Each write through TrackStore advances the generation and notes
// the tracks it touched; the next listing then reads only those tracks again and puts
// them in place in the kept listing (LibraryCollection::update_in_place), or, while
// someone else still holds the kept listing (the mix finder, say), into a copy of it
// (LibraryCollection::updated), so that no holder sees a listing change under it. Anything that changes the collection behind TrackStore's
// back (an imported file, a reset, a failed write) calls replace(), after which the next
// listing is read in full. A commit by another connection to the same file is seen
// through PRAGMA data_version and also leads to a full read.
//
// Used on the event thread only; a listing read on a worker (start-up) is taken over by
// the first listing().

#include "store/library_collection.h"
#include "store/listing_progress.h"

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

struct sqlite3;

class KeptListing {
public:
    // Advances with every write that went through TrackStore and every replace().
    std::uint64_t generation() const { return generation_; }

    // A write through `db` has committed; it touched the tracks with these ids (an
    // inserted or a deleted track included). `changes_before` is
    // sqlite3_total_changes64(db) taken before the write began: when the connection
    // changed rows that no one told about, the next listing is read in full.
    void tracks_changed(sqlite3* db, std::int64_t changes_before, const std::vector<std::int64_t>& ids);
    // The collection may have changed in any way (replaced by another file, emptied,
    // a write that failed): the next listing is read in full.
    void replace();

    // Reads the listing of the connection `db` on a worker thread through `read`, which
    // opens a connection of its own (it must not touch `db`) and notes in the progress it
    // is handed when it reads every track. The first listing() takes it over, waiting for
    // it when needed; when `read` threw, listing() reads the collection itself, through
    // `db`. Throws std::runtime_error when `db` cannot be asked for its version, or
    // std::system_error when no thread starts; nothing is pending then.
    using WorkerRead = std::function<std::shared_ptr<const LibraryCollection>(ListingProgress&)>;
    void read_on_worker(WorkerRead read, sqlite3* db);
    bool expecting() const { return pending_.valid(); }
    // While a read on the worker is pending: whether it reads every track (the snapshot
    // refused or missing), once the check of the snapshot is over (it waits for that);
    // false when nothing is pending or the read is done.
    bool reading_in_full() const;
    // How far that read has come, 0 to 100 (100 when nothing is pending), and how many
    // tracks it reads in all (0 when nothing is pending).
    int read_percent() const;
    std::int64_t read_total() const;
    // The program closes: a read of every track still running on the worker stops, and
    // nothing is pending afterwards (the next listing reads everything). A read that
    // found the snapshot, or is done, is taken over as usual.
    void abandon_full_read();

    KeptListing() = default;
    KeptListing(const KeptListing&) = delete;
    KeptListing& operator=(const KeptListing&) = delete;
    ~KeptListing();

    // The collection as `db` holds it now: the kept listing when nothing changed since
    // it was read; that listing with the changed tracks read again after writes through
    // TrackStore (the same object, changed in place, when no one else held it; else a
    // new one); everything read anew on first use, after replace(), when another
    // connection committed to the file (PRAGMA data_version), when this connection
    // changed rows behind TrackStore, or for another connection. Throws like
    // LibraryCollection::load, leaving what is kept as it was.
    std::shared_ptr<const LibraryCollection> listing(sqlite3* db);

    // The listing as listing() would give it, but nullptr where listing() would read
    // everything (nothing kept yet, replace(), another connection's commit, ...).
    std::shared_ptr<const LibraryCollection> kept_for(sqlite3* db);

    // How often the whole collection was read, how often a kept listing was brought up
    // to date from the changed tracks, and how many of those changed it in place.
    int full_reads() const { return full_reads_; }
    int partial_reads() const { return partial_reads_; }
    int in_place_reads() const { return in_place_reads_; }

    // PRAGMA data_version on `db`: it changes when another connection commits to the
    // file. Throws std::runtime_error with the engine's message.
    static std::int64_t data_version(sqlite3* db);

private:
    void take_pending();
    void drop_pending();
    // Builds the kept listing's search index on a worker, so that the first keystroke
    // after a full read finds it ready (a search meanwhile waits for it).
    void index_in_background();

    std::uint64_t generation_ = 0;
    std::shared_ptr<const LibraryCollection> kept_;
    bool whole_ = true;                  // the next listing reads everything
    sqlite3* db_ = nullptr;              // the connection kept_ is (being) read through
    std::int64_t data_version_ = 0;      // of db_, taken before kept_ was read
    std::int64_t known_changes_ = 0;     // sqlite3_total_changes64(db_) that kept_ and changed_ account for
    std::set<std::int64_t> changed_;     // tracks written since kept_ was read

    std::future<std::shared_ptr<const LibraryCollection>> pending_;
    std::shared_ptr<ListingProgress> progress_;  // of the pending read
    std::thread reader_;
    std::future<void> indexing_;

    int full_reads_ = 0;
    int partial_reads_ = 0;
    int in_place_reads_ = 0;
};
