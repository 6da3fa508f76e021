// The in-memory listing against the database engine's own query: same tracks, same
// order, for searches that exercise LIKE's wildcards and case rules.

#include "library/generated_collection.h"
#include "library/track_rows.h"
#include "pages/library/library_model.h"
#include "store/database.h"
#include "support/temp_dir.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr const char* ORDER_BY = " ORDER BY bpm IS NULL, bpm, artist COLLATE NOCASE, title COLLATE NOCASE";

// The listing as the SQL query gives it, then the title filters applied the plain way
// (lower-case the whole title, look for the words).
std::vector<std::int64_t> sql_listing(SQLite::Database& db, const QString& search, bool remix, bool twelve)
{
    const QString term = search.trimmed();
    std::string sql = "SELECT id, title FROM tracks";
    if (!term.isEmpty())
        sql += " WHERE artist LIKE ?1 OR title LIKE ?1 OR album LIKE ?1 OR CAST(bpm AS TEXT) LIKE ?1"
               " OR side LIKE ?1 OR genre LIKE ?1 OR notes LIKE ?1";
    sql += ORDER_BY;
    SQLite::Statement query(db, sql);
    if (!term.isEmpty())
        query.bind(1, ("%" + term + "%").toStdString());
    std::vector<std::int64_t> ids;
    while (query.executeStep()) {
        const QString title = QString::fromUtf8(query.getColumn(1).getText()).toLower();
        if ((remix || twelve) && !((remix && title.contains("remix")) || (twelve && title.contains("12\""))))
            continue;
        ids.push_back(query.getColumn(0).getInt64());
    }
    return ids;
}

std::vector<std::int64_t> memory_listing(const LibraryCollection& collection, const QString& search, bool remix,
                                         bool twelve)
{
    std::vector<std::int64_t> ids;
    for (int row : collection.filter(search.trimmed(), remix, twelve))
        ids.push_back(collection.id(row));
    return ids;
}

}  // namespace

TEST(LibrarySearch, MatchesTheEnginesQueryOnAGeneratedCollection)
{
    TempDir dir;
    auto db = database_connect(dir / "vinyl.db");
    generate_collection(*db, {.tracks = 4000, .seed = 7, .release_share = 0.05, .release_bytes = 600});
    const auto collection = LibraryCollection::load(db->getHandle());
    ASSERT_EQ(collection->size(), 4000);

    const char* const terms[] = {"",   "0",  "_",     "%",       "ö",          "Ö",         "REMIX",  "Remix",
                                 "  remix  ", "12\"", "a_b", "100%", "128.0", "5",          "Pop & Dance", "Same Title",
                                 "é",  "szÉ", "\n",   "deep soul", ".",         ".25",       ".0",     "no such thing anywhere"};
    for (const char* term : terms) {
        for (auto [remix, twelve] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
            SCOPED_TRACE(testing::Message() << "search '" << term << "' remix " << remix << " twelve " << twelve);
            const QString search = QString::fromUtf8(term);
            EXPECT_EQ(memory_listing(*collection, search, remix, twelve), sql_listing(*db, search, remix, twelve));
        }
    }
    // The table holds what the cases are about.
    EXPECT_TRUE(memory_listing(*collection, "no such thing anywhere", false, false).empty());
    EXPECT_EQ(memory_listing(*collection, "_", false, false).size(), 4000u);
    EXPECT_EQ(memory_listing(*collection, "%", false, false).size(), 4000u);
    EXPECT_LT(memory_listing(*collection, "Ö", false, false).size(), memory_listing(*collection, "ö", false, false).size());
}

