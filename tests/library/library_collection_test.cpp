// The fast in-memory search and the update of a kept listing against the plain rules:
// filter() must list exactly what the engine's LIKE query lists, and updated() must
// give what load() gives, on files whose values another tool may have written.

#include "library/generated_collection.h"
#include "library/track_rows.h"
#include "store/database.h"
#include "store/library_collection.h"
#include "store/listing_snapshot.h"
#include "support/temp_dir.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Loop counts below are divided by this value: 600 / SCALE tracks become 200 and 40 / SCALE rounds
// become 13. It must stay a positive divisor.
constexpr int SCALE = 3;  // the sanitizers run the same cases on smaller collections
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the address sanitizer through __has_feature, GCC through the macro above. The
// check sits in an #if of its own because a preprocessor without __has_feature could not parse the
// call, even behind a defined() test on the same line.
constexpr int SCALE = 3;
#else
constexpr int SCALE = 1;
#endif
#else
constexpr int SCALE = 1;
#endif

// Without column types every value keeps the storage class it was written with; the
// key table of such a file checks nothing either, as another tool's might not.
constexpr const char* UNTYPED_TRACKS =
    "CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, artist, title, album, bpm, side, genre,"
    " location, notes)";
constexpr const char* UNTYPED_KEYS = "CREATE TABLE track_keys (track_id INTEGER PRIMARY KEY, key)";

std::unique_ptr<SQLite::Database> untyped_database(const std::filesystem::path& path)
{
    {
        SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec(UNTYPED_TRACKS);
        raw.exec(UNTYPED_KEYS);
    }
    auto db = database_connect(path);
    db->exec("PRAGMA synchronous = OFF");  // a scratch file: writes need not reach the disk
    return db;
}

// The reference: the engine's own query.
std::vector<std::int64_t> sql_ids(SQLite::Database& db, const std::string& term)
{
    std::string sql = "SELECT id FROM tracks";
    // An empty term leaves the WHERE clause out instead of searching for '%%': NULL LIKE '%%' is
    // not true, so a track with NULL in all seven columns would be missing from the full listing.
    // The location column is not searched.
    if (!term.empty())
        sql += " WHERE artist LIKE ?1 OR title LIKE ?1 OR album LIKE ?1 OR CAST(bpm AS TEXT) LIKE ?1"
               " OR side LIKE ?1 OR genre LIKE ?1 OR notes LIKE ?1";
    // SQLite sorts NULL before every other value. The leading key is 0 for a track with a tempo
    // and 1 for one without, which puts the tracks without a tempo last.
    sql += " ORDER BY bpm IS NULL, bpm, artist COLLATE NOCASE, title COLLATE NOCASE";
    SQLite::Statement query(db, sql);
    // The parameter exists only when the WHERE clause was added, and binding one that the
    // statement lacks throws. The term is not escaped, so a '%' or '_' in it stays a wildcard, and
    // filter() has to treat them the same way: "a%b" also finds an a with a b somewhere after it.
    if (!term.empty())
        query.bind(1, "%" + term + "%");
    std::vector<std::int64_t> ids;
    while (query.executeStep())
        ids.push_back(query.getColumn(0).getInt64());
    return ids;
}

// filter() gives row numbers inside the collection. They are turned into database ids here so that
// the result, order included, can be compared with sql_ids().
std::vector<std::int64_t> fast_ids(const LibraryCollection& collection, const std::string& term)
{
    std::vector<std::int64_t> ids;
    for (int row : collection.filter(QString::fromStdString(term), false, false))
        ids.push_back(collection.id(row));
    return ids;
}

// Values a careless listing chokes on, as SQL expressions.
const std::vector<std::string> HOSTILE = {
    "NULL", "''", "'a'", "'Alexandre'", "'ALEXANDRE'", "'Straße'", "'STRASSE'", "'İstanbul'", "'istanbul'",
    "'ıi'", "'ΣΊΣΥΦΟΣ σίσυφος ς'", "'Дом ДОМ дом'", "'Crème brûlée'",
    "'Cre' || char(0x300) || 'me'",                    // combining grave accent
    "'Ǆ ǅ ǆ'", "'ﬁ'", "'K'",                          // title-case letter, ligature, Kelvin sign
    "x'00414243'", "x'41004243'", "x'c3a9'", "x'ff'", "x''",  // BLOBs, with NUL bytes
    "CAST(x'41004243' AS TEXT)",                       // a text with a NUL inside
    "CAST(x'c3a9a9' AS TEXT)", "CAST(x'c181' AS TEXT)", "CAST(x'eda080' AS TEXT)",  // odd UTF-8
    "CAST(x'efbfbf' AS TEXT)", "CAST(x'efbfbd' AS TEXT)", "CAST(x'f4908080' AS TEXT)", "CAST(x'80414243' AS TEXT)",
    "'128'", "'128.0'", "'0012'", "128", "128.0", "99.25", "-0.0", "1e308", "9007199254740993",
    "9223372036854775807", "-9223372036854775808", "'100%'", "'a_b'", "'12\"'", "' padded '",
};

// A hostile value for `column`; NULL only where the schema allows it (a typed file
// holds no NULL names or notes, a file without types may).
std::string random_value(std::mt19937& random, const std::string& column, bool typed)
{
    // Both bounds of the distribution are inclusive, hence the size minus one.
    const std::string& value = HOSTILE[std::uniform_int_distribution<std::size_t>(0, HOSTILE.size() - 1)(random)];
    // The replacement is the SQL text '' and not an empty C++ string, because the result is pasted
    // into a statement as an expression. The tempo keeps its NULL in both kinds of file.
    return typed && column != "bpm" && value == "NULL" ? "''" : value;
}

// Key values as another tool may store them, as SQL expressions: keys, and what no key
// is (out of range, texts, reals, BLOBs). A file with the table's rules holds no NULL.
const std::vector<std::string> KEY_VALUES = {"0", "7", "12", "23", "24", "-1", "255", "'8A'", "'7'", "5.5",
                                             "x'07'", "9223372036854775807", "NULL"};

// Stores a hostile key row for track `id`, or removes its row.
void write_hostile_key(SQLite::Database& db, std::mt19937& random, std::int64_t id, bool typed)
{
    const std::string& value = KEY_VALUES[random() % KEY_VALUES.size()];
    if (value == "NULL" && (typed || random() % 2))
        db.exec("DELETE FROM track_keys WHERE track_id = " + std::to_string(id));
    else
        db.exec("INSERT OR REPLACE INTO track_keys (track_id, key) VALUES (" + std::to_string(id) + ", " + value + ")");
}

// Inserts a track of hostile values, and a hostile key row for it every other time;
// returns its id.
std::int64_t insert_hostile(SQLite::Database& db, std::mt19937& random, bool typed = false)
{
    const char* const columns[] = {"artist", "title", "album", "bpm", "side", "genre", "location", "notes"};
    std::string sql = "INSERT INTO tracks (artist, title, album, bpm, side, genre, location, notes) VALUES (";
    for (int i = 0; i < 8; ++i)
        sql += (i ? ", " : "") + random_value(random, columns[i], typed);
    db.exec(sql + ")");
    const std::int64_t id = db.getLastInsertRowid();
    if (random() % 2)
        write_hostile_key(db, random, id, typed);
    return id;
}

