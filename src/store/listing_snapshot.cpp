#include "store/listing_snapshot.h"

#include "store/huge_pages.h"
#include "store/kept_listing.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr char MAGIC[8] = {'M', 'V', 'L', 'L', 'I', 'S', 'T', '1'};
// The largest snapshot read back: far beyond what 4 GB of text and its rows take.
constexpr std::uint64_t MAX_ROWS = 1ull << 28;

// Bytes appended to a stamp: what else a snapshot depends on besides the file.
std::string build_identity()
{
    std::string out = MORVEL_LISTING_VERSION;
    out += '|';
    out += sqlite3_sourceid();
    out += '|';
    out += std::to_string(sizeof(void*));
    return out;
}

void put_u64(std::string& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A sum over the bytes that catches a cut, zeroed or changed file (not a forgery).
struct Checksum {
    std::uint64_t a = 1, b = 0;
    void add(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            a += word;
            b += a;
        }
        for (; i < size; ++i) {
            a += p[i];
            b += a;
        }
        a += size;
        b += a;
    }
    std::uint64_t value() const { return a ^ (b * 0x9e3779b97f4a7c15ull); }
};

class Writer {
public:
    explicit Writer(int fd) : fd_(fd) {}
    void write(const void* data, std::size_t size)
    {
        sum_.add(data, size);
        raw(data, size);
    }
    template <class T>
    void value(T v) { write(&v, sizeof v); }
    template <class T>
    void array(const std::vector<T>& v) { write(v.data(), v.size() * sizeof(T)); }
    void finish()
    {
        const std::uint64_t sum = sum_.value();
        raw(&sum, sizeof sum);
    }

private:
    void raw(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd_, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw std::runtime_error(std::string("Could not write the listing snapshot: ") + std::strerror(errno));
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    int fd_;
    Checksum sum_;
};

class Reader {
public:
    explicit Reader(int fd) : fd_(fd) {}
    // False at the end of the file or on an error.
    bool read(void* data, std::size_t size)
    {
        if (!raw(data, size))
            return false;
        sum_.add(data, size);
        return true;
    }
    template <class T>
    bool value(T& v) { return read(&v, sizeof v); }
    template <class T>
    bool array(std::vector<T>& v, std::uint64_t count)
    {
        reserve_huge(v, count);
        v.resize(count);
        return read(v.data(), count * sizeof(T));
    }
    // Whether the checksum follows and the file ends right after it.
    bool finish()
    {
        std::uint64_t stored = 0;
        char extra = 0;
        return raw(&stored, sizeof stored) && stored == sum_.value() && ::read(fd_, &extra, 1) == 0;
    }

private:
    bool raw(void* data, std::size_t size)
    {
        auto* p = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = ::read(fd_, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    int fd_;
    Checksum sum_;
};

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// A read transaction on `db` that has taken its lock: no commit can come until it ends
// (in rollback-journal mode a writer needs every reader gone).
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db) : db_(db)
    {
        exec(db_, "BEGIN");
        try {
            exec(db_, "SELECT count(*) FROM sqlite_master");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    ~ReadTransaction() { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* db_;
};

}  // namespace

fs::path ListingSnapshot::path_in(const fs::path& data_dir)
{
    return data_dir / "listing.cache";
}

std::string ListingSnapshot::database_stamp(sqlite3* db)
{
    const char* name = sqlite3_db_filename(db, "main");
    if (!name || !*name)
        return {};
    // The header through the engine's own file: opening the file again here and
    // closing it would drop the engine's locks on it.
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return {};
    unsigned char header[100];
    if (file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK)
        return {};
    // Rollback journal (read and write versions 1), and a change counter that is
    // valid: the engine moves it with every commit then.
    if (std::memcmp(header, "SQLite format 3", 16) != 0 || header[18] != 1 || header[19] != 1
        || std::memcmp(header + 24, header + 92, 4) != 0)
        return {};
    struct stat info {};
    if (::stat(name, &info) != 0)
        return {};
#ifdef __APPLE__
    const struct timespec modified = info.st_mtimespec;
#else
    const struct timespec modified = info.st_mtim;
#endif
    std::string stamp(reinterpret_cast<const char*>(header), sizeof header);
    for (const std::uint64_t v :
         {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size), static_cast<std::uint64_t>(modified.tv_sec),
          static_cast<std::uint64_t>(modified.tv_nsec)})
        put_u64(stamp, v);
    stamp += build_identity();
    return stamp;
}

void ListingSnapshot::save(const LibraryCollection& listing, const std::string& stamp, const fs::path& path)
{
    fs::path temporary = path;
    temporary += ".tmp";
    Fd out;
    out.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out.fd < 0)
        throw std::runtime_error(std::string("Could not write the listing snapshot: ") + std::strerror(errno));
    try {
        Writer w(out.fd);
        w.write(MAGIC, sizeof MAGIC);
        w.value<std::uint64_t>(stamp.size());
        w.write(stamp.data(), stamp.size());
        const std::uint64_t rows = listing.ids_.size();
        w.value<std::uint64_t>(rows);
        w.value<std::uint64_t>(listing.arena_.size());
        w.value<std::uint64_t>(listing.wide_.size());
        w.value<std::uint8_t>(listing.like_skips_blobs_ ? 1 : 0);
        w.write(listing.arena_.data(), listing.arena_.size());
        w.array(listing.offsets_);
        w.array(listing.ids_);
        w.array(listing.unsearched_);
        w.array(listing.order_);
        // The sort keys field by field: the struct's padding holds nothing to keep.
        std::vector<double> bpm(rows);
        std::vector<std::uint64_t> artist(rows), title(rows);
        std::vector<std::uint8_t> classes(rows * 2);
        for (std::size_t i = 0; i < rows; ++i) {
            const auto& key = listing.keys_[i];
            bpm[i] = key.bpm;
            artist[i] = key.artist;
            title[i] = key.title;
            classes[2 * i] = key.bpm_class;
            classes[2 * i + 1] = key.names;
        }
        w.array(bpm);
        w.array(artist);
        w.array(title);
        w.array(classes);
        for (const auto& [where, value] : listing.wide_) {
            w.value<std::uint64_t>(where);
            w.value<std::int64_t>(value);
        }
        w.finish();
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // A snapshot cut short by a crash fails its checksum, so it need not reach the disk
    // before the rename.
    if (::close(out.fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        out.fd = -1;
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        throw std::runtime_error("Could not write the listing snapshot: " + reason);
    }
    out.fd = -1;
}

std::shared_ptr<const LibraryCollection> ListingSnapshot::load(const fs::path& path, const std::string& stamp)
{
    if (stamp.empty())
        return nullptr;
    Fd in;
    in.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in.fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    Reader r(in.fd);
    char magic[sizeof MAGIC];
    std::uint64_t stamp_size = 0;
    if (!r.read(magic, sizeof magic) || std::memcmp(magic, MAGIC, sizeof MAGIC) != 0 || !r.value(stamp_size)
        || stamp_size != stamp.size())
        return nullptr;
    std::string saved_stamp(stamp.size(), '\0');
    if (!r.read(saved_stamp.data(), saved_stamp.size()) || saved_stamp != stamp)
        return nullptr;

    std::uint64_t rows = 0, arena_size = 0, wide = 0;
    std::uint8_t like_skips = 0;
    if (!r.value(rows) || !r.value(arena_size) || !r.value(wide) || !r.value(like_skips) || rows > MAX_ROWS
        || wide > rows * LibraryCollection::FieldCount || arena_size >= std::numeric_limits<std::uint32_t>::max()
        || static_cast<std::uint64_t>(info.st_size) < arena_size + rows * 40)
        return nullptr;
    std::shared_ptr<LibraryCollection> out(new LibraryCollection());
    out->like_skips_blobs_ = like_skips != 0;
    reserve_huge(out->arena_, arena_size);
    out->arena_.resize(arena_size);
    std::vector<double> bpm;
    std::vector<std::uint64_t> artist, title;
    std::vector<std::uint8_t> classes;
    if (!r.read(out->arena_.data(), arena_size) || !r.array(out->offsets_, rows * LibraryCollection::FieldCount)
        || !r.array(out->ids_, rows) || !r.array(out->unsearched_, rows) || !r.array(out->order_, rows)
        || !r.array(bpm, rows) || !r.array(artist, rows) || !r.array(title, rows) || !r.array(classes, rows * 2))
        return nullptr;
    out->wide_.reserve(wide);
    for (std::uint64_t i = 0; i < wide; ++i) {
        std::uint64_t where = 0;
        std::int64_t value = 0;
        if (!r.value(where) || !r.value(value) || where >= rows * LibraryCollection::FieldCount)
            return nullptr;
        out->wide_.emplace(where, value);
    }
    if (!r.finish())
        return nullptr;

    // What the listing's readers rely on: every text inside the arena and ended by a
    // NUL, every row once in the order, the classes within their ranges.
    if (arena_size > 0 && out->arena_.back() != '\0')
        return nullptr;
    if (rows > 0 && arena_size == 0)
        return nullptr;
    for (const std::uint32_t offset : out->offsets_) {
        if (offset >= arena_size)
            return nullptr;
    }
    std::vector<bool> seen(rows, false);
    for (const int row : out->order_) {
        if (row < 0 || static_cast<std::uint64_t>(row) >= rows || seen[static_cast<std::size_t>(row)])
            return nullptr;
        seen[static_cast<std::size_t>(row)] = true;
    }
    reserve_huge(out->keys_, rows);
    out->keys_.resize(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        auto& key = out->keys_[i];
        key.bpm = bpm[i];
        key.artist = artist[i];
        key.title = title[i];
        key.bpm_class = classes[2 * i];
        key.names = classes[2 * i + 1];
        if (key.bpm_class > LibraryCollection::ClassNull || key.names > 15)
            return nullptr;
    }
    return out;
}

std::shared_ptr<const LibraryCollection> ListingSnapshot::read(sqlite3* db, const fs::path& path)
{
    ReadTransaction transaction(db);
    if (auto kept = load(path, database_stamp(db)))
        return kept;
    return LibraryCollection::load(db);
}

void ListingSnapshot::keep(KeptListing& kept, sqlite3* db, const fs::path& path) noexcept
{
    try {
        std::string stamp;
        std::shared_ptr<const LibraryCollection> listing;
        {
            ReadTransaction transaction(db);
            stamp = database_stamp(db);
            if (!stamp.empty())
                listing = kept.kept_for(db);
        }
        if (listing) {
            save(*listing, stamp, path);
            return;
        }
    } catch (...) {
        // Nothing to keep; an older snapshot must not outlive this run either way.
    }
    std::error_code ignored;
    if (fs::is_regular_file(fs::symlink_status(path, ignored)))
        fs::remove(path, ignored);
}
