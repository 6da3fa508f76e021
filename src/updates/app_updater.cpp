#include "updates/app_updater.h"

#include "net/url.h"
#include "updates/unique_fd.h"

#include "updates/utf8.h"
#include "updates/zip_unpack.h"

#include <openssl/evp.h>
#include <zip.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>

// POSIX leaves this declaration to the program. Both posix_spawn calls pass it on, so the children
// get this process's environment.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* SIGNATURE_NOT_VERIFIED = "Update signature could not be verified";

// ---- Small owners ---------------------------------------------------------------------


struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
// zip_discard closes without writing anything back, which suits an archive that is opened for
// reading.
struct ZipDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

std::string errno_text(int error)
{
    return std::strerror(error);
}

// write() may take fewer bytes than offered, so the loop moves on by what was accepted until
// nothing is left. An interrupted call is repeated; any other error throws, with `what` naming the
// thing being written.
void write_all(int fd, const char* data, std::size_t size, const std::string& what)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("Could not write " + what + ": " + errno_text(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// ---- Text -------------------------------------------------------------------------------

void append_json_string(std::string& out, const std::u32string& text)
{
    static const char HEX[] = "0123456789abcdef";
    const auto escape = [&](unsigned value) {
        out += "\\u";
        out += HEX[(value >> 12) & 0xF];
        out += HEX[(value >> 8) & 0xF];
        out += HEX[(value >> 4) & 0xF];
        out += HEX[value & 0xF];
    };
    out += '"';
    for (const char32_t c : text) {
        switch (c) {
        case U'"': out += "\\\""; break;
        case U'\\': out += "\\\\"; break;
        case U'\b': out += "\\b"; break;
        case U'\f': out += "\\f"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        default:
            // Only printable ASCII is copied as it is. DEL and everything above it is escaped, so
            // the output is pure ASCII.
            if (c >= 0x20 && c <= 0x7E) {
                out += static_cast<char>(c);
            } else if (c > 0xFFFF) {
                const unsigned v = static_cast<unsigned>(c) - 0x10000;
                escape(0xD800 + (v >> 10));
                escape(0xDC00 + (v & 0x3FF));
            } else {
                escape(static_cast<unsigned>(c));
            }
        }
    }
    out += '"';
}

// Decodes a manifest field to code points, which append_json_string needs to escape it. The type
// is tested first because get_ref throws the JSON library's own error on a value that is not a
// string.
std::u32string payload_text(const nlohmann::json& value, const char* name)
{
    if (!value.is_string())
        throw UpdateError(std::string("Update manifest has no ") + name);
    auto decoded = updates_utf8::decode(value.get_ref<const std::string&>());
    if (!decoded)
        throw UpdateError(std::string("Update manifest's ") + name + " is not valid UTF-8");
    return *decoded;
}

// Gives the 6-bit value of a character of the standard alphabet, or -1. '=' also gives -1, so
// padding is refused anywhere but in the tail that decode_base64_strict has already cut off.
int base64_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// SHA-256 is 32 bytes, hence 64 digits. Capitals are refused because stage_update compares this
// text directly with the output of lower_hex.
bool is_lower_hex_digest(const nlohmann::json& value)
{
    if (!value.is_string())
        return false;
    const auto& text = value.get_ref<const std::string&>();
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Inside single quotes the shell gives no character a meaning except the closing quote. A quote in
// the text therefore closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string shell_quote(const std::string& text)
{
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

// The high half of each byte comes first and leading zeros are kept, so 0x0A gives "0a" and the
// result is always twice as long as the data.
std::string lower_hex(const unsigned char* data, std::size_t size)
{
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += HEX[data[i] >> 4];
        out += HEX[data[i] & 0xF];
    }
    return out;
}


// ---- Signature --------------------------------------------------------------------------

bool ed25519_verifies(const std::string& public_key, const std::string& signature, const std::string& message)
{
    std::unique_ptr<EVP_PKEY, PkeyDeleter> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(public_key.data()), public_key.size()));
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    // No digest is named because Ed25519 hashes the message itself; for the same reason the whole
    // message goes into a single EVP_DigestVerify call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a match. A mismatch gives 0 and other errors may give a negative number, so
    // testing for non-zero would accept an error.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size())
           == 1;
}

// ---- The package download ---------------------------------------------------------------

// Takes the body as it arrives and handles it in pieces of 1 MiB: the running total
// against the size limit, the SHA-256 digest, and the file. At most one piece is held.
class PackageWriter {
public:
    // The descriptor is borrowed: download_package owns it and keeps it open for as long as the
    // writer is used. Room for a full piece is reserved once, so filling it does not reallocate.
    explicit PackageWriter(int fd) : fd_(fd), digest_(EVP_MD_CTX_new())
    {
        if (!digest_ || EVP_DigestInit_ex(digest_.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("SHA-256 is not available");
        piece_.reserve(UPDATE_DOWNLOAD_PIECE);
    }

    // Cuts the incoming data to fit the room left in the piece. With an empty piece, 2.5 MiB
    // arriving at once causes two flushes and leaves 0.5 MiB held. A full piece is flushed at
    // once, so the next round has room again and the loop moves forward.
    void take(std::string_view data)
    {
        while (!data.empty()) {
            const std::size_t n = std::min(UPDATE_DOWNLOAD_PIECE - piece_.size(), data.size());
            piece_.append(data.substr(0, n));
            data.remove_prefix(n);
            if (piece_.size() == UPDATE_DOWNLOAD_PIECE)
                flush();
        }
    }

    // The digest of everything taken, in lower-case hexadecimal.
    std::string finish()
    {
        // The last piece is usually not full and still held here; without this flush its bytes
        // would be missing from both the file and the digest. The digest context is used up
        // afterwards, so finish() is called once, after the last take().
        flush();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(digest_.get(), digest, &size) != 1)
            throw std::runtime_error("SHA-256 failed");
        return lower_hex(digest, size);
    }

private:
    void flush()
    {
        if (piece_.empty())
            return;
        // The total is tested before the piece is hashed or written, so the piece that crosses the
        // limit never reaches the file. A body of exactly MAX_ARCHIVE_BYTES is accepted.
        total_ += piece_.size();
        if (total_ > MAX_ARCHIVE_BYTES)
            throw UpdateError("Update exceeds permitted size");
        if (EVP_DigestUpdate(digest_.get(), piece_.data(), piece_.size()) != 1)
            throw std::runtime_error("SHA-256 failed");
        write_all(fd_, piece_.data(), piece_.size(), "the update");
        piece_.clear();
    }

    int fd_;
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> digest_;
    std::string piece_;
    std::uint64_t total_ = 0;
};

// Downloads `url` into the new file `file`; the SHA-256 of the body, lower-case hex.
std::string download_package(const UpdaterSettings& settings, const std::string& url, const fs::path& file)
{
    // O_EXCL and O_NOFOLLOW make the call fail if the name already exists, even as a link, so the
    // body goes into a file created here.
    UniqueFd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        throw std::runtime_error("Could not create " + file.string() + ": " + errno_text(errno));

    HttpsPolicy policy;
    policy.connect_timeout = UPDATE_DOWNLOAD_TIMEOUT;
    policy.read_timeout = UPDATE_DOWNLOAD_TIMEOUT;
    policy.headers = {{"User-Agent", UPDATER_USER_AGENT}};
    // The pointer is kept here as well as in the policy, so the rule's refusal text can be
    // compared after a failure.
    const auto rule = std::make_shared<StrictRedirects>(settings.trusted_hosts);
    policy.redirects = rule;
    const HttpsClient client(settings.transport, std::move(policy));

    PackageWriter writer(out.get());
    try {
        client.get_streamed(url, [&](std::string_view piece) { writer.take(piece); });
    } catch (const RequestFailure& failure) {
        // A redirect the rule refused arrives as an HTTP status failure with a 3xx status and the
        // rule's own reason. That case becomes an UpdateError with this reason; other request
        // failures pass through unchanged.
        const bool redirect = failure.status() >= 300 && failure.status() <= 399;
        if (failure.kind() == RequestFailure::Kind::HttpStatus && redirect && failure.reason() == rule->refusal_reason())
            throw UpdateError(rule->refusal_reason());
        throw;
    }
    return writer.finish();
}

// ---- Child processes --------------------------------------------------------------------

struct FileActions {
    // The structure is released by the destructor, so the paths that throw after it is set up
    // release it too. SpawnAttributes works the same way.
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};
struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

// The pointers lead into the strings of `args`, which must stay alive and unchanged until
// posix_spawn has returned. The null pointer at the end marks the end of the list.
std::vector<char*> argv_of(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

// Whole seconds are shown without a decimal: 30000 ms gives "30 s", 1500 ms gives "1.5 s".
std::string seconds_text(std::chrono::milliseconds ms)
{
    char buffer[32];
    if (ms.count() % 1000 == 0)
        std::snprintf(buffer, sizeof buffer, "%lld s", static_cast<long long>(ms.count() / 1000));
    else
        std::snprintf(buffer, sizeof buffer, "%.1f s", static_cast<double>(ms.count()) / 1000.0);
    return buffer;
}

// Runs `args` with standard input and output on the null device, collecting its
// error output, and waits at most `timeout`; throws when it cannot start, fails or
// takes too long (it is killed then).
void run_tool(std::vector<std::string> args, std::chrono::milliseconds timeout)
{
    // Limits the text that is kept, not what is read: the loop goes on draining the pipe past this
    // size, because a child writing to a full pipe would block.
    constexpr std::size_t MAX_ERROR_TEXT = 65536;
    const std::string tool = args.front();
    int pipe_fds[2];
#ifdef __linux__
    // Both ends are marked close-on-exec so that the child does not inherit them. The copy that
    // dup2 places on descriptor 2 does not carry the mark and stays open as its error output.
    const bool piped = ::pipe2(pipe_fds, O_CLOEXEC) == 0;
#else
    const bool piped = ::pipe(pipe_fds) == 0;
    if (piped) {
        ::fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(pipe_fds[1], F_SETFD, FD_CLOEXEC);
    }
#endif
    if (!piped)
        throw std::runtime_error("Could not run " + tool + ": " + errno_text(errno));
    UniqueFd read_end(pipe_fds[0]);
    UniqueFd write_end(pipe_fds[1]);

    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files.actions, write_end.get(), 2);
    SpawnAttributes attributes;
    // Ignored signals and the signal mask survive an exec. The child therefore starts with SIGPIPE
    // back at its default and nothing blocked, whatever this process has set.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes.attributes, &none);
    // The two sets above take effect only when their flags are given here.
    posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv = argv_of(args);
    pid_t child = 0;
    // posix_spawn does not search PATH, so `tool` has to be a path. It returns the error code
    // itself rather than setting errno, which is why rc goes into the message.
    const int rc = posix_spawn(&child, tool.c_str(), &files.actions, &attributes.attributes, argv.data(), environ);
    if (rc != 0)
        throw std::runtime_error("Could not run " + tool + ": " + errno_text(rc));
    // The parent's copy of the write end must be closed; while it is open, read() never reports
    // the end of the output and the loop would run until the deadline.
    write_end.reset();

    // One deadline on the steady clock covers both the reading and the waiting below, so changes
    // of the system time do not affect it.
    const auto deadline = Clock::now() + timeout;
    const auto remaining_ms = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // With 2500 ms left the poll waits 1000 ms, and with -3 ms it waits 0. The lower bound
        // matters because a negative timeout makes poll() wait without end.
        return static_cast<int>(std::clamp<long long>(left, 0, 1000));
    };
    std::string errors;
    bool timed_out = false;
    bool open = true;
    while (open) {
        if (Clock::now() >= deadline) {
            timed_out = true;
            break;
        }
        pollfd pfd{read_end.get(), POLLIN, 0};
        const int ready = ::poll(&pfd, 1, remaining_ms());
        if (ready < 0 && errno != EINTR)
            break;
        // Nothing to read yet, or an interrupted call: the loop goes back to the top, where the
        // deadline is tested again.
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            open = false;
        else if (errors.size() < MAX_ERROR_TEXT)
            errors.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n), MAX_ERROR_TEXT - errors.size()));
    }

    int status = 0;
    if (timed_out)
        ::kill(child, SIGKILL);
    // The end of the error output does not prove that the child has exited, so its state is polled
    // every 5 ms under the same deadline. After a kill the loop continues until the child is
    // collected, so no zombie process stays behind.
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("Could not wait for " + tool + ": " + errno_text(errno));
        }
        if (!timed_out && Clock::now() >= deadline) {
            timed_out = true;
            ::kill(child, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Tested before the status, because a child killed here would otherwise be reported as ended
    // by a signal instead of as too slow.
    if (timed_out)
        throw std::runtime_error(tool + " did not finish within " + seconds_text(timeout));
    const std::string detail = trim_blanks(errors);
    if (WIFSIGNALED(status))
        throw std::runtime_error(tool + " was ended by signal " + std::to_string(WTERMSIG(status))
                                 + (detail.empty() ? "" : ": " + detail));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(tool + " failed with exit status " + std::to_string(WEXITSTATUS(status))
                                 + (detail.empty() ? "" : ": " + detail));
}

void write_script(const fs::path& path, const std::string& text)
{
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (fd.get() < 0)
        throw std::runtime_error("Could not write " + path.string() + ": " + errno_text(errno));
    write_all(fd.get(), text.data(), text.size(), path.string());
    // The mode given to open() is reduced by the umask; fchmod sets it exactly. fsync has the text
    // written to disk before the script is handed on.
    if (::fchmod(fd.get(), 0700) != 0 || ::fsync(fd.get()) != 0)
        throw std::runtime_error("Could not write " + path.string() + ": " + errno_text(errno));
}

// The staging folder's name before mkdtemp's six characters.
constexpr std::string_view STAGING_PREFIX = ".morvel-update-";
constexpr std::size_t STAGING_UNIQUE = 6;
// The previous bundle, moved into the staging folder by the install script.
constexpr const char* UPDATE_BACKUP_NAME = "old-app-backup";
// Folders deeper than this in a leftover are left alone (a bundle nests a dozen levels).
constexpr int LEFTOVER_MAX_DEPTH = 64;

bool is_staging_name(std::string_view name)
{
    if (name.size() != STAGING_PREFIX.size() + STAGING_UNIQUE || !name.starts_with(STAGING_PREFIX))
        return false;
    for (const char c : name.substr(STAGING_PREFIX.size())) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// The names in the open folder `dir` (its descriptor stays open and untouched).
std::vector<std::string> names_in(int dir)
{
    std::vector<std::string> names;
    const int listing_fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0)
        return names;
    DIR* listing = ::fdopendir(listing_fd);
    if (!listing) {
        ::close(listing_fd);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// Opens the folder `name` in `dir` when it is one (not a link to one) owned by this user.
UniqueFd open_own_folder(int dir, const char* name)
{
    UniqueFd sub(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (sub.get() < 0 || ::fstat(sub.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return UniqueFd();
    return sub;
}

// Whether the link `name` in the open folder `dir`, `level` folders below a staging
// folder, is one of an unpacked bundle's: relative, and read as a path from where it
// lies it stays inside the staging folder. A link is only ever removed, never followed,
// so this tells ours from a foreign one, not a safe one from a dangerous one.
bool own_link(int dir, const char* name, int level)
{
    char target[4096];
    const ssize_t length = ::readlinkat(dir, name, target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target || target[0] == '/')
        return false;
    int at = level;
    std::string_view rest(target, static_cast<std::size_t>(length));
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part == "..") {
            if (--at < 0)
                return false;
        } else if (!part.empty() && part != ".") {
            ++at;
        }
    }
    return true;
}

// Removes the regular files, the links of an unpacked bundle and the folders in the open
// folder `dir` (`level` folders below the staging folder), the folders' contents first;
// whether nothing is left in it. Every name is looked at as itself (lstat), and no link
// is followed. Should a name change between the look and the removal, unlinkat removes
// at most that name (a link, not its target), and a folder goes only when it is empty.
bool empty_folder(int dir, int level)
{
    bool emptied = true;
    for (const std::string& name : names_in(dir)) {
        struct stat info {};
        if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            emptied = false;
        } else if (S_ISREG(info.st_mode) || (S_ISLNK(info.st_mode) && own_link(dir, name.c_str(), level))) {
            emptied = ::unlinkat(dir, name.c_str(), 0) == 0 && emptied;
        } else if (S_ISDIR(info.st_mode) && level < LEFTOVER_MAX_DEPTH) {
            const UniqueFd sub = open_own_folder(dir, name.c_str());
            const bool gone = sub.get() >= 0 && empty_folder(sub.get(), level + 1)
                              && ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0;
            emptied = gone && emptied;
        } else {
            emptied = false;
        }
    }
    return emptied;
}

// `folder` opened and locked for as long as the descriptor (or a copy of it) is open.
// The descriptor lies above the standard ones and the one the install script gets it as.
UniqueFd locked_folder(const fs::path& folder)
{
    const UniqueFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    UniqueFd lock(opened.get() < 0 ? -1 : ::fcntl(opened.get(), F_DUPFD_CLOEXEC, 10));
    if (lock.get() < 0 || ::flock(lock.get(), LOCK_EX) != 0)
        throw std::runtime_error("Could not lock the update folder: " + errno_text(errno));
    return lock;
}

PreparedUpdate stage_update(const UpdaterSettings& settings, const UpdateManifest& manifest, const fs::path& target,
                            const fs::path& staging)
{
    const fs::path package = staging / "update.zip";
    const std::string digest = download_package(settings, manifest.package_url.get<std::string>(), package);
    if (digest != manifest.sha256.get<std::string>())
        throw UpdateError("Downloaded update checksum does not match");

    const fs::path unpacked = staging / "unpacked";
    {
        int error = 0;
        std::unique_ptr<zip_t, ZipDiscarder> archive(zip_open(package.c_str(), ZIP_RDONLY, &error));
        if (!archive) {
            zip_error_t reader_error;
            zip_error_init_with_code(&reader_error, error);
            const std::string text = zip_error_strerror(&reader_error);
            zip_error_fini(&reader_error);
            throw UpdateError(text);
        }
        safe_zip_members(archive.get());
        if (::mkdir(unpacked.c_str(), 0755) != 0)
            throw std::runtime_error("Could not create " + unpacked.string() + ": " + errno_text(errno));
        if (settings.unpack_tool.empty()) {
            unpack_update_archive(archive.get(), unpacked);
        } else {
            archive.reset();
            run_tool({settings.unpack_tool.string(), "-x", "-k", package.string(), unpacked.string()},
                     settings.unpack_timeout);
        }
    }

    const fs::path staged = unpacked / target.filename();
    std::error_code ec;
    if (!fs::is_regular_file(staged / "Contents" / "Info.plist", ec)
        || !fs::is_directory(staged / "Contents" / "MacOS", ec))
        throw UpdateError("Downloaded app bundle is incomplete");
    if (!fs::remove(package, ec) || ec)
        throw std::runtime_error("Could not delete " + package.string() + ": " + ec.message());

    const fs::path script = staging / "install.sh";
    write_script(script, helper_script(settings.install_wait_tries, settings.open_command));
    return {target, staged, script, nullptr};
}

}  // namespace

// ---- Addresses and redirects --------------------------------------------------------------

std::vector<std::string> updater_trusted_hosts(const std::string& host)
{
    return update_allowed_hosts(host);
}

bool trusted_url(const UpdaterSettings& settings, const std::string& url)
{
    return is_trusted_update_url(settings.trusted_hosts, url);
}

bool trusted_url(const UpdaterSettings& settings, const nlohmann::json& url)
{
    return is_trusted_update_url(settings.trusted_hosts, url);
}

StrictRedirects::StrictRedirects(std::vector<std::string> trusted_hosts) : trusted_hosts_(std::move(trusted_hosts))
{
}

// The address being left is ignored; the destination must pass the same host check as the package
// address itself.
bool StrictRedirects::allows(const std::string&, const std::string& to) const
{
    return is_trusted_update_url(trusted_hosts_, to);
}

// ---- The signature -----------------------------------------------------------------------

std::string signed_payload(const UpdateManifest& manifest)
{
    // Rebuilds the exact bytes the signature covers: three keys in alphabetical order, no blanks,
    // ASCII only, as in {"package_url":"...","sha256":"...","version":"..."}. Any change to order,
    // spacing or escaping would make existing signatures fail. The signature field itself is not
    // included.
    std::string out = "{";
    append_json_string(out, U"package_url");
    out += ':';
    append_json_string(out, payload_text(manifest.package_url, "package_url"));
    out += ',';
    append_json_string(out, U"sha256");
    out += ':';
    append_json_string(out, payload_text(manifest.sha256, "sha256"));
    out += ',';
    append_json_string(out, U"version");
    out += ':';
    append_json_string(out, payload_text(nlohmann::json(manifest.version), "version"));
    out += '}';
    return out;
}

std::optional<std::string> decode_base64_strict(const std::string& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    // At most two '=' are counted as padding. In "A===" the third one stays in the part that is
    // decoded, where base64_value refuses it. Empty text passes and gives an empty string.
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const int value = base64_value(text[i]);
        if (value < 0)
            return std::nullopt;
        // Each character adds six bits, and a byte is taken from the top once eight are held.
        // "QQ==" adds 16 twice, which makes 010000010000: the first eight bits are 'A' and four
        // zero bits remain. "QR==" would leave 0001 and is refused below.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    // Unused low bits of the last character must be zero: one text per byte string.
    if (held > 0 && (bits & ((1u << held) - 1)) != 0)
        return std::nullopt;
    return out;
}

// Checks in order that a key is configured, the package host is allowed, the checksum has the
// right form and the signature matches, throwing UpdateError at the first failure. It uses neither
// disk nor network, so prepare_update runs it before anything else.
void verify_manifest(const UpdaterSettings& settings, const UpdateManifest& manifest)
{
    if (settings.public_key_b64.empty())
        throw UpdateError("Automatic installation is not configured yet");
    if (!trusted_url(settings, manifest.package_url))
        throw UpdateError("Untrusted update package URL");
    if (!is_lower_hex_digest(manifest.sha256))
        throw UpdateError("Invalid update checksum");

    // Bad base64, a wrong length, a payload that cannot be built and a plain mismatch all end in
    // the same message. Ed25519 keys are 32 bytes long and its signatures 64.
    bool verified = false;
    try {
        const auto key = decode_base64_strict(settings.public_key_b64);
        const auto signature = manifest.signature.is_string()
                                   ? decode_base64_strict(manifest.signature.get<std::string>())
                                   : std::nullopt;
        verified = key && key->size() == 32 && signature && signature->size() == 64
                   && ed25519_verifies(*key, *signature, signed_payload(manifest));
    } catch (const std::exception&) {
        verified = false;
    }
    if (!verified)
        throw UpdateError(SIGNATURE_NOT_VERIFIED);
}

// ---- The bundle ----------------------------------------------------------------------------

fs::path current_bundle(const UpdaterSettings& settings)
{
    if (!settings.is_macos || !settings.is_packaged_app)
        throw std::runtime_error("Automatic installation requires a packaged macOS .app");
    std::error_code ec;
    // Links are followed so that a program started through one still finds its real bundle; if
    // that fails, the path is used as given.
    fs::path executable = fs::weakly_canonical(settings.executable_path, ec);
    if (ec)
        executable = settings.executable_path;
    std::optional<fs::path> bundle;
    // Climbs from the executable's folder and stops at the nearest one ending in ".app": for
    // X.app/Contents/MacOS/x it tests MacOS, Contents, then X.app. The root folder is its own
    // parent, hence the extra break below.
    for (fs::path folder = executable.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        const std::string name = folder.filename().string();
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".app") == 0) {
            bundle = folder;
            break;
        }
        if (folder == folder.parent_path())
            break;
    }
    if (!bundle)
        throw std::runtime_error("The running program is not inside an .app");
    if (bundle->filename() != UPDATE_BUNDLE_NAME)
        throw std::runtime_error("Unexpected application bundle name");
    return *bundle;
}

