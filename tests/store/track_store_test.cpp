// TrackStore against a real database file: round trips, the album transaction and
// release links.

#include "store/database.h"
#include "store/kept_listing.h"
#include "store/track_store.h"
#include "support/made_track.h"
#include "support/temp_dir.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <stdexcept>

namespace {

// The store has no KeptListing here, so these tests cover what it writes and reads by itself.
class TrackStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<SQLite::Database> db = database_connect(dir / "vinyl.db");
    TrackStore store{db.get()};
    // SQLite cannot bind a table name as a parameter, so it is joined into the text. The callers
    // pass literals.
    int count(const char* table) { return db->execAndGet(std::string("SELECT COUNT(*) FROM ") + table).getInt(); }
};

}  // namespace

TEST_F(TrackStoreTest, TracksRoundTripWithEveryFieldAndUpdateInPlace)
{
    Track t = make_track("Ärzte", "Title", 127.25);
    t.album = "Album";
    t.side = "B2";
    t.genre = "House";
    t.rpm = QString::fromUtf8("33⅓");
    t.notes = QString::fromUtf8("line one\nline\u00a0two");
    t.key = 17;
    t.location = QStringLiteral("Shelf A / 3");
    t.id = store.insert(t);
    ASSERT_GT(t.id, 0);
    // One track read alone and the same track in the whole listing: every field in its place.
    const auto read = store.track(t.id);
    ASSERT_TRUE(read);
    const std::vector<Track> listed = store.all_tracks();
    ASSERT_EQ(listed.size(), 1u);
    for (const Track& r : {*read, listed.front()}) {
        EXPECT_EQ(r.id, t.id);
        EXPECT_EQ(r.artist, t.artist);
        EXPECT_EQ(r.title, "Title");
        EXPECT_EQ(r.album, "Album");
        EXPECT_EQ(r.bpm, 127.25);
        EXPECT_EQ(r.side, "B2");
        EXPECT_EQ(r.genre, "House");
        EXPECT_EQ(r.rpm, t.rpm);
        EXPECT_EQ(r.notes, t.notes);
        EXPECT_EQ(r.key, 17);
        EXPECT_EQ(r.location, "Shelf A / 3");
    }

    t.title = "New";
    t.bpm.reset();
    EXPECT_TRUE(store.update(t));
    EXPECT_EQ(store.track(t.id)->title, "New");
    EXPECT_FALSE(store.track(t.id)->bpm.has_value());
    EXPECT_TRUE(db->execAndGet("SELECT bpm FROM tracks").isNull());  // NULL, not 0

    Track missing = t;
    missing.id = t.id + 100;
    EXPECT_FALSE(store.update(missing));
    EXPECT_FALSE(store.track(missing.id));
}

