/*
 * Loads every track from SQLite into one block of text and serves it, sorted and filtered, to Qt
 * item views. The load scans the table once, sorts row numbers in memory and copies the rows out
 * in that order; after that no query is made, and a search walks the block from start to end. The
 * model shares the read-only collection and keeps a list of collection row numbers, so a filter
 * replaces only the list and library order survives it. A row number that comes from a view is a
 * position in that list and must go through it before it indexes the collection.
 */
#include "pages/library_model.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Column positions in the listing statement.
enum { QId, QArtist, QTitle, QAlbum, QBpm, QBpmText, QSide, QGenre, QNotes, QRpm };

// Reads every track; the order is made in memory (see sort_rows).
constexpr const char* LISTING_SQL =
    "SELECT id, artist, title, album, bpm, CAST(bpm AS TEXT), side, genre, notes, rpm FROM tracks";

// Owns one prepared statement. Copying is deleted because two owners would finalize the same
// handle twice. The connection is only borrowed and must stay open for as long as the object
// lives.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db)
    {
        // When this throws, the destructor does not run, but nothing leaks: SQLite sets the handle
        // to null if preparing fails.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // True while a row is ready, false at the end. Any other result throws, so that a listing cut
    // short by an error is not taken for a complete one.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The first eight bytes of a text with A-Z folded to a-z, most significant first and
// zero-padded: comparing two keys gives the sign of sqlite3_stricmp whenever the keys
// differ, because the engine folds exactly these letters and compares bytes unsigned.
std::uint64_t nocase_prefix(const char* text)
{
    std::uint64_t key = 0;
    int i = 0;
    for (; i < 8 && text[i]; ++i) {
        // Plain char may be signed; without the cast a UTF-8 byte of 0x80 or more would be
        // sign-extended and overwrite the letters already in the key.
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + ('a' - 'A'));
        key = (key << 8) | c;
    }
    return key << (8 * (8 - i));
}

// Finds `needle` (lower-case ASCII) in `text`, folding A-Z in the text only.
bool contains_ascii_nocase(const char* text, const char* needle)
{
    const std::size_t n = std::strlen(needle);
    for (const char* p = text; *p; ++p) {
        std::size_t i = 0;
        for (; i < n; ++i) {
            auto c = static_cast<unsigned char>(p[i]);
            // The text ended inside the needle. Later starting points have even fewer bytes left,
            // so the whole search can stop here.
            if (!c)
                return false;
            if (c >= 'A' && c <= 'Z')
                c = static_cast<unsigned char>(c + ('a' - 'A'));
            if (c != static_cast<unsigned char>(needle[i]))
                break;
        }
        if (i == n)
            return true;
    }
    return false;
}

}  // namespace