// Row `g` of one listing and row `w` of the other: every text, the tempo and the key alike.
void expect_row_alike(const LibraryCollection& got, int g, const LibraryCollection& want, int w)
{
    for (int f = 0; f < LibraryCollection::FieldCount; ++f) {
        const auto field = static_cast<LibraryCollection::Field>(f);
        EXPECT_STREQ(got.text(g, field), want.text(w, field));
    }
    EXPECT_EQ(got.has_bpm(g), want.has_bpm(w));
    EXPECT_EQ(got.bpm_display(g), want.bpm_display(w));
    EXPECT_EQ(got.lacks_tempo(g), want.lacks_tempo(w));
    EXPECT_EQ(got.key(g), want.key(w));
}

// The listing as the page and the chooser see it: every accessor, track by track.
void expect_same(const LibraryCollection& got, const LibraryCollection& want)
{
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(got.library_order(), want.library_order());
    for (int row = 0; row < want.size(); ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(got.id(row), want.id(row));
        expect_row_alike(got, row, want, row);
    }
    for (const char* term : {"_", "%", "a", "é", "12", "ß", "\xef\xbf\xbd"})
        EXPECT_EQ(got.filter(QString::fromUtf8(term), false, false), want.filter(QString::fromUtf8(term), false, false))
            << term;
}

// The same listing through library_order() and filter() only: rows may lie elsewhere
// (an in-place update keeps a deleted track's row as a gone one and adds rows at the end).
void expect_listed_alike(const LibraryCollection& got, const LibraryCollection& want)
{
    ASSERT_EQ(got.track_count(), want.size());
    ASSERT_EQ(got.library_order().size(), want.library_order().size());
    for (std::size_t i = 0; i < want.library_order().size(); ++i) {
        SCOPED_TRACE(i);
        const int g = got.library_order()[i], w = want.library_order()[i];
        ASSERT_EQ(got.id(g), want.id(w));
        EXPECT_FALSE(got.gone(g));
        expect_row_alike(got, g, want, w);
    }
    auto ids = [](const LibraryCollection& c, const std::vector<int>& rows) {
        std::vector<std::int64_t> out;
        for (const int row : rows)
            out.push_back(c.id(row));
        return out;
    };
    for (const char* term : {"", "_", "%", "a", "é", "12", "ß", "\xef\xbf\xbd", "shelf"}) {
        for (const auto& [remix, twelve] : {std::pair{false, false}, {true, false}, {true, true}}) {
            const QString text = QString::fromUtf8(term);
            EXPECT_EQ(ids(got, got.filter(text, remix, twelve)), ids(want, want.filter(text, remix, twelve)))
                << term << remix << twelve;
        }
    }
    EXPECT_EQ(ids(got, got.tempo_missing_first(got.library_order())),
              ids(want, want.tempo_missing_first(want.library_order())));
}

std::string stamp_of(SQLite::Database& db);

// A listing of one's own, to be brought up to date in place.
std::shared_ptr<LibraryCollection> own_listing(sqlite3* db)
{
    return std::const_pointer_cast<LibraryCollection>(LibraryCollection::load(db));
}

// Brings `listing` up to date in place, or into a copy where it cannot be.
void update_in_place(std::shared_ptr<LibraryCollection>& listing, sqlite3* db, const std::vector<std::int64_t>& ids)
{
    if (!listing->update_in_place(db, ids))
        listing = std::const_pointer_cast<LibraryCollection>(listing->updated(db, ids));
}

// Pieces of the searched texts of `rows` in `collection`, A-Z in random case: taken
// before a write to those rows, searches for what their former versions held.
std::vector<QString> pieces_of(const LibraryCollection& collection, const std::vector<int>& rows, std::mt19937& random)
{
    std::vector<QString> terms;
    for (const int row : rows) {
        const QString value = QString::fromUtf8(collection.text(
            row, static_cast<LibraryCollection::Field>(random() % LibraryCollection::SEARCHED_FIELDS)));
        if (value.size() < 2)
            continue;
        QString piece = value.mid(static_cast<qsizetype>(random() % static_cast<unsigned>(value.size() - 1)),
                                  2 + static_cast<qsizetype>(random() % 4));
        for (QChar& c : piece)
            c = random() % 2 ? c.toUpper() : c.toLower();
        terms.push_back(piece);
    }
    return terms;
}

// Every search of `terms`, whole and narrowed from the list of each shorter start of it
// (as the library's model narrows while a word is typed), lists in `got` the tracks it
// lists in `want`, in the same order.
void expect_searched_alike(const LibraryCollection& got, const LibraryCollection& want, const std::vector<QString>& terms)
{
    auto ids = [](const LibraryCollection& c, const std::vector<int>& rows) {
        std::vector<std::int64_t> out;
        for (const int row : rows)
            out.push_back(c.id(row));
        return out;
    };
    for (const QString& term : terms) {
        for (const auto& [remix, twelve] : {std::pair{false, false}, {true, true}}) {
            SCOPED_TRACE(testing::Message() << "'" << term.toStdString() << "' " << remix << twelve);
            const std::vector<std::int64_t> wanted = ids(want, want.filter(term, remix, twelve));
            EXPECT_EQ(ids(got, got.filter(term, remix, twelve)), wanted);
            if (!LibraryCollection::narrows(QString(), term))
                continue;  // a wildcard: no list to narrow
            std::vector<int> list = got.filter(QString(), remix, twelve);
            for (qsizetype length = 1; length <= term.size(); ++length)
                list = got.filter_within(list, term.left(length), remix, twelve);
            EXPECT_EQ(ids(got, list), wanted);
        }
    }
}

}  // namespace

// One collection is loaded after all inserts and serves every term in turn, so a search that left
// something behind for the next one would show up as a difference from the engine.
TEST(LibraryCollectionSearch, FastSearchListsWhatTheEnginesLikeLists)
{
    TempDir dir;
    auto db = untyped_database(dir / "vinyl.db");
    // Every hostile value once in every searched column, beside ordinary tracks.
    for (std::size_t i = 0; i < HOSTILE.size(); ++i) {
        // Each value makes two rows: one with the value as artist and a numbered title, one with
        // it in album, bpm, side, genre and notes. The numbered titles give the term "t1" several
        // hits: t1 itself and t10 to t19.
        const std::string& v = HOSTILE[i];
        db->exec("INSERT INTO tracks (artist, title, album, bpm, side, genre, notes) VALUES (" + v + ", 't" +
                 std::to_string(i) + "', '', 120, '', '', '')");
        db->exec("INSERT INTO tracks (artist, title, album, bpm, side, genre, notes) VALUES ('x', 'y', " + v + ", " + v +
                 ", " + v + ", " + v + ", " + v + ")");
    }
    // In SQLite's printf the precision of %c is a repeat count, so this artist is 1048576 letters
    // M followed by "xandre". The term "XANDRE" is found in it only by a search that reaches the
    // very end of a long text.
    db->exec("INSERT INTO tracks (artist, title, notes, bpm) VALUES (printf('%.*c', 1048576, 'M') || 'xandre', 'big',"
             " 'n', 121)");
    const auto collection = LibraryCollection::load(db->getHandle());

    // LIKE folds case for ASCII letters only: "XANDRE" finds Alexandre, but "É" does not find the
    // é in brûlée, and "SS" does not find ß. Numbers are searched by their text form, so "28."
    // finds the real 128.0 but not the integer 128.
    const char* const terms[] = {
        "a", "A", "alexandre", "XANDRE", "MM", "ß", "SS", "ss", "straße", "İ", "i", "I", "ı", "σ", "Σ", "ς", "ΣΊΣ",
        "д", "Д", "ДОМ", "é", "É", "e\xcc\x80", "\xcc\x80", "Crème", "ǅ", "ﬁ", "fi", "K", "k",
        "\xc3\xa9\xc2\xa9",  // é then a character whose continuation byte an odd text repeats
        "\xef\xbf\xbd", "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf", "ABC", "BC", "B", "128", "28.", ".0", "0012", "12", "99.2",
        "-0", "e+", "Inf", "9007199254740993", "922337203685477580", "-92", "%", "_", "100%", "a_b", "a%b", "12\"",
        "padded", "d ", "\"", "t1", "t4", "xyz no such"};
    for (const char* term : terms) {
        SCOPED_TRACE(term);
        EXPECT_EQ(fast_ids(*collection, term), sql_ids(*db, term));
    }
    // The cases hold what they are about.
    EXPECT_EQ(fast_ids(*collection, "XANDRE").size(), 5u);  // two spellings in two rows each, and the big one
    // The comparison above would also hold if both sides wrongly listed nothing, or everything.
    // This term must find nothing, and the next one must find something.
    EXPECT_TRUE(fast_ids(*collection, "xyz no such").empty());
    EXPECT_FALSE(fast_ids(*collection, "\xef\xbf\xbd").empty());
}

