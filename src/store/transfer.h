#pragma once
// Moving the whole collection in and out of the program, and emptying it: checking
// that a file is a library database, copying the live database to a file of the
// user's choice, replacing it with another file after a dated backup, and deleting
// every row. No window is involved here: the Settings page asks the questions and
// shows the outcomes; these functions do the work and report through their results
// and through exceptions whose what() is the text to show.
//
// Every copy is made with SQLite's online backup, so the live database is copied
// consistently while its connection stays open. Every file created here is created
// exclusively under a unique name with mode 0600 and keeps that mode when it is
// renamed into place.

#include "store/database.h"

#include <SQLiteCpp/Database.h>

#include <QDate>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

// A file that opens as SQLite but is not a library database. what() is one of:
// "SQLite integrity check failed."
// "Required Morvel database fields missing: tracks."
// "Discogs metadata schema is incompatible."
// "Track key schema is incompatible."
// CRATE_TABLES_DAMAGED
class LibraryValidationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
inline constexpr const char* CRATE_TABLES_DAMAGED = "The crate tables are damaged or incompatible.";

// The chosen file is the live database itself (same file after following links, or
// another hard link to it). what() is the text for the user:
// export: "Choose a different file from the active database."
// import: "This is already the active database."
class ActiveDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks an open connection against the rules for a library database, in this order,
// stopping at the first failure: the integrity check answers "ok"; `tracks` has the
// columns id, artist, title, album, bpm, side and genre; `discogs_track_metadata`,
// when present, has track_id, release_id and release_json; `track_keys`, when present,
// has `key` and the primary key track_id alone, and every row an integer key 0 to 23
// for a track in `tracks`; `crates` and `crate_records`, when present, are both there,
// with their columns and primary keys, and rows this program can read (see the .cpp);
// otherwise CRATE_TABLES_DAMAGED. Throws
// LibraryValidationError; errors of SQLite itself (a file that is no database) pass
// through as SQLite::Exception.
void validate_library_database(SQLite::Database& db);

// Whether `a` and `b` name the same file: equal once made absolute with links
// followed (missing trailing parts are compared as written), or the same inode.
bool same_database_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The "file:" address that opens `path` read-only: its absolute path with links
// followed, percent-encoded, followed by "?mode=ro". Open it with
// SQLite::OPEN_READONLY | SQLite::OPEN_URI.
std::string read_only_uri(const std::filesystem::path& path);

// Opens `path` read-only through read_only_uri(), for use by one thread at a time.
std::unique_ptr<SQLite::Database> open_read_only(const std::filesystem::path& path);

// The file name proposed for an export: "Morvel_Vinyl_Library_YYYY-MM-DD.db".
QString export_file_name(const QDate& date);
QString export_file_name(std::chrono::year_month_day date);

// Writes a complete copy of the live database `live` (whose file is `live_path`) to
// `target`, replacing a file already there. `target` must already have "~" expanded.
// The copy is written to ".morvel_export_<unique>.db" in the target's folder (created
// with its parents when missing), validated, and renamed over the target in one step;
// on any failure that temporary file is deleted and an existing target is untouched.
// Throws ActiveDatabaseError("Choose a different file from the active database.")
// when `target` is the live file, before anything is written; otherwise
// SQLite::Exception, LibraryValidationError, std::filesystem::filesystem_error or
// std::system_error with the error's text.
void export_database(SQLite::Database& live, const std::filesystem::path& live_path,
                     const std::filesystem::path& target);

// The first checks on a file chosen for import, before the user is asked to confirm:
// refuses the live file itself (ActiveDatabaseError("This is already the active
// database.")), then opens `source` read-only and validates it. Any other exception
// (SQLite::Exception with the engine's text, LibraryValidationError,
// std::filesystem::filesystem_error) means the file is not a valid library database;
// its what() goes after the rejection line.
void check_import_source(const std::filesystem::path& source, const std::filesystem::path& db_path);

// Opens a live connection on a database path: database_connect, or a stand-in in tests.
using DatabaseConnector = std::function<std::unique_ptr<SQLite::Database>(const std::filesystem::path&)>;

struct ImportResult {
    std::filesystem::path backup_path;  // the copy of the previous collection, in the backups folder
};

// An import that did not complete. what() is the text of the "Import failed" box.
class ImportError : public std::runtime_error {
public:
    enum class Stage {
        BeforeSwap,       // the live file was never replaced
        BackupRestored,   // replaced, reopening failed, the backup was moved back onto it
        RestoreFailed,    // replaced, reopening failed and moving the backup back failed too
    };
    // Which file the live connection is open on after the failure.
    enum class Reopened {
        DatabasePath,  // the database path, as usual
        Backup,        // only after RestoreFailed: the backup file, at backup_path
        None,          // no file could be opened; the connection is null
    };

    ImportError(const std::string& message, Stage stage, Reopened reopened, std::filesystem::path backup_path)
        : std::runtime_error(message), stage(stage), reopened(reopened), backup_path(std::move(backup_path))
    {
    }

    Stage stage;
    Reopened reopened;
    std::filesystem::path backup_path;  // empty when the failure came before the backup was created
};

// Replaces the live database at `db_path` with a copy of `source`, which
// check_import_source() has accepted and the user has confirmed. In order:
//  1. copy `source` (opened read-only) into ".morvel_import_<unique>.db" next to
//     `db_path` and validate the copy;
//  2. copy the live database into "vinyl_before_import_YYYYmmdd_HHMMSS_<unique>.db"
//     (local time) in `backup_dir` and validate it, opened anew;
//  3. close `live`, rename the staged file over `db_path` in one step, and reopen
//     `live` with `connect`, which brings the imported schema up to date.
// Failure before the rename: `live` is replaced by a fresh connection from `connect`
// when that opens (else it is kept as it was, possibly null), the live file is
// untouched, a backup already written stays; ImportError carries the error's text.
// Failure of the reopening after the rename: the backup is renamed back onto
// `db_path` and reopened; when that rename fails too, the message is the error's
// text, "\nBackup restoration failed: " + that failure's text and "\nBackup path: " +
// the backup path, and `live` is opened on the file at `db_path` if it opens and
// validates, otherwise on the backup file (see ImportError::reopened).
// The staged file never outlives the call.
ImportResult import_database(std::unique_ptr<SQLite::Database>& live, const std::filesystem::path& db_path,
                             const std::filesystem::path& backup_dir, const std::filesystem::path& source,
                             const DatabaseConnector& connect = database_connect);

// Removes from the data directory `db_dir` what an import or an export cut short
// (the program killed, the machine off) can have left there: the staged import
// ".morvel_import_<unique>.db" and the export copy ".morvel_export_<unique>.db"
// (written beside a target the user chose in that folder), each with SQLite's
// "-journal", "-wal" or "-shm" file beside it. <unique> is the six letters and
// digits the temporary-file facility chose. Only regular files whose whole name has
// this form are removed; links (whatever they point to), folders, other names and
// other folders are left alone. Called at start-up, before the database is opened.
// A file that cannot be removed stays; nothing is reported.
void remove_transfer_leftovers(const std::filesystem::path& db_dir);

// Deletes every row of the crate tables, of track_keys, of discogs_track_metadata, then
// of tracks, in one transaction: either all are emptied or nothing is (SQLite::Exception). The schema and the
// id sequence stay, so the next track gets an id above every id ever given out.
void reset_database(SQLite::Database& db);
