// Record locations and crates against a real database file: a record's location, a
// record once per crate, what deleting and editing tracks does to crates, the reset,
// export and import with and without the crate tables, the pull list, the ticks across
// a reopen, and crate names.

#include "store/crate_store.h"
#include "store/database.h"
#include "store/kept_listing.h"
#include "store/location_order.h"
#include "store/track_store.h"
#include "store/transfer.h"
#include "support/made_track.h"
#include "support/temp_dir.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

Track on_album(const char* artist, const char* album, const char* title, const char* location = "")
{
    Track t = make_track(artist, title, 120.0);
    t.album = QString::fromUtf8(album);
    t.location = QString::fromUtf8(location);
    return t;
}

std::vector<std::string> keys_of(const std::vector<CrateRecord>& list)
{
    std::vector<std::string> keys;
    for (const CrateRecord& r : list)
        keys.push_back(r.key);
    return keys;
}

std::string file_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CrateStoreTest : public ::testing::Test {
protected:
    void reopen()
    {
        db.reset();
        db = database_connect(path);
        tracks = TrackStore(db.get(), &kept);
        crates = CrateStore(db.get(), &kept);
    }
    int count(const char* table) { return db->execAndGet(std::string("SELECT COUNT(*) FROM ") + table).getInt(); }

    TempDir dir;
    fs::path path = dir / "data" / "vinyl.db";
    std::unique_ptr<SQLite::Database> db = database_connect(path);
    KeptListing kept;
    TrackStore tracks{db.get(), &kept};
    CrateStore crates{db.get(), &kept};
};

}  // namespace