TEST(LibraryCollectionSearch, RandomTermsOnRandomHostileCollectionsListWhatTheEngineLists)
{
    // The seed is fixed, so a failing round and term come up again on the next run with the same
    // standard library.
    std::mt19937 random(20261215);
    // Gives 0 to n - 1. It needs n of at least 1, since the range would otherwise end before it
    // starts; callers check for empty texts and lists first.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        auto db = untyped_database(dir / "vinyl.db");
        const int tracks = 600 / SCALE;
        // One transaction around all inserts means one commit instead of one for each track.
        SQLite::Transaction writing(*db);
        for (int i = 0; i < tracks; ++i)
            insert_hostile(*db, random);
        writing.commit();
        const auto collection = LibraryCollection::load(db->getHandle());
        ASSERT_EQ(collection->size(), tracks);

        for (int t = 0; t < 400 / SCALE; ++t) {
            std::string term;
            const int kind = pick(4);
            // Two of the four kinds land here, so about half of the terms come from stored texts
            // and have a good chance of a hit. Random bytes and wildcard mixtures get a quarter
            // each.
            if (kind < 2) {
                // A piece of a stored text, letters changed in case at random.
                const int row = pick(tracks);
                const QString value = QString::fromUtf8(
                    collection->text(row, static_cast<LibraryCollection::Field>(pick(LibraryCollection::SEARCHED_FIELDS))));
                // A NULL or empty text has no position to start from, and pick(0) is not allowed,
                // so this attempt is dropped without a search.
                if (value.isEmpty())
                    continue;
                const int from = pick(static_cast<int>(value.size()));
                // mid() stops at the end of the text, so a piece may be shorter than the length
                // drawn. Changing the case of a non-ASCII letter often turns a hit into a miss,
                // and filter() has to miss it as well.
                QString piece = value.mid(from, 1 + pick(6));
                for (QChar& c : piece)
                    c = pick(2) ? c.toUpper() : c.toLower();
                term = piece.toStdString();
            } else if (kind == 2) {
                // Random bytes, read as the search box would hold them.
                std::string bytes;
                for (int i = 1 + pick(4); i > 0; --i)
                    bytes.push_back(static_cast<char>(pick(256)));
                // fromUtf8() puts U+FFFD in place of malformed bytes, so the term that reaches
                // both searches is valid UTF-8. The explicit length keeps a NUL among the random
                // bytes from cutting it short.
                term = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
            } else {
                // Letters with wildcards among them.
                const char* const pieces[] = {"a", "e", "%", "_", "12", "ß", "Д", "é", "x"};
                // One to three pieces are joined. The 9 passed to pick() is the length of the
                // array above and must change with it.
                for (int i = 1 + pick(3); i > 0; --i)
                    term += pieces[pick(9)];
            }
            // Trimming can leave nothing, for example from a single space. Both sides must then
            // list the whole collection.
            term = QString::fromStdString(term).trimmed().toStdString();
            SCOPED_TRACE(testing::Message() << "term bytes '" << term << "'");
            EXPECT_EQ(fast_ids(*collection, term), sql_ids(*db, term));
        }
    }
}

