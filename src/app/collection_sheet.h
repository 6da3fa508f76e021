#pragma once
// The collection as a spreadsheet: the CSV export of chosen tracks (one row per track),
// and the import of a CSV file in two steps, a preview that stores nothing and the
// store of what the preview called new, in one transaction. Two layouts are read: this
// program's own export, which comes back track for track, and a Discogs collection
// export, whose release ids go to the collection import's queue. No widgets: the
// preview window and the entry points call these; problems are codes and values, made
// into words in the user's language by problem_text.

#include "discogs/collection_listing.h"
#include "store/crate_store.h"
#include "store/track_store.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class Translator;

namespace sheet {

// The export's columns, in order: a Discogs collection export's where they apply, then ours.
inline constexpr const char* EXPORT_COLUMNS[] = {
    "Catalog#", "Artist", "Title", "Label", "Format", "Released", "release_id", "Position",
    "Track Title", "BPM", "Key", "RPM", "Location", "Genre", "Note", "Crates",
};
// The columns a Discogs collection export must have (any further "Collection …" columns
// are read past).
inline constexpr const char* DISCOGS_COLUMNS[] = {
    "Catalog#", "Artist", "Title", "Label", "Format", "Rating", "Released", "release_id", "CollectionFolder", "Date Added",
};
// More rows than these are refused as a whole file.
inline constexpr std::int64_t MAX_OWN_ROWS = 1'000'000;
inline constexpr std::int64_t MAX_DISCOGS_ROWS = COLLECTION_PER_PAGE * static_cast<std::int64_t>(COLLECTION_MAX_PAGES);
// The preview lists the first rows of a file; the counts are of every row.
inline constexpr std::size_t PREVIEW_ROWS = 10'000;

// ---- Problems ------------------------------------------------------------------------------

enum class Problem {
    None,
    // The whole file
    CannotOpen,       // {reason}
    CannotWrite,      // {reason}
    Empty,
    HeaderOnly,
    UnknownLayout,
    MissingColumn,    // {name}
    Utf16,
    NotUtf8,          // {line}
    Binary,           // {line}
    UnclosedQuote,    // {line}
    StrayQuote,       // {line}
    FileTooLarge,
    TooManyRows,      // {count}
    Changed,
    ChangedWhileRead,
    // One row
    CellCount,        // {count}, {expected}
    CellTooLong,
    NoArtistOrTitle,
    BadBpm,           // {value}
    BadKey,           // {value}
    BadCrateName,     // {reason}
    BadReleaseId,     // {value}
    TextTooLong,
    ListedBefore,     // {line}
};
struct ProblemInfo {
    Problem code = Problem::None;
    std::int64_t line = 0;
    std::int64_t count = 0;
    std::int64_t expected = 0;
    QString value;  // {name}, {value} or {reason}
    bool empty() const { return code == Problem::None; }
};
// The English template of a code, with its places in braces.
const char* english_template(Problem code);
// The problem in the translator's language, its places filled.
QString problem_text(const Translator& translator, const ProblemInfo& problem);

// A file that cannot be read or written as a whole.
class SheetError : public std::runtime_error {
public:
    explicit SheetError(ProblemInfo problem);
    const ProblemInfo& problem() const { return problem_; }

private:
    ProblemInfo problem_;
};

// Told, between chunks of a long pass, how far it is (`done` of `total`: bytes of a file
// read, rows of an export built); false stops the pass there. Runs on the pass's thread.
using Step = std::function<bool(std::int64_t done, std::int64_t total)>;
// A step is taken at least every this many bytes read, and every this many rows built.
inline constexpr std::int64_t STEP_BYTES = std::int64_t{1} << 20;
inline constexpr int STEP_ROWS = 2000;

// ---- Export --------------------------------------------------------------------------------

// The key column's notation: classical names in English ("A minor", "F# major").
std::string key_cell(std::optional<int> key);
// A tempo as the shortest text that reads back as the same number ("128", "99.25").
std::string bpm_cell(std::optional<double> bpm);

// The whole file for these tracks, in the order given (tracks gone since are passed
// over): a header row, then one row per track. Release columns come from the stored
// release document where the track links one; Crates names every crate holding the
// track's record, one per line, in the crates' order.
// `rows` (when given) is told how many tracks were written. A `step` that says stop ends
// the building: std::nullopt.
std::optional<std::string> export_text(const TrackStore& tracks, const CrateStore& crates,
                                       const std::vector<std::int64_t>& track_ids, int* rows = nullptr,
                                       const Step& step = {});
// Writes `text` to `path` through a temporary file beside it and one rename (QSaveFile).
// Throws SheetError (CannotWrite).
void write_file(const QString& path, const std::string& text);
// The tracks' rows written to `path`; how many rows. Throws SheetError, std::runtime_error.
// A `step` that says stop writes nothing (a file already there stays as it was): -1.
int export_tracks(const TrackStore& tracks, const CrateStore& crates, const std::vector<std::int64_t>& track_ids,
                  const QString& path, const Step& step = {});
// The tracks of a crate's records in the order shown (the crate's order, or its pull list
// for a bag), each record's tracks in id order.
std::vector<std::int64_t> crate_tracks(const std::vector<CrateRecord>& records);
// A file name from a title: characters a file system refuses replaced by "-", ".csv" at the end.
QString csv_file_name(const QString& title);

// ---- Import --------------------------------------------------------------------------------

enum class Layout { Own, Discogs };
enum class RowStatus { New, InLibrary, Refused };

struct PreviewRow {
    std::int64_t line = 0;
    RowStatus status = RowStatus::New;
    ProblemInfo problem;  // Refused: why
    QString artist;       // cut for the list
    QString title;        // the track's title (own), the release's (Discogs)
    QString detail;       // position (own), release id (Discogs)
};

struct Preview {
    ProblemInfo file_problem;  // set: nothing of the file can be stored
    bool stopped = false;      // a step said stop before the end: nothing is counted
    Layout layout = Layout::Own;
    std::vector<PreviewRow> rows;  // the first PREVIEW_ROWS rows
    std::int64_t total = 0;        // rows of the file (blank lines aside)
    std::int64_t fresh = 0;
    std::int64_t in_library = 0;
    std::int64_t refused = 0;
    // Discogs: every release that can be queued, in file order, each once.
    std::vector<CollectionItem> releases;
    // The file as it was read.
    QString path;
    qint64 size = 0;
    QDateTime modified;
};

// Reads the file and says what each row would be; stores nothing. A file that cannot be
// read as a whole comes back with file_problem set (and no rows counted as new); so does
// a file whose size or time changed while it was read (ChangedWhileRead). `step` is told
// the bytes read of the file's size; when it says stop, the preview comes back stopped.
Preview preview_file(const QString& path, const TrackStore& tracks, const Step& step = {});

// Own layout: stores the rows the preview called new, in one transaction, creating the
// crates they name that do not exist yet and putting each track's record in them.
// Reads the file again; a file that changed since the preview (its size, time or rows)
// is refused with SheetError (Changed) and nothing is stored. Returns the new ids.
std::vector<std::int64_t> store_new_rows(const Preview& preview, const TrackStore& tracks);

// The two halves of store_new_rows, for a caller that reads on a job and stores on the
// event thread: the rows to store, read again from the file and checked against the
// preview (SheetError Changed), with `step` as for preview_file (stopped: no rows and
// `stopped` set) ...
struct NewRows {
    std::vector<Track> tracks;
    std::vector<std::vector<QString>> crates;  // each track's crates, by name
    bool stopped = false;
};
NewRows read_new_rows(const Preview& preview, const TrackStore& tracks, const Step& step = {});
// ... and their store, in one transaction. Returns the new ids.
std::vector<std::int64_t> store_rows(const NewRows& rows, const TrackStore& tracks);

}  // namespace sheet