// ---- The archive ---------------------------------------------------------------------------

std::vector<std::string> safe_zip_members(zip_t* archive)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        throw UpdateError(zip_strerror(archive));
    if (static_cast<std::uint64_t>(count) > MAX_ARCHIVE_ENTRIES)
        throw UpdateError("Update contains too many files");

    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    std::set<std::string> tops;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        // The raw flag returns the name as stored, without conversion of its encoding, so the
        // checks below see the stored bytes.
        const char* raw = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
        if (!raw)
            throw UpdateError(zip_strerror(archive));
        std::string name = raw;
        if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos)
            throw UpdateError("Unsafe file path in update archive");
        std::string first;
        std::size_t start = 0;
        // Goes through the parts between slashes, skipping empty ones such as those in "a//b".
        // Whole parts are compared, so "a/../b" is refused while "a..b" passes. With a trailing
        // slash, start equals the size for one last round that finds nothing and ends.
        while (start <= name.size()) {
            const std::size_t slash = name.find('/', start);
            const std::size_t end = slash == std::string::npos ? name.size() : slash;
            if (end > start) {
                const std::string_view part(name.data() + start, end - start);
                if (part == "." || part == "..")
                    throw UpdateError("Unsafe file path in update archive");
                if (first.empty())
                    first = part;
            }
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        // `first` is never empty here, since the name is neither empty nor starts with a slash.
        tops.insert(first);
        names.push_back(std::move(name));
    }
    // One comparison covers three cases: an archive without entries, a different top folder, and a
    // second one beside the expected bundle.
    if (tops != std::set<std::string>{UPDATE_BUNDLE_NAME})
        throw UpdateError("Update must contain one Morvel Vinyl Library.app bundle");
    return names;
}

