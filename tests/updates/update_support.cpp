/*
 * Builds the fixtures that update tests work on and gathers what they compare. Bundles exist in
 * two forms: as zip archives, queued in memory by ZipBuilder and turned into bytes by libzip, and
 * as folders written straight to disk. SigningKey signs the payload of a manifest, whose signature
 * travels as base64 text. Nearly all disk access goes through read_file and write_file, and most
 * helpers report failure by throwing std::runtime_error, so a broken fixture stops the test at its
 * cause.
 */
#include "update_support.h"

#include "updates/app_updater.h"

#include <openssl/evp.h>
#include <zip.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

// POSIX leaves the declaration of environ to the program; start_process hands it on so that
// children inherit the environment.
extern char** environ;

namespace fs = std::filesystem;

std::string base64(const std::string& bytes)
{
    // Every started group of three bytes becomes four characters, and EVP_EncodeBlock also writes
    // a terminating NUL, hence the extra one. A 32-byte key needs 45 characters here, and the
    // resize below cuts that to the 44 of text.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string sha256_hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        // The high half comes first, so the byte 0x3c becomes "3c" and a SHA-256 digest gives 64
        // lowercase digits.
        out += HEX[digest[i] >> 4];
        out += HEX[digest[i] & 0xF];
    }
    return out;
}

// ---- SigningKey ------------------------------------------------------------------------

SigningKey::SigningKey()
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key_) != 1)
        throw std::runtime_error("Ed25519 key generation failed");
    EVP_PKEY_CTX_free(ctx);
}

SigningKey::~SigningKey()
{
    EVP_PKEY_free(key_);
}

std::string SigningKey::public_key() const
{
    std::string raw(32, '\0');
    // The size goes in as the room available and comes back as the length written.
    std::size_t size = raw.size();
    if (EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &size) != 1)
        throw std::runtime_error("raw public key");
    raw.resize(size);
    return raw;
}

std::string SigningKey::sign(const std::string& message) const
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    // Ed25519 hashes internally, so no digest is named, and OpenSSL signs the message in one call
    // instead of piecewise updates. The chain stops at the first failure.
    const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_) == 1
                    && EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                                      reinterpret_cast<const unsigned char*>(message.data()), message.size())
                           == 1;
    // Freed before the check so that the throwing path releases it too; a null context is
    // accepted.
    EVP_MD_CTX_free(ctx);
    if (!ok)
        throw std::runtime_error("signing failed");
    signature.resize(size);
    return signature;
}

// ---- ZipBuilder ------------------------------------------------------------------------

ZipBuilder& ZipBuilder::file(const std::string& name, const std::string& content, unsigned mode)
{
    entries_.push_back({name, content, S_IFREG | mode, false});
    return *this;
}

ZipBuilder& ZipBuilder::folder(const std::string& name, unsigned mode)
{
    entries_.push_back({name, {}, S_IFDIR | mode, true});
    return *this;
}

ZipBuilder& ZipBuilder::link(const std::string& name, const std::string& target)
{
    // In a zip archive a symbolic link is an entry whose content is the target path and whose mode
    // says S_IFLNK. The target need not exist.
    entries_.push_back({name, target, S_IFLNK | 0777, false});
    return *this;
}

ZipBuilder& ZipBuilder::stored_file(const std::string& name, const std::string& content)
{
    entries_.push_back({name, content, S_IFREG | 0644, false, true});
    return *this;
}

void ZipBuilder::write(const fs::path& path) const
{
    if (entries_.empty()) {
        // libzip writes no file for an archive without entries: the bare end record.
        write_file(path, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
        return;
    }
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip_open for writing failed");
    for (const auto& entry : entries_) {
        zip_int64_t index = -1;
        if (entry.is_folder) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // The last argument 0 leaves the buffer with the caller: libzip keeps the pointer and
            // reads the data only in zip_close. The content in entries_ must therefore stay
            // unchanged until then.
            zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
            // The archive takes over the source only when adding succeeds; after a failure it
            // still belongs to this code.
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0)
            throw std::runtime_error("adding " + entry.name + ": " + zip_strerror(archive));
        // Empty files are stored, as zip tools do: deflating nothing only costs a
        // compressor's set-up per entry, which adds up in archives of many entries.
        if (entry.stored || (!entry.is_folder && entry.content.empty()))
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        // Unix modes sit in the upper 16 bits of the external attributes: 0100644 is 0x81A4 and is
        // stored as 0x81A40000.
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         entry.mode << 16);
    }
    // The entries are written out only here. A failed close leaves the archive open, and the error
    // text belongs to it, so the text is copied before the discard.
    if (zip_close(archive) != 0) {
        const std::string text = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("zip_close failed: " + text);
    }
}