// Returns the whole table as a read-only collection, or throws std::runtime_error if SQLite fails
// at any step; a partly filled collection is not handed out.
std::shared_ptr<const LibraryCollection> LibraryCollection::load(sqlite3* db)
{
    // First pass: the rows in the order the table gives them.
    struct Scanned {
        // All fields of all rows, one after another, each ended by a NUL. `offsets` holds
        // FieldCount starting positions per row; positions stay right when the arena grows and
        // moves, where pointers would not.
        std::string arena;
        std::vector<std::size_t> offsets;
        std::vector<std::int64_t> ids;
        std::vector<double> bpm;
        std::vector<std::uint8_t> bpm_class;
    } scan;

    {
        // The count only sizes the buffers. If it differs from what the listing returns, the
        // vectors grow as usual and the result is the same.
        Statement count(db, "SELECT count(*) FROM tracks");
        if (count.step()) {
            const auto n = static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0));
            scan.ids.reserve(n);
            scan.bpm.reserve(n);
            scan.bpm_class.reserve(n);
            scan.offsets.reserve(n * FieldCount);
            scan.arena.reserve(n * 160);
        }
    }

    Statement listing(db, LISTING_SQL);
    sqlite3_stmt* st = listing.get();
    // Must follow the order of Field, because a field is later found at row * FieldCount + field.
    static constexpr int field_columns[FieldCount] = {QArtist, QTitle, QAlbum, QBpmText, QSide, QGenre, QNotes, QRpm};
    while (listing.step()) {
        scan.ids.push_back(sqlite3_column_int64(st, QId));
        // SQLite types each value, not the column, so one row may hold a number and the next a
        // text; the class records which, for sorting and display.
        const int type = sqlite3_column_type(st, QBpm);
        switch (type) {
        case SQLITE_NULL: scan.bpm_class.push_back(ClassNull); break;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: scan.bpm_class.push_back(ClassNumber); break;
        case SQLITE_BLOB: scan.bpm_class.push_back(ClassBlob); break;
        default: scan.bpm_class.push_back(ClassText); break;
        }
        // The 0.0 is a filler for values that are not numbers; compare_bpm looks at the class
        // first and does not read it.
        scan.bpm.push_back(type == SQLITE_INTEGER || type == SQLITE_FLOAT ? sqlite3_column_double(st, QBpm) : 0.0);
        for (int column : field_columns) {
            // The text is fetched before its length, so that the length is that of the UTF-8 form
            // just produced.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
            const int bytes = sqlite3_column_bytes(st, column);
            scan.offsets.push_back(scan.arena.size());
            // A NULL column is stored as an empty string, so readers of the arena need no null
            // check; for bpm the class still tells NULL from empty.
            if (text)
                scan.arena.append(text, static_cast<std::size_t>(bytes));
            scan.arena.push_back('\0');
        }
    }

    const std::size_t n = scan.ids.size();
    // Gives pointers into the arena, which hold only because nothing is appended to it from here
    // on.
    auto field = [&](std::size_t row, Field f) { return scan.arena.data() + scan.offsets[row * FieldCount + f]; };

    // Library order: ORDER BY bpm IS NULL, bpm, artist COLLATE NOCASE, title COLLATE NOCASE.
    // Stable, so that rows equal in all four keys keep the table's order.
    std::vector<std::uint64_t> artist_key(n), title_key(n);
    for (std::size_t r = 0; r < n; ++r) {
        artist_key[r] = nocase_prefix(field(r, Artist));
        title_key[r] = nocase_prefix(field(r, Title));
    }
    std::vector<int> order(n);
    for (std::size_t r = 0; r < n; ++r)
        order[r] = static_cast<int>(r);
    // Negative, zero or positive, like strcmp. For example 98 comes before 120.5, both before the
    // text "90", and NULL comes last.
    auto compare_bpm = [&](int a, int b) -> int {
        const std::uint8_t ca = scan.bpm_class[a], cb = scan.bpm_class[b];
        if (ca != cb)
            return ca < cb ? -1 : 1;  // numbers, then texts, then blobs, then NULLs
        if (ca == ClassNumber)
            return scan.bpm[a] < scan.bpm[b] ? -1 : (scan.bpm[b] < scan.bpm[a] ? 1 : 0);
        if (ca == ClassNull)
            return 0;
        // Texts and blobs compare bytewise (BINARY), shorter first on a common prefix.
        const char* ta = field(a, BpmText);
        const char* tb = field(b, BpmText);
        // A field's length is the distance to the next field's start, less the NUL: starts at 40
        // and 44 mean 3 bytes. This needs BpmText not to be the last field, or the final row would
        // read past the offsets.
        const std::size_t la = scan.offsets[a * FieldCount + BpmText + 1] - scan.offsets[a * FieldCount + BpmText] - 1;
        const std::size_t lb = scan.offsets[b * FieldCount + BpmText + 1] - scan.offsets[b * FieldCount + BpmText] - 1;
        const int c = std::memcmp(ta, tb, std::min(la, lb));
        return c ? c : (la < lb ? -1 : (la > lb ? 1 : 0));
    };
    auto compare_nocase = [&](const std::vector<std::uint64_t>& keys, Field f, int a, int b) -> int {
        // Equal keys settle only the first eight bytes. "The Beatles" and "The Beat Boys" share
        // the key of "the beat", so the full comparison has to decide at the ninth byte.
        if (keys[a] != keys[b])
            return keys[a] < keys[b] ? -1 : 1;
        return sqlite3_stricmp(field(a, f), field(b, f));
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (const int c = compare_bpm(a, b))
            return c < 0;
        if (const int c = compare_nocase(artist_key, Artist, a, b))
            return c < 0;
        return compare_nocase(title_key, Title, a, b) < 0;
    });

    // Second pass: the rows copied in library order, so that a search reads memory
    // from start to end.
    std::shared_ptr<LibraryCollection> out(new LibraryCollection());
    // The same bytes are only rearranged, so these sizes are exact and the copy does not
    // reallocate.
    out->arena_.reserve(scan.arena.size());
    out->offsets_.reserve(scan.offsets.size());
    out->ids_.reserve(n);
    out->bpm_.reserve(n);
    out->bpm_class_.reserve(n);
    for (int r : order) {
        out->ids_.push_back(scan.ids[r]);
        out->bpm_.push_back(scan.bpm[r]);
        out->bpm_class_.push_back(scan.bpm_class[r]);
        const std::size_t begin = scan.offsets[static_cast<std::size_t>(r) * FieldCount];
        // A row ends where the next scanned row begins; the last one has no successor and ends
        // with the arena.
        const std::size_t end = static_cast<std::size_t>(r) + 1 < n ? scan.offsets[(static_cast<std::size_t>(r) + 1) * FieldCount]
                                                                    : scan.arena.size();
        // Where this row will start, so it must be read before the append below. If the row began
        // at 500 in the scan and 120 bytes are already copied, its field at 512 moves to 132.
        const std::size_t shift = out->arena_.size();
        for (int f = 0; f < FieldCount; ++f)
            out->offsets_.push_back(scan.offsets[static_cast<std::size_t>(r) * FieldCount + f] - begin + shift);
        out->arena_.append(scan.arena, begin, end - begin);
    }
    return out;
}

