/*
 * Unpacks a zip archive in three passes: its directory is turned into checked Entry records, link
 * targets are read and judged, and only then are folders, files and links created. Entries are
 * created through open_folder, which walks down from one descriptor of the destination, so no
 * entry path is handed to the system as a whole. Folder modes are gathered in a map and applied
 * after the last entry. A failure throws, and what was written by then is not removed here.
 */
#include "updates/zip_unpack.h"
#include "updates/unique_fd.h"

#include "updates/update_manifest.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::size_t MAX_LINK_TARGET = 4096;
constexpr const char* UNSAFE_LINK = "Unsafe link in update archive";

enum class Kind { Folder, File, Link };

// `parts` is `name` split at its slashes and is not empty once read_entries accepts it;
// parts.back() and parts.size() - 1 rely on that. link_target stays empty until the link pass
// fills it.
struct Entry {
    zip_uint64_t index = 0;
    std::string name;
    std::vector<std::string> parts;
    Kind kind = Kind::File;
    mode_t mode = 0;
    std::string link_target;
};


struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Takes the error number as an argument, because building the message may itself change errno.
[[noreturn]] void fail_io(const std::string& what, const std::string& name, int error)
{
    throw std::runtime_error("Could not unpack the update (" + what + " " + name + "): " + std::strerror(error));
}

// Empty pieces are dropped, so "a//b/" gives {a, b} and "/" gives nothing. A leading slash is lost
// as well, so callers test for it on the original string.
std::vector<std::string> split(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

// Parts {a, b, c} with count 2 give "a/b". Keys built this way are equal for "a//b" and "a/b/",
// which a comparison of raw names would miss. `count` must not exceed parts.size().
std::string joined_path(const std::vector<std::string>& parts, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out += '/';
        out += parts[i];
    }
    return out;
}

std::string read_link_target(zip_t* archive, const Entry& entry)
{
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, entry.index, 0));
    if (!file)
        throw UpdateError(zip_strerror(archive));
    // The extra byte tells a target of exactly 4096 bytes from a longer one: only the latter fills
    // all 4097.
    std::string target(MAX_LINK_TARGET + 1, '\0');
    std::size_t filled = 0;
    while (filled < target.size()) {
        const zip_int64_t n = zip_fread(file.get(), target.data() + filled, target.size() - filled);
        if (n < 0)
            throw UpdateError(zip_file_strerror(file.get()));
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > MAX_LINK_TARGET)
        throw UpdateError(UNSAFE_LINK);
    target.resize(filled);
    return target;
}

// A link stays inside the bundle: relative, ".." only as a leading run that does
// not climb above the bundle folder, and no ".." after a name (which could climb
// back out of another link's target).
void check_link(const Entry& entry)
{
    const std::string& target = entry.link_target;
    // A top-level entry has a single part and so cannot be a link. A zero byte is refused because
    // symlinkat takes a C string and would create a shorter target than the one checked.
    if (entry.parts.size() < 2 || target.empty() || target.front() == '/' || target.find('\0') != std::string::npos)
        throw UpdateError(UNSAFE_LINK);
    const std::size_t depth = entry.parts.size() - 2;  // folders between the bundle and the link
    std::size_t climbed = 0;
    bool descended = false;
    for (const auto& part : split(target)) {
        if (part == ".")
            continue;
        if (part == "..") {
            // For App/x/y/link the depth is 2: "../../z" passes, "../../../z" fails at the third
            // "..", and "z/../w" fails because a name came first.
            if (descended || ++climbed > depth)
                throw UpdateError(UNSAFE_LINK);
        } else {
            descended = true;
        }
    }
}

mode_t permission_bits(Kind kind, bool unix_attributes, mode_t stored)
{
    // The mask drops setuid, setgid and sticky; with the world-write bit removed below, a stored
    // 04777 file ends as 0775.
    mode_t bits = stored & 0777;
    // Stored bits of 0 count as missing, as they would leave a file its owner cannot open.
    if (!unix_attributes || bits == 0)
        bits = kind == Kind::Folder ? 0755 : 0644;
    bits &= ~static_cast<mode_t>(S_IWOTH);
    if (kind == Kind::Folder)
        bits |= S_IRWXU;  // the owner can always fill and remove the staged folders
    return bits;
}

std::vector<Entry> read_entries(zip_t* archive)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        throw UpdateError(zip_strerror(archive));
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* raw = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
        if (!raw)
            throw UpdateError(zip_strerror(archive));
        Entry entry;
        entry.index = i;
        entry.name = raw;
        entry.parts = split(entry.name);
        // The test for no parts comes first because it also covers an empty name, on which front()
        // would be undefined.
        if (entry.parts.empty() || entry.name.front() == '/' || entry.name.find('\\') != std::string::npos)
            throw UpdateError("Unsafe file path in update archive");
        for (const auto& part : entry.parts) {
            if (part == "." || part == "..")
                throw UpdateError("Unsafe file path in update archive");
        }

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, i, 0, &system, &attributes) != 0)
            throw UpdateError(zip_strerror(archive));
        const bool unix_attributes = system == ZIP_OPSYS_UNIX;
        // Archives made on Unix keep the file mode in the upper 16 bits. For other systems
        // `stored` stays 0, so their entries are never taken for links.
        const auto stored = static_cast<mode_t>(unix_attributes ? attributes >> 16 : 0);
        // The trailing slash is tested first: a name ending in "/" is a folder even if its mode
        // says link. Types without a case here, such as a FIFO, become regular files.
        if (entry.name.back() == '/' || (unix_attributes && S_ISDIR(stored)))
            entry.kind = Kind::Folder;
        else if (unix_attributes && S_ISLNK(stored))
            entry.kind = Kind::Link;
        else
            entry.kind = Kind::File;
        entry.mode = permission_bits(entry.kind, unix_attributes, stored);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The folder `parts[0..count)` below `root`, each step opened without following a