// A letter typed narrows the list of the search before it: only a search holding the
// shorter one, without wildcards, may be taken from its list, and the list taken so is
// the whole search's, with the title filters too, on hostile values.
TEST(LibraryCollectionSearch, ALongerSearchTakenFromTheShorterOnesListListsWhatTheWholeSearchLists)
{
    const struct {
        const char* wider;
        const char* narrower;
        bool narrows;
    } cases[] = {
        {"", "x", true},         {"ab", "xaby", true},  {"AB", "xaby", true},   {"ab", "XABY", true},
        {"ab", "a", false},      {"ab", "ba", false},   {"a%", "a%b", false},   {"a", "a_b", false},
        {"a_", "a_b", false},    {"é", "xé", true},     {"É", "é", false},      {"ß", "STRASSE", false},
        {"12", "12\"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryCollection::narrows(QString::fromUtf8(c.wider), QString::fromUtf8(c.narrower)), c.narrows)
            << c.wider << " / " << c.narrower;

    std::mt19937 random(20270102);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    TempDir dir;
    auto db = untyped_database(dir / "vinyl.db");
    const int tracks = 600 / SCALE;
    SQLite::Transaction writing(*db);
    for (int i = 0; i < tracks; ++i)
        insert_hostile(*db, random);
    writing.commit();
    const auto collection = LibraryCollection::load(db->getHandle());
    for (int t = 0; t < 150 / SCALE; ++t) {
        // A piece of a stored text in random letter case, typed letter by letter.
        const QString value = QString::fromUtf8(
            collection->text(pick(tracks), static_cast<LibraryCollection::Field>(pick(LibraryCollection::SEARCHED_FIELDS))));
        if (value.isEmpty())
            continue;
        QString typed = value.mid(pick(static_cast<int>(value.size())), 2 + pick(6));
        for (QChar& c : typed)
            c = pick(2) ? c.toUpper() : c.toLower();
        const bool remix = pick(4) == 0, twelve = pick(4) == 0;
        std::vector<int> list = collection->filter(QString(), remix, twelve);
        QString before;
        for (qsizetype length = 1; length <= typed.size(); ++length) {
            const QString search = typed.left(length);
            SCOPED_TRACE(testing::Message() << "'" << search.toStdString() << "' after '" << before.toStdString() << "'");
            const std::vector<int> whole = collection->filter(search, remix, twelve);
            if (LibraryCollection::narrows(before, search)) {
                EXPECT_EQ(collection->filter_within(list, search, remix, twelve), whole);
            }
            // Every row in: the whole search, whatever the text.
            EXPECT_EQ(collection->filter_within(collection->library_order(), search, remix, twelve), whole);
            list = whole;
            before = search;
        }
    }
}

// From 2^18 tracks on a search scans the texts in pieces side by side: the list is the
// engine's all the same, dense or sparse, whole or narrowed, at the pieces' edges too.
TEST(LibraryCollectionSearch, ALargeCollectionSearchedInPiecesListsWhatTheEngineLists)
{
    TempDir dir;
    auto db = database_connect(dir / "vinyl.db");
    db->exec("PRAGMA synchronous = OFF");
    generate_collection(*db, {.tracks = (1 << 18) + 1000, .seed = 7, .release_share = 0, .release_bytes = 0});
    const auto collection = LibraryCollection::load(db->getHandle());
    for (const char* term : {"a", "xandre", "Dub", "gö", "qqzzx", "A_B"}) {
        SCOPED_TRACE(term);
        EXPECT_EQ(fast_ids(*collection, term), sql_ids(*db, term));
    }
    const std::vector<int> de = collection->filter(QStringLiteral("de"), false, false);
    const std::vector<std::int64_t> want = sql_ids(*db, "deep");
    std::vector<std::int64_t> narrowed;
    for (const int row : collection->filter_within(de, QStringLiteral("deep"), false, false))
        narrowed.push_back(collection->id(row));
    EXPECT_EQ(narrowed, want);
    EXPECT_GT(want.size(), 1000u);
    EXPECT_EQ(collection->filter_within(collection->library_order(), QStringLiteral("mix"), true, false),
              collection->filter(QStringLiteral("mix"), true, false));

    // The same after writes in place: tracks renamed at the pieces' edges and inside them
    // (their former texts still lie where they were laid), one of them renamed again,
    // one of them deleted, a track added.
    auto in_place = own_listing(db->getHandle());
    (void)in_place->filter(QStringLiteral("a"), false, false);
    auto id_at = [&](int row) {
        return db->execAndGet("SELECT id FROM tracks ORDER BY id LIMIT 1 OFFSET " + std::to_string(row)).getInt64();
    };
    const std::vector<std::int64_t> renamed = {id_at(0), id_at(1 << 16), id_at((1 << 17) - 1), id_at(1 << 17),
                                               id_at(200000), id_at((1 << 18) + 999)};
    auto write = [&](const std::string& sql, const std::vector<std::int64_t>& ids) {
        db->exec(sql);
        update_in_place(in_place, db->getHandle(), ids);
    };
    std::string list;
    for (const std::int64_t id : renamed)
        list += (list.empty() ? "" : ", ") + std::to_string(id);
    write("UPDATE tracks SET artist = 'Zyxold ' || artist WHERE id IN (" + list + ")", renamed);
    write("UPDATE tracks SET artist = 'Zyxnew' WHERE id IN (" + std::to_string(renamed[1]) + ", " +
              std::to_string(renamed[4]) + ")",
          {renamed[1], renamed[4]});
    write("DELETE FROM tracks WHERE id = " + std::to_string(renamed[3]), {renamed[3]});
    db->exec("INSERT INTO tracks (artist, title, bpm) VALUES ('Zyxold added', 'Deep', 120)");
    write("", {db->getLastInsertRowid()});
    for (const char* term : {"zyxold", "ZYXNEW", "zyx", "a", "xandre", "Dub", "gö"}) {
        SCOPED_TRACE(term);
        EXPECT_EQ(fast_ids(*in_place, term), sql_ids(*db, term));
    }
    std::vector<std::int64_t> narrowed_in_place;
    for (const int row :
         in_place->filter_within(in_place->filter(QStringLiteral("zyx"), false, false), QStringLiteral("zyxold"), false, false))
        narrowed_in_place.push_back(in_place->id(row));
    EXPECT_EQ(narrowed_in_place, sql_ids(*db, "zyxold"));
    EXPECT_EQ(sql_ids(*db, "zyxold").size(), 4u);
}

// Each track's key comes with it from its track_keys row; what the table's rules do not
// allow, another tool may still have stored, and it is no key.
TEST(LibraryCollectionKeys, TheKeyIsReadWithEachTrackAndOnlyWithinTheTablesRules)
{
    TempDir dir;
    auto db = untyped_database(dir / "vinyl.db");
    const struct {
        const char* stored;  // SQL expression; nullptr: no key row
        std::optional<int> listed;
    } cases[] = {
        {"0", 0}, {"7", 7}, {"23", 23}, {nullptr, std::nullopt}, {"24", std::nullopt}, {"-1", std::nullopt},
        {"256", std::nullopt}, {"9223372036854775807", std::nullopt}, {"'7'", std::nullopt},
        {"'8A'", std::nullopt}, {"7.0", std::nullopt}, {"x'07'", std::nullopt}, {"NULL", std::nullopt},
    };
    std::map<std::int64_t, std::optional<int>> want;
    for (const auto& c : cases) {
        const std::int64_t id = insert_track(*db, {"Artist", c.stored ? c.stored : "none", 120.0});
        if (c.stored)
            db->exec("INSERT INTO track_keys (track_id, key) VALUES (" + std::to_string(id) + ", " + c.stored + ")");
        want[id] = c.listed;
    }
    // A key row whose track is gone lists nothing.
    db->exec("INSERT INTO track_keys (track_id, key) VALUES (999, 5)");
    const auto listing = LibraryCollection::load(db->getHandle());
    std::map<std::int64_t, std::optional<int>> got;
    for (int row = 0; row < listing->size(); ++row)
        got[listing->id(row)] = listing->key(row);
    EXPECT_EQ(got, want);
}

TEST(LibraryCollectionUpdate, EqualsAFreshLoadAfterEachKindOfWrite)
{
    TempDir dir;
    auto db = untyped_database(dir / "vinyl.db");
    auto insert = [&](const std::string& values) {
        db->exec("INSERT INTO tracks (artist, title, album, bpm, side, genre, notes) VALUES (" + values + ")");
        return db->getLastInsertRowid();
    };
    const auto a = insert("'Alpha', 'One', '', 120, 'A1', 'House', ''");
    const auto b = insert("'beta', 'Two', 'LP', 121.5, 'A2', '', 'n'");
    const auto c = insert("'Gamma', 'Three', '', NULL, '', '', ''");
    const auto d = insert("'delta', 'Four', '', 119, '', '', ''");
    const auto e = insert("'Echo', 'Five', '', 9007199254740993, '', '', ''");
    const auto f = insert("'Echo', 'Six', '', 9007199254740992.0, '', '', ''");
    for (int i = 0; i < 40; ++i)
        insert("'Filler " + std::to_string(i) + "', 't', '', " + std::to_string(100 + i % 30) + ", '', '', ''");

    struct Case {
        const char* name;
        std::vector<std::string> statements;
        std::vector<std::int64_t> ids;  // besides the ids of inserted rows
    };
    const std::vector<Case> cases = {
        {"insert", {"INSERT INTO tracks (artist, title, bpm) VALUES ('New', 'Track', 120)"}, {}},
        {"update that moves the track", {"UPDATE tracks SET bpm = 60 WHERE id = " + std::to_string(d)}, {d}},
        {"update of the name only", {"UPDATE tracks SET artist = 'aaa' WHERE id = " + std::to_string(b)}, {b}},
        {"tempo to a text", {"UPDATE tracks SET bpm = 'about 128' WHERE id = " + std::to_string(a)}, {a}},
        {"tempo to a BLOB", {"UPDATE tracks SET bpm = x'3132' WHERE id = " + std::to_string(b)}, {b}},
        {"tempo to NULL and back", {"UPDATE tracks SET bpm = NULL WHERE id = " + std::to_string(e),
                                    "UPDATE tracks SET bpm = 70 WHERE id = " + std::to_string(c)}, {e, c}},
        {"delete", {"DELETE FROM tracks WHERE id = " + std::to_string(f)}, {f}},
        {"several at once",
         {"DELETE FROM tracks WHERE id = " + std::to_string(a),
          "UPDATE tracks SET artist = x'00ff', title = 9007199254740995 WHERE id = " + std::to_string(b),
          "INSERT INTO tracks (artist, title, bpm) VALUES (NULL, CAST(x'c3a9a9' AS TEXT), 120)",
          "INSERT INTO tracks (id, artist, title, bpm) VALUES (" + std::to_string(f) + ", 'Between', 'ids', 120)",
          "INSERT INTO tracks (artist, title, bpm) VALUES (printf('%.*c', 1048576, 'M'), 'big', '')"},
         {a, b, f}},
        {"a key stored", {"INSERT INTO track_keys (track_id, key) VALUES (" + std::to_string(c) + ", 7)"}, {c}},
        {"a key replaced and another stored",
         {"UPDATE track_keys SET key = 23 WHERE track_id = " + std::to_string(c),
          "INSERT INTO track_keys (track_id, key) VALUES (" + std::to_string(d) + ", 0)"},
         {c, d}},
        {"a key outside the rules", {"UPDATE track_keys SET key = 'x' WHERE track_id = " + std::to_string(c)}, {c}},
        {"a key removed", {"DELETE FROM track_keys WHERE track_id = " + std::to_string(d)}, {d}},
        {"locations written",
         {"UPDATE tracks SET location = 'Shelf B / 3' WHERE id = " + std::to_string(c),
          "UPDATE tracks SET location = NULL WHERE id = " + std::to_string(d),
          "UPDATE tracks SET location = x'41320041' WHERE id = " + std::to_string(e)},
         {c, d, e}},
        {"a location cleared", {"UPDATE tracks SET location = '' WHERE id = " + std::to_string(c)}, {c}},
        {"ids that do not exist, twice over", {}, {987654, -1, 987654, d, d}},
        {"an id below every other", {"INSERT INTO tracks (id, artist, title, bpm) VALUES (0, 'Zero', 'id', 120)"}, {0}},
        {"nothing changed", {}, {}},
    };
    auto kept = LibraryCollection::load(db->getHandle());
    kept->filter("a", false, false);  // the kept listing has been searched already
    // The same steps in place: once searched before the first write, once not.
    auto in_place = own_listing(db->getHandle());
    in_place->filter("a", false, false);
    auto unsearched = own_listing(db->getHandle());
    int copied = 0;
    for (const Case& step : cases) {
        SCOPED_TRACE(step.name);
        const auto highest_before = db->execAndGet("SELECT max(id) FROM tracks").getInt64();
        for (const std::string& sql : step.statements)
            db->exec(sql);
        std::vector<std::int64_t> ids = step.ids;
        for (auto id = highest_before + 1; id <= db->execAndGet("SELECT max(id) FROM tracks").getInt64(); ++id)
            ids.push_back(id);
        kept = kept->updated(db->getHandle(), ids);
        const auto fresh = LibraryCollection::load(db->getHandle());
        expect_same(*kept, *fresh);
        for (auto* listing : {&in_place, &unsearched}) {
            const auto before = listing->get();
            update_in_place(*listing, db->getHandle(), ids);
            copied += listing->get() != before;
            expect_listed_alike(**listing, *fresh);
            // Laid out again as load() lays it out (as for the snapshot), row for row the same.
            expect_same(*(*listing)->updated(db->getHandle(), {}), *fresh);
        }
    }
    // Only a track added with an id among the kept ones needs a copy (a deleted track's
    // id written again takes its row back).
    EXPECT_EQ(copied, 2);
}

TEST(LibraryCollectionUpdate, RandomWritesKeepItEqualToAFreshLoad)
{
    const unsigned seed = 7;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed columns" : "untyped columns");
        TempDir dir;
        auto db = typed ? database_connect(dir / "vinyl.db") : untyped_database(dir / "vinyl.db");
        db->exec("PRAGMA synchronous = OFF");
        db->exec("PRAGMA ignore_check_constraints = ON");  // keys out of range, as another tool might store
        std::vector<std::int64_t> ids;
        for (int i = 0; i < 200 / SCALE; ++i)
            ids.push_back(insert_hostile(*db, random, typed));
        auto kept = LibraryCollection::load(db->getHandle());
        auto in_place = own_listing(db->getHandle());
        for (int round = 0; round < 40 / SCALE; ++round) {
            SCOPED_TRACE(round);
            std::vector<std::int64_t> changed;
            for (int w = 1 + pick(5); w > 0; --w) {
                const int kind = pick(4);
                if (kind == 0 || ids.empty()) {
                    ids.push_back(insert_hostile(*db, random, typed));
                    changed.push_back(ids.back());
                } else {
                    const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(ids.size())));
                    const std::string id = std::to_string(ids[at]);
                    if (kind == 1) {
                        const char* const columns[] = {"artist", "title",  "album", "bpm",
                                                       "side",   "genre", "notes", "location"};
                        const std::string column = columns[pick(8)];
                        db->exec("UPDATE tracks SET " + column + " = " + random_value(random, column, typed) +
                                 " WHERE id = " + id);
                    } else if (kind == 3) {
                        write_hostile_key(*db, random, ids[at], typed);
                    } else {
                        db->exec("DELETE FROM tracks WHERE id = " + id);
                        ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
                    }
                    changed.push_back(std::stoll(id));
                }
            }
            if (pick(4) == 0)
                kept->filter("e", false, false);
            if (pick(4) == 0)
                in_place->filter("a", false, false);
            // Searches for what the written rows held before, and for what some rows hold.
            std::vector<int> written;
            for (const std::int64_t id : changed) {
                for (int row = 0; row < in_place->size(); ++row)
                    if (in_place->id(row) == id && !in_place->gone(row))
                        written.push_back(row);
            }
            std::vector<QString> terms = pieces_of(*in_place, written, random);
            kept = kept->updated(db->getHandle(), changed);
            const auto fresh = LibraryCollection::load(db->getHandle());
            expect_same(*kept, *fresh);
            ASSERT_TRUE(in_place->update_in_place(db->getHandle(), changed));
            expect_listed_alike(*in_place, *fresh);
            std::vector<int> some(4);
            for (int& row : some)
                row = pick(fresh->size());
            for (const QString& term : pieces_of(*fresh, some, random))
                terms.push_back(term);
            // Texts that rows of other bytes than plain UTF-8 match otherwise than bytes do.
            for (const char* term : {"é", "\xef\xbf\xbd", "ß", "A"})
                terms.push_back(QString::fromUtf8(term));
            expect_searched_alike(*in_place, *fresh, terms);
        }
        // After all of it, laid out as load() lays it out, and kept between runs so.
        const auto fresh = LibraryCollection::load(db->getHandle());
        expect_same(*in_place->updated(db->getHandle(), {}), *fresh);
        const auto snapshot = ListingSnapshot::path_in(dir.path());
        db->exec("PRAGMA journal_mode = DELETE");
        ListingSnapshot::save(*in_place, stamp_of(*db), snapshot);
        const auto back = ListingSnapshot::load(snapshot, stamp_of(*db));
        ASSERT_NE(back, nullptr);
        expect_same(*back, *fresh);
        // No text of a replaced or deleted track's former version goes along.
        const auto kept_size = std::filesystem::file_size(snapshot);
        ListingSnapshot::save(*fresh, stamp_of(*db), snapshot);
        EXPECT_EQ(kept_size, std::filesystem::file_size(snapshot));
    }
}