// ---- Preparing and installing ---------------------------------------------------------------

PreparedUpdate prepare_update(const UpdaterSettings& settings, const UpdateManifest& manifest)
{
    verify_manifest(settings, manifest);
    const fs::path target = current_bundle(settings);
    const fs::path folder = target.parent_path();
    if (::access(folder.c_str(), W_OK) != 0)
        throw std::runtime_error("The Applications folder is not writable by this user");

    std::string pattern = (folder / (std::string(STAGING_PREFIX) + std::string(STAGING_UNIQUE, 'X'))).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("Could not create the update folder: " + errno_text(errno));
    const fs::path staging = pattern;
    try {
        auto lock = std::make_shared<const UniqueFd>(locked_folder(staging));
        PreparedUpdate prepared = stage_update(settings, manifest, target, staging);
        prepared.lock = std::move(lock);
        return prepared;
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw;
    }
}

void remove_update_leftovers(const fs::path& folder)
{
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return;
    for (const std::string& name : names_in(dir.get())) {
        if (!is_staging_name(name))
            continue;
        const UniqueFd staging = open_own_folder(dir.get(), name.c_str());
        if (staging.get() < 0)
            continue;
        // A completed update keeps the previous bundle there for recovery: that folder stays.
        struct stat backup {};
        if (::fstatat(staging.get(), UPDATE_BACKUP_NAME, &backup, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            continue;
        // A folder an update holds is in use; the lock taken here is dropped with the descriptor.
        if (::flock(staging.get(), LOCK_EX | LOCK_NB) == 0 && empty_folder(staging.get(), 0))
            ::unlinkat(dir.get(), name.c_str(), AT_REMOVEDIR);
    }
}

pid_t launch_install(const PreparedUpdate& prepared, const std::string& shell)
{
    FileActions files;
    posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
    // The script holds the staging folder's lock until it ends (dup2 clears close-on-exec).
    if (prepared.lock && prepared.lock->get() >= 0)
        posix_spawn_file_actions_adddup2(&files.actions, prepared.lock->get(), 3);
    SpawnAttributes attributes;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGHUP);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes.attributes, &none);
    posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> args = {shell, prepared.script.string(), std::to_string(::getpid()),
                                     prepared.target.string(), prepared.staged.string()};
    std::vector<char*> argv = argv_of(args);
    pid_t child = 0;
    const int rc = posix_spawn(&child, shell.c_str(), &files.actions, &attributes.attributes, argv.data(), environ);
    if (rc != 0)
        throw std::runtime_error("Could not start the update installer: " + errno_text(rc));
    return child;
}

