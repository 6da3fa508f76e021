#include "store/database.h"
#include "store/track_store.h"
#include "support/temp_dir.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> track_columns(SQLite::Database& db)
{
    std::vector<std::string> names;
    // Ordering by cid gives the columns in table order, so a column appended by an upgrade can be
    // told from one placed by CREATE TABLE. A table that does not exist gives an empty list.
    SQLite::Statement q(db, "SELECT name FROM pragma_table_info('tracks') ORDER BY cid");
    while (q.executeStep())
        names.push_back(q.getColumn(0).getString());
    return names;
}

// SQLite keeps the CREATE text of each table, and ALTER TABLE ADD COLUMN changes it, so comparing
// this text also reveals an added column. A missing table gives an empty string instead of an
// exception.
std::string table_sql(SQLite::Database& db, const char* table)
{
    SQLite::Statement q(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
    q.bind(1, table);
    return q.executeStep() ? q.getColumn(0).getString() : std::string();
}

std::int64_t insert_track(SQLite::Database& db, const char* artist, const char* title)
{
    // The columns are named because their order differs between new and upgraded files. The tempo
    // is a real NULL, which NullTempoIsStoredAsNull relies on.
    SQLite::Statement q(db, "INSERT INTO tracks (artist, title, album, bpm, side, genre, rpm, notes) "
                            "VALUES (?, ?, '', NULL, '', '', '45', '')");
    q.bind(1, artist);
    q.bind(2, title);
    q.exec();
    return db.getLastInsertRowid();
}

}  // namespace

TEST(Database, FirstStartCreatesFolderAndSchemaWithNotesBeforeRpm)
{
    TempDir tmp;
    const auto path = tmp / "deep" / "nested" / "vinyl.db";
    auto db = database_connect(path);
    ASSERT_TRUE(std::filesystem::exists(path));
    // Here notes comes before rpm, while an upgraded file ends with rpm, notes. Code that reads
    // columns by position would mix the two up.
    EXPECT_EQ(track_columns(*db), (std::vector<std::string>{"id", "artist", "title", "album", "bpm", "side",
                                                             "genre", "location", "notes", "rpm"}));
    EXPECT_NE(table_sql(*db, "discogs_track_metadata").find("release_json TEXT NOT NULL"), std::string::npos);
    EXPECT_NE(table_sql(*db, "tracks").find("AUTOINCREMENT"), std::string::npos);
}

TEST(Database, ReopeningChangesNothing)
{
    TempDir tmp;
    const auto path = tmp / "vinyl.db";
    std::string tracks_before, meta_before;
    {
        // The block closes the first connection, so the connect below really reopens the file.
        auto db = database_connect(path);
        insert_track(*db, "A", "B");
        tracks_before = table_sql(*db, "tracks");
        meta_before = table_sql(*db, "discogs_track_metadata");
    }
    auto db = database_connect(path);
    EXPECT_EQ(table_sql(*db, "tracks"), tracks_before);
    EXPECT_EQ(table_sql(*db, "discogs_track_metadata"), meta_before);
    EXPECT_EQ(db->execAndGet("SELECT COUNT(*) FROM tracks").getInt(), 1);
}