TEST(LibrarySearch, LikeRulesOnChosenTracks)
{
    TempDir dir;
    auto db = database_connect(dir / "vinyl.db");
    const auto whole = insert_track(*db, {"Artist One", "Night Drive", 128.0});
    const auto half = insert_track(*db, {"Artist Two", "Sunrise", 127.5});
    const auto upper = insert_track(*db, {"Band", "Track REMIX", 99.25});
    const auto accented = insert_track(*db, {"Öcsi", "Dal", std::nullopt});
    const auto lower_accent = insert_track(*db, {"zöld", "Dal", std::nullopt, "", "ö in the note"});
    const auto collection = LibraryCollection::load(db->getHandle());

    auto ids = [&](const char* term) { return memory_listing(*collection, QString::fromUtf8(term), false, false); };
    // A whole-number tempo reads 128.0, so "0" finds it; 127.5 has no 0.
    EXPECT_EQ(ids("0"), (std::vector<std::int64_t>{whole}));
    EXPECT_EQ(ids("remix"), (std::vector<std::int64_t>{upper}));
    // Case folding is ASCII only: "ö" does not find "Öcsi".
    EXPECT_EQ(ids("ö"), (std::vector<std::int64_t>{lower_accent}));
    EXPECT_EQ(ids("Ö"), (std::vector<std::int64_t>{accented}));
    EXPECT_EQ(ids("  Sunrise "), (std::vector<std::int64_t>{half}));
    // Only the tempos hold a full stop; a NULL tempo has no text to match.
    EXPECT_EQ(ids("."), (std::vector<std::int64_t>{upper, half, whole}));
    // Every track, tempo order, then the tracks without one ("z" sorts before the byte of "Ö").
    EXPECT_EQ(ids("%"), (std::vector<std::int64_t>{upper, half, whole, lower_accent, accented}));
}

TEST(LibrarySearch, OrderIsTempoThenArtistThenTitleIgnoringAsciiCaseWithoutTempoLast)
{
    TempDir dir;
    auto db = database_connect(dir / "vinyl.db");
    const auto none_b = insert_track(*db, {"b", "z", std::nullopt});
    const auto beta = insert_track(*db, {"beta", "x", 120.0});
    const auto alpha_b = insert_track(*db, {"Alpha", "b", 120.0});
    const auto none_a = insert_track(*db, {"A", "y", std::nullopt});
    const auto alpha_a = insert_track(*db, {"alpha", "A", 120.0});
    const auto slow = insert_track(*db, {"zz", "zz", 99.25});
    const auto umlaut = insert_track(*db, {"Ärzte", "a", 120.0});  // bytes above ASCII sort after every letter
    const auto collection = LibraryCollection::load(db->getHandle());
    EXPECT_EQ(memory_listing(*collection, "", false, false),
              (std::vector<std::int64_t>{slow, alpha_a, alpha_b, beta, umlaut, none_a, none_b}));
}

TEST(LibrarySearch, TitleFilters)
{
    TempDir dir;
    auto db = database_connect(dir / "vinyl.db");
    const auto remix = insert_track(*db, {"A", "Song (Remix)", 120.0});
    const auto twelve = insert_track(*db, {"B", "Song 12\" Version", 121.0});
    insert_track(*db, {"C", "Song 12 Inch", 122.0});
    insert_track(*db, {"D", "Song 12” Mix", 123.0});  // typographic quote
    insert_track(*db, {"E", "Plain", 124.0});
    const auto shouting = insert_track(*db, {"F", "SONG REMIX", 125.0});
    const auto collection = LibraryCollection::load(db->getHandle());
    EXPECT_EQ(memory_listing(*collection, "", true, false), (std::vector<std::int64_t>{remix, shouting}));
    EXPECT_EQ(memory_listing(*collection, "", false, true), (std::vector<std::int64_t>{twelve}));
    EXPECT_EQ(memory_listing(*collection, "", true, true), (std::vector<std::int64_t>{remix, twelve, shouting}));
    // Filters narrow the search result.
    EXPECT_EQ(memory_listing(*collection, "F", true, true), (std::vector<std::int64_t>{shouting}));
}

TEST(LibrarySearch, CellValues)
{
    TempDir dir;
    auto db = database_connect(dir / "vinyl.db");
    insert_track(*db, {"A", "Whole", 128.0, "House", "", "LP", "A1", "33⅓"});
    insert_track(*db, {"B", "Quarter", 99.25, "", "note", "", "", "45"});
    insert_track(*db, {"C", "None", std::nullopt});
    LibraryModel model;
    model.set_collection(LibraryCollection::load(db->getHandle()));
    ASSERT_EQ(model.rowCount(), 3);
    // Rows in tempo order: 99.25, 128, none.
    EXPECT_EQ(model.cell_value(0, ColBpm), "99.25");
    EXPECT_EQ(model.cell_value(1, ColBpm), "128");
    EXPECT_EQ(model.cell_value(2, ColBpm), "—");
    EXPECT_EQ(model.cell_value(1, ColRpm), "33⅓");
    EXPECT_EQ(model.cell_value(1, ColNote), "—");
    EXPECT_EQ(model.cell_value(0, ColNote), "note");
    EXPECT_EQ(model.cell_value(0, ColAlbum), "—");
    EXPECT_EQ(model.cell_value(1, ColPosition), "A1");
    EXPECT_EQ(model.cell_value(2, ColGenre), "—");
    EXPECT_EQ(model.total(), 3);
    model.apply_filter("Whole", false, false);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.total(), 3);
}

