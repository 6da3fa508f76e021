#include "store/transfer.h"

#include "store/database.h"
#include "support/temp_dir.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a comparison proves something only
// when the expected bytes are not empty.
std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The temporary stream is destroyed at the end of the statement,
// so the bytes are flushed and the file closed before the caller's next line. The parent folder
// must exist, and a failed write is silent.
void write_bytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A library database at `path` holding one track per artist, the first one linked to a
// release and given the musical key 5.
std::unique_ptr<SQLite::Database> make_library(const fs::path& path, const std::vector<std::string>& artists)
{
    auto db = database_connect(path);
    for (const auto& artist : artists) {
        SQLite::Statement q(*db, "INSERT INTO tracks (artist, title, rpm, notes) VALUES (?, 'Song', '45', '')");
        q.bind(1, artist);
        q.exec();
    }
    if (!artists.empty())
        db->exec("INSERT INTO discogs_track_metadata (track_id, release_id, release_json) "
                 "VALUES ((SELECT MIN(id) FROM tracks), 7, '{}')");
    if (!artists.empty())
        db->exec("INSERT INTO track_keys (track_id, key) VALUES ((SELECT MIN(id) FROM tracks), 5)");
    return db;
}

// A database built from raw SQL, for files of older or foreign shape.
void make_raw(const fs::path& path, const std::string& sql)
{
    // An existing file is opened and added to, not replaced, so two calls on one path build a
    // database in two steps. The connection closes on return, leaving a finished file for the code
    // under test.
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(sql);
}

// Ordering by id gives insertion order, so a test can compare the result directly with the list it
// passed to make_library.
std::vector<std::string> artists(SQLite::Database& db)
{
    std::vector<std::string> out;
    SQLite::Statement q(db, "SELECT artist FROM tracks ORDER BY id");
    while (q.executeStep())
        out.push_back(q.getColumn(0).getString());
    return out;
}

// Opens the file read-only on a connection of its own, so looking at a backup or copy neither
// upgrades it nor creates a missing one: a missing file throws.
std::vector<std::string> artists(const fs::path& path)
{
    SQLite::Database db(path.string(), SQLite::OPEN_READONLY);
    return artists(db);
}

// Looks at the names directly inside `dir`, without descending. The result has no defined order,
// so callers compare at most one entry or only the size.
std::vector<fs::path> entries_starting_with(const fs::path& dir, const std::string& prefix)
{
    std::vector<fs::path> found;
    // directory_iterator would throw on a missing folder. An empty result lets a test say "no
    // backups" before the backups folder has been created.
    if (!fs::exists(dir))
        return found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // Searching backwards from position 0 can match only at the start of the name, which makes
        // this a prefix test.
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path());
    }
    return found;
}

// Follows symbolic links, and the mask drops the set-id and sticky bits so that the result
// compares directly with kOwnerOnly.
fs::perms mode(const fs::path& path)
{
    return fs::status(path).permissions() & fs::perms::all;
}

// Mode 0600. Tests compare for equality, so one extra group or other bit fails them.
constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

// Lacks the rpm and notes columns and the metadata table, which the import is expected to add. It
// ends in a semicolon because tests append further statements to it.
const char* const kOldSchema =
    "CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, artist TEXT NOT NULL, title TEXT NOT NULL,"
    " album TEXT NOT NULL DEFAULT '', bpm REAL, side TEXT NOT NULL DEFAULT '', genre TEXT NOT NULL DEFAULT '');";

const char* const kKeyTable = "CREATE TABLE track_keys (track_id INTEGER PRIMARY KEY REFERENCES tracks(id),"
                              " key INTEGER NOT NULL CHECK (key BETWEEN 0 AND 23));";
// The same without its constraints, as another program could have written it.
const char* const kLooseKeyTable = "CREATE TABLE track_keys (track_id INTEGER PRIMARY KEY, key);";
const char* const kOneTrack = "INSERT INTO tracks (artist, title) VALUES ('A', 'S');";
const char* const kBadKeys = "Track key schema is incompatible.";

