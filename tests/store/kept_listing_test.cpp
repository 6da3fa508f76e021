// The kept library listing on a real database file: reused while nothing is written,
// and after every kind of write, failed write, outside write and worker read, the same
// as a fresh read of the file.

#include "store/database.h"
#include "store/kept_listing.h"
#include "store/track_store.h"
#include "store/transfer.h"
#include "support/made_track.h"
#include "support/temp_dir.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Tracks with a genre too, so that more of each listed row holds something.
Track listed_track(const char* artist, const char* title, std::optional<double> bpm = std::nullopt)
{
    Track t = make_track(artist, title, bpm);
    t.genre = "House";
    return t;
}

// Every listed track in library order: its id, every kept field and its key.
std::vector<std::string> rows_of(const LibraryCollection& collection)
{
    std::vector<std::string> rows;
    for (int row : collection.library_order()) {
        std::string line = std::to_string(collection.id(row));
        for (int f = 0; f < LibraryCollection::FieldCount; ++f)
            line.append("|").append(collection.text(row, static_cast<LibraryCollection::Field>(f)));
        const std::optional<int> key = collection.key(row);
        line.append("|key ").append(key ? std::to_string(*key) : "none");
        rows.push_back(line);
    }
    return rows;
}

// Starts each test with three tracks: one with a tempo, one with a tempo and a release, and one
// with neither. The store is given the KeptListing, so its writes can be noted there, while db
// stays reachable for writes that go around the store. Nothing is listed during SetUp, so the
// first full read belongs to the test.
class KeptListingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        first = store.insert(listed_track("Alpha", "One", 120.0));
        second = store.insert(listed_track("Beta", "Two", 124.0));
        store.link_release(second, {77, "{\"id\": 77}"});
        // In a new file this track gets id 3, which FailedWritesLeaveNoStaleListing uses as a
        // literal.
        store.insert(listed_track("Gamma", "Three"));
    }
    // What a fresh read of the file lists now, through a connection of its own.
    std::vector<std::string> fresh()
    {
        // A second connection sees only what has been committed, so a listing that shows
        // uncommitted rows would differ from this one.
        const auto other = open_read_only(dir / "vinyl.db");
        return rows_of(*LibraryCollection::load(other->getHandle()));
    }
    std::vector<std::string> listed() { return rows_of(*store.load_library()); }

    TempDir dir;
    // The order of these members matters: the file needs the folder, and the store needs both the
    // connection and the kept listing. They are destroyed in reverse, so the connection closes
    // before the folder object goes.
    std::unique_ptr<SQLite::Database> db = database_connect(dir / "vinyl.db");
    KeptListing kept;
    TrackStore store{db.get(), &kept};
    std::int64_t first = 0, second = 0;
};

}  // namespace

TEST_F(KeptListingTest, ListingIsReadOnceAndReusedWhileNothingIsWritten)
{
    const auto listing = store.load_library();
    EXPECT_EQ(store.load_library(), listing);  // the same object, not a copy
    EXPECT_EQ(store.load_library(), listing);
    // Three loads so far have cost one read of the file.
    EXPECT_EQ(kept.full_reads(), 1);
    EXPECT_EQ(kept.partial_reads(), 0);
    EXPECT_EQ(rows_of(*listing), fresh());
    // Reading single tracks and releases writes nothing.
    store.track(first);
    store.release(second);
    store.linked_release_ids();
    EXPECT_EQ(store.load_library(), listing);
}

