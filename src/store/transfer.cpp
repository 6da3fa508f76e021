#include "store/transfer.h"

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <algorithm>
#include <iterator>
#include <set>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool has_all(const std::set<std::string>& present, const std::vector<const char*>& required)
{
    for (const char* column : required) {
        if (!present.count(column))
            return false;
    }
    return true;
}

// The temporary files of an export and of an import: prefix, the unique part, ".db".
constexpr std::string_view EXPORT_PREFIX = ".morvel_export_";
constexpr std::string_view IMPORT_PREFIX = ".morvel_import_";
constexpr std::string_view SCRATCH_SUFFIX = ".db";
// mkstemps replaces this many X with letters and digits.
constexpr std::size_t UNIQUE_LENGTH = 6;
// The files SQLite may keep beside a database: its rollback journal, or the log and
// shared-memory index of write-ahead mode (a copied file keeps its source's mode).
constexpr std::string_view COMPANION_SUFFIXES[] = {"-journal", "-wal", "-shm"};

// A new empty file "<prefix><random><suffix>" in `dir`, created exclusively with
// mode 0600 by the platform's temporary-file facility.
fs::path create_unique_file(const fs::path& dir, std::string_view prefix, std::string_view suffix)
{
    std::string name = (dir / (std::string(prefix) + std::string(UNIQUE_LENGTH, 'X') + std::string(suffix))).string();
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot create a file in " + dir.string());
    ::close(fd);
    return name;
}