TEST_F(CrateStoreTest, ARecordsLocationIsWrittenToEveryTrackOfItAndListedWithEachTrack)
{
    const auto lp = tracks.insert_album({on_album("Artist", "LP", "A1"), on_album("Artist", "LP", "A2")},
                                        ReleaseLink{500, "{}"});
    const std::int64_t loose1 = tracks.insert(on_album("Loose", "Album", "B1", "Crate 7"));
    const std::int64_t loose2 = tracks.insert(on_album("LOOSE", "album", "B2"));
    const std::int64_t other = tracks.insert(on_album("Loose", "Album 2", "C1", "Kept"));
    const std::int64_t single1 = tracks.insert(on_album("Single", "", "S1", "Kept"));
    const std::int64_t single2 = tracks.insert(on_album("Single", "", "S2", "Kept"));
    EXPECT_EQ(tracks.track(loose1)->location, "Crate 7");  // the insert wrote it
    tracks.load_library();

    EXPECT_EQ(tracks.set_record_location(lp[1], "Shelf B / 3"), lp);
    EXPECT_EQ(tracks.set_record_location(loose2, "A10"), (std::vector<std::int64_t>{loose1, loose2}));
    EXPECT_EQ(tracks.set_record_location(single1, "S"), (std::vector<std::int64_t>{single1}));
    EXPECT_TRUE(tracks.set_record_location(987654, "nowhere").empty());
    for (const auto& [id, want] : std::vector<std::pair<std::int64_t, const char*>>{
             {lp[0], "Shelf B / 3"}, {lp[1], "Shelf B / 3"}, {loose1, "A10"}, {loose2, "A10"},
             {other, "Kept"}, {single1, "S"}, {single2, "Kept"}}) {
        EXPECT_EQ(tracks.track(id)->location, want) << id;
    }
    // The kept listing was told about each write, and lists what a fresh read lists.
    const auto listing = tracks.load_library();
    const auto fresh = LibraryCollection::load(db->getHandle());
    ASSERT_EQ(listing->size(), fresh->size());
    for (int row = 0; row < fresh->size(); ++row)
        EXPECT_STREQ(listing->text(row, LibraryCollection::Location), fresh->text(row, LibraryCollection::Location));
    EXPECT_EQ(kept.full_reads(), 1);

    // A file from before the column gains it on opening, empty.
    const fs::path old = dir / "old.db";
    {
        SQLite::Database raw(old.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec("CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, artist TEXT NOT NULL, title TEXT NOT NULL,"
                 " album TEXT NOT NULL DEFAULT '', bpm REAL, side TEXT NOT NULL DEFAULT '',"
                 " genre TEXT NOT NULL DEFAULT ''); INSERT INTO tracks (artist, title) VALUES ('A', 'T');");
    }
    auto upgraded = database_connect(old);
    EXPECT_EQ(TrackStore(upgraded.get()).track(1)->location, "");
}

TEST_F(CrateStoreTest, ARecordIsInACrateOnceWhicheverOfItsTracksAddIt)
{
    const auto lp = tracks.insert_album({on_album("Artist", "LP", "A1"), on_album("Artist", "LP", "A2")},
                                        ReleaseLink{500, "{}"});
    const std::int64_t b1 = tracks.insert(on_album("Loose", "Album", "B1"));
    const std::int64_t b2 = tracks.insert(on_album("loose", "ALBUM", "B2"));
    const std::int64_t single = tracks.insert(on_album("Single", "", "S1"));
    const std::int64_t crate = crates.create("Friday");

    EXPECT_EQ(crates.add_records_of_tracks(crate, {lp[1], b1, lp[0], b2, 987654}), 2);
    EXPECT_EQ(crates.add_records_of_tracks(crate, {b2, lp[0]}), 0);  // in it already
    EXPECT_EQ(crates.add_records(crate, {"r:999", "nonsense", "t:" + std::to_string(single)}), 1);
    EXPECT_EQ(crates.add_records(987654, {"r:500"}), 0);  // no such crate
    const auto list = crates.records(crate);
    EXPECT_EQ(keys_of(list), (std::vector<std::string>{"r:500", "a:5:loosealbum", "t:" + std::to_string(single)}));
    EXPECT_EQ(list[0].track_ids, lp);
    EXPECT_EQ(list[1].track_ids, (std::vector<std::int64_t>{b1, b2}));
    EXPECT_EQ(list[1].artist, "Loose");
    // A second crate holds the same record on its own.
    const std::int64_t other = crates.create("Saturday");
    EXPECT_EQ(crates.add_records(other, {"r:500"}), 1);
    EXPECT_EQ(count("crate_records"), 4);
    // The table itself refuses a second entry written past the store.
    EXPECT_THROW(db->exec("INSERT INTO crate_records (crate_id, record_key) VALUES (" + std::to_string(crate) +
                          ", 'r:500')"),
                 SQLite::Exception);

    EXPECT_TRUE(crates.move_record(crate, "t:" + std::to_string(single), 0));
    EXPECT_TRUE(crates.move_record(crate, "r:500", 99));
    EXPECT_FALSE(crates.move_record(crate, "r:999", 0));
    EXPECT_EQ(keys_of(crates.records(crate)),
              (std::vector<std::string>{"t:" + std::to_string(single), "a:5:loosealbum", "r:500"}));
    EXPECT_TRUE(crates.remove_record(crate, "a:5:loosealbum"));
    EXPECT_FALSE(crates.remove_record(crate, "a:5:loosealbum"));
    EXPECT_EQ(keys_of(crates.records(crate)), (std::vector<std::string>{"t:" + std::to_string(single), "r:500"}));

    crates.remove(crate);
    EXPECT_EQ(crates.crates().size(), 1u);
    EXPECT_EQ(count("crate_records"), 1);
    // No crate write made the kept listing read the collection again.
    tracks.load_library();
    crates.add_records(other, {"t:" + std::to_string(single)});
    tracks.load_library();
    EXPECT_EQ(kept.full_reads(), 1);
}

TEST_F(CrateStoreTest, DeletingOrEditingTheLastTrackOfARecordTakesItsEntriesAlong)
{
    const auto lp = tracks.insert_album({on_album("Artist", "LP", "A1"), on_album("Artist", "LP", "A2")},
                                        ReleaseLink{500, "{}"});
    const std::int64_t b1 = tracks.insert(on_album("Loose", "Album", "B1"));
    const std::int64_t b2 = tracks.insert(on_album("Loose", "Album", "B2"));
    const std::int64_t c1 = tracks.insert(on_album("Typo", "Albm", "C1"));
    const std::int64_t first = crates.create("One");
    const std::int64_t second = crates.create("Two");
    for (const std::int64_t crate : {first, second})
        crates.add_records_of_tracks(crate, {lp[0], b1, c1});
    crates.add_records(second, {"a:5:loosealbum2"});  // nothing: no such record yet

    // One track of a record goes: the record stays in both crates.
    tracks.remove(lp[0]);
    EXPECT_EQ(crates.records(first).size(), 3u);
    // Its last track goes: the record leaves every crate in the same transaction.
    tracks.remove(lp[1]);
    EXPECT_EQ(keys_of(crates.records(first)), (std::vector<std::string>{"a:5:loosealbum", "a:4:typoalbm"}));
    EXPECT_EQ(db->execAndGet("SELECT COUNT(*) FROM crate_records WHERE record_key = 'r:500'").getInt(), 0);

    // Correcting the album of a record's only track carries its entries to the record it
    // is in now; where that record is in the crate already, the one entry stays.
    crates.add_records(second, {"a:5:loosealbum"});  // in it already: nothing
    Track typo = *tracks.track(c1);
    typo.artist = "Loose";
    typo.album = "Album";
    ASSERT_TRUE(tracks.update(typo));
    EXPECT_EQ(keys_of(crates.records(first)), (std::vector<std::string>{"a:5:loosealbum"}));
    EXPECT_EQ(crates.records(first)[0].track_ids, (std::vector<std::int64_t>{b1, b2, c1}));
    EXPECT_EQ(count("crate_records"), 2);

    // A track moving out of a record that keeps other tracks leaves the entry alone;
    // linking the rest to a release carries the entry to the release's record.
    Track moved = *tracks.track(b2);
    moved.album = "Album 2";
    tracks.update(moved);
    tracks.link_release(b1, {600, "{}"});
    EXPECT_EQ(keys_of(crates.records(first)), (std::vector<std::string>{"a:5:loosealbum"}));
    tracks.link_release(c1, {600, "{}"});
    EXPECT_EQ(keys_of(crates.records(first)), (std::vector<std::string>{"r:600"}));
    EXPECT_EQ(crates.records(second).size(), 1u);
}

TEST_F(CrateStoreTest, ThePullListIsInShelfOrderWithUnplacedRecordsLastAndTheTicksOutlastAReopen)
{
    const char* const locations[] = {"Shelf 10", "", "shelf 2", "Shelf 2", "\xc3\x81 1", "Shelf 10", "B", ""};
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 8; ++i) {
        const std::string album = "Album " + std::to_string(i);
        ids.push_back(tracks.insert(on_album("Artist", album.c_str(), "T", locations[i])));
    }
    // A record whose tracks sit apart: listed at the first of its places, and flagged.
    const std::int64_t apart = tracks.insert(on_album("Artist", "Album 6", "T2", "A 9"));
    const std::int64_t bag = crates.create("Gig");
    EXPECT_EQ(crates.add_records_of_tracks(bag, ids), 8);
    ASSERT_TRUE(crates.set_bag_date(bag, QDate(2027, 1, 15)));

    const auto pull = crates.pull_list(bag);
    std::vector<QString> order;
    for (const CrateRecord& r : pull)
        order.push_back(r.location);
    EXPECT_EQ(order, (std::vector<QString>{QString::fromUtf8("\xc3\x81 1"), "A 9", "Shelf 2", "shelf 2", "Shelf 10",
                                           "Shelf 10", "", ""}));
    ASSERT_EQ(pull.size(), 8u);
    EXPECT_EQ(pull[1].track_ids, (std::vector<std::int64_t>{ids[6], apart}));
    EXPECT_TRUE(pull[1].mixed_locations);
    EXPECT_FALSE(pull[0].mixed_locations);
    // Equal places keep the crate's order; the unplaced ones are last, flagged.
    EXPECT_EQ(pull[4].track_ids.front(), ids[0]);
    EXPECT_EQ(pull[5].track_ids.front(), ids[5]);
    EXPECT_FALSE(pull[5].unplaced());
    EXPECT_TRUE(pull[6].unplaced() && pull[7].unplaced());
    EXPECT_EQ(pull[6].track_ids.front(), ids[1]);
    EXPECT_EQ(pull[7].track_ids.front(), ids[7]);
    const std::vector<std::string> pulled = keys_of(pull);
    EXPECT_EQ(std::set<std::string>(pulled.begin(), pulled.end()).size(), 8u);

    // Packed, then back on the shelf: "out in a bag" follows the ticks.
    for (const CrateRecord& r : pull)
        ASSERT_TRUE(crates.set_packed(bag, r.key, true));
    ASSERT_TRUE(crates.set_returned(bag, pull[0].key, true));
    EXPECT_FALSE(crates.set_packed(bag, "r:1", true));
    const std::int64_t plain = crates.create("Not a bag");
    crates.add_records_of_tracks(plain, {ids[0]});
    crates.set_packed(plain, crates.records(plain)[0].key, true);
    reopen();
    EXPECT_EQ(crates.crates()[0].bag_date, QDate(2027, 1, 15));
    EXPECT_FALSE(crates.crates()[1].bag_date);
    const auto out = crates.out_in_bags();
    EXPECT_EQ(out.size(), 7u);
    EXPECT_TRUE(std::none_of(out.begin(), out.end(), [&](const OutRecord& o) { return o.record.key == pull[0].key; }));
    EXPECT_EQ(crates.tracks_out_in_bags().size(), 8u);  // seven records, one of them with two tracks
    EXPECT_EQ(bag_load(static_cast<int>(out.size())).kilograms, 7 * RECORD_WEIGHT_KG);
    const auto after = crates.records(bag);
    EXPECT_TRUE(after[0].packed);
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const CrateRecord& r) { return r.returned; }), 1);
    // A plain crate again: nothing of it is out.
    crates.set_bag_date(bag, std::nullopt);
    EXPECT_TRUE(crates.out_in_bags().empty());
}