TEST_F(KeptListingTest, EveryWriteThroughTheStoreShowsInTheNextListingWithoutAFullRead)
{
    const ReleaseLink release{555, "{\"id\": 555}"};
    const struct {
        const char* name;
        std::function<void()> write;
    } writes[] = {
        {"insert", [&] { store.insert(listed_track("aardvark", "New", 120.0)); }},
        {"update moving a track", [&] {
             Track t = *store.track(first);
             t.bpm = 200.0;
             t.title = "Moved";
             store.update(t);
         }},
        {"update to no tempo", [&] {
             Track t = *store.track(second);
             t.bpm.reset();
             store.update(t);
         }},
        {"remove with its release", [&] { store.remove(second); }},
        {"album with a release", [&] { store.insert_album({listed_track("Z", "A1", 90.0), listed_track("z", "A2")}, release); }},
        {"album without a release", [&] { store.insert_album({listed_track("Y", "B1", 91.0)}, std::nullopt); }},
        {"collection album", [&] { store.insert_album_unless_linked({listed_track("X", "C1", 92.0)}, {556, "{}"}); }},
        {"link release", [&] { store.link_release(first, {999, "{\"id\": 999}"}); }},
        {"insert with a key", [&] {
             Track t = listed_track("keyed", "K", 118.0);
             t.key = 7;
             store.insert(t);
         }},
        {"key set", [&] { store.set_key(first, 3); }},
        {"key replaced", [&] { store.set_key(first, 20); }},
        {"key cleared", [&] { store.clear_key(first); }},
        {"update setting a key", [&] {
             Track t = *store.track(first);
             t.key = 11;
             store.update(t);
         }},
        {"album with keys", [&] {
             Track a = listed_track("V", "E1", 93.0), b = listed_track("V", "E2", 94.0);
             a.key = 0;
             b.key = 23;
             store.insert_album({a, b}, std::nullopt);
         }},
        {"insert with a location", [&] {
             Track t = listed_track("placed", "L", 117.0);
             t.location = "Shelf B / 3";
             store.insert(t);
         }},
        {"update changing the location", [&] {
             Track t = *store.track(first);
             t.location = "Crate 7";
             store.update(t);
         }},
        {"album with a location", [&] {
             Track a = listed_track("U", "F1", 95.0), b = listed_track("U", "F2");
             a.location = b.location = "A10";
             store.insert_album({a, b}, release);
         }},
        {"record location", [&] { store.set_record_location(first, "A2"); }},
        {"record location of an album", [&] {
             const std::int64_t album = store.insert_album({listed_track("W", "G1"), listed_track("W", "G2")},
                                                           ReleaseLink{557, "{}"}).front();
             store.set_record_location(album, "Shelf C");
         }},
    };
    store.load_library();
    int partial = 0;
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        const std::uint64_t generation = kept.generation();
        w.write();
        EXPECT_GT(kept.generation(), generation);
        EXPECT_EQ(listed(), fresh());
        EXPECT_EQ(kept.full_reads(), 1);
        EXPECT_EQ(kept.partial_reads(), ++partial);
        EXPECT_EQ(kept.in_place_reads(), partial);  // no one else held the listing
        const auto after = store.load_library();
        EXPECT_EQ(store.load_library(), after);  // kept again until the next write
    }

    // A collection album that is already linked writes nothing and keeps the listing.
    const auto listing = store.load_library();
    const std::uint64_t generation = kept.generation();
    EXPECT_FALSE(store.insert_album_unless_linked({listed_track("W", "D1")}, release));
    EXPECT_EQ(kept.generation(), generation);
    EXPECT_EQ(store.load_library(), listing);
}

TEST_F(KeptListingTest, WritesThatBypassTheStoreAreReadInFull)
{
    const struct {
        const char* name;
        std::function<void()> write;
    } writes[] = {
        {"another connection", [&] {
             SQLite::Database other((dir / "vinyl.db").string(), SQLite::OPEN_READWRITE);
             other.exec("INSERT INTO tracks (artist, title, bpm) VALUES ('Outside', 'Writer', 1)");
         }},
        {"another connection's update", [&] {
             SQLite::Database other((dir / "vinyl.db").string(), SQLite::OPEN_READWRITE);
             other.exec("UPDATE tracks SET title = 'Changed elsewhere'");
         }},
        {"this connection, raw", [&] { db->exec("UPDATE tracks SET artist = 'Raw' WHERE id = 1"); }},
        {"another connection's key", [&] {
             SQLite::Database other((dir / "vinyl.db").string(), SQLite::OPEN_READWRITE);
             other.exec("INSERT OR REPLACE INTO track_keys (track_id, key) VALUES (1, 5)");
         }},
        {"this connection's key, raw", [&] { db->exec("UPDATE track_keys SET key = 6 WHERE track_id = 1"); }},
        {"reset", [&] { reset_database(*db); }},
    };
    int full = kept.full_reads();
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        store.load_library();
        full = kept.full_reads();
        w.write();
        EXPECT_EQ(listed(), fresh());
        EXPECT_EQ(kept.full_reads(), full + 1);
    }
    EXPECT_TRUE(listed().empty());

    // A write through the store after an unnoticed one still leads to a full read.
    store.insert(listed_track("A", "T"));
    store.load_library();
    db->exec("UPDATE tracks SET title = 'Behind'");
    store.insert(listed_track("B", "T"));
    EXPECT_EQ(listed(), fresh());

    // replace(): everything read again.
    store.load_library();
    full = kept.full_reads();
    const std::uint64_t generation = kept.generation();
    kept.replace();
    EXPECT_GT(kept.generation(), generation);
    EXPECT_EQ(listed(), fresh());
    EXPECT_EQ(kept.full_reads(), full + 1);
}