// Deletes a file made by create_unique_file, and the journal SQLite may have left
// beside it, unless it was moved into place.
class ScratchFile {
public:
    explicit ScratchFile(fs::path path) : path_(std::move(path)) {}
    ~ScratchFile()
    {
        if (path_.empty())
            return;
        std::error_code ec;
        fs::remove(path_, ec);
        for (const std::string_view companion : COMPANION_SUFFIXES)
            fs::remove(fs::path(path_.string() + std::string(companion)), ec);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const fs::path& path() const { return path_; }
    void release() { path_.clear(); }

private:
    fs::path path_;
};

// Files larger than this are read partly through ordinary reads.
constexpr long long MMAP_LIMIT = 1LL << 30;

// Copies the whole of `source` into the database file at `dest` with the online
// backup, all pages in one step, then flushes the file to the disk. The copy goes
// to a new file that nothing reads until it is complete, so SQLite's own flushes
// at each stage of its commit are switched off and replaced by this single one: the
// file is on the disk before anything renames or reports it.
void backup_into(SQLite::Database& source, const fs::path& dest)
{
    {
        SQLite::Database target(dest.string(), SQLite::OPEN_READWRITE);
        target.exec("PRAGMA synchronous = OFF");
        SQLite::Backup backup(target, source);
        const int rc = backup.executeStep(-1);
        if (rc != SQLITE_DONE)
            throw SQLite::Exception(sqlite3_errstr(rc), rc);
    }
    const int fd = ::open(dest.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        throw std::system_error(err, std::generic_category(), "Cannot write " + dest.string());
    }
    ::close(fd);
}

// Opens a file this module has just written and validates it. The file is read
// through a memory map (one read of every page, without copying each one into the
// page cache), which makes the integrity check of a large file markedly faster.
void validate_file(const fs::path& path)
{
    SQLite::Database db(path.string(), SQLite::OPEN_READONLY);
    db.exec("PRAGMA mmap_size = " + std::to_string(MMAP_LIMIT));
    validate_library_database(db);
}

// Whether `name` is a temporary file of an export or an import, or one of SQLite's
// files beside it: prefix, exactly UNIQUE_LENGTH ASCII letters or digits, ".db", and
// nothing or one companion suffix.
bool is_scratch_name(std::string_view name)
{
    std::string_view rest;
    if (name.starts_with(IMPORT_PREFIX))
        rest = name.substr(IMPORT_PREFIX.size());
    else if (name.starts_with(EXPORT_PREFIX))
        rest = name.substr(EXPORT_PREFIX.size());
    else
        return false;
    if (rest.size() < UNIQUE_LENGTH)
        return false;
    for (const char c : rest.substr(0, UNIQUE_LENGTH)) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    rest.remove_prefix(UNIQUE_LENGTH);
    if (!rest.starts_with(SCRATCH_SUFFIX))
        return false;
    rest.remove_prefix(SCRATCH_SUFFIX.size());
    return rest.empty() || std::find(std::begin(COMPANION_SUFFIXES), std::end(COMPANION_SUFFIXES), rest) !=
                               std::end(COMPANION_SUFFIXES);
}

bool opens_and_validates(const fs::path& path)
{
    try {
        auto db = open_read_only(path);
        validate_library_database(*db);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Replaces `live` with a fresh connection on `path` when one opens; keeps it otherwise.
bool try_reopen(std::unique_ptr<SQLite::Database>& live, const fs::path& path, const DatabaseConnector& connect)
{
    try {
        auto fresh = connect(path);
        if (!fresh)
            return false;
        live = std::move(fresh);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string local_timestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &local);
    return text;
}

}  // namespace

void validate_library_database(SQLite::Database& db)
{
    {
        SQLite::Statement check(db, "PRAGMA integrity_check");
        if (!check.executeStep() || check.getColumn(0).getString() != "ok")
            throw LibraryValidationError("SQLite integrity check failed.");
    }

    if (!has_all(column_names(db, "tracks"), REQUIRED_TRACK_COLUMNS))
        throw LibraryValidationError("Required Morvel database fields missing: tracks.");

    SQLite::Statement table(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    table.bind(1, "discogs_track_metadata");
    if (table.executeStep() &&
        !has_all(column_names(db, "discogs_track_metadata"), REQUIRED_RELEASE_COLUMNS))
        throw LibraryValidationError("Discogs metadata schema is incompatible.");

    // The key table, when present, must be one this program can read and write: one key
    // per track (track_id the whole primary key), every key an integer 0 to 23 of a track
    // the file holds. A file with a damaged table is refused whole rather than imported
    // without its bad rows, so no key the user stored is dropped unseen.
    table.reset();
    table.bind(1, "track_keys");
    if (table.executeStep()) {
        bool keyed_by_track = false;
        bool other_key_part = false;
        bool has_key = false;
        SQLite::Statement info(db, "SELECT name, pk FROM pragma_table_info('track_keys')");
        while (info.executeStep()) {
            const std::string name = info.getColumn(0).getString();
            const int pk = info.getColumn(1).getInt();
            if (name == "track_id")
                keyed_by_track = pk == 1;
            else if (pk != 0)
                other_key_part = true;
            if (name == "key")
                has_key = true;
        }
        if (!keyed_by_track || other_key_part || !has_key)
            throw LibraryValidationError("Track key schema is incompatible.");
        SQLite::Statement bad(db, "SELECT 1 FROM track_keys WHERE typeof(track_id) <> 'integer'"
                                  " OR typeof(key) <> 'integer' OR key NOT BETWEEN 0 AND 23"
                                  " OR track_id NOT IN (SELECT id FROM tracks) LIMIT 1");
        if (bad.executeStep())
            throw LibraryValidationError("Track key schema is incompatible.");
    }

    // The crate tables, when present, likewise: the columns this program reads, crates
    // keyed by their id and entries by crate and record (a record once per crate), a
    // name to every crate, every entry in a crate the file holds, with a text key, a
    // whole-number place and ticks of 0 or 1. A file without them is valid (they are
    // created when it is opened); one with entries but no crates is not.
    const auto has_table = [&](const char* name) {
        table.reset();
        table.bind(1, name);
        return table.executeStep();
    };
    const bool crates = has_table("crates");
    const bool entries = has_table("crate_records");
    if (crates || entries) {
        const auto primary_key = [&](const char* name) {
            std::vector<std::string> parts;
            SQLite::Statement info(db, "SELECT name, pk FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk");
            info.bind(1, name);
            while (info.executeStep())
                parts.push_back(info.getColumn(0).getString());
            return parts;
        };
        if (!crates || !entries || !has_all(column_names(db, "crates"), REQUIRED_CRATE_COLUMNS)
            || !has_all(column_names(db, "crate_records"), REQUIRED_CRATE_RECORD_COLUMNS)
            || primary_key("crates") != std::vector<std::string>{"id"}
            || primary_key("crate_records") != std::vector<std::string>{"crate_id", "record_key"})
            throw LibraryValidationError(CRATE_TABLES_DAMAGED);
        SQLite::Statement bad(db, "SELECT 1 FROM crates WHERE typeof(id) <> 'integer' OR typeof(name) <> 'text'"
                                  " OR (bag_date IS NOT NULL AND typeof(bag_date) <> 'text')"
                                  " OR typeof(position) <> 'integer'"
                                  " UNION ALL SELECT 1 FROM crate_records WHERE typeof(record_key) <> 'text'"
                                  " OR typeof(position) <> 'integer' OR typeof(packed) <> 'integer'"
                                  " OR typeof(returned) <> 'integer' OR packed NOT IN (0, 1) OR returned NOT IN (0, 1)"
                                  " OR crate_id NOT IN (SELECT id FROM crates) LIMIT 1");
        if (bad.executeStep())
            throw LibraryValidationError(CRATE_TABLES_DAMAGED);
    }
}

bool same_database_file(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    if (fs::equivalent(a, b, ec))
        return true;
    const fs::path ra = fs::weakly_canonical(fs::absolute(a), ec);
    if (ec)
        return false;
    const fs::path rb = fs::weakly_canonical(fs::absolute(b), ec);
    return !ec && ra == rb;
}

std::string read_only_uri(const fs::path& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : fs::weakly_canonical(fs::absolute(path)).string()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0xF];
        }
    }
    return uri + "?mode=ro";
}

std::unique_ptr<SQLite::Database> open_read_only(const fs::path& path)
{
    // Each such connection is used by one thread at a time, so it needs no lock of its
    // own around every call (a listing makes millions of them).
    return std::make_unique<SQLite::Database>(read_only_uri(path),
                                              SQLite::OPEN_READONLY | SQLite::OPEN_URI | SQLite::OPEN_NOMUTEX);
}

