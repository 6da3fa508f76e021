#include "store/library_collection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace {

// The most rows that memory is set aside for before the listing is read.
constexpr sqlite3_int64 RESERVE_ROWS_LIMIT = 1 << 18;

// Column positions in the listing statement.
enum { QId, QArtist, QTitle, QAlbum, QBpm, QSide, QGenre, QNotes, QRpm };

// Reads every track; the order is made in memory (see load).
constexpr const char* LISTING_SQL = "SELECT id, artist, title, album, bpm, side, genre, notes, rpm FROM tracks";

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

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

// CAST(bpm AS TEXT) of numeric tempos, asked of the engine once per distinct value:
// a collection holds few distinct tempos, and the engine's number formatting is the
// costly part of reading them as text row by row.
class TempoText {
public:
    explicit TempoText(sqlite3* db) : cast_(db, "SELECT CAST(?1 AS TEXT)") {}

    // `integer` tells which of the two the stored value is, as sqlite3_column_type reports it.
    const std::string& of(bool integer, sqlite3_int64 int_value, double real_value)
    {
        std::uint64_t bits = 0;
        if (integer)
            std::memcpy(&bits, &int_value, sizeof bits);
        else
            std::memcpy(&bits, &real_value, sizeof bits);
        auto& cache = integer ? integers_ : reals_;
        auto found = cache.find(bits);
        if (found != cache.end())
            return found->second;
        sqlite3_stmt* st = cast_.get();
        sqlite3_reset(st);
        if (integer)
            sqlite3_bind_int64(st, 1, int_value);
        else
            sqlite3_bind_double(st, 1, real_value);
        std::string text;
        if (cast_.step()) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (t)
                text.assign(t, static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
        }
        return cache.emplace(bits, std::move(text)).first->second;
    }

private:
    Statement cast_;
    std::unordered_map<std::uint64_t, std::string> reals_, integers_;
};

// The first eight bytes of a text with A-Z folded to a-z, most significant first and
// zero-padded: comparing two keys gives the sign of sqlite3_stricmp whenever the keys
// differ, because the engine folds exactly these letters and compares bytes unsigned.
std::uint64_t nocase_prefix(const char* text)
{
    std::uint64_t key = 0;
    int i = 0;
    for (; i < 8 && text[i]; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + ('a' - 'A'));
        key = (key << 8) | c;
    }
    // An empty text (or one that starts with NUL) is all zeros; shifting a 64-bit
    // value by 64 would be undefined.
    return i == 0 ? 0 : key << (8 * (8 - i));
}

