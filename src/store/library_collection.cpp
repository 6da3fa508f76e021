#include "store/library_collection.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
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

// The first eight bytes of a value, most significant first and zero-padded:
// comparing two keys gives the sign of the engine's comparison whenever the keys
// differ. `nocase` for a text under NOCASE, which folds exactly A-Z and stops at a
// NUL byte; otherwise a BLOB, compared with memcmp. Both compare bytes unsigned, then
// put the shorter first.
std::uint64_t byte_prefix(const char* bytes, std::size_t length, bool nocase)
{
    std::uint64_t key = 0;
    std::size_t n = 0;
    for (; n < 8 && n < length; ++n) {
        auto c = static_cast<unsigned char>(bytes[n]);
        if (nocase) {
            if (!c)
                break;
            if (c >= 'A' && c <= 'Z')
                c = static_cast<unsigned char>(c + ('a' - 'A'));
        }
        key = (key << 8) | c;
    }
    // An empty value is all zeros; shifting a 64-bit value by 64 would be undefined.
    return n == 0 ? 0 : key << (8 * (8 - n));
}

// A key that orders doubles as their values do (-0 equal to 0; a column never holds NaN).
std::uint64_t number_prefix(double value)
{
    if (value == 0)
        value = 0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Integers beyond 2^53 are not all doubles; they are kept aside, exactly.
constexpr std::int64_t EXACT_DOUBLE_LIMIT = std::int64_t{1} << 53;
bool wide_integer(std::int64_t value)
{
    return value > EXACT_DOUBLE_LIMIT || value < -EXACT_DOUBLE_LIMIT;
}

// The sign of integer - real, exactly, as the engine compares an INTEGER with a REAL.
int compare_integer_real(std::int64_t integer, double real)
{
    if (real < -9223372036854775808.0)
        return 1;
    if (real >= 9223372036854775808.0)
        return -1;
    const auto whole = static_cast<std::int64_t>(real);  // toward zero, in range here
    if (integer != whole)
        return integer < whole ? -1 : 1;
    const double fraction = real - static_cast<double>(whole);  // exact
    return fraction > 0 ? -1 : (fraction < 0 ? 1 : 0);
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
    // First pass: the rows in the order the table gives them, each with its sort key.
    std::string arena;
    std::vector<std::uint32_t> offsets;
    std::vector<std::int64_t> ids;
    std::vector<double> bpm;
    std::vector<std::uint8_t> bpm_class;
    std::vector<std::uint8_t> unsearched;  // bit f set: field f never matches LIKE
    bool like_skips_blobs = true;
    {
        // Room for as many rows as the highest id: cheap, and usually close to the count.
        // Only a hint, so it is capped: an imported file may hold any id at all.
        // Whether the engine's LIKE ever matches a BLOB is a choice made when SQLite is
        // built; the engine is asked rather than assumed.
        Statement highest(db, "SELECT max(id), x'61' LIKE 'a' FROM tracks");
        if (highest.step()) {
            const auto n = static_cast<std::size_t>(
                std::clamp<sqlite3_int64>(sqlite3_column_int64(highest.get(), 0), 0, RESERVE_ROWS_LIMIT));
            ids.reserve(n);
            bpm.reserve(n);
            bpm_class.reserve(n);
            unsearched.reserve(n);
            offsets.reserve(n * FieldCount);
            arena.reserve(n * 192);
            like_skips_blobs = sqlite3_column_int(highest.get(), 1) == 0;
        }
    }

    // Library order: ORDER BY bpm IS NULL, bpm, artist COLLATE NOCASE, title COLLATE NOCASE,
    // rows equal in all four keys kept in the table's order. The engine orders values
    // of different storage classes by class: NULL, numbers, texts, BLOBs (a NULL tempo
    // comes last through "bpm IS NULL"). Numbers compare by value, an integer and a real
    // exactly; texts by the collation; BLOBs bytewise.
    enum NameClass : std::uint8_t { NameNull, NameNumber, NameText, NameBlob };
    struct Key {
        double bpm;
        std::uint64_t artist;  // byte_prefix, or number_prefix for a number
        std::uint64_t title;
        std::uint32_t row;
        std::uint8_t klass;    // BpmClass
        std::uint8_t names;    // NameClass of the artist, and of the title shifted by 2
    };
    std::vector<Key> keys;
    keys.reserve(ids.capacity());
    // Integers beyond 2^53, by row * FieldCount + field: their double is not their value.
    std::unordered_map<std::uint64_t, std::int64_t> wide;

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
    // Reads a name column (artist or title) and returns its sort prefix and class. The
    // number is read before the text: asking for the text converts the value.
    auto append_name = [&](int column, Field field, int type, std::uint8_t& klass) -> std::uint64_t {
        const std::uint32_t row = static_cast<std::uint32_t>(ids.size() - 1);
        std::uint64_t prefix = 0;
        switch (type) {
        case SQLITE_NULL: klass = NameNull; break;
        case SQLITE_INTEGER: {
            const sqlite3_int64 value = sqlite3_column_int64(st, column);
            if (wide_integer(value))
                wide.emplace(std::uint64_t{row} * FieldCount + field, value);
            klass = NameNumber;
            prefix = number_prefix(static_cast<double>(value));
            break;
        }
        case SQLITE_FLOAT:
            klass = NameNumber;
            prefix = number_prefix(sqlite3_column_double(st, column));
            break;
        default: klass = type == SQLITE_BLOB ? NameBlob : NameText; break;
        }
        append_column(column);
        if (klass >= NameText)
            prefix = byte_prefix(arena.data() + offsets.back(), arena.size() - 1 - offsets.back(), klass == NameText);
        return prefix;
    };
    const int query_columns[FieldCount] = {QArtist, QTitle, QAlbum, QBpm, QSide, QGenre, QNotes, QRpm};
    while (listing.step()) {
        const auto row = static_cast<std::uint32_t>(ids.size());
        ids.push_back(sqlite3_column_int64(st, QId));
        int types[FieldCount];
        std::uint8_t skip_bits = 0;
        for (int f = 0; f < FieldCount; ++f) {
            types[f] = sqlite3_column_type(st, query_columns[f]);
            // NULL LIKE anything is not true; nor is BLOB LIKE anything when the engine
            // was built so. The tempo is searched as CAST(bpm AS TEXT), which is a text.
            const bool skipped = types[f] == SQLITE_NULL || (types[f] == SQLITE_BLOB && like_skips_blobs && f != BpmText);
            if (skipped)
                skip_bits |= static_cast<std::uint8_t>(1u << f);
        }
        unsearched.push_back(skip_bits);
        Key key{};
        key.row = row;
        std::uint8_t artist_class = 0, title_class = 0;
        key.artist = append_name(QArtist, Artist, types[Artist], artist_class);
        key.title = append_name(QTitle, Title, types[Title], title_class);
        key.names = static_cast<std::uint8_t>(artist_class | (title_class << 2));
        append_column(QAlbum);
        // The tempo and its text as CAST(bpm AS TEXT) gives it (NULL: no text).
        switch (types[BpmText]) {
        case SQLITE_NULL:
            bpm_class.push_back(ClassNull);
            bpm.push_back(0);
            append(nullptr, 0);
            break;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: {
            const bool integer = types[BpmText] == SQLITE_INTEGER;
            const sqlite3_int64 int_value = integer ? sqlite3_column_int64(st, QBpm) : 0;
            const double value = integer ? static_cast<double>(int_value) : sqlite3_column_double(st, QBpm);
            if (integer && wide_integer(int_value))
                wide.emplace(std::uint64_t{row} * FieldCount + BpmText, int_value);
            bpm_class.push_back(ClassNumber);
            bpm.push_back(value);
            const std::string& text = tempo_text.of(integer, int_value, value);
            append(text.data(), text.size());
            break;
        }
        default:  // text and blob tempos are their own text
            bpm_class.push_back(types[BpmText] == SQLITE_BLOB ? ClassBlob : ClassText);
            bpm.push_back(0);
            append_column(QBpm);
            break;
        }
        key.bpm = bpm.back();
        key.klass = bpm_class.back();
        append_column(QSide);
        append_column(QGenre);
        append_column(QNotes);
        append_column(QRpm);
        keys.push_back(key);
    }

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
    // BINARY, and BLOB against BLOB: bytewise, the shorter first on a common start.
    auto bytes_compare = [&](std::size_t a, std::size_t b, Field f) {
        const std::size_t la = field_bytes(a, f), lb = field_bytes(b, f);
        if (const int c = std::memcmp(field(a, f), field(b, f), std::min(la, lb)))
            return c;
        return la < lb ? -1 : (la > lb ? 1 : 0);
    };
    // Two numbers whose doubles are equal: they differ only when one is an integer
    // beyond 2^53, and then the other's double is that integer's double.
    auto wide_compare = [&](std::size_t a, std::size_t b, Field f) {
        if (wide.empty())
            return 0;
        const auto wa = wide.find(std::uint64_t{a} * FieldCount + f);
        const auto wb = wide.find(std::uint64_t{b} * FieldCount + f);
        if (wa != wide.end() && wb != wide.end())
            return wa->second < wb->second ? -1 : (wa->second > wb->second ? 1 : 0);
        if (wa != wide.end())
            return compare_integer_real(wa->second, static_cast<double>(wa->second));
        if (wb != wide.end())
            return -compare_integer_real(wb->second, static_cast<double>(wb->second));
        return 0;
    };
    auto name_compare = [&](const Key& a, const Key& b, Field f, int shift, std::uint64_t ka, std::uint64_t kb) {
        const int ca = (a.names >> shift) & 3, cb = (b.names >> shift) & 3;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ka != kb)
            return ka < kb ? -1 : 1;
        switch (ca) {
        case NameNull: return 0;
        case NameNumber: return wide_compare(a.row, b.row, f);
        case NameText: return nocase_compare(a.row, b.row, f);
        default: return bytes_compare(a.row, b.row, f);
        }
    };
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.klass != b.klass)
            return a.klass < b.klass;  // numbers, then texts, then blobs, then NULLs
        if (a.klass == ClassNumber) {
            // Rounding to a double keeps the order, so different doubles decide.
            if (a.bpm != b.bpm)
                return a.bpm < b.bpm;
            if (const int c = wide_compare(a.row, b.row, BpmText))
                return c < 0;
        } else if (a.klass != ClassNull) {
            // Text and blob tempos compare bytewise (BINARY), shorter first on a common prefix.
            if (const int c = bytes_compare(a.row, b.row, BpmText))
                return c < 0;
        }
        if (const int c = name_compare(a, b, Artist, 0, a.artist, b.artist))
            return c < 0;
        if (const int c = name_compare(a, b, Title, 2, a.title, b.title))
            return c < 0;
        return a.row < b.row;
    });

    std::shared_ptr<LibraryCollection> out(new LibraryCollection());
    out->order_.reserve(keys.size());
    for (const Key& key : keys)
        out->order_.push_back(static_cast<int>(key.row));
    out->arena_ = std::move(arena);
    out->offsets_ = std::move(offsets);
    out->ids_ = std::move(ids);
    out->bpm_ = std::move(bpm);
    out->bpm_class_ = std::move(bpm_class);
    out->unsearched_ = std::move(unsearched);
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
                if ((unsearched_[static_cast<std::size_t>(row)] >> f) & 1u)
                    continue;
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

bool LibraryCollection::lacks_tempo(int row) const
{
    switch (bpm_class_[static_cast<std::size_t>(row)]) {
    case ClassNull: return true;
    case ClassNumber: return false;
    default: break;
    }
    // A text tempo counts when it reads as a finite number as a whole.
    const char* begin = text(row, BpmText);
    const char* end = begin + std::strlen(begin);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (begin < end && blank(*begin))
        ++begin;
    while (end > begin && blank(end[-1]))
        --end;
    if (begin < end && *begin == '+')
        ++begin;
    if (begin == end)
        return true;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    return error != std::errc() || stop != end || !std::isfinite(value);
}

std::vector<int> LibraryCollection::tempo_missing_first(std::vector<int> rows) const
{
    std::stable_partition(rows.begin(), rows.end(), [this](int row) { return lacks_tempo(row); });
    return rows;
}

std::shared_ptr<const LibraryCollection> LibraryCollection::updated(sqlite3* db,
                                                                    const std::vector<std::int64_t>& /*changed_ids*/) const
{
    // Kept small on purpose: reading the whole collection again is always what load()
    // would return. A version that reads only the changed tracks may take its place.
    return load(db);
}