TEST_F(TrackStoreTest, AlbumGoesInWholeWithItsReleaseOrNotAtAll)
{
    const ReleaseLink release{249504, R"({"id": 249504, "title": "Album"})"};
    const auto ids = store.insert_album({make_track("A", "One", 120.0), make_track("A", "Two")}, release);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(count("tracks"), 2);
    // The release is stored once per track, so two tracks make two rows with the same JSON.
    for (auto id : ids) {
        const auto row = store.release(id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->release_id, 249504);
        EXPECT_EQ(row->release_json, release.release_json);
    }
    // Without a release: tracks only.
    store.insert_album({make_track("B", "Three")}, std::nullopt);
    EXPECT_EQ(count("tracks"), 3);
    EXPECT_EQ(count("discogs_track_metadata"), 2);

    // A failing statement in the middle leaves nothing of the album behind.
    db->exec("CREATE TRIGGER refuse BEFORE INSERT ON tracks WHEN NEW.title = 'bad' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // "fine" is already inserted when "bad" is refused, so unchanged counts of 3 and 2 prove that
    // the whole album was rolled back.
    EXPECT_THROW(store.insert_album({make_track("C", "fine"), make_track("C", "bad")}, release), std::exception);
    EXPECT_EQ(count("tracks"), 3);
    EXPECT_EQ(count("discogs_track_metadata"), 2);
}

TEST_F(TrackStoreTest, LinkingReplacesAndRemovingTakesTheReleaseAlong)
{
    const auto id = store.insert(make_track("A", "T"));
    EXPECT_FALSE(store.has_release(id));
    EXPECT_FALSE(store.release(id));
    store.link_release(id, {1, "{\"id\": 1}"});
    // Linking again replaces the row of that track: the count below stays 1 and release 2 is the
    // one that remains.
    store.link_release(id, {2, "{\"id\": 2}"});
    EXPECT_TRUE(store.has_release(id));
    EXPECT_EQ(store.release(id)->release_id, 2);
    EXPECT_EQ(count("discogs_track_metadata"), 1);
    store.remove(id);
    EXPECT_EQ(count("tracks"), 0);
    EXPECT_EQ(count("discogs_track_metadata"), 0);
}

TEST(TrackStore, ClosedDatabaseIsAnErrorNotACrash)
{
    // With a null connection each call has to throw before it touches the pointer. The store is
    // const, so insert must be callable on a const object too.
    const TrackStore closed(nullptr);
    EXPECT_THROW(closed.track(1), std::runtime_error);
    EXPECT_THROW(closed.insert(make_track("A", "T")), std::runtime_error);
    EXPECT_THROW(closed.load_library(), std::runtime_error);
}

TEST_F(TrackStoreTest, KeysAreSetReplacedClearedAndOutOfRangeOnesRefused)
{
    const std::int64_t a = store.insert(make_track("A", "One"));
    const std::int64_t b = store.insert(make_track("B", "Two"));
    EXPECT_FALSE(store.key(a));

    EXPECT_TRUE(store.set_key(a, 0));
    EXPECT_TRUE(store.set_key(b, 23));
    EXPECT_EQ(store.key(a), 0);
    EXPECT_TRUE(store.set_key(a, 9));  // replaces
    EXPECT_EQ(store.keys(), (std::map<std::int64_t, int>{{a, 9}, {b, 23}}));

    // Refused before anything is written: the stored key stays, no row appears.
    for (const int bad : {-1, 24, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(bad);
        try {
            store.set_key(a, bad);
            ADD_FAILURE() << "stored";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(std::to_string(bad)), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(store.key(a), 9);
    // A track that does not exist gets no key.
    EXPECT_FALSE(store.set_key(b + 100, 4));
    EXPECT_EQ(count("track_keys"), 2);

    store.clear_key(a);
    store.clear_key(a);  // clearing a track without a key is no error
    EXPECT_FALSE(store.key(a));
    EXPECT_EQ(store.keys(), (std::map<std::int64_t, int>{{b, 23}}));
}

TEST_F(TrackStoreTest, DeletingATrackTakesItsKeyInTheSameTransaction)
{
    const std::int64_t a = store.insert(make_track("A", "One"));
    const std::int64_t b = store.insert(make_track("B", "Two"));
    store.set_key(a, 3);
    store.set_key(b, 4);

    // The track's own delete fails after the key's: both stay.
    db->exec("CREATE TRIGGER keep BEFORE DELETE ON tracks BEGIN SELECT RAISE(ABORT, 'protected'); END");
    EXPECT_THROW(store.remove(a), SQLite::Exception);
    EXPECT_TRUE(store.track(a));
    EXPECT_EQ(store.key(a), 3);

    db->exec("DROP TRIGGER keep");
    store.remove(a);
    EXPECT_FALSE(store.track(a));
    EXPECT_EQ(store.keys(), (std::map<std::int64_t, int>{{b, 4}}));
}

// The listing carries each track's key: after every kind of key write the kept listing
// lists what a fresh read of the file lists, and it gets there by reading the written
// track again, not the whole collection.
TEST_F(TrackStoreTest, AKeyWriteShowsInTheKeptListingAsAFreshLoad)
{
    KeptListing kept;
    const TrackStore keeping(db.get(), &kept);
    const std::int64_t a = keeping.insert(make_track("A", "One", 120.0));
    const std::int64_t b = keeping.insert(make_track("B", "Two", 121.0));
    (void)keeping.load_library();
    const int full = kept.full_reads();

    auto keys_of = [](const LibraryCollection& listing) {
        std::map<std::int64_t, std::optional<int>> keys;
        for (int row = 0; row < listing.size(); ++row)
            keys[listing.id(row)] = listing.key(row);
        return keys;
    };
    using Keys = std::map<std::int64_t, std::optional<int>>;
    const struct {
        const char* name;
        std::function<void()> write;
        Keys listed;
    } steps[] = {
        {"set", [&] { keeping.set_key(a, 7); }, {{a, 7}, {b, std::nullopt}}},
        {"replaced", [&] { keeping.set_key(a, 23); }, {{a, 23}, {b, std::nullopt}}},
        {"cleared", [&] { keeping.clear_key(a); }, {{a, std::nullopt}, {b, std::nullopt}}},
        {"set again", [&] { keeping.set_key(a, 0); }, {{a, 0}, {b, std::nullopt}}},
        {"with an update", [&] {
             Track t = *keeping.track(b);
             t.key = 12;
             keeping.update(t);
         }, {{a, 0}, {b, 12}}},
        {"removed by an update", [&] {
             Track t = *keeping.track(a);
             t.key.reset();
             keeping.update(t);
         }, {{a, std::nullopt}, {b, 12}}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.write();
        EXPECT_EQ(keys_of(*keeping.load_library()), step.listed);
        EXPECT_EQ(keys_of(*keeping.load_library()), keys_of(*LibraryCollection::load(db->getHandle())));
    }
    EXPECT_EQ(kept.full_reads(), full);
    EXPECT_EQ(kept.partial_reads(), 6);
}

TEST_F(TrackStoreTest, TheKeyTravelsWithTheTrackInOneTransaction)
{
    Track keyed = make_track("A", "One");
    keyed.key = 7;
    const std::int64_t a = store.insert(keyed);
    EXPECT_EQ(store.track(a)->key, 7);
    EXPECT_EQ(store.insert(make_track("B", "Two")), a + 1);
    EXPECT_FALSE(store.track(a + 1)->key);

    // An update sets, replaces and removes the key with the fields.
    Track edited = *store.track(a);
    edited.key = 19;
    edited.title = "One (edit)";
    EXPECT_TRUE(store.update(edited));
    EXPECT_EQ(store.track(a)->key, 19);
    edited.key.reset();
    EXPECT_TRUE(store.update(edited));
    EXPECT_FALSE(store.track(a)->key);
    // An update of a missing track writes no key row for it.
    edited.id = a + 50;
    edited.key = 3;
    EXPECT_FALSE(store.update(edited));
    EXPECT_EQ(count("track_keys"), 0);

    // An album's keys go in with its tracks, and an out-of-range key stops the whole
    // album before anything is written.
    std::vector<Track> album{make_track("C", "Side A"), make_track("C", "Side B")};
    album[0].key = 0;
    album[1].key = 23;
    const auto ids = store.insert_album(album, std::nullopt);
    EXPECT_EQ(store.keys(), (std::map<std::int64_t, int>{{ids[0], 0}, {ids[1], 23}}));
    album[1].key = 24;
    const int tracks_before = count("tracks");
    EXPECT_THROW(store.insert_album(album, std::nullopt), std::invalid_argument);
    EXPECT_THROW(store.insert(album[1]), std::invalid_argument);
    EXPECT_THROW(store.insert_album_unless_linked(album, ReleaseLink{5, "{}"}), std::invalid_argument);
    EXPECT_EQ(count("tracks"), tracks_before);

    // When the key row cannot be written, the track is not inserted either.
    db->exec("CREATE TRIGGER refuse BEFORE INSERT ON track_keys BEGIN SELECT RAISE(ABORT, 'protected'); END");
    EXPECT_THROW(store.insert(keyed), SQLite::Exception);
    EXPECT_EQ(count("tracks"), tracks_before);
    // Nor is an edit's field change kept when its key cannot be.
    Track other = *store.track(a + 1);
    other.title = "Changed";
    other.key = 5;
    EXPECT_THROW(store.update(other), SQLite::Exception);
    EXPECT_EQ(store.track(a + 1)->title, "Two");
}

// Where a record is kept: only the tracks that have a location, cut to the length asked for,
// whatever another tool stored there; nothing from a file whose table lacks the column.
TEST_F(TrackStoreTest, LocationsAreReadForTheTracksThatHaveOneAndCut)
{
    const auto named = [](const char* artist, const char* title) {
        Track track;
        track.artist = artist;
        track.title = title;
        return track;
    };
    const std::int64_t plain = store.insert(named("A", "Plain"));
    const std::int64_t shelved = store.insert(named("B", "Shelved"));
    const std::int64_t long_one = store.insert(named("C", "Long"));
    const std::int64_t numbered = store.insert(named("D", "Numbered"));
    const std::int64_t blank = store.insert(named("E", "Blank"));
    SQLite::Statement set(*db, "UPDATE tracks SET location = ? WHERE id = ?");
    const std::string megabyte(1 << 20, 'k');
    const struct {
        std::int64_t id;
        std::optional<std::string> location;
    } writes[] = {{shelved, "Crate 4, slot 12"}, {long_one, "\xc3\xa9" + megabyte}, {blank, "  "}};
    for (const auto& w : writes) {
        set.reset();
        set.bind(1, *w.location);
        set.bind(2, static_cast<int64_t>(w.id));
        set.exec();
    }
    db->exec("UPDATE tracks SET location = 42 WHERE id = " + std::to_string(numbered));
    const std::map<std::int64_t, QString> found = store.locations(300);
    EXPECT_EQ(found.count(plain), 0u);
    EXPECT_EQ(found.at(shelved), "Crate 4, slot 12");
    EXPECT_EQ(found.at(long_one), QString::fromUtf8("\xc3\xa9") + QString(299, 'k'));
    EXPECT_EQ(found.at(numbered), "42");
    EXPECT_EQ(found.count(blank), 0u);  // blanks only: none

    // An older file without the column.
    TempDir other;
    SQLite::Database old((other / "old.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    old.exec("CREATE TABLE tracks (id INTEGER PRIMARY KEY, artist TEXT)");
    EXPECT_TRUE(TrackStore(&old).locations(300).empty());
}