// Six significant digits without trailing zeros: 120.0 shows as 120 and 123.4567 as 123.457. NULL
// gives an empty string, which the model's cell_value turns into a dash.
QString LibraryCollection::bpm_display(int row) const
{
    switch (bpm_class_[row]) {
    case ClassNull: return {};
    case ClassNumber: return QString::number(bpm_[row], 'g', 6);
    default: return QString::fromUtf8(text(row, BpmText));
    }
}

// With both filters on, a title needs to satisfy only one of them; with both off every title
// passes.
bool LibraryCollection::title_passes(const char* title, bool remix, bool twelve)
{
    if (!remix && !twelve)
        return true;
    // Lower-casing cannot turn any other character into the ASCII letters of
    // "remix", and 12" holds no letter, so folding A-Z is the whole of it.
    return (remix && contains_ascii_nocase(title, "remix")) || (twelve && std::strstr(title, "12\""));
}

// Returns collection row numbers in ascending order, which is library order, so the result needs
// no sorting.
std::vector<int> LibraryCollection::filter(const QString& search, bool remix, bool twelve) const
{
    const int n = size();
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(n));
    // The typed text becomes part of a LIKE pattern, where % and _ are wildcards: "1_0" also finds
    // 120.
    const std::string pattern = "%" + search.toStdString() + "%";
    const bool searching = !search.isEmpty();
    for (int row = 0; row < n; ++row) {
        if (searching) {
            bool match = false;
            for (int f = 0; f < SEARCHED_FIELDS && !match; ++f) {
                if (f == BpmText && bpm_class_[row] == ClassNull)
                    continue;  // NULL LIKE anything is not true
                // Zero means a match. The last argument says that there is no escape character;
                // only ASCII letters are matched without regard to case.
                match = sqlite3_strlike(pattern.c_str(), text(row, static_cast<Field>(f)), 0) == 0;
            }
            if (!match)
                continue;
        }
        if (!title_passes(text(row, Title), remix, twelve))
            continue;
        rows.push_back(row);
    }
    return rows;
}

// ---- Model -----------------------------------------------------------------

LibraryModel::LibraryModel(QObject* parent) : QAbstractTableModel(parent) {}

// Shows every row of the new collection, so a filter in force before has to be applied again. A
// null collection empties the table.
void LibraryModel::set_collection(std::shared_ptr<const LibraryCollection> collection)
{
    beginResetModel();
    collection_ = std::move(collection);
    rows_.clear();
    if (collection_) {
        rows_.resize(static_cast<std::size_t>(collection_->size()));
        for (int i = 0; i < collection_->size(); ++i)
            rows_[static_cast<std::size_t>(i)] = i;
    }
    endResetModel();
}

void LibraryModel::apply_filter(const QString& search, bool remix, bool twelve)
{
    // Worked out before the reset begins, so views see the model in its reset state only for the
    // swap of the lists.
    std::vector<int> rows = collection_ ? collection_->filter(search, remix, twelve) : std::vector<int>{};
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

std::optional<std::int64_t> LibraryModel::track_id(int row) const
{
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    // No null check is needed: rows_ is filled only from a collection and emptied without one, so
    // a row in range implies a collection.
    return collection_->id(rows_[static_cast<std::size_t>(row)]);
}

QString LibraryModel::cell_value(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const int r = rows_[static_cast<std::size_t>(row)];
    QString value;
    switch (column) {
    case ColArtist: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Artist)); break;
    case ColTitle: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Title)); break;
    case ColAlbum: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Album)); break;
    case ColRpm: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Rpm)); break;
    case ColBpm: value = collection_->bpm_display(r); break;
    case ColPosition: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Side)); break;
    case ColGenre: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Genre)); break;
    case ColNote: value = QString::fromUtf8(collection_->text(r, LibraryCollection::Notes)); break;
    default: return {};
    }
    // A blank value shows as a dash, whereas a bad row or an unknown column gives an empty string.
    return value.isEmpty() ? QString::fromUtf8("—") : value;
}

int LibraryModel::rowCount(const QModelIndex& parent) const
{
    // Views ask this for cells too; a cell has no children, so a valid parent yields 0.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LibraryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : LibraryColumnCount;
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return cell_value(index.row(), index.column());
    // The optional holds a value here because the row was checked above.
    if (role == TrackIdRole)
        return QVariant::fromValue<qlonglong>(*track_id(index.row()));
    return {};
}
