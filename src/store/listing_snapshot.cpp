#include "store/listing_snapshot.h"

#include "store/kept_listing.h"
#include "store/listing_image.h"
#include "store/parallel_chunks.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The layout's name: it changes with what LibraryCollection::write_to lays out (2: with
// each track's key; 3: with its location), so that a file of an older layout is never read as this one.
constexpr char MAGIC[8] = {'M', 'V', 'L', 'L', 'I', 'S', 'T', '3'};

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

// A sum over the bytes that catches a cut, zeroed or changed file (not a forgery): over
// the eight-byte words w, a = 1 + w0 + w1 + ... and b the sum of every a on the way, then
// the bytes after the last whole word in the same way.
//
// Both are sums, so the words can be summed in chunks on several threads and put
// together after: a chunk of n words adds its own sum to a, and to b its own b (its
// words summed from zero) and n times the a it starts from.
std::uint64_t checksum(const char* data, std::size_t size)
{
    const std::size_t words = size / 8;
    const std::size_t chunks = chunk_count(words, std::size_t{1} << 20);
    struct Sums {
        std::uint64_t a = 0, b = 0, words = 0;
    };
    std::vector<Sums> sums(chunks);
    in_chunks(words, chunks, [&](std::size_t chunk, std::size_t first, std::size_t last) {
        std::uint64_t a = 0, b = 0;
        for (std::size_t i = first; i < last; ++i) {
            std::uint64_t word;
            std::memcpy(&word, data + 8 * i, 8);
            a += word;
            b += a;
        }
        sums[chunk] = {a, b, last - first};
    });
    std::uint64_t a = 1, b = 0;
    for (const Sums& chunk : sums) {
        b += chunk.b + chunk.words * a;
        a += chunk.a;
    }
    for (std::size_t i = words * 8; i < size; ++i) {
        a += static_cast<unsigned char>(data[i]);
        b += a;
    }
    return (a + size) ^ (b * 0x9e3779b97f4a7c15ull);
}

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Mapping {
    void* data = MAP_FAILED;
    std::size_t size = 0;
    ~Mapping()
    {
        if (data != MAP_FAILED)
            ::munmap(data, size);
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
    // The header, the listing as it lays itself out, and the sum over both.
    ImageWriter image;
    image.bytes(MAGIC, sizeof MAGIC);
    image.value<std::uint64_t>(stamp.size());
    image.bytes(stamp.data(), stamp.size());
    listing.write_to(image);
    image.align();
    image.value(checksum(image.image().data(), image.image().size()));
    const std::string& bytes = image.image();

    fs::path temporary = path;
    temporary += ".tmp";
    Fd out;
    out.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out.fd < 0)
        throw std::runtime_error(std::string("Could not write the listing snapshot: ") + std::strerror(errno));
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(out.fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::string reason = std::strerror(n < 0 ? errno : ENOSPC);
            ::unlink(temporary.c_str());
            throw std::runtime_error("Could not write the listing snapshot: " + reason);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // A snapshot cut short by a crash fails its checksum, so it need not reach the disk
    // before the rename.
    const int closed = ::close(out.fd);
    out.fd = -1;
    if (closed != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        throw std::runtime_error("Could not write the listing snapshot: " + reason);
    }
}

std::uint64_t ListingSnapshot::sum_of(std::string_view bytes)
{
    return checksum(bytes.data(), bytes.size());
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
    if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 16 || info.st_size % 8 != 0)
        return nullptr;
    // Mapped, and read in place: no copy of the file in between. The listing keeps the
    // mapping and its texts in it (the file is only ever replaced by a rename, never
    // written in place, so that what was checked stays as it was).
    auto map = std::make_shared<Mapping>();
    map->size = static_cast<std::size_t>(info.st_size);
    map->data = ::mmap(nullptr, map->size, PROT_READ, MAP_PRIVATE, in.fd, 0);
    if (map->data == MAP_FAILED)
        return nullptr;
    const char* data = static_cast<const char*>(map->data);
    // The header first, so that a file of another layout or another state of the
    // database is refused before its sum is taken over every byte.
    ImageReader r(data, map->size - 8);
    char magic[sizeof MAGIC];
    std::uint64_t stamp_size = 0;
    if (!r.bytes(magic, sizeof magic) || std::memcmp(magic, MAGIC, sizeof MAGIC) != 0 || !r.value(stamp_size)
        || stamp_size != stamp.size())
        return nullptr;
    std::string saved_stamp(stamp.size(), '\0');
    if (!r.bytes(saved_stamp.data(), saved_stamp.size()) || saved_stamp != stamp)
        return nullptr;
    // Every page at once, before the threads that take the sum touch them.
#if defined(__linux__) && defined(MADV_POPULATE_READ)
    ::madvise(map->data, map->size, MADV_POPULATE_READ);
#endif
    std::uint64_t stored = 0;
    std::memcpy(&stored, data + map->size - 8, 8);
    if (checksum(data, map->size - 8) != stored)
        return nullptr;

    // A file that says anything else than a listing this program built is not used:
    // the collection is read from the database then, as without a snapshot.
    auto listing = LibraryCollection::read_from(r);
    if (!listing || !r.at_end())
        return nullptr;
    // The listing has copied what it holds: the mapping's pages go from this process's
    // resident memory (they stay in the system's cache).
#if defined(__linux__) && defined(MADV_DONTNEED)
    ::madvise(map->data, map->size, MADV_DONTNEED);
#endif
    return listing;
}

std::shared_ptr<const LibraryCollection> ListingSnapshot::read(sqlite3* db, const fs::path& path,
                                                               ListingProgress* progress)
{
    ReadTransaction transaction(db);
    if (auto kept = load(path, database_stamp(db)))
        return kept;
    return LibraryCollection::load(db, progress);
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