TEST(Database, OldFileGainsRpmThenNotesThenLocationAndKeepsItsRows)
{
    TempDir tmp;
    const auto path = tmp / "vinyl.db";
    {
        SQLite::Database old(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec("CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, artist TEXT NOT NULL, "
                 "title TEXT NOT NULL, album TEXT NOT NULL DEFAULT '', bpm REAL, side TEXT NOT NULL DEFAULT '', "
                 "genre TEXT NOT NULL DEFAULT '')");
        old.exec("INSERT INTO tracks (artist, title, bpm) VALUES ('Old', 'Row', 120.5)");
    }
    auto db = database_connect(path);
    EXPECT_EQ(track_columns(*db),
              (std::vector<std::string>{"id", "artist", "title", "album", "bpm", "side", "genre", "rpm", "notes",
                                        "location"}));
    SQLite::Statement q(*db, "SELECT artist, bpm, rpm, notes, location FROM tracks");
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(q.getColumn(0).getString(), "Old");
    EXPECT_DOUBLE_EQ(q.getColumn(1).getDouble(), 120.5);
    EXPECT_EQ(q.getColumn(2).getString(), "");
    EXPECT_EQ(q.getColumn(3).getString(), "");
    EXPECT_EQ(q.getColumn(4).getString(), "");
    EXPECT_FALSE(q.getColumn(2).isNull());
    // The release, key and crate tables are created for an old file as well.
    EXPECT_FALSE(table_sql(*db, "crates").empty());
    EXPECT_FALSE(table_sql(*db, "crate_records").empty());
    EXPECT_FALSE(table_sql(*db, "discogs_track_metadata").empty());
    EXPECT_NE(table_sql(*db, "track_keys").find("CHECK (key BETWEEN 0 AND 23)"), std::string::npos);
    EXPECT_EQ(db->execAndGet("SELECT COUNT(*) FROM track_keys").getInt(), 0);
}

TEST(Database, DeletedIdsAreNeverReusedAndReleaseRowGoesWithTrack)
{
    TempDir tmp;
    auto db = database_connect(tmp / "vinyl.db");
    insert_track(*db, "A", "1");
    // The highest id is the one to delete: without AUTOINCREMENT SQLite takes the largest id plus
    // one, so with rows 1 and 2, removing 2 would hand out 2 again.
    const auto highest = insert_track(*db, "A", "2");
    SQLite::Statement link(*db, "INSERT INTO discogs_track_metadata (track_id, release_id, release_json) VALUES (?, 7, '{}')");
    link.bind(1, static_cast<int64_t>(highest));
    link.exec();

    TrackStore(db.get()).remove(highest);
    EXPECT_EQ(db->execAndGet("SELECT COUNT(*) FROM discogs_track_metadata").getInt(), 0);
    EXPECT_EQ(db->execAndGet("SELECT COUNT(*) FROM tracks").getInt(), 1);
    EXPECT_GT(insert_track(*db, "A", "3"), highest);
}

TEST(Database, NullTempoIsStoredAsNull)
{
    TempDir tmp;
    auto db = database_connect(tmp / "vinyl.db");
    insert_track(*db, "A", "B");
    EXPECT_TRUE(db->execAndGet("SELECT bpm FROM tracks").isNull());
}

TEST(Database, UnopenableFileIsAnError)
{
    TempDir tmp;
    {
        // The block closes the stream, so all 4096 bytes are on disk before the connect.
        std::ofstream junk(tmp / "vinyl.db", std::ios::binary);
        junk << std::string(4096, 'x');
    }
    EXPECT_THROW(database_connect(tmp / "vinyl.db"), SQLite::Exception);
    // A folder where the database file should be.
    std::filesystem::create_directories(tmp / "dir" / "vinyl.db");
    EXPECT_ANY_THROW(database_connect(tmp / "dir" / "vinyl.db"));
}

TEST(Database, FileMissingRequiredColumnsIsRefusedUnchanged)
{
    const struct {
        const char* name;
        const char* schema;
        const char* missing;
    } cases[] = {
        {"no title", "CREATE TABLE tracks (id INTEGER PRIMARY KEY, artist TEXT, bpm REAL, album TEXT, side TEXT,"
                     " genre TEXT)", "title"},
        {"foreign table", "CREATE TABLE tracks (name TEXT, length INTEGER)", "id, artist, title"},
        {"bad release table", "CREATE TABLE discogs_track_metadata (track_id INTEGER PRIMARY KEY, data TEXT)",
         "release_id, release_json"},
        {"foreign key table", "CREATE TABLE track_keys (track_id INTEGER PRIMARY KEY, tonic TEXT)", "columns: key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const auto path = tmp / "vinyl.db";
        {
            SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            raw.exec(c.schema);
        }
        std::ifstream before_in(path, std::ios::binary);
        const std::string before((std::istreambuf_iterator<char>(before_in)), {});
        try {
            database_connect(path);
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.missing), std::string::npos) << e.what();
        }
        std::ifstream after_in(path, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(after_in)), {});
        EXPECT_EQ(after, before);
    }
}
