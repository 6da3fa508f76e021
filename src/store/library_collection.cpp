#include "store/library_collection.h"

#include "store/huge_pages.h"
#include "store/listing_image.h"
#include "store/listing_progress.h"
#include "store/parallel_chunks.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The most rows that memory is set aside for before the listing is read.
constexpr sqlite3_int64 RESERVE_ROWS_LIMIT = 1 << 18;

// Column positions in the listing statement.
enum { QId, QArtist, QTitle, QAlbum, QBpm, QSide, QGenre, QNotes, QRpm, QLocation, QKey };

// Reads every track with its key row, if any; the order is made in memory (see load).
constexpr const char* LISTING_SQL =
    "SELECT t.id, t.artist, t.title, t.album, t.bpm, t.side, t.genre, t.notes, t.rpm, t.location, k.key"
    " FROM tracks t LEFT JOIN track_keys k ON k.track_id = t.id";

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
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes or more taken at once, as the loop below takes them (a snapshot's
    // check asks this of every name); a text with a NUL among them is left to the loop.
    if (length >= 8) {
        constexpr std::uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        if (!nocase)
            return __builtin_bswap64(word);
        if (((word - ONES) & ~word & HIGHS) == 0) {
            // A-Z, and only those, get 0x20 added: on the low seven bits, +0x3f carries
            // into the high bit from 'A' on, +0x25 from past 'Z' on; no byte carries
            // into the next, and a byte of 0x80 or above is left as it is.
            const std::uint64_t low = word & ~HIGHS;
            const std::uint64_t upper = (low + 0x3f * ONES) & ~(low + 0x25 * ONES) & ~word & HIGHS;
            return __builtin_bswap64(word | (upper >> 2));
        }
    }
#endif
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


// Whether `bytes` is well-formed UTF-8 that the engine reads back as the same
// characters: no overlong forms, surrogates or values beyond U+10FFFF, and neither
// U+FFFE nor U+FFFF (which the engine reads as U+FFFD).
bool plain_utf8(const unsigned char* bytes, std::size_t length)
{
    std::size_t i = 0;
    while (i < length) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= length) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            if (!(word & 0x8080808080808080ull)) {
                i += 8;
                continue;
            }
        }
        const unsigned c = bytes[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t n;
        std::uint32_t value;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            value = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= length)  // fewer than n bytes follow
            return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const unsigned t = bytes[i + k];
            if ((t & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (t & 0x3F);
        }
        static constexpr std::uint32_t SMALLEST[4] = {0, 0x80, 0x800, 0x10000};
        if (value < SMALLEST[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE ||
            value == 0xFFFF)
            return false;
        i += n + 1;
    }
    return true;
}

inline unsigned char fold_ascii(unsigned char c)
{
    return static_cast<unsigned char>(static_cast<unsigned>(c - 'A') < 26u ? c + ('a' - 'A') : c);
}

// How a search text is matched.
enum class SearchKind {
    Ascii,    // plain ASCII text: a substring search in the index decides every row
    Unicode,  // plain text with other characters: the index decides the rows of plain UTF-8
    Pattern,  // wildcards, a NUL, or odd bytes: sqlite3_strlike for every row
};

SearchKind search_kind(const std::string& term)
{
    bool ascii = true;
    for (const char c : term) {
        if (c == '%' || c == '_' || c == '\0')
            return SearchKind::Pattern;
        if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
    }
    if (ascii)
        return SearchKind::Ascii;
    return plain_utf8(reinterpret_cast<const unsigned char*>(term.data()), term.size()) ? SearchKind::Unicode
                                                                                       : SearchKind::Pattern;
}

#if defined(__SSE2__)
using Splat16 = __m128i;
inline Splat16 splat16(char c)
{
    return _mm_set1_epi8(c);
}
#else
// The compilers' own vector types elsewhere (NEON on ARM).
using Splat16 = unsigned char __attribute__((vector_size(16)));
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the match masks are read little-endian");
inline Splat16 splat16(char c)
{
    Splat16 v;
    std::memset(&v, c, sizeof v);
    return v;
}
#endif

// The needle's byte in upper case when it is a lower-case ASCII letter (the needle is
// folded A-Z already).
inline char upper_ascii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Sixteen places of the haystack at once: a mask with bit i set where place p + i has
// the needle's first byte and place p + i + k - 1 its last byte, each byte of the
// haystack compared with the needle's byte in both cases.
#if defined(__SSE2__)
inline unsigned candidates16_nocase(const char* p, std::size_t k, __m128i first, __m128i first_upper, __m128i last,
                                    __m128i last_upper)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k - 1));
    const __m128i at_first = _mm_or_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(a, first_upper));
    const __m128i at_last = _mm_or_si128(_mm_cmpeq_epi8(b, last), _mm_cmpeq_epi8(b, last_upper));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(at_first, at_last)));
}
#else
inline unsigned candidates16_nocase(const char* p, std::size_t k, Splat16 first, Splat16 first_upper, Splat16 last,
                                    Splat16 last_upper)
{
    Splat16 a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + k - 1, sizeof b);
    const auto hits = ((a == first) | (a == first_upper)) & ((b == last) | (b == last_upper));
    std::uint64_t lanes[2];
    std::memcpy(lanes, &hits, sizeof lanes);
    unsigned mask = 0;
    for (int half = 0; half < 2; ++half) {
        for (std::uint64_t bits = lanes[half]; bits; bits &= bits - 1)
            mask |= 1u << (half * 8 + __builtin_ctzll(bits) / 8);
    }
    return mask;
}
#endif

// Calls found(position) for the start of each occurrence of `needle` (not empty, folded
// A-Z) in haystack[0, size), A-Z and a-z taken as the same letter and every other byte
// only as itself, leftmost first; found returns where to go on looking. Candidates have
// the needle's first byte at p and its last byte at p + k - 1; only they are compared in
// full. Sixteen places are tried at once while both loads stay inside the haystack.
template <typename Found>
void find_all_nocase(const char* haystack, std::size_t size, const std::string& needle, Found found)
{
    const std::size_t k = needle.size();
    if (k == 0 || k > size)
        return;
    const char* n = needle.data();
    auto rest_matches = [&](std::size_t at) {
        for (std::size_t i = 1; i + 1 < k; ++i) {
            if (fold_ascii(static_cast<unsigned char>(haystack[at + i])) != static_cast<unsigned char>(n[i]))
                return false;
        }
        return true;
    };
    const std::size_t last_start = size - k;
    const Splat16 first = splat16(n[0]), first_upper = splat16(upper_ascii(n[0]));
    const Splat16 last = splat16(n[k - 1]), last_upper = splat16(upper_ascii(n[k - 1]));
    std::size_t p = 0;
    while (p + 16 <= last_start + 1) {
        unsigned mask = candidates16_nocase(haystack + p, k, first, first_upper, last, last_upper);
        std::size_t next = p + 16;
        while (mask) {
            const std::size_t at = p + static_cast<std::size_t>(__builtin_ctz(mask));
            mask &= mask - 1;
            if (rest_matches(at)) {
                next = found(at);
                break;
            }
        }
        p = next;
    }
    while (p <= last_start) {
        if (fold_ascii(static_cast<unsigned char>(haystack[p])) == static_cast<unsigned char>(n[0]) &&
            fold_ascii(static_cast<unsigned char>(haystack[p + k - 1])) == static_cast<unsigned char>(n[k - 1]) &&
            rest_matches(p))
            p = found(p);
        else
            ++p;
    }
}
}  // namespace


struct LibraryCollection::SearchIndex {
    std::vector<int> odd_rows;  // rows with a searched text that is not plain UTF-8, ascending
};

// ---- Reading ------------------------------------------------------------------------