// Builds the script text around two values: the number of one-second tries and the quoted command
// that reopens the application. kill -0 sends no signal and just tests whether the process exists.
// The staging folder is two levels above the staged bundle, and the old bundle is moved there
// first, so it can be moved back if the second move fails. A failure to reopen is ignored because
// the swap is already done.
std::string helper_script(int wait_tries, const std::string& open_command)
{
    return R"SCRIPT(#!/bin/bash
# Installs a staged update of Morvel Vinyl Library once the application has quit.
# Arguments: the application's process id, the installed bundle, the staged bundle.
# Exit status: 0 installed, 2 the application did not quit, 3 nothing to install,
# 4 the installed bundle could not be moved aside, 5 the swap failed (old bundle put back).
set -u
app_pid="$1"
target="$2"
staged="$3"
staging_dir="$(dirname "$(dirname "$staged")")"
backup="$staging_dir/old-app-backup"

tries=0
while [ "$tries" -lt )SCRIPT" + std::to_string(wait_tries) + R"SCRIPT( ]; do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    break
  fi
  sleep 1
  tries=$((tries + 1))
done
if kill -0 "$app_pid" 2>/dev/null; then
  exit 2
fi

if [ ! -d "$staged/Contents/MacOS" ] || [ ! -d "$target" ]; then
  exit 3
fi
if ! /bin/mv "$target" "$backup"; then
  exit 4
fi
if ! /bin/mv "$staged" "$target"; then
  /bin/mv "$backup" "$target"
  exit 5
fi
)SCRIPT" + shell_quote(open_command) + R"SCRIPT( "$target" >/dev/null 2>&1 || true
exit 0
)SCRIPT";
}

// The script with 120 tries of one second each, so it waits about two minutes for the application
// to quit.
const std::string HELPER_SCRIPT = helper_script(120, "/usr/bin/open");