// The validation message for a file, or "" when it is accepted.
std::string validation_outcome(const fs::path& path)
{
    // Only LibraryValidationError becomes text. An engine exception, from the opening or from the
    // check, leaves this function and fails the test instead of passing for a validation message.
    auto db = open_read_only(path);
    try {
        validate_library_database(*db);
        return "";
    } catch (const LibraryValidationError& e) {
        return e.what();
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Validation

TEST(Validation, AcceptsLibraryShapesAndNamesTheFirstRuleBroken)
{
    const struct {
        const char* name;
        std::string sql;
        const char* message;
    } cases[] = {
        {"old schema without rpm, notes or metadata table", kOldSchema, ""},
        {"extra columns and tables", std::string(kOldSchema) + "ALTER TABLE tracks ADD COLUMN extra TEXT;"
                                     "CREATE TABLE other (x); CREATE TABLE discogs_track_metadata"
                                     " (track_id INTEGER PRIMARY KEY, release_id INTEGER, release_json TEXT, y);",
         ""},
        {"no tracks table", "CREATE TABLE other (x);", "Required Morvel database fields missing: tracks."},
        {"tracks without genre",
         "CREATE TABLE tracks (id INTEGER PRIMARY KEY, artist TEXT, title TEXT, album TEXT, bpm REAL, side TEXT);",
         "Required Morvel database fields missing: tracks."},
        {"metadata without release_json",
         std::string(kOldSchema) + "CREATE TABLE discogs_track_metadata (track_id INTEGER PRIMARY KEY, release_id);",
         "Discogs metadata schema is incompatible."},
        {"keys at both ends of the range",
         std::string(kOldSchema) + kKeyTable + "INSERT INTO tracks (artist, title) VALUES ('A', 'S'), ('B', 'S');"
                                               "INSERT INTO track_keys VALUES (1, 0), (2, 23);",
         ""},
        {"a key table with a further column",
         std::string(kOldSchema) + "CREATE TABLE track_keys (track_id INTEGER PRIMARY KEY, key INTEGER, confidence REAL);",
         ""},
        {"key table without key",
         std::string(kOldSchema) + "CREATE TABLE track_keys (track_id INTEGER PRIMARY KEY, tonic INTEGER);",
         kBadKeys},
        {"key table not keyed by track", std::string(kOldSchema) + "CREATE TABLE track_keys (track_id INTEGER, key INTEGER);",
         kBadKeys},
        {"key table keyed by track and key",
         std::string(kOldSchema) + "CREATE TABLE track_keys (track_id INTEGER, key INTEGER, PRIMARY KEY (track_id, key));",
         kBadKeys},
        {"a key above the range", std::string(kOldSchema) + kLooseKeyTable + kOneTrack + "INSERT INTO track_keys VALUES (1, 24);",
         kBadKeys},
        {"a negative key", std::string(kOldSchema) + kLooseKeyTable + kOneTrack + "INSERT INTO track_keys VALUES (1, -1);",
         kBadKeys},
        {"a key given as text", std::string(kOldSchema) + kLooseKeyTable + kOneTrack + "INSERT INTO track_keys VALUES (1, 'Am');",
         kBadKeys},
        {"a fractional key", std::string(kOldSchema) + kLooseKeyTable + kOneTrack + "INSERT INTO track_keys VALUES (1, 2.5);",
         kBadKeys},
        {"a missing key", std::string(kOldSchema) + kLooseKeyTable + kOneTrack + "INSERT INTO track_keys VALUES (1, NULL);",
         kBadKeys},
        {"a key for a missing track",
         std::string(kOldSchema) + kLooseKeyTable + kOneTrack + "INSERT INTO track_keys VALUES (2, 3);", kBadKeys},
        {"tracks is checked before metadata",
         "CREATE TABLE discogs_track_metadata (track_id INTEGER PRIMARY KEY);",
         "Required Morvel database fields missing: tracks."},
    };
    TempDir tmp;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = tmp / ("case" + std::to_string(n++) + ".db");
        make_raw(path, c.sql);
        EXPECT_EQ(validation_outcome(path), c.message);
    }
}

TEST(Validation, FailedIntegrityCheckComesFirstAndForeignFilesPassThroughAsEngineErrors)
{
    TempDir tmp;
    // An index whose declared column no longer matches its entries: the file opens and
    // reads, but the integrity check reports the mismatch. `tracks` is missing too, so
    // this also shows the integrity check runs first.
    const fs::path damaged = tmp / "damaged.db";
    make_raw(damaged, "CREATE TABLE t (a TEXT, b TEXT); CREATE INDEX t_a ON t(a);"
                      "INSERT INTO t VALUES ('x', 'y'), ('z', 'w');");
    // This runs on a second connection, after the first built the index from column a. The index
    // still holds 'x' and 'z', while its new definition promises the values of b, 'y' and 'w', and
    // that is the mismatch the check finds.
    make_raw(damaged, "PRAGMA writable_schema = ON;"
                      "UPDATE sqlite_master SET sql = 'CREATE INDEX t_a ON t(b)' WHERE name = 't_a';");
    EXPECT_EQ(validation_outcome(damaged), "SQLite integrity check failed.");

    const fs::path text = tmp / "notes.db";
    write_bytes(text, std::string(4096, 'x'));
    // The opening is expected to succeed, because SQLite reads the header only when a statement
    // first needs it. The error therefore appears inside the validation, within the try.
    auto db = open_read_only(text);
    try {
        validate_library_database(*db);
        FAIL() << "a text file was accepted";
    } catch (const LibraryValidationError& e) {
        // This handler stands apart from the engine's so that a file wrongly reported as an
        // invalid library fails the test, rather than being taken for the expected error.
        FAIL() << "expected the engine's error, got " << e.what();
    } catch (const SQLite::Exception& e) {
        EXPECT_STREQ(e.what(), "file is not a database");
    }
}

// ---------------------------------------------------------------------------------------------
// Export

TEST(Export, ExportFileNameCarriesTheDate)
{
    // Month 3 and day 7 must come out as 03 and 07, so that names have a fixed width and sort by
    // date. The second check covers the overload for the standard calendar type.
    EXPECT_EQ(export_file_name(QDate(2024, 3, 7)), "Morvel_Vinyl_Library_2024-03-07.db");
    using namespace std::chrono;
    EXPECT_EQ(export_file_name(year_month_day(year(1999), month(12), day(31))), "Morvel_Vinyl_Library_1999-12-31.db");
}

TEST(Export, WritesAPrivateValidCopyAndReplacesAnExistingFileWhole)
{
    TempDir tmp;
    const fs::path live_path = tmp / "data" / "vinyl.db";
    auto live = make_library(live_path, {"Alpha", "Beta"});

    // Into a folder that does not exist yet.
    const fs::path target = tmp / "out" / "nested" / "copy.db";
    export_database(*live, live_path, target);
    EXPECT_EQ(artists(target), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(mode(target), kOwnerOnly);

    // Over an existing, larger database with other rows: nothing of it survives.
    fs::remove(target);
    {
        auto other = make_library(target, {"Old1", "Old2", "Old3", "Old4"});
        other->exec("CREATE TABLE leftovers (x)");
    }
    live->exec("INSERT INTO tracks (artist, title) VALUES ('Gamma', 'Song')");
    export_database(*live, live_path, target);
    {
        SQLite::Database copy(target.string(), SQLite::OPEN_READONLY);
        validate_library_database(copy);
        EXPECT_EQ(artists(copy), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
        EXPECT_FALSE(copy.tableExists("leftovers"));
        EXPECT_EQ(copy.execAndGet("SELECT release_id FROM discogs_track_metadata").getInt(), 7);
        EXPECT_EQ(copy.execAndGet("SELECT group_concat(track_id || ':' || key) FROM track_keys").getString(), "1:5");
    }
    EXPECT_EQ(mode(target), kOwnerOnly);
    EXPECT_TRUE(entries_starting_with(target.parent_path(), ".morvel_export_").empty());
    // The live connection stays usable.
    EXPECT_EQ(live->execAndGet("SELECT COUNT(*) FROM tracks").getInt(), 3);
}

TEST(Export, RefusesTheLiveFileUnderAnyNameAndWritesNothing)
{
    TempDir tmp;
    const fs::path live_path = tmp / "data" / "vinyl.db";
    auto live = make_library(live_path, {"Alpha"});
    fs::create_directory(tmp / "links");
    fs::create_symlink(live_path, tmp / "links" / "file_link.db");
    fs::create_directory_symlink(tmp / "data", tmp / "links" / "dir_link");
    // A hard link has no path to resolve back to the live file. Only comparing the identity of the
    // files themselves reveals it, so a check on normalised paths would miss this case.
    fs::create_hard_link(live_path, tmp / "links" / "hard.db");

    // Taken before the attempts, so the comparison after the loop covers all five refused targets
    // at once.
    const std::string before = read_bytes(live_path);
    const fs::path refused[] = {
        live_path,
        tmp / "data" / ".." / "data" / "vinyl.db",
        tmp / "links" / "file_link.db",
        tmp / "links" / "dir_link" / "vinyl.db",
        tmp / "links" / "hard.db",
    };
    for (const auto& target : refused) {
        SCOPED_TRACE(target.string());
        try {
            export_database(*live, live_path, target);
            // ADD_FAILURE records the failure and goes on, so the temporary-file checks and the
            // remaining targets still run.
            ADD_FAILURE() << "export onto the live file was accepted";
        } catch (const ActiveDatabaseError& e) {
            EXPECT_STREQ(e.what(), "Choose a different file from the active database.");
        }
        EXPECT_TRUE(entries_starting_with(tmp / "data", ".morvel_export_").empty());
        EXPECT_TRUE(entries_starting_with(tmp / "links", ".morvel_export_").empty());
    }
    EXPECT_EQ(read_bytes(live_path), before);
    // A rename onto the link would replace the link itself and leave the live bytes unchanged, so
    // the byte comparison alone could not detect it.
    EXPECT_TRUE(fs::is_symlink(tmp / "links" / "file_link.db"));

    // A different file in the same folder is fine.
    export_database(*live, live_path, tmp / "data" / "vinyl_copy.db");
    EXPECT_EQ(artists(tmp / "data" / "vinyl_copy.db"), (std::vector<std::string>{"Alpha"}));
}

TEST(Export, FailureLeavesTheExistingTargetAndNoTemporaryFile)
{
    TempDir tmp;
    const fs::path live_path = tmp / "vinyl.db";
    {
        // The scope closes this connection before the fork below, because a SQLite connection must
        // not be carried into a child process.
        auto live = make_library(live_path, {});
        SQLite::Transaction tx(*live);
        SQLite::Statement q(*live, "INSERT INTO tracks (artist, title, notes) VALUES ('A', 'B', ?)");
        // 200 rows of 4000 characters make at least 800,000 bytes, well above the 65,536 bytes the
        // child may write to a file.
        for (int i = 0; i < 200; ++i) {
            q.bind(1, std::string(4000, static_cast<char>('a' + i % 26)));
            q.exec();
            // A statement that has run must be reset before it can be bound and run again.
            q.reset();
        }
        // Without the commit the transaction's destructor would roll the rows back, and the small
        // database left over could fit under the limit.
        tx.commit();
    }
    const fs::path out = tmp / "out";
    fs::create_directory(out);
    const fs::path target = out / "copy.db";
    const std::string previous = "the user's earlier copy";
    write_bytes(target, previous);

    // The copy runs out of room half-way: a child process whose file size limit is far
    // below the database size.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // By default this signal kills the process that exceeds its file size limit. Ignored, it
        // lets the write fail with an error code instead, which SQLite can report and the export
        // can clean up after.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // 1 means the export went through, 42 that it threw. The child leaves through _exit, which
        // skips the destructors and exit handlers inherited from the test process.
        int status = 1;
        try {
            // The child opens its own connection, and only after the limit is set, so the whole
            // export runs under it.
            SQLite::Database live(live_path.string(), SQLite::OPEN_READWRITE);
            export_database(live, live_path, target);
        } catch (const std::exception&) {
            status = 42;
        }
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only after a normal exit. A child killed by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42) << "the export did not fail under the size limit";
    EXPECT_EQ(read_bytes(target), previous);
    EXPECT_TRUE(entries_starting_with(out, ".morvel_export_").empty());

    // The final rename fails: the target is a folder with something in it.
    const fs::path folder_target = out / "folder.db";
    fs::create_directory(folder_target);
    // A file cannot be renamed over a folder. The content inside shows that the export did not
    // clear the folder to make room either.
    write_bytes(folder_target / "keep.txt", "keep");
    auto live = database_connect(live_path);
    // The exception type matters: a filesystem error shows that the file operation failed, not the
    // SQLite copy before it.
    EXPECT_THROW(export_database(*live, live_path, folder_target), std::filesystem::filesystem_error);
    EXPECT_EQ(read_bytes(folder_target / "keep.txt"), "keep");
    EXPECT_TRUE(entries_starting_with(out, ".morvel_export_").empty());
}

// ---------------------------------------------------------------------------------------------
// Import

namespace {

// A data directory with a live collection, as the window holds it.
struct ImportFixture : ::testing::Test {
    // Members are initialised in this order and destroyed in reverse: the paths need `tmp`, `live`
    // needs `db_path`, and the connection closes before the directory object goes.
    TempDir tmp;
    fs::path db_path = tmp / "data" / "vinyl.db";
    fs::path backup_dir = tmp / "data" / "backups";
    std::unique_ptr<SQLite::Database> live = make_library(db_path, {"Live1", "Live2"});

    std::vector<fs::path> backups() const { return entries_starting_with(backup_dir, "vinyl_before_import_"); }
    // Staged files are looked for beside the database, not in the backups folder, so both lists
    // must be checked to know that an import left nothing behind.
    std::vector<fs::path> staged() const { return entries_starting_with(db_path.parent_path(), ".morvel_import_"); }
};

// The message of the exception `f` throws, or "no exception".
template <class F>
std::string thrown_by(F&& f)
{
    // The message is copied into the returned string, since the pointer from what() dies with the
    // exception. Anything not derived from std::exception passes through and fails the test.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

}  // namespace

TEST_F(ImportFixture, SourceChecksRefuseTheLiveFileAndFilesThatAreNoLibrary)
{
    fs::create_symlink(db_path, tmp / "link.db");
    write_bytes(tmp / "text.db", "This is a shopping list, not a database. It is long enough to have a header.");
    make_raw(tmp / "no_tracks.db", "CREATE TABLE albums (id INTEGER PRIMARY KEY, title TEXT);");

    const struct {
        fs::path source;
        std::string message;
    } cases[] = {
        {db_path, "This is already the active database."},
        {tmp / "link.db", "This is already the active database."},
        {tmp / "text.db", "file is not a database"},
        {tmp / "no_tracks.db", "Required Morvel database fields missing: tracks."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.string());
        EXPECT_EQ(thrown_by([&] { check_import_source(c.source, db_path); }), c.message);
    }
    // The loop compares only texts. These lines pin the exception types as well, except for the
    // missing file, where any standard exception will do.
    EXPECT_THROW(check_import_source(tmp / "text.db", db_path), SQLite::Exception);
    EXPECT_THROW(check_import_source(db_path, db_path), ActiveDatabaseError);
    EXPECT_THROW(check_import_source(tmp / "missing.db", db_path), std::exception);

    // The swap itself refuses the live file too, before touching anything.
    EXPECT_THROW(import_database(live, db_path, backup_dir, tmp / "link.db"), ActiveDatabaseError);
    ASSERT_TRUE(live);
    EXPECT_EQ(artists(*live), (std::vector<std::string>{"Live1", "Live2"}));
    EXPECT_TRUE(backups().empty());
}

TEST_F(ImportFixture, ReplacesTheCollectionUpgradesItAndKeepsOneDatedBackupPerImport)
{
    // An old-format file, in a folder whose name needs percent-encoding in a file address.
    const fs::path source_dir = tmp / "my records #1 ?100%";
    fs::create_directory(source_dir);
    const fs::path source = source_dir / "old library.db";
    make_raw(source, std::string(kOldSchema) + "INSERT INTO tracks (artist, title) VALUES ('Old1', 'S'), ('Old2', 'S');");
    const std::string source_bytes = read_bytes(source);

    check_import_source(source, db_path);
    const ImportResult first = import_database(live, db_path, backup_dir, source);

    ASSERT_TRUE(live);
    EXPECT_EQ(artists(*live), (std::vector<std::string>{"Old1", "Old2"}));
    EXPECT_EQ(live->execAndGet("SELECT rpm || '|' || notes FROM tracks WHERE artist = 'Old1'").getString(), "|");
    EXPECT_TRUE(live->tableExists("discogs_track_metadata"));
    // A file from before musical keys gains their table, empty.
    EXPECT_EQ(live->execAndGet("SELECT COUNT(*) FROM track_keys").getInt(), 0);
    EXPECT_EQ(read_bytes(source), source_bytes);
    EXPECT_EQ(mode(db_path), kOwnerOnly);
    EXPECT_TRUE(staged().empty());

    EXPECT_EQ(first.backup_path.parent_path(), backup_dir);
    EXPECT_TRUE(std::regex_match(first.backup_path.filename().string(),
                                 std::regex(R"(vinyl_before_import_\d{8}_\d{6}_[A-Za-z0-9]{6}\.db)")))
        << first.backup_path;
    EXPECT_EQ(artists(first.backup_path), (std::vector<std::string>{"Live1", "Live2"}));
    EXPECT_EQ(mode(first.backup_path), kOwnerOnly);
    EXPECT_EQ(backups(), std::vector<fs::path>{first.backup_path});

    // A second import within the same second gets its own backup of what the first brought in.
    const fs::path other = tmp / "other.db";
    make_library(other, {"New"});
    const ImportResult second = import_database(live, db_path, backup_dir, other);
    EXPECT_EQ(artists(*live), (std::vector<std::string>{"New"}));
    EXPECT_EQ(live->execAndGet("SELECT group_concat(track_id || ':' || key) FROM track_keys").getString(), "1:5");
    EXPECT_NE(second.backup_path, first.backup_path);
    EXPECT_EQ(backups().size(), 2u);
    EXPECT_EQ(artists(second.backup_path), (std::vector<std::string>{"Old1", "Old2"}));
    EXPECT_EQ(artists(first.backup_path), (std::vector<std::string>{"Live1", "Live2"}));
}

TEST_F(ImportFixture, FailureBeforeTheSwapLeavesTheLiveFileAndReopensIt)
{
    const fs::path source = tmp / "source.db";
    make_library(source, {"Other"});
    const std::string live_bytes = read_bytes(db_path);
    // With a regular file at this path neither the folder nor anything in it can be created, so
    // the import fails while making its backup.
    write_bytes(backup_dir, "a file where the backups folder should be");

    try {
        import_database(live, db_path, backup_dir, source);
        FAIL() << "the import succeeded without a backups folder";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.stage, ImportError::Stage::BeforeSwap);
        EXPECT_EQ(e.reopened, ImportError::Reopened::DatabasePath);
        // No backup was made, so there is no path to report. Compare the tests below, where the
        // swap had already happened and a path is given.
        EXPECT_TRUE(e.backup_path.empty());
        // The message has to contain the name of the folder in the way, so that the user can tell
        // what to clear.
        EXPECT_NE(std::string(e.what()).find("backups"), std::string::npos) << e.what();
    }
    ASSERT_TRUE(live);
    EXPECT_EQ(artists(*live), (std::vector<std::string>{"Live1", "Live2"}));
    EXPECT_EQ(read_bytes(db_path), live_bytes);
    EXPECT_TRUE(staged().empty());
}

TEST_F(ImportFixture, AFileWithADamagedKeyTableIsRefusedAndTheCollectionKept)
{
    const fs::path source = tmp / "damaged keys.db";
    make_raw(source, std::string(kOldSchema) + kLooseKeyTable + kOneTrack + "INSERT INTO track_keys VALUES (1, 40);");
    const std::string live_bytes = read_bytes(db_path);

    EXPECT_EQ(thrown_by([&] { check_import_source(source, db_path); }), kBadKeys);
    // The swap validates its own copy too.
    EXPECT_EQ(thrown_by([&] { import_database(live, db_path, backup_dir, source); }), kBadKeys);
    ASSERT_TRUE(live);
    EXPECT_EQ(artists(*live), (std::vector<std::string>{"Live1", "Live2"}));
    EXPECT_EQ(live->execAndGet("SELECT key FROM track_keys").getInt(), 5);
    EXPECT_EQ(read_bytes(db_path), live_bytes);
    EXPECT_TRUE(staged().empty());
}

TEST_F(ImportFixture, ReopeningFailureAfterTheSwapMovesTheBackupBack)
{
    // Passes validation (a view has the columns) but cannot be brought up to date:
    // adding rpm to a view fails when the file is opened as the live database.
    const fs::path source = tmp / "view.db";
    // The view passes on all seven columns of its base table under the required names, which is as
    // far as the validation looks.
    make_raw(source, "CREATE TABLE base (id INTEGER PRIMARY KEY, artist, title, album, bpm, side, genre);"
                     "CREATE VIEW tracks AS SELECT * FROM base;");
    // Throws if the source is refused, so the failure caught below is known to come from the later
    // reopening and not from validation.
    check_import_source(source, db_path);

    try {
        import_database(live, db_path, backup_dir, source);
        FAIL() << "a file that cannot be opened as the live database was imported";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.stage, ImportError::Stage::BackupRestored);
        EXPECT_EQ(e.reopened, ImportError::Reopened::DatabasePath);
        EXPECT_STREQ(e.what(), "Cannot add a column to a view");
        EXPECT_EQ(e.backup_path.parent_path(), backup_dir);
        EXPECT_FALSE(fs::exists(e.backup_path));  // moved back, not copied
    }
    ASSERT_TRUE(live);
    EXPECT_EQ(artists(*live), (std::vector<std::string>{"Live1", "Live2"}));
    // The single metadata row came from make_library, so its presence shows that the original file
    // is back and not a rebuilt one.
    EXPECT_EQ(live->execAndGet("SELECT COUNT(*) FROM discogs_track_metadata").getInt(), 1);
    EXPECT_TRUE(staged().empty());
}

TEST_F(ImportFixture, DoubleFailureOpensTheUsableFileAndNamesTheBackup)
{
    // The first reopening fails, and the test breaks the undo at that moment in one of two
    // ways. Which file the connection lands on depends on what is left at the database path.
    const struct {
        const char* name;
        bool block_database_path;  // else: the backup disappears
        ImportError::Reopened reopened;
        std::vector<std::string> rows;
    } cases[] = {
        {"backup gone, imported file usable", false, ImportError::Reopened::DatabasePath, {"Other"}},
        {"database path unusable, backup opened", true, ImportError::Reopened::Backup, {"Live1", "Live2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case wrecks its own directory, so it builds a fresh one instead of using the
        // fixture's members.
        TempDir dir;
        const fs::path path = dir / "data" / "vinyl.db";
        const fs::path backups = dir / "data" / "backups";
        std::unique_ptr<SQLite::Database> conn = make_library(path, {"Live1", "Live2"});
        const fs::path source = dir / "source.db";
        make_library(source, {"Other"});

        int calls = 0;
        const DatabaseConnector flaky = [&](const fs::path& p) -> std::unique_ptr<SQLite::Database> {
            // Only the first call, the reopening after the swap, fails on purpose. Later calls use
            // the real connector. In the first case they find the imported file with "Other" still
            // at the path; in the second the path is a folder, so the connection ends up on the
            // backup with both original rows.
            if (++calls > 1)
                return database_connect(p);
            if (c.block_database_path) {
                // The imported file must go first, since a folder cannot be created where a
                // regular file stands. The subfolder keeps the new folder from being empty, so a
                // plain remove cannot clear the way for the backup.
                fs::remove(p);
                fs::create_directories(p / "occupied");
            } else {
                for (const auto& b : entries_starting_with(backups, "vinyl_before_import_"))
                    fs::remove(b);
            }
            throw std::runtime_error("disk I/O error");
        };

        try {
            import_database(conn, path, backups, source, flaky);
            ADD_FAILURE() << "the import succeeded";
            continue;
        } catch (const ImportError& e) {
            EXPECT_EQ(e.stage, ImportError::Stage::RestoreFailed);
            EXPECT_EQ(e.reopened, c.reopened);
            const std::string message = e.what();
            const std::string head = "disk I/O error\nBackup restoration failed: ";
            const std::string tail = "\nBackup path: " + e.backup_path.string();
            EXPECT_EQ(message.rfind(head, 0), 0u) << message;
            // Strictly greater means that a reason for the failed restoration stands between head
            // and tail. Stopping here also keeps the subtraction in the next line from wrapping
            // below zero.
            ASSERT_GT(message.size(), head.size() + tail.size()) << message;
            EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
            // One line break belongs to the head and one to the tail, so two in total means the
            // reason itself is a single line.
            EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 2) << message;
        }
        ASSERT_TRUE(conn);
        EXPECT_EQ(artists(*conn), c.rows);
        EXPECT_TRUE(entries_starting_with(path.parent_path(), ".morvel_import_").empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Reset

TEST(Reset, EmptiesEveryTableAndIdsKeepCounting)
{
    TempDir tmp;
    const fs::path path = tmp / "vinyl.db";
    auto db = make_library(path, {"A", "B", "C"});
    const std::string schema_before = db->execAndGet("SELECT group_concat(sql, ';') FROM sqlite_master").getString();

    reset_database(*db);

    EXPECT_EQ(db->execAndGet("SELECT COUNT(*) FROM tracks").getInt(), 0);
    EXPECT_EQ(db->execAndGet("SELECT COUNT(*) FROM discogs_track_metadata").getInt(), 0);
    EXPECT_EQ(db->execAndGet("SELECT COUNT(*) FROM track_keys").getInt(), 0);
    EXPECT_EQ(db->execAndGet("SELECT group_concat(sql, ';') FROM sqlite_master").getString(), schema_before);
    db->exec("INSERT INTO tracks (artist, title) VALUES ('D', 'Song')");
    EXPECT_EQ(db->getLastInsertRowid(), 4);
}

TEST(Reset, AFailingDeleteDeletesNothing)
{
    TempDir tmp;
    auto db = make_library(tmp / "vinyl.db", {"A", "B"});
    db->exec("CREATE TRIGGER keep BEFORE DELETE ON tracks BEGIN SELECT RAISE(ABORT, 'tracks are protected'); END");

    EXPECT_THROW(reset_database(*db), SQLite::Exception);
    EXPECT_EQ(db->execAndGet("SELECT COUNT(*) FROM discogs_track_metadata").getInt(), 1);
    EXPECT_EQ(db->execAndGet("SELECT COUNT(*) FROM track_keys").getInt(), 1);
    EXPECT_EQ(db->execAndGet("SELECT COUNT(*) FROM tracks").getInt(), 2);
    // No transaction is left open on the connection.
    db->exec("INSERT INTO tracks (artist, title) VALUES ('C', 'Song')");
    EXPECT_EQ(db->execAndGet("SELECT COUNT(*) FROM tracks").getInt(), 3);
}

// ---------------------------------------------------------------------------------------------
// Leftovers of an interrupted import or export

namespace {

// A name the way the import and the export make theirs: the platform's temporary-file
// facility fills in the six X.
std::string unique_name(const fs::path& dir, const std::string& prefix)
{
    std::string path = (dir / (prefix + "XXXXXX.db")).string();
    // The call overwrites the six X in the string's own buffer and creates the file. The 3 is the
    // length of the ".db" suffix it must leave alone.
    const int fd = ::mkstemps(path.data(), 3);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_GE(fd, 0);
    ::close(fd);
    return fs::path(path).filename().string();
}

// A set makes the comparison independent of directory order. Links are listed under their own
// names, dangling ones included.
std::set<std::string> entries(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(Leftovers, OnlyStagedAndExportFilesWithTheirJournalsAreRemoved)
{
    TempDir tmp;
    const fs::path data = tmp / "data";
    const fs::path elsewhere = tmp / "elsewhere";
    fs::create_directories(data / "backups");
    fs::create_directories(elsewhere);

    // Real names from the temporary-file facility, with and without companions.
    const std::string staged = unique_name(data, ".morvel_import_");
    const std::string staged_with_journal = unique_name(data, ".morvel_import_");
    write_bytes(data / (staged_with_journal + "-journal"), "journal");
    const std::string exported = unique_name(data, ".morvel_export_");
    const std::vector<std::string> removed_names = {
        staged, staged_with_journal, staged_with_journal + "-journal", exported,
        ".morvel_import_Qq7Ww1.db-wal", ".morvel_import_Qq7Ww1.db-shm",  // companions without their file
        ".morvel_import_000000.db", ".morvel_export_zZ09aA.db-journal",
    };
    // Near misses of the rule: prefix, exactly six ASCII letters or digits, ".db", then nothing or
    // "-journal", "-wal" or "-shm". So five or seven characters, a hyphen, a space or other case
    // in the fixed parts keep a file. "abcdé" has five letters but six bytes in UTF-8, so counting
    // bytes alone would wrongly accept it.
    const std::vector<std::string> kept_names = {
        "vinyl.db", "vinyl.db-journal", "settings.json",
        ".morvel_import_.db", "morvel_import_x.db", ".morvel_import_abc.db", ".morvel_import_abc.db.bak",
        ".morvel_import_abcde.db", ".morvel_import_abcdefg.db", ".morvel_import_abc-ef.db",
        ".morvel_import_abc ef.db", ".morvel_import_abcdef.db.bak", ".morvel_import_abcdef.db-journal2",
        ".morvel_import_abcdef.db-", ".morvel_import_abcdef.dbx", ".morvel_import_abcdef.DB",
        ".MORVEL_IMPORT_abcdef.db", ".morvel_import_abcdef", ".morvel_import_abcdef.sqlite",
        ".morvel_backup_abcdef.db", "x.morvel_import_abcdef.db", ".morvel_import_abcdé.db",
    };
    for (const auto& name : removed_names)
        write_bytes(data / name, "x");
    for (const auto& name : kept_names)
        write_bytes(data / name, "keep");
    // Matching names that are no regular file of ours: a folder with something in it,
    // a link to a file elsewhere (itself named like a leftover), a dangling link.
    fs::create_directories(data / ".morvel_import_Folder.db");
    write_bytes(data / ".morvel_import_Folder.db" / "inside", "keep");
    // The target also carries a matching prefix, so removing the link's target instead of leaving
    // the link alone would show up in the checks below.
    write_bytes(elsewhere / ".morvel_import_Target.db", "keep");
    fs::create_symlink(elsewhere / ".morvel_import_Target.db", data / ".morvel_import_Link01.db");
    fs::create_symlink(elsewhere / "missing", data / ".morvel_import_Dangle.db-journal");
    // Only the data directory itself is looked at.
    write_bytes(data / "backups" / ".morvel_import_nested.db", "keep");

    std::set<std::string> expected(kept_names.begin(), kept_names.end());
    expected.insert({".morvel_import_Folder.db", ".morvel_import_Link01.db", ".morvel_import_Dangle.db-journal",
                     "backups"});
    // 22 kept names and 4 others plus 8 to be removed make 34 entries. A lower count means that
    // names collided, as two of them would where case is ignored, and the test stops before the
    // removal.
    ASSERT_EQ(entries(data).size(), expected.size() + removed_names.size());

    remove_transfer_leftovers(data);

    // Comparing whole sets catches both mistakes at once: a leftover that stayed and a file that
    // should not have been removed.
    EXPECT_EQ(entries(data), expected);
    EXPECT_EQ(read_bytes(elsewhere / ".morvel_import_Target.db"), "keep");
    EXPECT_EQ(read_bytes(data / ".morvel_import_Folder.db" / "inside"), "keep");
    EXPECT_TRUE(fs::is_symlink(data / ".morvel_import_Link01.db"));
    EXPECT_TRUE(fs::exists(data / "backups" / ".morvel_import_nested.db"));

    // A data directory that does not exist yet is no error.
    EXPECT_NO_THROW(remove_transfer_leftovers(tmp / "not there"));
}