// Finds `needle` (lower-case ASCII) in `text`, folding A-Z in the text only.
bool contains_ascii_nocase(const char* text, const char* needle)
{
    const std::size_t n = std::strlen(needle);
    for (const char* p = text; *p; ++p) {
        std::size_t i = 0;
        for (; i < n; ++i) {
            auto c = static_cast<unsigned char>(p[i]);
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

std::shared_ptr<const LibraryCollection> LibraryCollection::load(sqlite3* db)
{
    // First pass: the rows in the order the table gives them.
    std::string arena;
    std::vector<std::uint32_t> offsets;
    std::vector<std::int64_t> ids;
    std::vector<double> bpm;
    std::vector<std::uint8_t> bpm_class;
    std::vector<std::uint8_t> nulls;  // bit f set: field f is NULL
    {
        // Room for as many rows as the highest id: cheap, and usually close to the count.
        // Only a hint, so it is capped: an imported file may hold any id at all.
        Statement highest(db, "SELECT max(id) FROM tracks");
        if (highest.step()) {
            const auto n = static_cast<std::size_t>(
                std::clamp<sqlite3_int64>(sqlite3_column_int64(highest.get(), 0), 0, RESERVE_ROWS_LIMIT));
            ids.reserve(n);
            bpm.reserve(n);
            bpm_class.reserve(n);
            nulls.reserve(n);
            offsets.reserve(n * FieldCount);
            arena.reserve(n * 192);
        }
    }

    TempoText tempo_text(db);
    Statement listing(db, LISTING_SQL);
    sqlite3_stmt* st = listing.get();
    auto append = [&](const char* text, std::size_t bytes) {
        // Offsets are 32-bit: 4 GB of text is far beyond any record collection.
        if (arena.size() + bytes >= std::numeric_limits<std::uint32_t>::max())
            throw std::runtime_error("The collection is too large to list.");
        offsets.push_back(static_cast<std::uint32_t>(arena.size()));
        if (text)
            arena.append(text, bytes);
        arena.push_back('\0');
    };
    auto append_column = [&](int column) {
        append(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
               static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
    };
    while (listing.step()) {
        ids.push_back(sqlite3_column_int64(st, QId));
        std::uint8_t null_bits = 0;
        const int query_columns[FieldCount] = {QArtist, QTitle, QAlbum, QBpm, QSide, QGenre, QNotes, QRpm};
        for (int f = 0; f < FieldCount; ++f) {
            if (sqlite3_column_type(st, query_columns[f]) == SQLITE_NULL)
                null_bits |= static_cast<std::uint8_t>(1u << f);
        }
        nulls.push_back(null_bits);
        append_column(QArtist);
        append_column(QTitle);
        append_column(QAlbum);
        // The tempo and its text as CAST(bpm AS TEXT) gives it (NULL: no text).
        switch (sqlite3_column_type(st, QBpm)) {
        case SQLITE_NULL:
            bpm_class.push_back(ClassNull);
            bpm.push_back(0);
            append(nullptr, 0);
            break;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: {
            const bool integer = sqlite3_column_type(st, QBpm) == SQLITE_INTEGER;
            const double value = sqlite3_column_double(st, QBpm);
            bpm_class.push_back(ClassNumber);
            bpm.push_back(value);
            const std::string& text =
                tempo_text.of(integer, integer ? sqlite3_column_int64(st, QBpm) : 0, value);
            append(text.data(), text.size());
            break;
        }
        default:  // text and blob tempos are their own text
            bpm_class.push_back(sqlite3_column_type(st, QBpm) == SQLITE_BLOB ? ClassBlob : ClassText);
            bpm.push_back(0);
            append_column(QBpm);
            break;
        }
        append_column(QSide);
        append_column(QGenre);
        append_column(QNotes);
        append_column(QRpm);
    }

    const std::size_t n = ids.size();
    auto field = [&](std::size_t row, Field f) { return arena.data() + offsets[row * FieldCount + f]; };
    auto field_bytes = [&](std::size_t row, Field f) {
        return offsets[row * FieldCount + f + 1] - offsets[row * FieldCount + f] - 1;
    };

    // The NOCASE collation: the common length compared with ASCII folding, then the
    // shorter first. Texts may hold NUL bytes, so lengths come from the offsets.
    auto nocase_compare = [&](std::size_t a, std::size_t b, Field f) {
        const std::size_t la = field_bytes(a, f), lb = field_bytes(b, f);
        if (const int c = sqlite3_strnicmp(field(a, f), field(b, f), static_cast<int>(std::min(la, lb))))
            return c;
        return la < lb ? -1 : (la > lb ? 1 : 0);
    };

    // Library order: ORDER BY bpm IS NULL, bpm, artist COLLATE NOCASE, title COLLATE NOCASE,
    // rows equal in all four keys kept in the table's order.
    struct Key {
        double bpm;
        std::uint64_t artist;  // nocase_prefix
        std::uint64_t title;
        std::uint32_t row;
        std::uint8_t klass;
        std::uint8_t nulls;
    };
    std::vector<Key> keys(n);
    for (std::size_t r = 0; r < n; ++r)
        keys[r] = {bpm[r], nocase_prefix(field(r, Artist)), nocase_prefix(field(r, Title)),
                   static_cast<std::uint32_t>(r), bpm_class[r], nulls[r]};
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.klass != b.klass)
            return a.klass < b.klass;  // numbers, then texts, then blobs, then NULLs
        if (a.klass == ClassNumber) {
            if (a.bpm != b.bpm)
                return a.bpm < b.bpm;
        } else if (a.klass != ClassNull) {
            // Text and blob tempos compare bytewise (BINARY), shorter first on a common prefix.
            const std::size_t la = field_bytes(a.row, BpmText), lb = field_bytes(b.row, BpmText);
            if (const int c = std::memcmp(field(a.row, BpmText), field(b.row, BpmText), std::min(la, lb)))
                return c < 0;
            if (la != lb)
                return la < lb;
        }
        // NULL sorts before every text, '' included.
        const auto is_null = [](const Key& k, Field f) { return (k.nulls >> f) & 1u; };
        if (is_null(a, Artist) != is_null(b, Artist))
            return is_null(a, Artist) > is_null(b, Artist);
        if (a.artist != b.artist)
            return a.artist < b.artist;
        if (const int c = nocase_compare(a.row, b.row, Artist))
            return c < 0;
        if (is_null(a, Title) != is_null(b, Title))
            return is_null(a, Title) > is_null(b, Title);
        if (a.title != b.title)
            return a.title < b.title;
        if (const int c = nocase_compare(a.row, b.row, Title))
            return c < 0;
        return a.row < b.row;
    });

    std::shared_ptr<LibraryCollection> out(new LibraryCollection());
    out->order_.reserve(n);
    for (const Key& key : keys)
        out->order_.push_back(static_cast<int>(key.row));
    out->arena_ = std::move(arena);
    out->offsets_ = std::move(offsets);
    out->ids_ = std::move(ids);
    out->bpm_ = std::move(bpm);
    out->bpm_class_ = std::move(bpm_class);
    out->nulls_ = std::move(nulls);
    return out;
}

QString LibraryCollection::bpm_display(int row) const
{
    switch (bpm_class_[row]) {
    case ClassNull: return {};
    case ClassNumber: return QString::number(bpm_[row], 'g', 6);
    default: return QString::fromUtf8(text(row, BpmText));
    }
}

bool LibraryCollection::title_passes(const char* title, bool remix, bool twelve)
{
    if (!remix && !twelve)
        return true;
    // Lower-casing cannot turn any other character into the ASCII letters of
    // "remix", and 12" holds no letter, so folding A-Z is the whole of it.
    return (remix && contains_ascii_nocase(title, "remix")) || (twelve && std::strstr(title, "12\""));
}

std::vector<int> LibraryCollection::filter(const QString& search, bool remix, bool twelve) const
{
    const bool searching = !search.isEmpty();
    if (!searching && !remix && !twelve)
        return order_;
    const int n = size();
    const std::string term = search.toStdString();
    std::string pattern;
    pattern.reserve(term.size() + 2);
    pattern.append(1, '%').append(term).append(1, '%');

    // Rows are tested in the order they are stored, which reads memory from start to
    // end; the kept ones are then taken in library order.
    std::vector<std::uint8_t> keep(static_cast<std::size_t>(n), 0);
    for (int row = 0; row < n; ++row) {
        if (searching) {
            bool match = false;
            for (int f = 0; f < SEARCHED_FIELDS && !match; ++f) {
                if ((nulls_[static_cast<std::size_t>(row)] >> f) & 1u)
                    continue;  // NULL LIKE anything is not true
                match = sqlite3_strlike(pattern.c_str(), text(row, static_cast<Field>(f)), 0) == 0;
            }
            if (!match)
                continue;
        }
        keep[static_cast<std::size_t>(row)] = title_passes(text(row, Title), remix, twelve);
    }
    std::vector<int> rows;
    for (int row : order_) {
        if (keep[static_cast<std::size_t>(row)])
            rows.push_back(row);
    }
    return rows;
}