TEST_F(KeptListingTest, FailedWritesLeaveNoStaleListing)
{
    db->exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON tracks WHEN NEW.title = 'bad' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    db->exec("CREATE TRIGGER refuse_update BEFORE UPDATE ON tracks WHEN NEW.title = 'bad' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    db->exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON tracks WHEN OLD.artist = 'Gamma' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    db->exec("CREATE TRIGGER refuse_key BEFORE INSERT ON track_keys WHEN NEW.key = 13 "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    db->exec("CREATE TRIGGER refuse_key_removal BEFORE DELETE ON track_keys WHEN OLD.key = 4 "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    db->exec("CREATE TRIGGER refuse_location BEFORE UPDATE ON tracks WHEN NEW.location = 'bad' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    db->exec("CREATE TRIGGER refuse_link BEFORE INSERT ON discogs_track_metadata WHEN NEW.release_id = 13 "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The kept listing as writes in place leave it: a track replaced, one deleted, one
    // added, a key that cannot be removed.
    const std::int64_t doomed = store.insert(listed_track("Delta", "Four", 99.0));
    store.load_library();
    Track moved = *store.track(first);
    moved.bpm = 60.0;
    moved.location = "A1";
    store.update(moved);
    store.remove(doomed);
    store.insert(listed_track("Epsilon", "Five", 130.0));
    store.set_key(second, 4);
    const int in_place = kept.in_place_reads();
    store.load_library();
    ASSERT_EQ(kept.in_place_reads(), in_place + 1);
    const auto before = fresh();
    const struct {
        const char* name;
        std::function<void()> write;
    } failures[] = {
        {"insert", [&] { store.insert(listed_track("C", "bad")); }},
        {"album, second track", [&] { store.insert_album({listed_track("C", "fine", 1.0), listed_track("C", "bad")}, ReleaseLink{5, "{}"}); }},
        {"collection album", [&] { store.insert_album_unless_linked({listed_track("C", "fine"), listed_track("C", "bad")}, {6, "{}"}); }},
        {"update", [&] {
             Track t = *store.track(first);
             t.title = "bad";
             store.update(t);
         }},
        {"key", [&] { store.set_key(first, 13); }},
        {"update whose key is refused after its fields", [&] {
             Track t = *store.track(first);
             t.title = "fine";
             t.key = 13;
             store.update(t);
         }},
        {"remove after its release went", [&] {
             store.link_release(3, {8, "{}"});
             store.remove(3);
         }},
        {"location of a record", [&] { store.set_record_location(first, "bad"); }},
        {"release link", [&] { store.link_release(first, {13, "{}"}); }},
        {"key removal", [&] { store.clear_key(second); }},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        store.load_library();
        const int full = kept.full_reads();
        EXPECT_THROW(f.write(), std::exception);
        EXPECT_EQ(listed(), fresh());
        EXPECT_EQ(listed(), before);
        EXPECT_EQ(kept.full_reads(), full + 1);  // nothing of the kept listing trusted
    }
}

TEST_F(KeptListingTest, ListingReadOnAWorkerIsTakenOverWithTheWritesMadeMeanwhile)
{
    // The worker waits for `go` before it opens its connection, so the test decides
    // whether a write comes before or after its read.
    for (const bool write_before_read : {true, false}) {
        SCOPED_TRACE(write_before_read ? "write before the worker's read" : "write after the worker's read");
        KeptListing worker_kept;
        TrackStore worker_store(db.get(), &worker_kept);
        std::promise<void> go, done;
        auto go_signal = go.get_future().share();
        const auto path = dir / "vinyl.db";
        worker_kept.read_on_worker(
            [&done, go_signal, path](ListingProgress&) {
                go_signal.wait();
                auto own = open_read_only(path);
                auto read = LibraryCollection::load(own->getHandle());
                done.set_value();
                return read;
            },
            db->getHandle());
        EXPECT_TRUE(worker_kept.expecting());
        if (write_before_read) {
            worker_store.insert(listed_track("Early", "Write", 100.0));
            go.set_value();
        } else {
            go.set_value();
            done.get_future().wait();
            worker_store.insert(listed_track("Late", "Write", 100.0));
        }
        EXPECT_EQ(rows_of(*worker_store.load_library()), fresh());
        EXPECT_FALSE(worker_kept.expecting());
        EXPECT_EQ(worker_kept.full_reads(), 1);  // the worker's, never a second one
    }

    // A worker that fails leaves the reading to the connection.
    KeptListing failing;
    failing.read_on_worker(
        [](ListingProgress&) -> std::shared_ptr<const LibraryCollection> { throw std::runtime_error("no file"); },
        db->getHandle());
    TrackStore failing_store(db.get(), &failing);
    EXPECT_EQ(rows_of(*failing_store.load_library()), fresh());
    EXPECT_EQ(failing.full_reads(), 1);

    // Another connection commits after the worker has read, while its listing waits to
    // be taken over: read again in full.
    KeptListing outpaced;
    std::promise<void> read_done;
    const auto path = dir / "vinyl.db";
    outpaced.read_on_worker(
        [&read_done, path](ListingProgress&) {
            auto own = open_read_only(path);
            auto read = LibraryCollection::load(own->getHandle());
            read_done.set_value();
            return read;
        },
        db->getHandle());
    read_done.get_future().wait();
    {
        SQLite::Database other(path.string(), SQLite::OPEN_READWRITE);
        other.exec("INSERT INTO tracks (artist, title) VALUES ('Other', 'Program')");
    }
    TrackStore outpaced_store(db.get(), &outpaced);
    EXPECT_EQ(rows_of(*outpaced_store.load_library()), fresh());
}

// A read of every track on the worker tells how far it has come; the snapshot's check is
// waited out; a close stops a read in full, and the listing is then read through the
// connection.
TEST_F(KeptListingTest, AReadInFullOnTheWorkerTellsItsProgressAndAnEndingRunStopsIt)
{
    const auto path = dir / "vinyl.db";
    {
        KeptListing kept;
        std::promise<void> reached, go;
        auto go_signal = go.get_future().share();
        kept.read_on_worker(
            [&reached, go_signal, path](ListingProgress& progress) {
                progress.reading_in_full(1000);
                progress.tracks_read(400);
                reached.set_value();
                go_signal.wait();
                auto own = open_read_only(path);
                return LibraryCollection::load(own->getHandle(), &progress);
            },
            db->getHandle());
        reached.get_future().wait();
        EXPECT_TRUE(kept.reading_in_full());
        EXPECT_EQ(kept.read_percent(), 40);
        go.set_value();
        TrackStore store(db.get(), &kept);
        EXPECT_EQ(rows_of(*store.load_library()), fresh());
        EXPECT_FALSE(kept.reading_in_full());
        EXPECT_EQ(kept.read_percent(), 100);
        EXPECT_EQ(kept.full_reads(), 1);
    }
    {
        // A read that found what it needed without reading every track (a snapshot) is
        // waited for, and never counts as a read in full.
        KeptListing kept;
        kept.read_on_worker(
            [path](ListingProgress&) {
                auto own = open_read_only(path);
                return LibraryCollection::load(own->getHandle());
            },
            db->getHandle());
        EXPECT_FALSE(kept.reading_in_full());
        kept.abandon_full_read();
        EXPECT_TRUE(kept.expecting());
        TrackStore store(db.get(), &kept);
        EXPECT_EQ(rows_of(*store.load_library()), fresh());
        EXPECT_EQ(kept.full_reads(), 1);
    }
    {
        KeptListing kept;
        kept.read_on_worker(
            [path](ListingProgress& progress) {
                progress.reading_in_full(10);
                while (!progress.cancelled())
                    std::this_thread::yield();
                auto own = open_read_only(path);
                return LibraryCollection::load(own->getHandle(), &progress);
            },
            db->getHandle());
        EXPECT_TRUE(kept.reading_in_full());
        kept.abandon_full_read();
        EXPECT_FALSE(kept.expecting());
        EXPECT_EQ(kept.read_percent(), 100);
        TrackStore store(db.get(), &kept);
        EXPECT_EQ(rows_of(*store.load_library()), fresh());
        EXPECT_EQ(kept.full_reads(), 1);  // through the connection: the worker's was dropped
    }
}