// ---- The listing kept between runs -------------------------------------------------------------

namespace {

// The stamp of `db` as the program takes it: inside a read transaction.
std::string stamp_of(SQLite::Database& db)
{
    db.exec("BEGIN");
    // A plain BEGIN takes no lock and fixes no view of the file; the first read does. Without this
    // query the stamp would be taken before the read transaction has really started.
    db.execAndGet("SELECT count(*) FROM sqlite_master");
    const std::string stamp = ListingSnapshot::database_stamp(db.getHandle());
    db.exec("COMMIT");
    return stamp;
}

std::string file_bytes(const std::filesystem::path& path)
{
    // Binary mode and the stream-buffer iterator keep every byte, white space and line ends
    // included. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes)
{
    // The stream is a temporary that is closed at the end of the statement, so the bytes have left
    // its buffer before the caller loads the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A collection of hostile values (numbers beyond 2^53, NULs, a 1 MB text) in `path`.
std::unique_ptr<SQLite::Database> hostile_file(const std::filesystem::path& path, int tracks)
{
    auto db = untyped_database(path);
    std::mt19937 random(11);
    SQLite::Transaction tx(*db);
    for (int i = 0; i < tracks; ++i)
        insert_hostile(*db, random);
    db->exec("INSERT INTO tracks (artist, title, bpm) VALUES (printf('%.*c', 1048576, 'M'), 9007199254740993,"
             " 9223372036854775807)");
    // Without the commit the transaction would be rolled back on leaving the function, and the
    // caller would get an empty table.
    tx.commit();
    return db;
}

}  // namespace

TEST(ListingSnapshot, KeptListingComesBackAsItWasAndIsUsedOnlyWhileTheFileIsUnchanged)
{
    TempDir dir;
    const auto file = dir / "vinyl.db";
    const auto snapshot = ListingSnapshot::path_in(dir.path());
    auto db = hostile_file(file, 300 / SCALE);

    const auto listing = LibraryCollection::load(db->getHandle());
    ListingSnapshot::save(*listing, stamp_of(*db), snapshot);
    const auto back = ListingSnapshot::load(snapshot, stamp_of(*db));
    ASSERT_NE(back, nullptr);
    expect_same(*back, *listing);
    int keyed = 0;
    for (int row = 0; row < back->size(); ++row)
        keyed += back->key(row).has_value();
    EXPECT_GT(keyed, 10) << "the keys came back with the tracks";

    // Used while the file is as it was: a snapshot of another listing saved with this
    // file's stamp is what read() gives.
    const auto marker = [&] {
        TempDir other;
        auto small = database_connect(other / "vinyl.db");
        insert_track(*small, {"Marker", "Only", 100.0});
        return LibraryCollection::load(small->getHandle());
    }();
    ListingSnapshot::save(*marker, stamp_of(*db), snapshot);
    EXPECT_EQ(ListingSnapshot::read(db->getHandle(), snapshot)->size(), 1);

    // Every change of the file leaves it unused: the collection is read in full.
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"a track added by another connection",
         [&] {
             SQLite::Database other(file.string(), SQLite::OPEN_READWRITE);
             other.exec("INSERT INTO tracks (artist, title) VALUES ('x', 'y')");
         }},
        {"a value changed in place", [&] { db->exec("UPDATE tracks SET bpm = 1 WHERE id = 1"); }},
        {"changed and changed back",
         [&] {
             db->exec("UPDATE tracks SET title = 'tmp' WHERE id = 2");
             db->exec("UPDATE tracks SET title = 't' WHERE id = 2");
         }},
        {"a track deleted", [&] { db->exec("DELETE FROM tracks WHERE id = 3"); }},
        {"the file replaced by a copy of itself",
         [&] {
             db.reset();
             const auto copy = dir / "copy.db";
             std::filesystem::copy_file(file, copy);
             std::filesystem::rename(copy, file);
             db = std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READWRITE);
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        ListingSnapshot::save(*marker, stamp_of(*db), snapshot);
        c.change();
        const auto read = ListingSnapshot::read(db->getHandle(), snapshot);
        expect_same(*read, *LibraryCollection::load(db->getHandle()));
    }

    // A write-ahead log: the header does not move with each commit, so no stamp.
    db->exec("PRAGMA journal_mode = WAL");
    EXPECT_EQ(stamp_of(*db), "");
    EXPECT_EQ(ListingSnapshot::load(snapshot, ""), nullptr);
}

TEST(ListingSnapshot, DamagedOrForeignFilesAreNotUsed)
{
    TempDir dir;
    auto db = hostile_file(dir / "vinyl.db", 60);
    const auto snapshot = ListingSnapshot::path_in(dir.path());
    const std::string stamp = stamp_of(*db);
    ListingSnapshot::save(*LibraryCollection::load(db->getHandle()), stamp, snapshot);
    const std::string good = file_bytes(snapshot);
    // The fixed offsets used below, up to 300, must lie inside the file and apart from those
    // worked out from its size.
    ASSERT_GT(good.size(), 1000u);
    // The undamaged file has to load first; otherwise every nullptr below could have a cause other
    // than the damage.
    ASSERT_NE(ListingSnapshot::load(snapshot, stamp), nullptr);

    // The zeros have the length of the good file, so size alone does not give them away, and the
    // last case is a complete snapshot with one byte too many.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"foreign", std::string("SQLite format 3") + std::string(4096, 'x')},
        {"zeros", std::string(good.size(), '\0')},
        {"one byte more", good + "x"},
    };
    for (const std::size_t cut : {std::size_t{4}, std::size_t{8}, good.size() / 3, good.size() / 2, good.size() - 1})
        cases.emplace_back("cut at " + std::to_string(cut), good.substr(0, cut));
    for (const std::size_t at : {std::size_t{9}, std::size_t{20}, std::size_t{300}, good.size() / 4, good.size() / 2,
                                 good.size() * 3 / 4, good.size() - 20, good.size() - 1}) {
        std::string flipped = good;
        // The exclusive or turns over a single bit, so the byte differs from the good one whatever
        // its value was.
        flipped[at] = static_cast<char>(flipped[at] ^ 0x40);
        cases.emplace_back("byte " + std::to_string(at) + " changed", flipped);
    }
    for (const auto& [name, bytes] : cases) {
        write_bytes(snapshot, bytes);
        EXPECT_EQ(ListingSnapshot::load(snapshot, stamp), nullptr) << name;
    }
    // The good bytes are back, so the different stamp is the only reason left to refuse the file.
    write_bytes(snapshot, good);
    EXPECT_EQ(ListingSnapshot::load(snapshot, stamp + "x"), nullptr) << "another stamp";