TEST_F(CrateStoreTest, NamesAreCleanedRefusedWhenEmptyOrTooLongAndUnique)
{
    const struct {
        std::string given;
        const char* kept;  // nullptr: refused with `error`
        const char* error;
    } cases[] = {
        {"  Friday gig  ", "Friday gig", nullptr},
        {"Line\nbreak\ttab\r\n  and\x01" "bell", "Line break tab and bell", nullptr},
        {std::string("NUL\0inside", 10), "NUL inside", nullptr},
        {"\xc2\xa0\xe3\x80\x80 Wide\xe2\x80\x83space ", "Wide space", nullptr},
        {"\xc3\x81rv\xc3\xadz", "\xc3\x81rv\xc3\xadz", nullptr},
        {"", nullptr, "A crate needs a name."},
        {"      ", nullptr, "A crate needs a name."},
        {"\n\t\r\x01\x7f", nullptr, "A crate needs a name."},
        {std::string(200, 'x'), nullptr, nullptr},  // exactly at the limit: kept
        {std::string(100, 'x') + "\xf0\x9f\x8e\xb5" + std::string(99, 'y'), nullptr, nullptr},  // 200 code points
        {std::string(201, 'x'), nullptr, "A crate name can be at most 200 characters long."},
        {std::string(1 << 20, 'M'), nullptr, "A crate name can be at most 200 characters long."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.substr(0, 40));
        const QString given = QString::fromUtf8(c.given.data(), static_cast<qsizetype>(c.given.size()));
        if (c.error) {
            try {
                crates.create(given);
                ADD_FAILURE() << "accepted";
            } catch (const CrateNameError& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            continue;
        }
        const std::int64_t id = crates.create(given);
        const auto all = crates.crates();
        const auto made = std::find_if(all.begin(), all.end(), [&](const Crate& k) { return k.id == id; });
        ASSERT_NE(made, all.end());
        EXPECT_EQ(made->name, c.kept ? QString::fromUtf8(c.kept) : given);
    }
    const auto before = crates.crates();
    EXPECT_THROW(crates.create("  friday   GIG"), CrateNameError);  // another crate's name, folded
    const std::int64_t friday = before.front().id;
    EXPECT_TRUE(crates.rename(friday, "FRIDAY gig"));  // its own name in other letters is fine
    EXPECT_THROW(crates.rename(friday, "line break tab and bell"), CrateNameError);
    EXPECT_THROW(crates.rename(friday, std::string(1 << 20, ' ').c_str()), CrateNameError);
    EXPECT_FALSE(crates.rename(987654, "Nowhere"));
    EXPECT_EQ(crates.crates().size(), before.size());
    EXPECT_EQ(crates.crates().front().name, "FRIDAY gig");
}

// Rows another tool wrote, in a file opened as it is: entries naming no record, places
// given twice, bag dates that are no dates, an extra column. What names no record is left
// out of the lists but kept, the crate's order counts only what is listed, and a crate
// marked as a bag with an unreadable date is still a bag (its ticks count as out).
TEST_F(CrateStoreTest, OddRowsOfAnotherToolAreListedSensiblyAndKept)
{
    const std::int64_t a = tracks.insert(on_album("A", "LP A", "a", "Shelf 1"));
    const std::int64_t b = tracks.insert(on_album("B", "LP B", "b", "Shelf 2"));
    const std::int64_t c = tracks.insert(on_album("C", "LP C", "c", "Shelf 3"));
    const auto key = [&](std::int64_t id) { return tracks.record_key(id).value(); };
    db->exec("ALTER TABLE crates ADD COLUMN colour TEXT NOT NULL DEFAULT 'red'");
    db->exec("INSERT INTO crates (id, name, bag_date, position) VALUES (1, 'Set', NULL, 1),"
             " (2, 'Friday', 'next friday', 2), (3, 'Blank date', '  ', 3)");
    const struct {
        int crate;
        std::string key;
        int position;
        int packed;
    } rows[] = {{1, key(a), 1, 0}, {1, "r:999999", 1, 0}, {1, "a:3:xyzno such", 2, 0}, {1, key(b), 2, 0},
                {1, "nonsense", 2, 0},  {1, key(c), 2, 0},  {2, key(a), 5, 1},             {2, "t:424242", 5, 1},
                {3, key(b), 1, 1}};
    for (const auto& r : rows) {
        SQLite::Statement insert(*db, "INSERT INTO crate_records (crate_id, record_key, position, packed)"
                                      " VALUES (?, ?, ?, ?)");
        insert.bind(1, r.crate);
        insert.bind(2, r.key);
        insert.bind(3, r.position);
        insert.bind(4, r.packed);
        insert.exec();
    }
    reopen();
    const auto artists = [&](std::int64_t crate) {
        std::vector<QString> out;
        for (const CrateRecord& r : crates.records(crate))
            out.push_back(r.artist);
        return out;
    };
    // Places given twice: in the order the rows were written.
    EXPECT_EQ(artists(1), (std::vector<QString>{"A", "B", "C"}));
    EXPECT_EQ(crates.crates()[0].entries, 3);
    // A move counts the listed records only: A below B, then C first.
    ASSERT_TRUE(crates.move_record(1, key(a), 1));
    EXPECT_EQ(artists(1), (std::vector<QString>{"B", "A", "C"}));
    ASSERT_TRUE(crates.move_record(1, key(c), 0));
    EXPECT_EQ(artists(1), (std::vector<QString>{"C", "B", "A"}));
    ASSERT_TRUE(crates.move_record(1, key(c), 2));
    EXPECT_EQ(artists(1), (std::vector<QString>{"B", "A", "C"}));
    EXPECT_EQ(count("crate_records"), 9);  // nothing dropped
    // A new crate in a table with a column of its own.
    EXPECT_NO_THROW(crates.create("New"));

    // A bag whose date cannot be read: a bag all the same, its text kept as written.
    const std::vector<Crate> all = crates.crates();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_TRUE(all[1].is_bag());
    EXPECT_FALSE(all[1].bag_date);
    EXPECT_EQ(all[1].bag_date_text, "next friday");
    EXPECT_FALSE(all[2].is_bag());  // blanks: no date at all
    EXPECT_FALSE(all[0].is_bag());
    const auto out = crates.out_in_bags();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].crate_id, 2);
    EXPECT_EQ(crates.tracks_out_in_bags(), (std::set<std::int64_t>{a}));
    EXPECT_EQ(db->execAndGet("SELECT bag_date FROM crates WHERE id = 2").getString(), "next friday");
    // Dated again, or cleared, as any bag.
    ASSERT_TRUE(crates.set_bag_date(2, QDate(2027, 1, 8)));
    EXPECT_EQ(crates.crates()[1].bag_date, QDate(2027, 1, 8));
    EXPECT_TRUE(crates.crates()[1].bag_date_text.isEmpty());
}