// link; missing folders are created (owner only until their modes are set).
UniqueFd open_folder(int root, const std::vector<std::string>& parts, std::size_t count, bool create,
               const std::string& entry_name)
{
    // With count 0, as for a file at the top level, the caller gets this duplicate and not `root`
    // itself.
    UniqueFd current(::dup(root));
    if (current.get() < 0)
        fail_io("opening", entry_name, errno);
    for (std::size_t i = 0; i < count; ++i) {
        const char* name = parts[i].c_str();
        // EEXIST is normal, since entries share folders. If the existing name is a file or a link,
        // the openat below fails on it.
        if (create && ::mkdirat(current.get(), name, 0700) != 0 && errno != EEXIST)
            fail_io("creating folder for", entry_name, errno);
        UniqueFd next(::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0)
            fail_io("opening folder for", entry_name, errno);
        current = std::move(next);
    }
    return current;
}

// write may take only part of the bytes, so the loop moves on by n until none are left. After
// EINTR nothing was written and the same call is repeated.
void write_entry_bytes(int fd, const char* data, std::size_t size, const std::string& entry_name)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail_io("writing", entry_name, errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void unpack_file(zip_t* archive, int parent, const Entry& entry)
{
    UniqueFd out(::openat(parent, entry.parts.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        fail_io("creating", entry.name, errno);
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive, entry.index, 0));
    if (!in)
        throw UpdateError(zip_strerror(archive));
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
        if (n < 0)
            throw UpdateError(zip_file_strerror(in.get()));
        if (n == 0)
            break;
        write_entry_bytes(out.get(), buffer.data(), static_cast<std::size_t>(n), entry.name);
    }
    // The mode is set on the open file because one passed to openat would be reduced by the umask.
    if (::fchmod(out.get(), entry.mode) != 0)
        fail_io("setting permissions of", entry.name, errno);
}

}  // namespace

void unpack_update_archive(zip_t* archive, const std::filesystem::path& destination)
{
    std::vector<Entry> entries = read_entries(archive);

    // Links first: every target is checked, and no entry may lie beneath one,
    // before anything is written.
    std::set<std::string> links;
    for (auto& entry : entries) {
        if (entry.kind != Kind::Link)
            continue;
        entry.link_target = read_link_target(archive, entry);
        check_link(entry);
        links.insert(joined_path(entry.parts, entry.parts.size()));
    }
    if (!links.empty()) {
        for (const auto& entry : entries) {
            // For a/b/c the keys tried are "a" and "a/b". The full path is left out, or each link
            // would match itself.
            for (std::size_t k = 1; k < entry.parts.size(); ++k) {
                if (links.count(joined_path(entry.parts, k)))
                    throw UpdateError(UNSAFE_LINK);
            }
        }
    }

    UniqueFd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0)
        fail_io("opening", destination.string(), errno);

    // Folder modes are set last, so that a read-only folder can still be filled.
    std::map<std::string, std::pair<std::vector<std::string>, mode_t>> folders;
    // Notes 0755 for parents that have no entry of their own. try_emplace leaves a known folder
    // alone, so a mode taken from its own entry survives later children.
    const auto note_parents = [&](const Entry& entry, std::size_t count) {
        for (std::size_t k = 1; k <= count; ++k)
            folders.try_emplace(joined_path(entry.parts, k), std::vector<std::string>(entry.parts.begin(),
                                                                               entry.parts.begin() + k), 0755);
    };

    for (const auto& entry : entries) {
        const std::size_t last = entry.parts.size() - 1;
        const bool is_folder = entry.kind == Kind::Folder;
        // For a folder entry this call creates the folder itself; otherwise `parent` is the folder
        // that will hold the last part.
        UniqueFd parent = open_folder(root.get(), entry.parts, is_folder ? entry.parts.size() : last, true, entry.name);
        note_parents(entry, last);
        if (is_folder) {
            // Assigns instead of emplacing, so a folder listed after its contents still replaces
            // the 0755 noted for it.
            folders[joined_path(entry.parts, entry.parts.size())] = {entry.parts, entry.mode};
            continue;
        }
        if (entry.kind == Kind::Link) {
            if (::symlinkat(entry.link_target.c_str(), parent.get(), entry.parts.back().c_str()) != 0)
                fail_io("creating link", entry.name, errno);
            continue;
        }
        unpack_file(archive, parent.get(), entry);
    }

    // The map puts "a" before "a/b", so a parent has its final mode before its children are
    // opened. They stay reachable because permission_bits leaves the owner full access to folders.
    for (const auto& [key, folder] : folders) {
        UniqueFd fd = open_folder(root.get(), folder.first, folder.first.size(), false, key);
        if (::fchmod(fd.get(), folder.second) != 0)
            fail_io("setting permissions of", key, errno);
    }
}