    // Not a regular file of its own: a folder, and a link to the good snapshot.
    std::filesystem::remove(snapshot);
    std::filesystem::create_directory(snapshot);
    EXPECT_EQ(ListingSnapshot::load(snapshot, stamp), nullptr) << "folder";
    // The folder is still empty, which std::filesystem::remove() requires.
    std::filesystem::remove(snapshot);
    write_bytes(dir / "elsewhere", good);
    // The link leads to good bytes and the stamp matches, so the refusal can only come from the
    // path being a link.
    std::filesystem::create_symlink(dir / "elsewhere", snapshot);
    EXPECT_EQ(ListingSnapshot::load(snapshot, stamp), nullptr) << "link";
}

namespace {

// Where the parts of a snapshot lie, as save() lays them out: a header with the stamp and
// four counts, then each array at a multiple of eight bytes.
struct SnapshotLayout {
    std::size_t rows, arena_size, wide;
    std::size_t counts, arena, offsets, ids, unsearched, order, bpm, names, classes, wide_pairs, keys;
};

std::uint64_t u64_at(const std::string& bytes, std::size_t at)
{
    std::uint64_t v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

template <class T>
void put_at(std::string& bytes, std::size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

template <class T>
T get_at(const std::string& bytes, std::size_t at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

SnapshotLayout layout_of(const std::string& bytes)
{
    auto align = [](std::size_t at) { return (at + 7) & ~std::size_t{7}; };
    SnapshotLayout l{};
    l.counts = 16 + u64_at(bytes, 8);
    l.rows = u64_at(bytes, l.counts);
    l.arena_size = u64_at(bytes, l.counts + 8);
    l.wide = u64_at(bytes, l.counts + 16);
    l.arena = align(l.counts + 32);
    l.offsets = align(l.arena + l.arena_size);
    l.ids = align(l.offsets + 4 * LibraryCollection::FieldCount * l.rows);
    l.unsearched = align(l.ids + 8 * l.rows);
    l.order = align(l.unsearched + l.rows);
    l.bpm = align(l.order + 4 * l.rows);
    l.names = align(l.bpm + 8 * l.rows);
    l.classes = align(l.names + 16 * l.rows);
    l.wide_pairs = align(l.classes + 2 * l.rows);
    l.keys = align(l.wide_pairs + 16 * l.wide);
    return l;
}

// `body` (padded to eight bytes) with the sum that makes it pass as a whole file: damage
// that only the checks of what the file holds can see.
std::string sealed(std::string body)
{
    body.resize((body.size() + 7) & ~std::size_t{7}, '\0');
    const std::uint64_t sum = ListingSnapshot::sum_of(body);
    body.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    return body;
}

// What the program does with a listing after a start, on every row: show it, search it,
// and bring it up to date after a write. With every track written, that must give the
// database's listing whatever the snapshot held.
void expect_usable(const LibraryCollection& got, SQLite::Database& db)
{
    std::vector<int> rows = got.library_order();
    std::sort(rows.begin(), rows.end());
    for (int row = 0; row < got.size(); ++row) {
        ASSERT_EQ(rows[static_cast<std::size_t>(row)], row);
        for (int f = 0; f < LibraryCollection::FieldCount; ++f)
            (void)std::strlen(got.text(row, static_cast<LibraryCollection::Field>(f)));
        (void)got.bpm_display(row);
    }
    EXPECT_EQ(got.filter("", false, false), got.library_order());
    for (const char* term : {"a", "%", "\xc3\xa9", "12"})
        (void)got.filter(QString::fromUtf8(term), true, false);
    (void)got.tempo_missing_first(got.library_order());
    ASSERT_GT(got.size(), 0);
    (void)got.updated(db.getHandle(), {got.id(0), 1000});
    std::vector<std::int64_t> every;
    for (int row = 0; row < got.size(); ++row)
        every.push_back(got.id(row));
    SQLite::Statement ids(db, "SELECT id FROM tracks");
    while (ids.executeStep())
        every.push_back(ids.getColumn(0).getInt64());
    expect_same(*got.updated(db.getHandle(), every), *LibraryCollection::load(db.getHandle()));
}

}  // namespace

// Every field of the file may be anything: a snapshot whose sum is right but whose
// contents are not those of a listing must not be used, and nothing in it may lead the
// program to read outside what it holds.
TEST(ListingSnapshot, FilesWhoseContentsAreWrongAreRefusedWhateverTheirSum)
{
    TempDir dir;
    auto db = untyped_database(dir / "vinyl.db");
    // Every kind of value the arrays describe: numbers beyond 2^53 as names and tempo,
    // text and BLOB tempos, NULLs, a NUL inside a value, bytes that are not UTF-8.
    db->exec("INSERT INTO tracks (artist, title, album, bpm, notes) VALUES"
             " ('Alpha', 'One', 'Album', 120, 'n'),"
             " (9007199254740993, 'Wide', '', 9223372036854775807, ''),"
             " (NULL, x'41004243', CAST(x'41004243' AS TEXT), '128', ''),"
             " (CAST(x'c3a9a9' AS TEXT), 'b', '', NULL, NULL),"
             " ('alpha', 'one', '', x'ff', ''),"
             " ('Zed', 9007199254740995, '', 99.25, '')");
    db->exec("INSERT INTO track_keys (track_id, key) VALUES (1, 7), (3, 23), (6, 0)");
    const auto listing = LibraryCollection::load(db->getHandle());
    const auto snapshot = ListingSnapshot::path_in(dir.path());
    const std::string stamp = stamp_of(*db);
    ListingSnapshot::save(*listing, stamp, snapshot);
    const std::string good = file_bytes(snapshot);
    const std::string body = good.substr(0, good.size() - 8);
    const SnapshotLayout l = layout_of(good);
    ASSERT_EQ(l.rows, 6u);
    ASSERT_EQ(l.wide, 3u);
    // The keys are the last array: only the padding follows them.
    ASSERT_LE(l.keys + l.rows, body.size());
    ASSERT_GT(l.keys + l.rows + 8, body.size());
    ASSERT_EQ(get_at<std::uint8_t>(body, l.keys), 7 + 2);  // a key k is k + 2, none 1
    ASSERT_EQ(get_at<std::uint8_t>(body, l.keys + 1), 1);
    write_bytes(snapshot, sealed(body));
    const auto control = ListingSnapshot::load(snapshot, stamp);
    ASSERT_NE(control, nullptr) << "a whole file sealed again";
    expect_same(*control, *listing);

    // A snapshot of an older layout (before the listing carried keys: the same bytes up
    // to the key array under magic 1; before it carried locations: magic 2). Whole and of
    // this very file, it is still not read, nor is this layout under an older magic.
    for (const char older_layout : {'1', '2'}) {
        SCOPED_TRACE(older_layout);
        ASSERT_EQ(good.substr(0, 8), "MVLLIST3");
        std::string older = body.substr(0, l.keys);
        older[7] = older_layout;
        write_bytes(snapshot, sealed(older));
        EXPECT_FALSE(ListingSnapshot::load(snapshot, stamp)) << "the older layout";
        std::string relabelled = body;
        relabelled[7] = older_layout;
        write_bytes(snapshot, sealed(relabelled));
        EXPECT_FALSE(ListingSnapshot::load(snapshot, stamp)) << "this layout under the older magic";
    }

    constexpr int F = LibraryCollection::FieldCount;
    auto offset = [&](int row, int field) { return l.offsets + 4 * static_cast<std::size_t>(row * F + field); };
    auto u32 = [&](std::size_t at) { return get_at<std::uint32_t>(body, at); };
    using Change = std::function<void(std::string&)>;
    const std::vector<std::pair<const char*, Change>> refused = {
        {"an offset before the previous one", [&](std::string& b) { put_at(b, offset(1, 1), u32(offset(1, 0)) - 1); }},
        {"an offset equal to the previous one", [&](std::string& b) { put_at(b, offset(0, 2), u32(offset(0, 1))); }},
        {"an offset inside a text", [&](std::string& b) { put_at(b, offset(0, 1), u32(offset(0, 1)) + 1); }},
        {"an offset on the NUL ending a text", [&](std::string& b) { put_at(b, offset(0, 1), u32(offset(0, 1)) - 1); }},
        {"the first offset past the start", [&](std::string& b) { put_at<std::uint32_t>(b, offset(0, 0), 1); }},
        {"the last offset at the end",
         [&](std::string& b) { put_at(b, offset(5, F - 1), static_cast<std::uint32_t>(l.arena_size)); }},
        {"an offset far past the end", [&](std::string& b) { put_at<std::uint32_t>(b, offset(3, 4), 0xfffffff0u); }},
        {"the texts not ended by a NUL", [&](std::string& b) { b[l.arena + l.arena_size - 1] = 'x'; }},
        {"more rows", [&](std::string& b) { put_at<std::uint64_t>(b, l.counts, l.rows + 1); }},
        {"fewer rows", [&](std::string& b) { put_at<std::uint64_t>(b, l.counts, l.rows - 1); }},
        {"a huge row count", [&](std::string& b) { put_at<std::uint64_t>(b, l.counts, 1ull << 28); }},
        {"the largest row count", [&](std::string& b) { put_at<std::uint64_t>(b, l.counts, ~0ull); }},
        {"a huge text size", [&](std::string& b) { put_at<std::uint64_t>(b, l.counts + 8, 0xffffffffull); }},
        {"the largest text size", [&](std::string& b) { put_at<std::uint64_t>(b, l.counts + 8, ~0ull); }},
        {"the largest wide count", [&](std::string& b) { put_at<std::uint64_t>(b, l.counts + 16, ~0ull); }},
        {"a wide count one short", [&](std::string& b) { put_at<std::uint64_t>(b, l.counts + 16, l.wide - 1); }},
        {"the largest stamp size", [&](std::string& b) { put_at<std::uint64_t>(b, 8, ~0ull); }},
        {"a search flag that is neither", [&](std::string& b) { put_at<std::uint64_t>(b, l.counts + 24, 2); }},
        {"two rows with one id", [&](std::string& b) { put_at<std::int64_t>(b, l.ids + 8, 1); }},
        {"ids descending", [&](std::string& b) { put_at<std::int64_t>(b, l.ids, 99); }},
        {"a row twice in the order", [&](std::string& b) { put_at(b, l.order, get_at<int>(b, l.order + 4)); }},
        {"a row before the first in the order", [&](std::string& b) { put_at<int>(b, l.order, -1); }},
        {"a row past the last in the order", [&](std::string& b) { put_at<int>(b, l.order, 6); }},
        {"two rows swapped in the order",
         [&](std::string& b) {
             const int first = get_at<int>(b, l.order), second = get_at<int>(b, l.order + 4);
             put_at(b, l.order, second);
             put_at(b, l.order + 4, first);
         }},
        {"a tempo of no class", [&](std::string& b) { b[l.classes] = 4; }},
        {"names of no class", [&](std::string& b) { b[l.classes + 1] = 16; }},
        {"a text tempo said to be none", [&](std::string& b) { b[l.classes + 2 * 2] = 3; }},
        {"a text artist said to be NULL",
         [&](std::string& b) { b[l.classes + 1] = static_cast<char>(b[l.classes + 1] & ~3); }},
        {"an artist's prefix not that of the text", [&](std::string& b) { put_at<std::uint64_t>(b, l.names, 1); }},
        {"a tempo that is not a number",
         [&](std::string& b) { put_at(b, l.bpm, std::numeric_limits<double>::quiet_NaN()); }},
        {"an exact number past the last row", [&](std::string& b) { put_at<std::uint64_t>(b, l.wide_pairs, 6 * F); }},
        {"an exact number on an album", [&](std::string& b) { put_at<std::uint64_t>(b, l.wide_pairs, F + 2); }},
        {"an exact number that a double holds",
         [&](std::string& b) { put_at<std::uint64_t>(b, l.wide_pairs + 8, 5); }},
        {"an exact number beside another double",
         [&](std::string& b) { put_at<std::uint64_t>(b, l.wide_pairs + 8, u64_at(b, l.wide_pairs + 8) + 4096); }},
        {"a key past 23", [&](std::string& b) { put_at<std::uint8_t>(b, l.keys + 1, 24 + 2); }},
        {"a key of zero bytes", [&](std::string& b) { put_at<std::uint8_t>(b, l.keys + 1, 0); }},
        {"the largest key", [&](std::string& b) { put_at<std::uint8_t>(b, l.keys + 5, 255); }},
        {"an exact number twice",
         [&](std::string& b) {
             put_at(b, l.wide_pairs + 16, u64_at(b, l.wide_pairs));
             put_at(b, l.wide_pairs + 24, u64_at(b, l.wide_pairs + 8));
         }},
    };
    for (const auto& [name, change] : refused) {
        SCOPED_TRACE(name);
        std::string bytes = body;
        change(bytes);
        ASSERT_NE(bytes, body);
        write_bytes(snapshot, sealed(bytes));
        const auto got = ListingSnapshot::load(snapshot, stamp);
        EXPECT_FALSE(got) << "used";
        if (got)
            expect_usable(*got, *db);
    }

    // Cut at every length, with and without a sum made for what is left.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string part = good.substr(0, cut);
        for (const std::string& bytes : {part, sealed(part)}) {
            if (bytes == good)
                continue;  // what the padding held was zeros anyway
            write_bytes(snapshot, bytes);
            EXPECT_FALSE(ListingSnapshot::load(snapshot, stamp)) << "used";
        }
    }

    // Random bytes changed, the sum made to fit: used only as a listing the program can
    // work with (a changed album, say), never a crash.
    std::mt19937 random(20270102);
    int used = 0;
    for (int round = 0; round < 4000 / SCALE; ++round) {
        std::string bytes = body;
        for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) {
            const std::size_t at = stamp.size() + 16 + random() % (bytes.size() - stamp.size() - 16);
            bytes[at] = static_cast<char>(bytes[at] ^ (1u << (random() % 8)));
        }
        write_bytes(snapshot, sealed(bytes));
        if (const auto got = ListingSnapshot::load(snapshot, stamp)) {
            SCOPED_TRACE(round);
            ++used;
            expect_usable(*got, *db);
        }
    }
    EXPECT_GT(used, 0);
    EXPECT_LT(used, 4000 / SCALE);
}