TEST_F(CrateStoreTest, TheResetEmptiesTheCratesWithTheTracks)
{
    const std::int64_t t = tracks.insert(on_album("A", "B", "C", "Shelf"));
    const std::int64_t crate = crates.create("Crate");
    crates.add_records_of_tracks(crate, {t});
    crates.set_bag_date(crate, QDate(2027, 2, 1));
    reset_database(*db);
    kept.replace();
    EXPECT_EQ(count("crates"), 0);
    EXPECT_EQ(count("crate_records"), 0);
    EXPECT_TRUE(crates.crates().empty());
}

namespace {

// Schemas of an imported file, as another program or an older version may have written it.
constexpr const char* OLD_TRACKS =
    "CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, artist TEXT NOT NULL, title TEXT NOT NULL,"
    " album TEXT NOT NULL DEFAULT '', bpm REAL, side TEXT NOT NULL DEFAULT '', genre TEXT NOT NULL DEFAULT '',"
    " location TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '');"
    "INSERT INTO tracks (artist, title, album) VALUES ('Imported', 'T', 'LP');";
constexpr const char* CRATES = "CREATE TABLE crates (id INTEGER PRIMARY KEY, name TEXT NOT NULL, bag_date TEXT,"
                               " position INTEGER NOT NULL DEFAULT 0);";
constexpr const char* ENTRIES =
    "CREATE TABLE crate_records (crate_id INTEGER NOT NULL, record_key TEXT NOT NULL,"
    " position INTEGER NOT NULL DEFAULT 0, packed INTEGER NOT NULL DEFAULT 0, returned INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY (crate_id, record_key));";
constexpr const char* ONE_CRATE = "INSERT INTO crates VALUES (1, 'Theirs', NULL, 1);"
                                  "INSERT INTO crate_records VALUES (1, 'a:8:importedlp', 1, 1, 0);";

}  // namespace