TEST(LibrarySearch, TemposStoredAsIntegersOrTextFollowTheEngine)
{
    // A file whose tempo column has no type keeps integers and texts as they were written.
    TempDir dir;
    {
        SQLite::Database raw((dir / "vinyl.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec("CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, artist TEXT NOT NULL,"
                 " title TEXT NOT NULL, album TEXT NOT NULL DEFAULT '', bpm, side TEXT NOT NULL DEFAULT '',"
                 " genre TEXT NOT NULL DEFAULT '', location TEXT NOT NULL DEFAULT '',"
                 " notes TEXT NOT NULL DEFAULT '')");
        raw.exec("INSERT INTO tracks (artist, title, bpm) VALUES ('a', 'int', 128), ('b', 'real', 127.5),"
                 " ('c', 'text', '130 approx'), ('d', 'none', NULL), ('e', 'real whole', 128.0),"
                 " ('f', 'blob', x'3132'), ('g', 'negative', -1)");
    }
    auto db = database_connect(dir / "vinyl.db");
    const auto collection = LibraryCollection::load(db->getHandle());
    for (const char* term : {"", "128", "128.0", "1", ".", "approx", "12", "-"}) {
        SCOPED_TRACE(term);
        EXPECT_EQ(memory_listing(*collection, term, false, false), sql_listing(*db, term, false, false));
    }
    LibraryModel model;
    model.set_collection(collection);
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.cell_value(row, ColBpm);
    EXPECT_EQ(shown, (QStringList{"-1", "127.5", "128", "128", "130 approx", "12", "—"}));
}

TEST(LibrarySearch, TracksWithAnyIdAreListed)
{
    // An imported file may number its tracks freely: far apart, or below zero.
    TempDir dir;
    auto db = database_connect(dir / "vinyl.db");
    db->exec("INSERT INTO tracks (id, artist, title, bpm) VALUES (1000000000000, 'far', 'a', 120.0),"
             " (-5, 'below', 'b', 121.0), (9223372036854775807, 'last', 'c', NULL)");
    const auto collection = LibraryCollection::load(db->getHandle());
    EXPECT_EQ(memory_listing(*collection, "", false, false),
              (std::vector<std::int64_t>{1000000000000, -5, 9223372036854775807}));
}

TEST(LibrarySearch, EmptyNullAndNulLeadingNamesOrderAndMatchAsTheEngineDoes)
{
    // An older or foreign file may hold NULL names; '' is allowed by the schema, and a
    // text may begin with (or hold) a NUL byte. Sorting such names once read past
    // the end of a shift, so each kind sits among ordinary ones at the same tempo.
    TempDir dir;
    {
        SQLite::Database raw((dir / "vinyl.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec("CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, artist TEXT, title TEXT,"
                 " album TEXT, bpm REAL, side TEXT, genre TEXT, location TEXT, notes TEXT)");
        raw.exec("INSERT INTO tracks (artist, title, album, bpm, side, genre, notes) VALUES"
                 " ('b', '', '', 120, '', '', ''),"
                 " (NULL, 'x', '', 120, '', '', ''),"
                 " ('', NULL, '', 120, '', '', ''),"
                 " ('', '', '', 120, '', '', ''),"
                 " (NULL, NULL, NULL, 120, NULL, NULL, NULL),"
                 " (CAST(x'00' AS TEXT), 'nul', '', 120, '', '', ''),"
                 " (CAST(x'0061' AS TEXT), 'nul a', '', 120, '', '', ''),"
                 " (CAST(x'610062' AS TEXT), 'a nul b', '', 120, '', '', ''),"
                 " (CAST(x'610062' AS TEXT), 'a nul b', '', 120, '', '', ''),"
                 " ('A', '', '', 120, '', '', ''),"
                 " ('a', NULL, '', 120, '', '', ''),"
                 " ('abcdefghij', 'long', '', 120, '', '', ''),"
                 " ('ABCDEFGHIJK', 'longer', '', 120, '', '', ''),"
                 " (NULL, '', '', NULL, '', '', ''),"
                 " ('', '', '', NULL, '', '', '')");
    }
    auto db = database_connect(dir / "vinyl.db");
    const auto collection = LibraryCollection::load(db->getHandle());
    for (const char* term : {"", "%", "_", "a", "nul", "x"}) {
        SCOPED_TRACE(term);
        EXPECT_EQ(memory_listing(*collection, term, false, false), sql_listing(*db, term, false, false));
    }
    // "_" needs one character somewhere: the two rows without a tempo and with only
    // empty or NULL texts are left out.
    EXPECT_EQ(memory_listing(*collection, "%", false, false).size(), 15u);
    EXPECT_EQ(memory_listing(*collection, "_", false, false).size(), 13u);
}

TEST(LibrarySearch, LongNamesOrderByTheirFirstEightBytesAsTheEngineDoes)
{
    // The first eight bytes of a name are taken at once where it has eight or more: each
    // byte at the edges of A-Z and of ASCII, at the start and in the middle, in a text
    // and in a BLOB, and after a NUL among the eight (where NOCASE stops reading), beside
    // each other at one tempo. Titles differ where the names tie.
    const char* const bytes[] = {"00", "01", "3f", "40", "41", "4d", "5a", "5b", "5f", "60",
                                 "61", "6d", "7a", "7b", "7f", "80", "c3", "ff"};
    std::string rows;
    int n = 0;
    const auto add = [&](const std::string& hex, bool blob) {
        const std::string name = blob ? "x'" + hex + "'" : "CAST(x'" + hex + "' AS TEXT)";
        rows += (rows.empty() ? " (" : ", (") + name + ", 't" + std::to_string(n++) + "', '', 120, '', '', '')";
    };
    for (const char* b : bytes) {
        for (const bool blob : {false, true}) {
            add(std::string(b) + "7878787878787878", blob);   // first of nine
            add("414243" + std::string(b) + "7a7a7a7a", blob);  // fourth of eight
            add("616263" + std::string(b) + "7a7a7a7a7a", blob);
            add("6162636465" + std::string("00") + b + "7a", blob);  // after a NUL
        }
    }
    TempDir dir;
    {
        SQLite::Database raw((dir / "vinyl.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec("CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, artist, title, album, bpm, side,"
                 " genre, location, notes)");
        raw.exec("INSERT INTO tracks (artist, title, album, bpm, side, genre, notes) VALUES" + rows);
    }
    auto db = database_connect(dir / "vinyl.db");
    const auto collection = LibraryCollection::load(db->getHandle());
    ASSERT_EQ(collection->track_count(), n);
    EXPECT_EQ(memory_listing(*collection, "", false, false), sql_listing(*db, "", false, false));
}

TEST(LibrarySearch, ValuesOfEveryStorageClassListAsTheEnginesQueryListsThem)
{
    // Files another tool wrote: BLOBs in text columns, numbers where names belong,
    // texts and BLOBs among the tempos, integer tempos beyond 2^53 beside the reals
    // next to them. Once with the columns typed as this program creates them (a text
    // column turns numbers into texts, the tempo column turns integers and numeric
    // texts into reals, BLOBs stay), once without types (every value keeps its class).
    // Each among a generated collection, under every search of the table.
    const char* const schemas[] = {
        "CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, artist TEXT NOT NULL, title TEXT NOT NULL,"
        " album TEXT NOT NULL DEFAULT '', bpm REAL, side TEXT NOT NULL DEFAULT '', genre TEXT NOT NULL DEFAULT '',"
        " location TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, artist, title, album, bpm, side, genre,"
        " location, notes)",
    };
    // (artist, title, album, bpm, side, genre, notes)
    const char* const foreign_rows =
        "INSERT INTO tracks (artist, title, album, bpm, side, genre, notes) VALUES"
        // Names of every class at one tempo: numbers by value, then texts, then BLOBs.
        " (42, 'int 42', '', 120, '', '', ''), (7, 'int 7', '', 120, '', '', ''),"
        " (-3, 'int -3', '', 120, '', '', ''), (2.5, 'real 2.5', '', 120, '', '', ''),"
        " (1000.0, 'real 1000', '', 120, '', '', ''),"
        " (9007199254740993, 'int 2^53+1', '', 120, '', '', ''),"
        " (9007199254740992.0, 'real 2^53', '', 120, '', '', ''),"
        " (9007199254740992, 'int 2^53', '', 120, '', '', ''),"
        " ('42', 'text 42', '', 120, '', '', ''), ('7', 'text 7', '', 120, '', '', ''),"
        " ('abc', 'text abc', '', 120, '', '', ''), ('ABD', 'text ABD', '', 120, '', '', ''),"
        " (x'41424344', 'blob ABCD', '', 120, '', '', ''), (x'616263', 'blob abc', '', 120, '', '', ''),"
        " (x'00', 'blob nul', '', 120, '', '', ''), (x'ff', 'blob ff', '', 120, '', '', ''),"
        " (x'', 'blob empty', '', 120, '', '', ''), (x'6162', 'blob ab', '', 120, '', '', ''),"
        // Titles of every class under one name.
        " ('same', 5, '', 121, '', '', ''), ('same', 4.5, '', 121, '', '', ''),"
        " ('same', 'Text', '', 121, '', '', ''), ('same', x'746578740031', '', 121, '', '', ''),"
        " ('same', x'52454D4958', '', 121, '', '', ''), ('same', '12\"', '', 121, '', '', ''),"
        // Tempos of every class.
        " ('a', 'tempo 2^53+1', '', 9007199254740993, '', '', ''),"
        " ('b', 'tempo real 2^53', '', 9007199254740992.0, '', '', ''),"
        " ('c', 'tempo int 2^53', '', 9007199254740992, '', '', ''),"
        " ('d', 'tempo 2^53+2', '', 9007199254740994, '', '', ''),"
        " ('e', 'tempo -(2^53+1)', '', -9007199254740993, '', '', ''),"
        " ('f', 'tempo -2^53', '', -9007199254740992.0, '', '', ''),"
        " ('g', 'tempo max', '', 9223372036854775807, '', '', ''),"
        " ('h', 'tempo 2^63', '', 9223372036854775807.0, '', '', ''),"
        " ('i', 'tempo min', '', -9223372036854775808, '', '', ''),"
        " ('j', 'tempo inf', '', 1e999, '', '', ''), ('k', 'tempo -inf', '', -1e999, '', '', ''),"
        " ('l', 'tempo 120.5', '', 120.5, '', '', ''), ('m', 'tempo text 120', '', '120', '', '', ''),"
        " ('n', 'tempo text', '', '130 approx', '', '', ''), ('o', 'tempo blob', '', x'313230', '', '', ''),"
        " ('p', 'tempo empty blob', '', x'', '', '', ''), ('q', 'tempo zero', '', 0, '', '', ''),"
        " ('r', 'tempo -0', '', -0.0, '', '', ''),"
        // Other searched fields of other classes.
        " ('s', 't', x'616C62756D', 122, 12, 3.25, x'6E6F7465')";

    for (const char* schema : schemas) {
        SCOPED_TRACE(schema);
        TempDir dir;
        {
            SQLite::Database raw((dir / "vinyl.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            raw.exec(schema);
        }
        auto db = database_connect(dir / "vinyl.db");
        generate_collection(*db, {.tracks = 1500, .seed = 3, .release_share = 0, .release_bytes = 0});
        db->exec(foreign_rows);
        // The file holds the classes the cases are about.
        EXPECT_GE(db->execAndGet("SELECT count(*) FROM tracks WHERE typeof(artist) = 'blob'").getInt(), 6);
        EXPECT_GE(db->execAndGet("SELECT count(*) FROM tracks WHERE typeof(bpm) = 'text'").getInt(), 1);
        const auto collection = LibraryCollection::load(db->getHandle());

        for (const char* term : {"", "abc", "ABCD", "ab", "42", "7", "2.5", "1000", "9007", "992", "e+", "120",
                                 "approx", "Inf", "blob", "-", "12", "3.25", "album", "note", "text", "remix", "0",
                                 "_", "%", "xandre"}) {
            for (auto [remix, twelve] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
                SCOPED_TRACE(testing::Message() << "search '" << term << "' remix " << remix << " twelve " << twelve);
                EXPECT_EQ(memory_listing(*collection, term, remix, twelve), sql_listing(*db, term, remix, twelve));
            }
        }
    }
}