// Reads rows of the listing statement into a collection, in the order they come.
class LibraryCollection::Reader {
public:
    Reader(sqlite3* db, LibraryCollection& into) : into_(into), tempo_text_(db) {}

    void read(sqlite3_stmt* st);

private:
    void append(const char* text, std::size_t bytes);
    void append_column(sqlite3_stmt* st, int column);
    std::uint64_t append_name(sqlite3_stmt* st, int column, Field field, int type, std::uint8_t& klass);

    LibraryCollection& into_;
    TempoText tempo_text_;
};

namespace {
// Storage class of a name (artist, title), in the engine's order of classes.
enum NameClass : std::uint8_t { NameNull, NameNumber, NameText, NameBlob };
constexpr int QUERY_COLUMNS[LibraryCollection::FieldCount] = {QArtist, QTitle, QAlbum, QBpm, QSide,
                                                              QGenre,  QNotes, QRpm,   QLocation};
}  // namespace

void LibraryCollection::Reader::append(const char* text, std::size_t bytes)
{
    std::string& arena = into_.arena_;
    // Offsets are 32-bit: 4 GB of text is far beyond any record collection.
    if (arena.size() + bytes >= std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("The collection is too large to list.");
    into_.offsets_.push_back(static_cast<std::uint32_t>(arena.size()));
    if (text)
        arena.append(text, bytes);
    arena.push_back('\0');
}

void LibraryCollection::Reader::append_column(sqlite3_stmt* st, int column)
{
    append(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
           static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
}

// Reads a name column (artist or title) and returns its sort prefix and class. The
// number is read before the text: asking for the text converts the value.
std::uint64_t LibraryCollection::Reader::append_name(sqlite3_stmt* st, int column, Field field, int type,
                                                     std::uint8_t& klass)
{
    const auto row = static_cast<std::uint64_t>(into_.ids_.size() - 1);
    std::uint64_t prefix = 0;
    switch (type) {
    case SQLITE_NULL: klass = NameNull; break;
    case SQLITE_INTEGER: {
        const sqlite3_int64 value = sqlite3_column_int64(st, column);
        if (wide_integer(value))
            into_.wide_.emplace(row * FieldCount + field, value);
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
    append_column(st, column);
    if (klass >= NameText) {
        const std::uint32_t start = into_.offsets_.back();
        prefix = byte_prefix(into_.arena_.data() + start, into_.arena_.size() - 1 - start, klass == NameText);
    }
    return prefix;
}

void LibraryCollection::Reader::read(sqlite3_stmt* st)
{
    const auto row = static_cast<std::uint64_t>(into_.ids_.size());
    into_.ids_.push_back(sqlite3_column_int64(st, QId));
    int types[FieldCount];
    std::uint8_t skip_bits = 0;
    for (int f = 0; f < FieldCount; ++f) {
        types[f] = sqlite3_column_type(st, QUERY_COLUMNS[f]);
        // NULL LIKE anything is not true; nor is BLOB LIKE anything when the engine
        // was built so. The tempo is searched as CAST(bpm AS TEXT), which is a text.
        const bool skipped =
            types[f] == SQLITE_NULL || (types[f] == SQLITE_BLOB && into_.like_skips_blobs_ && f != BpmText);
        if (skipped && f <= Rpm)  // eight bits: the location is never searched
            skip_bits |= static_cast<std::uint8_t>(1u << f);
    }
    into_.unsearched_.push_back(skip_bits);
    SortKey key{};
    std::uint8_t artist_class = 0, title_class = 0;
    key.artist = append_name(st, QArtist, Artist, types[Artist], artist_class);
    key.title = append_name(st, QTitle, Title, types[Title], title_class);
    key.names = static_cast<std::uint8_t>(artist_class | (title_class << 2));
    append_column(st, QAlbum);
    // The tempo and its text as CAST(bpm AS TEXT) gives it (NULL: no text).
    switch (types[BpmText]) {
    case SQLITE_NULL:
        key.bpm_class = ClassNull;
        append(nullptr, 0);
        break;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const bool integer = types[BpmText] == SQLITE_INTEGER;
        const sqlite3_int64 int_value = integer ? sqlite3_column_int64(st, QBpm) : 0;
        const double value = integer ? static_cast<double>(int_value) : sqlite3_column_double(st, QBpm);
        if (integer && wide_integer(int_value))
            into_.wide_.emplace(row * FieldCount + BpmText, int_value);
        key.bpm_class = ClassNumber;
        key.bpm = value;
        const std::string& text = tempo_text_.of(integer, int_value, value);
        append(text.data(), text.size());
        break;
    }
    default:  // text and blob tempos are their own text
        key.bpm_class = types[BpmText] == SQLITE_BLOB ? ClassBlob : ClassText;
        append_column(st, QBpm);
        break;
    }
    append_column(st, QSide);
    append_column(st, QGenre);
    append_column(st, QNotes);
    append_column(st, QRpm);
    append_column(st, QLocation);
    into_.keys_.push_back(key);
    // Only what the table's rules allow is a key: an integer from 0 to 23.
    std::int8_t musical_key = -1;
    if (sqlite3_column_type(st, QKey) == SQLITE_INTEGER) {
        const sqlite3_int64 value = sqlite3_column_int64(st, QKey);
        if (value >= 0 && value <= 23)
            musical_key = static_cast<std::int8_t>(value);
    }
    into_.musical_keys_.push_back(musical_key);
}

namespace {
// Whether the engine's LIKE ever matches a BLOB is a choice made when SQLite is built;
// the engine is asked rather than assumed.
bool engine_like_skips_blobs(sqlite3* db)
{
    Statement probe(db, "SELECT x'61' LIKE 'a'");
    return probe.step() && sqlite3_column_int(probe.get(), 0) == 0;
}
}  // namespace

LibraryCollection::LibraryCollection()
{
    return_large_blocks_to_the_system();
}
LibraryCollection::~LibraryCollection() = default;

std::shared_ptr<const LibraryCollection> LibraryCollection::load(sqlite3* db, ListingProgress* progress)
{
    std::shared_ptr<LibraryCollection> out(new LibraryCollection());
    {
        // Room for as many rows as the highest id: cheap, and usually close to the count.
        // Only a hint, so it is capped: an imported file may hold any id at all.
        Statement highest(db, "SELECT max(id) FROM tracks");
        if (highest.step()) {
            const auto n = static_cast<std::size_t>(
                std::clamp<sqlite3_int64>(sqlite3_column_int64(highest.get(), 0), 0, RESERVE_ROWS_LIMIT));
            reserve_huge(out->ids_, n);
            reserve_huge(out->keys_, n);
            out->musical_keys_.reserve(n);
            out->unsearched_.reserve(n);
            reserve_huge(out->offsets_, n * FieldCount);
            reserve_huge(out->arena_, n * 192);
        }
    }
    out->like_skips_blobs_ = engine_like_skips_blobs(db);

    if (progress) {
        if (progress->cancelled())
            throw std::runtime_error("The reading of the collection was cancelled.");
        Statement count(db, "SELECT count(*) FROM tracks");
        progress->reading_in_full(count.step() ? sqlite3_column_int64(count.get(), 0) : 0);
    }
    Reader reader(db, *out);
    Statement listing(db, LISTING_SQL);
    std::int64_t read = 0;
    while (listing.step()) {
        reader.read(listing.get());
        if (progress && ++read % 4096 == 0) {
            if (progress->cancelled())
                throw std::runtime_error("The reading of the collection was cancelled.");
            progress->tracks_read(read);
        }
    }

    reserve_huge(out->order_, out->ids_.size());
    out->order_.resize(out->ids_.size());
    for (std::size_t row = 0; row < out->order_.size(); ++row)
        out->order_[row] = static_cast<int>(row);
    const LibraryCollection& collection = *out;
    std::sort(out->order_.begin(), out->order_.end(), [&](int a, int b) { return collection.before(a, b); });
    out->settle_layout();
    return out;
}

void LibraryCollection::append_rows(const LibraryCollection& from, int first, int last)
{
    if (first >= last)
        return;
    const std::uint32_t begin = from.offsets_[static_cast<std::size_t>(first) * FieldCount];
    const std::size_t end = static_cast<std::size_t>(last) < from.ids_.size()
                                ? from.offsets_[static_cast<std::size_t>(last) * FieldCount]
                                : from.texts_size();
    if (arena_.size() + (end - begin) >= std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("The collection is too large to list.");
    const auto shift = static_cast<std::uint32_t>(arena_.size()) - begin;  // modulo 2^32, undone below
    for (std::size_t i = static_cast<std::size_t>(first) * FieldCount; i < static_cast<std::size_t>(last) * FieldCount;
         ++i)
        offsets_.push_back(from.offsets_[i] + shift);
    arena_.append(from.texts() + begin, end - begin);
    ids_.insert(ids_.end(), from.ids_.begin() + first, from.ids_.begin() + last);
    keys_.insert(keys_.end(), from.keys_.begin() + first, from.keys_.begin() + last);
    musical_keys_.insert(musical_keys_.end(), from.musical_keys_.begin() + first, from.musical_keys_.begin() + last);
    unsearched_.insert(unsearched_.end(), from.unsearched_.begin() + first, from.unsearched_.begin() + last);
}

std::shared_ptr<const LibraryCollection> LibraryCollection::updated(
    sqlite3* db, const std::vector<std::int64_t>& changed_ids) const
{
    // The table gives its rows in id order; a collection read otherwise is read again.
    if (!std::is_sorted(ids_.begin(), ids_.end()))
        return load(db);
    // Rows laid out as load() lays them are copied in runs, as they lie; after in-place
    // updates, one by one, the gone ones left out.
    const bool laid_out = tidy();
    std::vector<std::int64_t> changed = changed_ids;
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());

    // The changed tracks as they are now, by the statement of a whole listing.
    std::unique_ptr<LibraryCollection> fresh(new LibraryCollection());
    fresh->like_skips_blobs_ = like_skips_blobs_;
    {
        Reader reader(db, *fresh);
        Statement one(db, (std::string(LISTING_SQL) + " WHERE t.id = ?1").c_str());
        for (const std::int64_t id : changed) {
            sqlite3_reset(one.get());
            sqlite3_bind_int64(one.get(), 1, id);
            while (one.step())
                reader.read(one.get());
        }
    }

    // Every row in id order: the kept ones in runs between changed ids, the fresh ones
    // between them. `moved` maps old rows, `placed` fresh rows, to their new place.
    std::shared_ptr<LibraryCollection> out(new LibraryCollection());
    out->like_skips_blobs_ = like_skips_blobs_;
    const int n = size();
    out->ids_.reserve(ids_.size() + fresh->ids_.size());
    out->keys_.reserve(ids_.size() + fresh->ids_.size());
    out->musical_keys_.reserve(ids_.size() + fresh->ids_.size());
    out->unsearched_.reserve(ids_.size() + fresh->ids_.size());
    out->offsets_.reserve(offsets_.size() + fresh->offsets_.size());
    out->arena_.reserve(texts_size() + fresh->texts_size());
    std::vector<int> moved(static_cast<std::size_t>(n), -1);
    std::vector<int> placed(fresh->ids_.size(), -1);
    auto keep_rows = [&](int first, int last) {
        if (laid_out) {
            for (int r = first; r < last; ++r)
                moved[static_cast<std::size_t>(r)] = out->size() + (r - first);
            out->append_rows(*this, first, last);
            return;
        }
        for (int r = first; r < last; ++r) {
            if (!gone(r)) {
                moved[static_cast<std::size_t>(r)] = out->size();
                out->append_row(*this, r);
            }
        }
    };
    int row = 0;
    std::size_t next_fresh = 0;
    for (const std::int64_t id : changed) {
        // The kept run before this id.
        const int run_end = static_cast<int>(std::lower_bound(ids_.begin() + row, ids_.end(), id) - ids_.begin());
        keep_rows(row, run_end);
        row = run_end;
        if (row < n && ids_[static_cast<std::size_t>(row)] == id)
            ++row;  // its old version is left out
        if (next_fresh < fresh->ids_.size() && fresh->ids_[next_fresh] == id) {
            placed[next_fresh] = out->size();
            out->append_rows(*fresh, static_cast<int>(next_fresh), static_cast<int>(next_fresh) + 1);
            ++next_fresh;
        }
    }
    keep_rows(row, n);

    for (const auto& [key, value] : wide_) {
        const int to = moved[static_cast<std::size_t>(key / FieldCount)];
        if (to >= 0)
            out->wide_.emplace(static_cast<std::uint64_t>(to) * FieldCount + key % FieldCount, value);
    }
    for (const auto& [key, value] : fresh->wide_) {
        const int to = placed[static_cast<std::size_t>(key / FieldCount)];
        out->wide_.emplace(static_cast<std::uint64_t>(to) * FieldCount + key % FieldCount, value);
    }

    // The kept rows stay in their order; each fresh row goes where the order puts it.
    std::vector<int> kept;
    kept.reserve(order_.size());
    for (const int r : order_) {
        if (const int to = moved[static_cast<std::size_t>(r)]; to >= 0)
            kept.push_back(to);
    }
    std::vector<int> arriving(placed.begin(), placed.end());
    const LibraryCollection& collection = *out;
    auto before = [&](int a, int b) { return collection.before(a, b); };
    std::sort(arriving.begin(), arriving.end(), before);
    out->order_.reserve(kept.size() + arriving.size());
    auto from = kept.begin();
    for (const int r : arriving) {
        const auto at = std::lower_bound(from, kept.end(), r, before);
        out->order_.insert(out->order_.end(), from, at);
        out->order_.push_back(r);
        from = at;
    }
    out->order_.insert(out->order_.end(), from, kept.end());

    // The search index goes along: the kept rows' marks are carried over, only the fresh
    // rows are looked at. (Asked for through search_index(), which waits for a build
    // running on another thread, or builds it here.)
    {
        const SearchIndex& old = search_index();
        auto index = std::make_unique<SearchIndex>();
        std::vector<int> source(out->ids_.size(), -1);
        for (int r = 0; r < n; ++r) {
            if (moved[static_cast<std::size_t>(r)] >= 0)
                source[static_cast<std::size_t>(moved[static_cast<std::size_t>(r)])] = r;
        }
        std::vector<std::uint8_t> was_odd(static_cast<std::size_t>(n), 0);
        for (const int r : old.odd_rows)
            was_odd[static_cast<std::size_t>(r)] = 1;
        const int total = out->size();
        for (int r = 0; r < total; ++r) {
            const int s = source[static_cast<std::size_t>(r)];
            if (s < 0)
                out->index_rows(*index, r, r + 1);
            else if (was_odd[static_cast<std::size_t>(s)])
                index->odd_rows.push_back(r);
        }
        out->index_ = std::move(index);
    }
    out->settle_layout();
    return out;
}

// ---- Brought up to date in place ------------------------------------------------------

void LibraryCollection::settle_layout()
{
    layout_rows_ = size();
    layout_end_ = static_cast<std::uint32_t>(arena_.size());
    moved_end_.clear();
    laid_start_.clear();
    gone_.clear();
    gone_count_ = 0;
}

std::size_t LibraryCollection::row_end(int row) const
{
    if (const auto moved = moved_end_.find(row); moved != moved_end_.end())
        return moved->second;
    const int next = row + 1;
    if (next >= layout_rows_)
        return layout_end_;
    if (const auto laid = laid_start_.find(next); laid != laid_start_.end())
        return laid->second;
    return offsets_[static_cast<std::size_t>(next) * FieldCount];
}

void LibraryCollection::append_row(const LibraryCollection& from, int row)
{
    const auto r = static_cast<std::size_t>(row);
    const std::uint32_t begin = from.offsets_[r * FieldCount];
    const std::size_t end = from.row_end(row);
    if (arena_.size() + (end - begin) >= std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("The collection is too large to list.");
    const auto shift = static_cast<std::uint32_t>(arena_.size()) - begin;  // modulo 2^32
    for (std::size_t f = 0; f < FieldCount; ++f)
        offsets_.push_back(from.offsets_[r * FieldCount + f] + shift);
    arena_.append(from.arena_, begin, end - begin);
    ids_.push_back(from.ids_[r]);
    keys_.push_back(from.keys_[r]);
    musical_keys_.push_back(from.musical_keys_[r]);
    unsearched_.push_back(from.unsearched_[r]);
}

std::shared_ptr<const LibraryCollection> LibraryCollection::tidied() const
{
    std::shared_ptr<LibraryCollection> out(new LibraryCollection());
    out->like_skips_blobs_ = like_skips_blobs_;
    const auto rows = static_cast<std::size_t>(track_count());
    reserve_huge(out->ids_, rows);
    reserve_huge(out->keys_, rows);
    out->musical_keys_.reserve(rows);
    out->unsearched_.reserve(rows);
    reserve_huge(out->offsets_, rows * FieldCount);
    reserve_huge(out->arena_, arena_.size());
    std::vector<int> to(ids_.size(), -1);
    for (int row = 0; row < size(); ++row) {
        if (gone(row))
            continue;
        to[static_cast<std::size_t>(row)] = out->size();
        out->append_row(*this, row);
    }
    for (const auto& [key, value] : wide_) {
        if (const int row = to[static_cast<std::size_t>(key / FieldCount)]; row >= 0)
            out->wide_.emplace(static_cast<std::uint64_t>(row) * FieldCount + key % FieldCount, value);
    }
    reserve_huge(out->order_, order_.size());
    for (const int row : order_)
        out->order_.push_back(to[static_cast<std::size_t>(row)]);
    out->settle_layout();
    return out;
}

std::size_t LibraryCollection::order_position(int row) const
{
    const auto at = std::lower_bound(order_.begin(), order_.end(), row, [this](int a, int b) { return before(a, b); });
    if (at != order_.end() && *at == row)
        return static_cast<std::size_t>(at - order_.begin());
    // Not reached while the order is the one before() gives.
    return static_cast<std::size_t>(std::find(order_.begin(), order_.end(), row) - order_.begin());
}

void LibraryCollection::put_row(int row, const LibraryCollection& from, int from_row)
{
    const auto r = static_cast<std::size_t>(row);
    const auto f = static_cast<std::size_t>(from_row);
    if (row == size()) {
        ids_.push_back(from.ids_[f]);
        offsets_.resize(offsets_.size() + FieldCount);
        keys_.push_back(from.keys_[f]);
        musical_keys_.push_back(from.musical_keys_[f]);
        unsearched_.push_back(from.unsearched_[f]);
        if (!gone_.empty())
            gone_.push_back(0);
    } else {
        if (row < layout_rows_ && !moved_end_.contains(row))
            laid_start_.emplace(row, offsets_[r * FieldCount]);
        keys_[r] = from.keys_[f];
        musical_keys_[r] = from.musical_keys_[f];
        unsearched_[r] = from.unsearched_[f];
        for (const Field field : {Artist, Title, BpmText})
            wide_.erase(r * FieldCount + field);
    }
    const std::uint32_t begin = from.offsets_[f * FieldCount];
    const std::size_t end =
        f + 1 < from.ids_.size() ? from.offsets_[(f + 1) * FieldCount] : from.arena_.size();
    const auto shift = static_cast<std::uint32_t>(arena_.size()) - begin;  // modulo 2^32
    for (std::size_t k = 0; k < FieldCount; ++k)
        offsets_[r * FieldCount + k] = from.offsets_[f * FieldCount + k] + shift;
    arena_.append(from.arena_, begin, end - begin);
    moved_end_[row] = static_cast<std::uint32_t>(arena_.size());
    for (const Field field : {Artist, Title, BpmText}) {
        if (const auto wide = from.wide_.find(f * FieldCount + field); wide != from.wide_.end())
            wide_.emplace(r * FieldCount + field, wide->second);
    }
}

bool LibraryCollection::update_in_place(sqlite3* db, const std::vector<std::int64_t>& changed_ids)
{
    if (!std::is_sorted(ids_.begin(), ids_.end()))
        return false;
    std::vector<std::int64_t> changed = changed_ids;
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    if (changed.empty())
        return true;

    // The changed tracks as they are now, by the statement of a whole listing. Nothing
    // of this collection is touched before they are all read.
    LibraryCollection fresh;
    fresh.like_skips_blobs_ = like_skips_blobs_;
    {
        Reader reader(db, fresh);
        Statement one(db, (std::string(LISTING_SQL) + " WHERE t.id = ?1").c_str());
        for (const std::int64_t id : changed) {
            sqlite3_reset(one.get());
            sqlite3_bind_int64(one.get(), 1, id);
            while (one.step())
                reader.read(one.get());
        }
    }
    // A track listed twice (a key table without its key) is left to updated().
    if (std::adjacent_find(fresh.ids_.begin(), fresh.ids_.end()) != fresh.ids_.end())
        return false;

    // Each changed track's row: its own, or a new one after the last; fresh -1 where
    // the track is gone.
    struct Step {
        int row;
        int fresh;
    };
    std::vector<Step> steps;
    int added = 0;
    std::size_t next_fresh = 0;
    for (const std::int64_t id : changed) {
        const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
        const bool kept = at != ids_.end() && *at == id;
        const int row = static_cast<int>(at - ids_.begin());
        if (next_fresh < fresh.ids_.size() && fresh.ids_[next_fresh] == id) {
            if (!kept && at != ids_.end())
                return false;  // a new id among the kept ones: the rows would leave id order
            steps.push_back({kept ? row : size() + added++, static_cast<int>(next_fresh++)});
        } else if (kept && !gone(row)) {
            steps.push_back({row, -1});
        }
    }
    if (arena_.size() + fresh.arena_.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("The collection is too large to list.");

    // The touched rows leave the order, found by their keys as they were.
    std::vector<std::size_t> leaving;
    for (const Step& step : steps) {
        if (step.row < size() && !gone(step.row))
            leaving.push_back(order_position(step.row));
    }
    std::sort(leaving.begin(), leaving.end());
    if (!leaving.empty()) {
        auto to = order_.begin() + static_cast<std::ptrdiff_t>(leaving.front());
        for (std::size_t i = 0; i < leaving.size(); ++i) {
            const auto from = order_.begin() + static_cast<std::ptrdiff_t>(leaving[i]) + 1;
            const auto until = i + 1 < leaving.size() ? order_.begin() + static_cast<std::ptrdiff_t>(leaving[i + 1])
                                                      : order_.end();
            to = std::move(from, until, to);
        }
        order_.erase(to, order_.end());
    }

    // The rows written, and the search index told.
    SearchIndex* index = index_.get();
    std::vector<int> arriving;
    for (const Step& step : steps) {
        // The odd rows stay ascending: filter_within looks rows up in them.
        std::vector<int>* odd = index ? &index->odd_rows : nullptr;
        if (odd) {
            if (const auto at = std::lower_bound(odd->begin(), odd->end(), step.row);
                at != odd->end() && *at == step.row)
                odd->erase(at);
        }
        if (step.fresh < 0) {
            if (gone_.empty())
                gone_.assign(ids_.size(), 0);
            gone_[static_cast<std::size_t>(step.row)] = 1;
            ++gone_count_;
            continue;
        }
        if (step.row < size() && gone(step.row)) {
            gone_[static_cast<std::size_t>(step.row)] = 0;
            --gone_count_;
        }
        put_row(step.row, fresh, step.fresh);
        arriving.push_back(step.row);
        if (odd && !plain_row(step.row))
            odd->insert(std::lower_bound(odd->begin(), odd->end(), step.row), step.row);
    }

    // Each written row goes where a binary search in the order puts it; the rows after
    // it move up in one pass from the back.
    auto before = [this](int a, int b) { return this->before(a, b); };
    std::sort(arriving.begin(), arriving.end(), before);
    std::vector<std::size_t> places(arriving.size());
    for (std::size_t i = 0; i < arriving.size(); ++i)
        places[i] = static_cast<std::size_t>(std::lower_bound(order_.begin(), order_.end(), arriving[i], before) -
                                             order_.begin());
    std::size_t from_end = order_.size();
    order_.resize(order_.size() + arriving.size());
    std::size_t to_end = order_.size();
    for (std::size_t i = arriving.size(); i-- > 0;) {
        const std::size_t at = places[i];
        std::move_backward(order_.begin() + static_cast<std::ptrdiff_t>(at),
                           order_.begin() + static_cast<std::ptrdiff_t>(from_end),
                           order_.begin() + static_cast<std::ptrdiff_t>(to_end));
        to_end -= from_end - at;
        from_end = at;
        order_[--to_end] = arriving[i];
    }
    return true;
}

// ---- Order ----------------------------------------------------------------------------
//
// ORDER BY bpm IS NULL, bpm, artist COLLATE NOCASE, title COLLATE NOCASE, rows equal in
// all four keys kept in the table's order. The engine orders values of different
// storage classes by class: NULL, numbers, texts, BLOBs (a NULL tempo comes last
// through "bpm IS NULL"). Numbers compare by value, an integer and a real exactly;
// texts by the collation (NOCASE for names, BINARY for text tempos); BLOBs bytewise.
// The prefixes of the sort keys decide wherever they differ.

std::size_t LibraryCollection::field_bytes(int row, Field field) const
{
    const std::size_t at = static_cast<std::size_t>(row) * FieldCount + field;
    return offsets_[at + 1] - offsets_[at] - 1;  // a row's last field is never compared
}

// NOCASE: the common length compared with ASCII folding; BINARY and BLOBs: bytewise;
// then the shorter first. Texts may hold NUL bytes, so lengths come from the offsets.
int LibraryCollection::compare_bytes(int a, int b, Field field, bool nocase) const
{
    const std::size_t la = field_bytes(a, field), lb = field_bytes(b, field);
    const auto common = std::min(la, lb);
    // Bytes that are the same are the same under NOCASE as well (the usual case where the
    // prefixes tie: one artist on several tracks), so the engine's folding comparison is
    // asked only where they differ.
    int c = std::memcmp(text(a, field), text(b, field), common);
    if (c && nocase)
        c = sqlite3_strnicmp(text(a, field), text(b, field), static_cast<int>(common));
    if (c)
        return c;
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

// Two numbers whose doubles are equal: they differ only when one is an integer
// beyond 2^53, and then the other's double is that integer's double.
int LibraryCollection::compare_wide(int a, int b, Field field) const
{
    if (wide_.empty())
        return 0;
    const auto wa = wide_.find(static_cast<std::uint64_t>(a) * FieldCount + field);
    const auto wb = wide_.find(static_cast<std::uint64_t>(b) * FieldCount + field);
    if (wa != wide_.end() && wb != wide_.end())
        return wa->second < wb->second ? -1 : (wa->second > wb->second ? 1 : 0);
    if (wa != wide_.end())
        return compare_integer_real(wa->second, static_cast<double>(wa->second));
    if (wb != wide_.end())
        return -compare_integer_real(wb->second, static_cast<double>(wb->second));
    return 0;
}

int LibraryCollection::compare_names(int a, int b, Field field) const
{
    const SortKey& ka = keys_[static_cast<std::size_t>(a)];
    const SortKey& kb = keys_[static_cast<std::size_t>(b)];
    const int shift = field == Artist ? 0 : 2;
    const int ca = (ka.names >> shift) & 3, cb = (kb.names >> shift) & 3;
    if (ca != cb)
        return ca < cb ? -1 : 1;
    const std::uint64_t pa = field == Artist ? ka.artist : ka.title;
    const std::uint64_t pb = field == Artist ? kb.artist : kb.title;
    if (pa != pb)
        return pa < pb ? -1 : 1;
    switch (ca) {
    case NameNull: return 0;
    case NameNumber: return compare_wide(a, b, field);
    case NameText: return compare_bytes(a, b, field, true);
    default: return compare_bytes(a, b, field, false);
    }
}

bool LibraryCollection::before(int a, int b) const
{
    const SortKey& ka = keys_[static_cast<std::size_t>(a)];
    const SortKey& kb = keys_[static_cast<std::size_t>(b)];
    if (ka.bpm_class != kb.bpm_class)
        return ka.bpm_class < kb.bpm_class;  // numbers, then texts, then blobs, then NULLs
    if (ka.bpm_class == ClassNumber) {
        // Rounding to a double keeps the order, so different doubles decide.
        if (ka.bpm != kb.bpm)
            return ka.bpm < kb.bpm;
        if (const int c = compare_wide(a, b, BpmText))
            return c < 0;
    } else if (ka.bpm_class != ClassNull) {
        if (const int c = compare_bytes(a, b, BpmText, false))
            return c < 0;
    }
    if (const int c = compare_names(a, b, Artist))
        return c < 0;
    if (const int c = compare_names(a, b, Title))
        return c < 0;
    return a < b;
}

bool LibraryCollection::consistent() const
{
    const std::size_t rows = ids_.size();
    if (offsets_.size() != rows * FieldCount || keys_.size() != rows || unsearched_.size() != rows
        || musical_keys_.size() != rows || order_.size() != rows || rows > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    if (rows == 0)
        return texts_size() == 0 && wide_.empty();
    const char* const texts = this->texts();
    const std::size_t texts_size = this->texts_size();
    if (offsets_[0] != 0 || texts_size == 0 || texts[texts_size - 1] != '\0')
        return false;
    // Every row is looked at, in chunks on several threads (a million rows take a
    // single thread longer than the rest of a start). First what the later checks
    // stand on: the offsets, the ids and the ranges of the classes and keys.
    const std::size_t chunks = chunk_count(rows, 32768);
    std::vector<std::uint8_t> passed(chunks, 0);
    in_chunks(rows, chunks, [&](std::size_t chunk, std::size_t first, std::size_t last) {
        // The texts side by side from the arena's start to its end: each offset past the
        // previous one and just after the NUL ending the text before it. Lengths are taken
        // from the differences, so a single offset out of place would make one wrap.
        for (std::size_t i = std::max<std::size_t>(first * FieldCount, 1); i < last * FieldCount; ++i) {
            if (offsets_[i] <= offsets_[i - 1] || offsets_[i] >= texts_size || texts[offsets_[i] - 1] != '\0')
                return;
        }
        for (std::size_t i = first; i < last; ++i) {
            // The table's rows come in id order, each id once (updated() relies on both).
            if (i > 0 && ids_[i] <= ids_[i - 1])
                return;
            const SortKey& key = keys_[i];
            if (key.bpm_class > ClassNull || key.names > 15 || (key.bpm_class == ClassNumber && std::isnan(key.bpm)))
                return;
            if (musical_keys_[i] < -1 || musical_keys_[i] > 23)
                return;
            if (order_[i] < 0 || static_cast<std::size_t>(order_[i]) >= rows)
                return;
        }
        passed[chunk] = 1;
    });
    if (std::find(passed.begin(), passed.end(), 0) != passed.end())
        return false;
    // Each row once in the library order.
    std::vector<std::uint8_t> seen(rows, 0);
    for (const int row : order_) {
        if (seen[static_cast<std::size_t>(row)])
            return false;
        seen[static_cast<std::size_t>(row)] = 1;
    }
    // An exact integer stands beside the double it rounds to, on a number only.
    for (const auto& [where, value] : wide_) {
        if (where >= rows * FieldCount || !wide_integer(value))
            return false;
        const SortKey& key = keys_[static_cast<std::size_t>(where / FieldCount)];
        const auto field = static_cast<Field>(where % FieldCount);
        const auto rounded = static_cast<double>(value);
        if (field == BpmText) {
            if (key.bpm_class != ClassNumber || key.bpm != rounded)
                return false;
        } else if (field == Artist || field == Title) {
            if (((key.names >> (field == Artist ? 0 : 2)) & 3) != NameNumber
                || (field == Artist ? key.artist : key.title) != number_prefix(rounded))
                return false;
        } else {
            return false;
        }
    }
    // Then what the texts say: the name prefixes are those of the texts, and, with the
    // keys as checked, before() is a strict total order, in which each row of the
    // library order comes before the next. Taken in library order, so that a row's keys
    // and texts are fetched from memory once for both checks (the order visits every
    // row once); the rows a little ahead are asked for early.
    std::fill(passed.begin(), passed.end(), 0);
    in_chunks(rows, chunks, [&](std::size_t chunk, std::size_t first, std::size_t last) {
        constexpr std::size_t AHEAD = 16;
        for (std::size_t i = first; i < last; ++i) {
            if (i + AHEAD < rows) {
                const auto ahead = static_cast<std::size_t>(order_[i + AHEAD]);
                __builtin_prefetch(&keys_[ahead]);
                __builtin_prefetch(&offsets_[ahead * FieldCount]);
            }
            if (i + AHEAD / 2 < rows) {
                const auto near = static_cast<std::size_t>(order_[i + AHEAD / 2]);
                __builtin_prefetch(texts + offsets_[near * FieldCount + Artist]);
                __builtin_prefetch(texts + offsets_[near * FieldCount + Title]);
            }
            const int row = order_[i];
            const SortKey& key = keys_[static_cast<std::size_t>(row)];
            if (key.bpm_class == ClassNull && *text(row, BpmText))
                return;
            for (const Field field : {Artist, Title}) {
                const int klass = (key.names >> (field == Artist ? 0 : 2)) & 3;
                const std::uint64_t prefix = field == Artist ? key.artist : key.title;
                if (klass == NameNull && (prefix != 0 || field_bytes(row, field) != 0))
                    return;
                if (klass >= NameText
                    && prefix != byte_prefix(text(row, field), field_bytes(row, field), klass == NameText))
                    return;
            }
            if (i > 0 && !before(order_[i - 1], row))
                return;
        }
        passed[chunk] = 1;
    });
    return std::find(passed.begin(), passed.end(), 0) == passed.end();
}

// ---- Kept outside memory --------------------------------------------------------------

namespace {

// The most rows read back from an image: far beyond what 4 GB of text and its rows take.
constexpr std::uint64_t MAX_IMAGE_ROWS = 1ull << 28;

// Room for in-place updates beyond `count` elements: only address space until written.
std::size_t with_room(std::size_t count)
{
    return count + count / 16 + 64;
}

// Fills `v` with `count` elements from `data`, in huge pages when large, with room to
// grow: a first save after the start would otherwise copy the whole array.
template <class Container, class T>
void fill(Container& v, const T* data, std::size_t count)
{
    reserve_huge(v, with_room(count));
    v.assign(data, data + count);
}

}  // namespace

void LibraryCollection::write_to(ImageWriter& out) const
{
    // An image holds the layout load() gives, which read_from checks.
    if (!tidy()) {
        tidied()->write_to(out);
        return;
    }
    const std::uint64_t rows = ids_.size();
    out.value<std::uint64_t>(rows);
    out.value<std::uint64_t>(texts_size());
    out.value<std::uint64_t>(wide_.size());
    out.value<std::uint64_t>(like_skips_blobs_ ? 1 : 0);
    out.array(texts(), texts_size());
    out.array(offsets_.data(), offsets_.size());
    out.array(ids_.data(), rows);
    out.array(unsearched_.data(), rows);
    out.array(order_.data(), rows);
    // The sort keys field by field: the struct's padding holds nothing to keep.
    std::vector<double> bpm(rows);
    std::vector<std::uint64_t> names(rows * 2);
    std::vector<std::uint8_t> classes(rows * 2);
    for (std::size_t i = 0; i < rows; ++i) {
        const auto& key = keys_[i];
        bpm[i] = key.bpm;
        names[2 * i] = key.artist;
        names[2 * i + 1] = key.title;
        classes[2 * i] = key.bpm_class;
        classes[2 * i + 1] = key.names;
    }
    out.array(bpm.data(), rows);
    out.array(names.data(), rows * 2);
    out.array(classes.data(), rows * 2);
    std::vector<std::uint64_t> wide;
    wide.reserve(wide_.size() * 2);
    for (const auto& [where, value] : wide_) {
        wide.push_back(where);
        wide.push_back(static_cast<std::uint64_t>(value));
    }
    out.array(wide.data(), wide.size());
    // The keys as 1 for none and 2 to 25 for 0 to 23: never a zero, so that zeros where
    // keys should stand (an image cut short and padded out) are not taken for keys.
    std::vector<std::uint8_t> musical_keys(rows);
    for (std::size_t i = 0; i < rows; ++i)
        musical_keys[i] = static_cast<std::uint8_t>(musical_keys_[i] + 2);
    out.array(musical_keys.data(), rows);
}

std::shared_ptr<const LibraryCollection> LibraryCollection::read_from(ImageReader& in)
{
    std::uint64_t rows = 0, arena_size = 0, wide = 0, like_skips = 0;
    if (!in.value(rows) || !in.value(arena_size) || !in.value(wide) || !in.value(like_skips) || rows > MAX_IMAGE_ROWS
        || wide > rows * FieldCount || arena_size >= std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    const char* arena = in.array<char>(arena_size);
    const auto* offsets = in.array<std::uint32_t>(rows * FieldCount);
    const auto* ids = in.array<std::int64_t>(rows);
    const auto* unsearched = in.array<std::uint8_t>(rows);
    const auto* order = in.array<int>(rows);
    const auto* bpm = in.array<double>(rows);
    const auto* names = in.array<std::uint64_t>(rows * 2);
    const auto* classes = in.array<std::uint8_t>(rows * 2);
    const auto* wide_pairs = in.array<std::uint64_t>(wide * 2);
    const auto* musical_keys = in.array<std::uint8_t>(rows);
    if (!arena || !offsets || !ids || !unsearched || !order || !bpm || !names || !classes || !wide_pairs
        || !musical_keys)
        return nullptr;

    // Only the counts are trusted this far, and only because every array they size lies
    // inside the image; what the arrays hold is checked once they are copied (below).
    if (like_skips > 1)
        return nullptr;

    std::shared_ptr<LibraryCollection> out(new LibraryCollection());
    out->like_skips_blobs_ = like_skips != 0;
    // Most of the time goes into fresh memory taking the copies. The texts, most of the
    // bytes, are copied on a second thread meanwhile (here, when no thread starts): a
    // listing never reads from the file after this, so nothing another program does to
    // the file later can reach it.
    std::future<void> texts;
    try {
        texts = std::async(std::launch::async, [&] { fill(out->arena_, arena, arena_size); });
    } catch (const std::system_error&) {
        fill(out->arena_, arena, arena_size);
    }
    // The other arrays at the same time, one thread each.
    std::atomic<bool> out_of_memory{false};
    in_chunks(5, 5, [&](std::size_t part, std::size_t, std::size_t) {
        try {
        switch (part) {
        case 0: fill(out->offsets_, offsets, rows * FieldCount); break;
        case 1:
            fill(out->ids_, ids, rows);
            fill(out->unsearched_, unsearched, rows);
            break;
        case 2:
            reserve_huge(out->musical_keys_, with_room(rows));
            for (std::size_t i = 0; i < rows; ++i)  // what is out of range is refused below
                out->musical_keys_.push_back(static_cast<std::int8_t>(std::min<int>(musical_keys[i], 127) - 2));
            break;
        case 3: fill(out->order_, order, rows); break;
        default:
            reserve_huge(out->keys_, with_room(rows));
            for (std::size_t i = 0; i < rows; ++i)
                out->keys_.push_back({bpm[i], names[2 * i], names[2 * i + 1], classes[2 * i], classes[2 * i + 1]});
            break;
        }
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
    });
    if (out_of_memory)
        throw std::bad_alloc();
    out->wide_.reserve(wide);
    bool once = true;
    for (std::size_t i = 0; i < wide; ++i)
        once = out->wide_.emplace(wide_pairs[2 * i], static_cast<std::int64_t>(wide_pairs[2 * i + 1])).second && once;
    if (texts.valid())
        texts.get();
    // An image that says anything else than a listing this program built is not used.
    if (!once || !out->consistent())
        return nullptr;
    out->settle_layout();
    return out;
}

// ---- Search -------------------------------------------------------------------------


const LibraryCollection::SearchIndex& LibraryCollection::search_index() const
{
    std::call_once(index_built_, [this] {
        if (index_)
            return;  // carried over by updated()
        auto index = std::make_unique<SearchIndex>();
        index_rows(*index, 0, size());
        index_ = std::move(index);
    });
    return *index_;
}

bool LibraryCollection::plain_row(int row) const
{
    for (int f = 0; f < SEARCHED_FIELDS; ++f) {
        if ((unsearched_[static_cast<std::size_t>(row)] >> f) & 1u)
            continue;
        // LIKE reads a value up to its first NUL.
        const char* t = text(row, static_cast<Field>(f));
        if (!plain_utf8(reinterpret_cast<const unsigned char*>(t), std::strlen(t)))
            return false;
    }
    return true;
}

void LibraryCollection::index_rows(SearchIndex& index, int first, int last) const
{
    for (int row = first; row < last; ++row) {
        if (!gone(row) && !plain_row(row))
            index.odd_rows.push_back(row);
    }
}

bool LibraryCollection::holds_folded(int row, const std::string& needle) const
{
    // The searched fields lie side by side in the arena, each ended by a NUL, which the
    // needle never holds: a match lies within one field.
    const std::size_t base = static_cast<std::size_t>(row) * FieldCount;
    const std::size_t begin = offsets_[base], end = offsets_[base + SEARCHED_FIELDS];
    const char* arena = arena_.data();
    bool found = false;
    std::size_t field = 0;
    find_all_nocase(arena + begin, end - begin, needle, [&](std::size_t at) {
        const std::size_t place = begin + at;
        while (offsets_[base + field + 1] <= place)
            ++field;
        const std::size_t field_begin = offsets_[base + field];
        // A field LIKE never matches, or a match past the field's first NUL, which ends
        // the value for LIKE: on with the next field.
        if (((unsearched_[static_cast<std::size_t>(row)] >> field) & 1u) ||
            std::memchr(arena + field_begin, 0, place - field_begin) != nullptr)
            return static_cast<std::size_t>(offsets_[base + field + 1]) - begin;
        found = true;
        return end - begin;
    });
    return found;
}

bool LibraryCollection::like_match(int row, const char* pattern) const
{
    for (int f = 0; f < SEARCHED_FIELDS; ++f) {
        if ((unsearched_[static_cast<std::size_t>(row)] >> f) & 1u)
            continue;
        if (sqlite3_strlike(pattern, text(row, static_cast<Field>(f)), 0) == 0)
            return true;
    }
    return false;
}

QString LibraryCollection::bpm_display(int row) const
{
    switch (keys_[static_cast<std::size_t>(row)].bpm_class) {
    case ClassNull: return {};
    case ClassNumber: return QString::number(keys_[static_cast<std::size_t>(row)].bpm, 'g', 6);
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

namespace {

// One bit per row, for the rows a search keeps.
class RowBits {
public:
    explicit RowBits(int rows) : words_((static_cast<std::size_t>(rows) + 63) / 64, 0) {}
    void set(std::size_t row) { words_[row >> 6] |= std::uint64_t{1} << (row & 63); }
    void clear(std::size_t row) { words_[row >> 6] &= ~(std::uint64_t{1} << (row & 63)); }
    bool test(std::size_t row) const { return (words_[row >> 6] >> (row & 63)) & 1u; }
    std::size_t count() const
    {
        std::size_t n = 0;
        for (const std::uint64_t w : words_)
            n += static_cast<std::size_t>(__builtin_popcountll(w));
        return n;
    }
    // Calls `visit(row)` for every row set, in ascending order.
    template <class Visit>
    void for_each(Visit visit) const
    {
        for (std::size_t w = 0; w < words_.size(); ++w) {
            for (std::uint64_t bits = words_[w]; bits; bits &= bits - 1)
                visit(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
        }
    }
    // The rows of `order` that are set, in that order; in `parts` pieces side by side.
    std::vector<int> pick(const std::vector<int>& order, std::size_t parts = 1) const;

private:
    std::vector<std::uint64_t> words_;
};

// The work of a search on a large collection in `parts` pieces at once, `work(p)` for
// each p from 0 to parts - 1, the first on the calling thread; returns when all are done.
// The pieces share nothing that any of them writes.
constexpr int PARALLEL_SEARCH_ROWS = 1 << 18;
std::size_t search_parts(int rows)
{
    if (rows < PARALLEL_SEARCH_ROWS)
        return 1;
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

template <class Work>
void in_parts(std::size_t parts, Work work)
{
    std::vector<std::future<void>> others;
    for (std::size_t p = 1; p < parts; ++p)
        others.push_back(std::async(std::launch::async, [&work, p] { work(p); }));
    work(0);
    for (std::future<void>& other : others)
        other.get();
}

std::vector<int> RowBits::pick(const std::vector<int>& order, std::size_t parts) const
{
    std::vector<int> rows;
    const std::size_t n = count();
    if (n == 0)
        return rows;
    auto pick_range = [&](std::size_t first, std::size_t last, std::vector<int>& into) {
        for (std::size_t i = first; i < last; ++i) {
            if (test(static_cast<std::size_t>(order[i])))
                into.push_back(order[i]);
        }
    };
    if (parts <= 1) {
        rows.reserve(n);
        pick_range(0, order.size(), rows);
        return rows;
    }
    std::vector<std::vector<int>> pieces(parts);
    in_parts(parts, [&](std::size_t p) {
        pick_range(order.size() * p / parts, order.size() * (p + 1) / parts, pieces[p]);
    });
    rows.reserve(n);
    for (const std::vector<int>& piece : pieces)
        rows.insert(rows.end(), piece.begin(), piece.end());
    return rows;
}

}  // namespace

std::vector<int> LibraryCollection::filter(const QString& search, bool remix, bool twelve) const
{
    const bool searching = !search.isEmpty();
    if (!searching && !remix && !twelve)
        return order_;
    const int n = size();
    const std::size_t parts = search_parts(n);
    RowBits keep(n);
    if (!searching) {
        for (int row = 0; row < n; ++row)
            if (title_passes(text(row, Title), remix, twelve))
                keep.set(static_cast<std::size_t>(row));
    } else {
        const std::string term = search.toStdString();
        // A NUL in the text ends the pattern there, as it ends the engine's.
        const std::string pattern = "%" + term + "%";
        const SearchKind kind = search_kind(term);
        if (kind == SearchKind::Pattern) {
            for (int row = 0; row < n; ++row)
                if (like_match(row, pattern.c_str()))
                    keep.set(static_cast<std::size_t>(row));
        } else {
            const SearchIndex& index = search_index();
            std::string needle = term;
            for (char& c : needle)
                c = static_cast<char>(fold_ascii(static_cast<unsigned char>(c)));
            // The rows laid out by load() (all of them while the collection is tidy())
            // have their texts side by side in the arena, in row order, as they were
            // laid: one scan of them, each match placed in its row and field; in pieces
            // of whole words of `keep`, which no two pieces share. A row written since
            // by an in-place update still has its former texts there, which no longer
            // count, and its present ones at the arena's end: those rows are few and
            // each is looked at by itself.
            const auto laid = static_cast<std::size_t>(layout_rows_);
            const bool any_moved = !moved_end_.empty();
            // Where a laid-out row's texts begin, as they were laid; the region's end
            // after the last one. A row written since has its offsets at or past the
            // region's end.
            auto row_start = [&](std::size_t row) -> std::size_t {
                if (row >= laid)
                    return layout_end_;
                const std::uint32_t at = offsets_[row * FieldCount];
                if (any_moved && at >= layout_end_)
                    return laid_start_.at(static_cast<int>(row));
                return at;
            };
            auto scan = [&](std::size_t first, std::size_t last) {
                if (first >= last)
                    return;
                const std::size_t from = row_start(first);
                const std::size_t to = row_start(last);
                std::size_t row = first;
                find_all_nocase(arena_.data() + from, to - from, needle, [&](std::size_t at) {
                    const std::size_t place = from + at;
                    // The row holding it: a few steps on from the last one, where matches
                    // are close together, else a binary search of the rest.
                    for (int step = 0; step < 8 && row_start(row + 1) <= place; ++step)
                        ++row;
                    if (row_start(row + 1) <= place) {
                        std::size_t low = row + 1, high = last;  // the row lies in [low - 1, high)
                        while (low < high) {
                            const std::size_t mid = low + (high - low) / 2;
                            if (row_start(mid) <= place)
                                low = mid + 1;
                            else
                                high = mid;
                        }
                        row = low - 1;
                    }
                    if (any_moved && offsets_[row * FieldCount] >= layout_end_)
                        return row_start(row + 1) - from;  // former texts of a row written since
                    const std::size_t base = row * FieldCount;
                    std::size_t field = 0;
                    while (field + 1 < FieldCount && offsets_[base + field + 1] <= place)
                        ++field;
                    if (field >= SEARCHED_FIELDS)
                        return row_start(row + 1) - from;  // the row's unsearched fields
                    const std::size_t field_begin = offsets_[base + field];
                    // A field LIKE never matches, or a match past the field's first NUL,
                    // which ends the value for LIKE: on with the next field.
                    if (((unsearched_[row] >> field) & 1u) ||
                        std::memchr(arena_.data() + field_begin, 0, place - field_begin) != nullptr)
                        return static_cast<std::size_t>(offsets_[base + field + 1]) - from;
                    keep.set(row);
                    return row_start(row + 1) - from;
                });
            };
            const std::size_t words = (laid + 63) / 64;
            in_parts(parts, [&](std::size_t p) {
                scan(std::min<std::size_t>(words * p / parts * 64, laid),
                     std::min<std::size_t>(words * (p + 1) / parts * 64, laid));
            });
            // The rows written since the layout, each by its present texts (a gone one
            // is in no list).
            for (const auto& [row, end_of_row] : moved_end_) {
                (void)end_of_row;
                if (!gone(row) && holds_folded(row, needle))
                    keep.set(static_cast<std::size_t>(row));
            }
            if (kind == SearchKind::Unicode) {
                for (const int odd : index.odd_rows) {
                    if (like_match(odd, pattern.c_str()))
                        keep.set(static_cast<std::size_t>(odd));
                    else
                        keep.clear(static_cast<std::size_t>(odd));
                }
            }
        }
        if (remix || twelve) {
            keep.for_each([&](std::size_t row) {
                if (!title_passes(text(static_cast<int>(row), Title), remix, twelve))
                    keep.clear(row);
            });
        }
    }
    return keep.pick(order_, parts);
}

bool LibraryCollection::narrows(const QString& wider, const QString& narrower)
{
    std::string outer = wider.toStdString(), inner = narrower.toStdString();
    if (search_kind(outer) == SearchKind::Pattern || search_kind(inner) == SearchKind::Pattern)
        return false;
    // LIKE folds A-Z only, and a text without wildcards matches as a substring: a value
    // holding the longer text holds every part of it.
    for (std::string* text : {&outer, &inner})
        for (char& c : *text)
            c = static_cast<char>(fold_ascii(static_cast<unsigned char>(c)));
    return inner.find(outer) != std::string::npos;
}

std::vector<int> LibraryCollection::filter_within(const std::vector<int>& rows, const QString& search, bool remix,
                                                  bool twelve) const
{
    const std::string term = search.toStdString();
    const std::string pattern = "%" + term + "%";
    const SearchKind kind = search.isEmpty() ? SearchKind::Ascii : search_kind(term);
    const SearchIndex* index = search.isEmpty() || kind == SearchKind::Pattern ? nullptr : &search_index();
    std::string needle = term;
    for (char& c : needle)
        c = static_cast<char>(fold_ascii(static_cast<unsigned char>(c)));
    // As filter() decides: the row's searched texts, and for a text with other than ASCII
    // characters the engine's own LIKE on the rows that are not plain UTF-8.
    auto matches = [&](int row) {
        if (search.isEmpty())
            return true;
        if (!index || (kind == SearchKind::Unicode &&
                       std::binary_search(index->odd_rows.begin(), index->odd_rows.end(), row)))
            return like_match(row, pattern.c_str());
        return holds_folded(row, needle);
    };
    // The rows are looked at in table order, which reads the arena front to back, and
    // the texts of a few rows on are asked for ahead: rows far apart in a large
    // collection each wait for memory otherwise.
    RowBits given(size()), keep(size());
    for (const int row : rows)
        given.set(static_cast<std::size_t>(row));
    std::vector<int> ascending;
    ascending.reserve(rows.size());
    given.for_each([&](std::size_t r) { ascending.push_back(static_cast<int>(r)); });
    constexpr std::size_t AHEAD = 16;
    const std::size_t count = ascending.size();
    auto look = [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            if (index) {
                if (i + 2 * AHEAD < last)
                    __builtin_prefetch(offsets_.data() + static_cast<std::size_t>(ascending[i + 2 * AHEAD]) * FieldCount);
                if (i + AHEAD < last) {
                    const char* ahead =
                        arena_.data() + offsets_[static_cast<std::size_t>(ascending[i + AHEAD]) * FieldCount];
                    __builtin_prefetch(ahead);
                    __builtin_prefetch(ahead + 64);
                }
            }
            const int row = ascending[i];
            if (matches(row) && (!(remix || twelve) || title_passes(text(row, Title), remix, twelve)))
                keep.set(static_cast<std::size_t>(row));
        }
    };
    // In pieces that share no word of `keep` when there are many rows to look at.
    const std::size_t parts = count >= (std::size_t{1} << 14) ? search_parts(size()) : 1;
    auto boundary = [&](std::size_t p) {
        std::size_t b = count * p / parts;
        while (b > 0 && b < count && ascending[b] / 64 == ascending[b - 1] / 64)
            ++b;
        return b;
    };
    in_parts(parts, [&](std::size_t p) { look(boundary(p), boundary(p + 1)); });
    return keep.pick(rows, parts);
}

bool LibraryCollection::lacks_tempo(int row) const
{
    switch (keys_[static_cast<std::size_t>(row)].bpm_class) {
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