TEST_F(CrateStoreTest, ImportTakesFilesWithOrWithoutCrateTablesAndRefusesDamagedOnesKeepingTheCollection)
{
    const std::int64_t t = tracks.insert(on_album("Live", "Album", "T", "Shelf 1"));
    const std::int64_t crate = crates.create("Mine");
    crates.add_records_of_tracks(crate, {t});
    crates.set_packed(crate, crates.records(crate)[0].key, true);
    const fs::path backups = dir / "data" / "backups";

    struct Case {
        const char* name;
        std::string sql;
        const char* refusal;  // nullptr: imported
    };
    const std::vector<Case> cases = {
        {"no crate tables", OLD_TRACKS, nullptr},
        {"crate tables of this shape", std::string(OLD_TRACKS) + CRATES + ENTRIES + ONE_CRATE, nullptr},
        {"entries without crates", std::string(OLD_TRACKS) + ENTRIES, CRATE_TABLES_DAMAGED},
        {"crates without entries", std::string(OLD_TRACKS) + CRATES, CRATE_TABLES_DAMAGED},
        {"a column missing",
         std::string(OLD_TRACKS) + CRATES +
             "CREATE TABLE crate_records (crate_id INTEGER, record_key TEXT, position INTEGER, packed INTEGER);",
         CRATE_TABLES_DAMAGED},
        {"a record twice in a crate",
         std::string(OLD_TRACKS) + CRATES +
             "CREATE TABLE crate_records (crate_id INTEGER, record_key TEXT, position INTEGER, packed INTEGER,"
             " returned INTEGER);",
         CRATE_TABLES_DAMAGED},
        {"an entry of no crate", std::string(OLD_TRACKS) + CRATES + ENTRIES + "INSERT INTO crate_records VALUES (9, 'r:1', 1, 0, 0);",
         CRATE_TABLES_DAMAGED},
        {"a tick that is no tick",
         std::string(OLD_TRACKS) + CRATES + ENTRIES + "INSERT INTO crates VALUES (1, 'C', NULL, 1);"
                                                      "INSERT INTO crate_records VALUES (1, 'r:1', 1, 'yes', 0);",
         CRATE_TABLES_DAMAGED},
        {"a nameless crate",
         std::string(OLD_TRACKS) + "CREATE TABLE crates (id INTEGER PRIMARY KEY, name, bag_date, position);" + ENTRIES +
             "INSERT INTO crates VALUES (1, NULL, NULL, 1);",
         CRATE_TABLES_DAMAGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = dir / (std::string(c.name) + ".db");
        {
            SQLite::Database raw(source.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            raw.exec(c.sql);
        }
        if (c.refusal) {
            const std::string live_bytes = file_bytes(path);
            try {
                check_import_source(source, path);
                ADD_FAILURE() << "accepted";
            } catch (const LibraryValidationError& e) {
                EXPECT_STREQ(e.what(), c.refusal);
            }
            EXPECT_THROW(import_database(db, path, backups, source), ImportError);
            ASSERT_TRUE(db);
            EXPECT_EQ(file_bytes(path), live_bytes);  // nothing lost
            continue;
        }
        // Each import starts from the live collection as it was.
        const fs::path keep = dir / "keep.db";
        fs::remove(keep);
        export_database(*db, path, keep);
        check_import_source(source, path);
        import_database(db, path, backups, source);
        kept.replace();
        tracks = TrackStore(db.get(), &kept);
        crates = CrateStore(db.get(), &kept);
        EXPECT_EQ(tracks.track(1)->artist, "Imported");
        if (std::string(c.name) == "no crate tables") {
            EXPECT_TRUE(crates.crates().empty());  // created on opening, empty
        } else {
            ASSERT_EQ(crates.crates().size(), 1u);
            const auto list = crates.records(1);
            ASSERT_EQ(list.size(), 1u);
            EXPECT_TRUE(list[0].packed);
            EXPECT_EQ(list[0].track_ids, (std::vector<std::int64_t>{1}));
        }
        // Back to the live collection, crates and all, through export and import.
        import_database(db, path, backups, keep);
        kept.replace();
        tracks = TrackStore(db.get(), &kept);
        crates = CrateStore(db.get(), &kept);
        ASSERT_EQ(crates.crates().size(), 1u);
        EXPECT_EQ(crates.crates()[0].name, "Mine");
        EXPECT_TRUE(crates.records(crate)[0].packed);
    }
}

TEST_F(CrateStoreTest, ABagOfSeventyFiveRecordsOfAGeneratedLibraryIsPulledInShelfOrderAcrossExportImportAndReopen)
{
    // 5,000 records: every fifth one of a release, the others by artist and album, two
    // to four tracks each, on shelves "A1" to "Z40" (some with leading zeros and another
    // case), some without a place.
    std::mt19937 random(35);
    std::vector<std::int64_t> first_tracks;
    db->exec("PRAGMA synchronous = OFF");  // a scratch file
    {
        for (int r = 0; r < 5000; ++r) {
            std::string location;
            if (random() % 10) {
                location = std::string(1, static_cast<char>((random() % 2 ? 'A' : 'a') + random() % 26)) +
                           (random() % 5 ? "" : "0") + std::to_string(1 + random() % 40);
            }
            const std::string artist = "Artist " + std::to_string(r % 700);
            const std::string album = "Album " + std::to_string(r);
            std::vector<Track> album_tracks;
            for (int t = 0, n = 2 + static_cast<int>(random() % 3); t < n; ++t)
                album_tracks.push_back(on_album(artist.c_str(), album.c_str(), "T", location.c_str()));
            const auto ids = r % 5 == 0 ? tracks.insert_album(album_tracks, ReleaseLink{100000 + r, "{}"})
                                        : tracks.insert_album(album_tracks, std::nullopt);
            first_tracks.push_back(ids.front());
        }
    }
    const std::int64_t bag = crates.create("Saturday");
    std::vector<std::int64_t> picked;
    std::sample(first_tracks.begin(), first_tracks.end(), std::back_inserter(picked), 75, random);
    std::shuffle(picked.begin(), picked.end(), random);
    ASSERT_EQ(crates.add_records_of_tracks(bag, picked), 75);
    crates.set_bag_date(bag, QDate(2027, 3, 6));
    for (int i = 0; i < 75; i += 3)
        crates.set_packed(bag, crates.records(bag)[static_cast<std::size_t>(i)].key, true);

    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const auto pull = crates.pull_list(bag);
        EXPECT_EQ(pull.size(), 75u);
        std::set<std::string> once;
        std::set<std::int64_t> firsts;
        for (const CrateRecord& r : pull) {
            once.insert(r.key);
            firsts.insert(r.track_ids.front());
        }
        EXPECT_EQ(once.size(), 75u);
        EXPECT_EQ(firsts, std::set<std::int64_t>(picked.begin(), picked.end()));
        for (std::size_t i = 1; i < pull.size(); ++i)
            EXPECT_LE(location_order::compare(pull[i - 1].location, pull[i].location), 0) << i;
        const auto unplaced = std::find_if(pull.begin(), pull.end(), [](const CrateRecord& r) { return r.unplaced(); });
        EXPECT_TRUE(std::all_of(unplaced, pull.end(), [](const CrateRecord& r) { return r.unplaced(); }));
        EXPECT_EQ(crates.out_in_bags().size(), 25u);
        return keys_of(pull);
    };
    const auto keys = check("as made");

    const fs::path exported = dir / "exported.db";
    export_database(*db, path, exported);
    reset_database(*db);
    kept.replace();
    EXPECT_TRUE(crates.crates().empty());
    import_database(db, path, dir / "data" / "backups", exported);
    kept.replace();
    tracks = TrackStore(db.get(), &kept);
    crates = CrateStore(db.get(), &kept);
    EXPECT_EQ(check("imported"), keys);
    reopen();
    EXPECT_EQ(check("reopened"), keys);
}