std::string ZipBuilder::bytes() const
{
    // A writable array, because mkstemp replaces the X characters in place.
    char pattern[] = "/tmp/morvel-zip-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0)
        throw std::runtime_error("mkstemp");
    ::close(fd);
    ::unlink(pattern);
    write(pattern);
    std::string content = read_file(pattern);
    ::unlink(pattern);
    return content;
}

// The framework's links form a chain: Sound leads to Versions/Current/Sound, and Current leads to
// A, so it ends at Versions/A/Sound. The last link climbs with ".." yet stays within the bundle.
// Resources is read-only and listed before its file, so an extractor that applied folder modes at
// once could not, as an ordinary user, create cacert.pem.
ZipBuilder good_bundle_archive(const std::string& marker)
{
    const std::string app = "Morvel Vinyl Library.app/";
    const std::string fw = app + "Contents/Frameworks/Sound.framework/";
    ZipBuilder zip;
    zip.folder(app)
        .folder(app + "Contents/")
        .file(app + "Contents/Info.plist", "<plist>" + marker + "</plist>")
        .folder(app + "Contents/MacOS/")
        .file(app + "Contents/MacOS/Morvel Vinyl Library", "#!/bin/sh\necho " + marker + "\n", 0755)
        .folder(app + "Contents/Resources/", 0555)
        .file(app + "Contents/Resources/cacert.pem", "certificates", 0444)
        .folder(fw)
        .folder(fw + "Versions/")
        .folder(fw + "Versions/A/")
        .file(fw + "Versions/A/Sound", "library", 0755)
        .link(fw + "Versions/Current", "A")
        .link(fw + "Sound", "Versions/Current/Sound")
        .link(app + "Contents/Frameworks/Sound", "../Frameworks/Sound.framework/Sound");
    return zip;
}

fs::path make_installed_bundle(const fs::path& bundle, const std::string& marker)
{
    fs::create_directories(bundle / "Contents" / "MacOS");
    write_file(bundle / "Contents" / "Info.plist", "<plist>" + marker + "</plist>");
    const fs::path executable = bundle / "Contents" / "MacOS" / "Morvel Vinyl Library";
    write_file(executable, "#!/bin/sh\necho " + marker + "\n", 0755);
    return executable;
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    // An empty file sets the fail bit on out, as nothing was inserted, but str() still returns the
    // empty string.
    out << in.rdbuf();
    return out.str();
}

void write_file(const fs::path& path, const std::string& content, unsigned mode)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("cannot write " + path.string());
        out << content;
    }
    // Set once the stream is closed, and replacing the whole mode, so the umask has no influence
    // on the result.
    fs::permissions(path, static_cast<fs::perms>(mode));
}

std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> out;
    // The iterator does not follow links to folders by default, so a link is listed but not
    // descended into.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path path = it->path();
        struct stat info {};
        ::lstat(path.c_str(), &info);
        // The mode is printed in decimal with its type bits: a regular file with 0644 starts with
        // "33188". As lstat is used, a link is described by itself, not by its target.
        std::string description = std::to_string(info.st_mode);
        if (S_ISLNK(info.st_mode))
            description += " -> " + fs::read_symlink(path).string();
        else if (S_ISREG(info.st_mode))
            description += " " + sha256_hex(read_file(path));
        out[fs::relative(path, root).string()] = description;
    }
    return out;
}

UpdateManifest signed_manifest(const SigningKey& key, const std::string& package_url, const std::string& sha256,
                               const std::string& version)
{
    UpdateManifest manifest;
    manifest.version = version;
    manifest.download_url = "https://updates.morvel.test/download";
    manifest.package_url = package_url;
    manifest.sha256 = sha256;
    // Signed last, because the payload is made from the manifest as filled in so far.
    manifest.signature = key.sign_b64(signed_payload(manifest));
    return manifest;
}

pid_t start_process(const std::vector<std::string>& args)
{
    // posix_spawn wants non-const pointers, so argv points into this copy, which must not grow or
    // change while argv is in use. At least one argument is required, and argv[0] is not looked up
    // in PATH.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& arg : copy)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + args.front());
    // The caller has to wait for the child, as run_and_wait does, or it stays a zombie after it
    // ends.
    return child;
}

int run_and_wait(const std::vector<std::string>& args)
{
    const pid_t child = start_process(args);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    // Exit codes arrive as 0 to 255, so -1 cannot be mistaken for one; a child killed by a signal
    // yields it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