QString export_file_name(const QDate& date)
{
    return QStringLiteral("Morvel_Vinyl_Library_") + date.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".db");
}

QString export_file_name(std::chrono::year_month_day date)
{
    return export_file_name(QDate(static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                                  static_cast<int>(static_cast<unsigned>(date.day()))));
}

void export_database(SQLite::Database& live, const fs::path& live_path, const fs::path& target)
{
    if (same_database_file(target, live_path))
        throw ActiveDatabaseError("Choose a different file from the active database.");

    const fs::path destination = fs::absolute(target);
    fs::create_directories(destination.parent_path());

    ScratchFile copy(create_unique_file(destination.parent_path(), EXPORT_PREFIX, SCRATCH_SUFFIX));
    backup_into(live, copy.path());
    validate_file(copy.path());
    fs::rename(copy.path(), destination);
    copy.release();
}

void check_import_source(const fs::path& source, const fs::path& db_path)
{
    if (same_database_file(source, db_path))
        throw ActiveDatabaseError("This is already the active database.");
    auto db = open_read_only(source);
    validate_library_database(*db);
}

ImportResult import_database(std::unique_ptr<SQLite::Database>& live, const fs::path& db_path,
                             const fs::path& backup_dir, const fs::path& source, const DatabaseConnector& connect)
{
    using Stage = ImportError::Stage;
    using Reopened = ImportError::Reopened;

    if (same_database_file(source, db_path))
        throw ActiveDatabaseError("This is already the active database.");

    fs::path backup;
    bool backup_complete = false;
    std::unique_ptr<ScratchFile> staged;
    try {
        const fs::path db_dir = fs::absolute(db_path).parent_path();
        fs::create_directories(db_dir);
        staged = std::make_unique<ScratchFile>(create_unique_file(db_dir, IMPORT_PREFIX, SCRATCH_SUFFIX));
        {
            auto origin = open_read_only(source);
            backup_into(*origin, staged->path());
        }
        validate_file(staged->path());

        const fs::path backups = fs::absolute(backup_dir);
        fs::create_directories(backups);
        backup = create_unique_file(backups, "vinyl_before_import_" + local_timestamp() + "_", ".db");
        if (!live)
            throw std::runtime_error("The database is not open.");
        backup_into(*live, backup);
        validate_file(backup);
        backup_complete = true;

        live.reset();
        fs::rename(staged->path(), db_path);
        staged->release();
    } catch (const std::exception& e) {
        const std::string error = e.what();
        if (!backup.empty() && !backup_complete) {
            // A backup that could not be made whole is no backup: take it away.
            std::error_code ignored;
            fs::remove(backup, ignored);
            fs::remove(fs::path(backup.string() + "-journal"), ignored);
            backup.clear();
        }
        try_reopen(live, db_path, connect);
        throw ImportError(error, Stage::BeforeSwap, live ? Reopened::DatabasePath : Reopened::None, backup);
    }

    // The imported file is in place; only opening it can still fail.
    std::string error;
    try {
        live = connect(db_path);
        if (live)
            return ImportResult{backup};
        error = "The database could not be opened.";
    } catch (const std::exception& e) {
        error = e.what();
    }

    std::string restore_error;
    try {
        fs::rename(backup, db_path);
    } catch (const std::exception& e) {
        restore_error = e.what();
    }
    if (restore_error.empty()) {
        const bool reopened = try_reopen(live, db_path, connect);
        throw ImportError(error, Stage::BackupRestored, reopened ? Reopened::DatabasePath : Reopened::None, backup);
    }

    // Neither the imported file opened nor could the previous one be put back: keep
    // working on whichever of the two is usable, preferring the usual path.
    Reopened reopened = Reopened::None;
    if (opens_and_validates(db_path) && try_reopen(live, db_path, connect))
        reopened = Reopened::DatabasePath;
    else if (try_reopen(live, backup, connect))
        reopened = Reopened::Backup;
    throw ImportError(error + "\nBackup restoration failed: " + restore_error + "\nBackup path: " + backup.string(),
                      Stage::RestoreFailed, reopened, backup);
}

void remove_transfer_leftovers(const fs::path& db_dir)
{
    std::error_code ec;
    for (fs::directory_iterator it(db_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (!is_scratch_name(path.filename().native()))
            continue;
        // lstat: a link is looked at as itself, never followed.
        std::error_code status_error;
        if (!fs::is_regular_file(it->symlink_status(status_error)) || status_error)
            continue;
        // unlink removes the name it is given: should a link or a folder have taken the
        // file's place since the check, the link goes (not its target) or nothing does.
        ::unlink(path.c_str());
    }
}

void reset_database(SQLite::Database& db)
{
    SQLite::Transaction tx(db);
    db.exec("DELETE FROM crate_records");
    db.exec("DELETE FROM crates");
    db.exec("DELETE FROM track_keys");
    db.exec("DELETE FROM discogs_track_metadata");
    db.exec("DELETE FROM tracks");
    tx.commit();
}
