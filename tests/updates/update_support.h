#pragma once
// Helpers for the update tests: an Ed25519 signing key made at test time, zip
// archives built with libzip, bundles on disk and snapshots of folder trees.

#include "updates/update_manifest.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

std::string base64(const std::string& bytes);
std::string sha256_hex(const std::string& bytes);

// The maker's key pair, generated for one test.
class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    std::string public_key() const;  // the 32 raw bytes
    std::string public_key_b64() const { return base64(public_key()); }
    std::string sign(const std::string& message) const;  // the 64 raw bytes
    std::string sign_b64(const std::string& message) const { return base64(sign(message)); }

private:
    EVP_PKEY* key_ = nullptr;
};

// The update site, its www. form, and a host of somebody else's.
inline const std::string HOST = "updates.morvel.test";
inline const std::string WWW = "www." + HOST;
inline const std::string OTHER = "mirror.example.net";

// A zip archive assembled entry by entry. Modes are stored as Unix attributes.
class ZipBuilder {
public:
    ZipBuilder& file(const std::string& name, const std::string& content, unsigned mode = 0644);
    ZipBuilder& folder(const std::string& name, unsigned mode = 0755);
    ZipBuilder& link(const std::string& name, const std::string& target);
    // A file kept without compression, so that its bytes can be found in the archive.
    ZipBuilder& stored_file(const std::string& name, const std::string& content);
    // The archive's bytes.
    std::string bytes() const;
    // Writes the archive to `path`.
    void write(const std::filesystem::path& path) const;

private:
    struct Entry {
        std::string name;
        std::string content;
        std::uint32_t mode;  // with the file type bits
        bool is_folder;
        bool stored = false;
    };
    std::vector<Entry> entries_;
};

// A complete new bundle: Info.plist saying `marker`, the executable, a framework
// with the relative links macOS frameworks have.
ZipBuilder good_bundle_archive(const std::string& marker = "new");

// Creates an installed bundle at `bundle` whose Info.plist says `marker`; returns
// the path of its executable.
std::filesystem::path make_installed_bundle(const std::filesystem::path& bundle, const std::string& marker = "old");

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content, unsigned mode = 0644);

// Every path below `root` with its type, permission bits and contents (files) or
// target (links): two equal snapshots mean nothing was added, removed or changed.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

// A manifest for `package_url`, `sha256` and `version`, signed by `key`.
UpdateManifest signed_manifest(const SigningKey& key, const std::string& package_url, const std::string& sha256,
                               const std::string& version = "1.0.3");

// Runs `args` (argv[0] a path) and returns its exit status (-1 when it did not exit).
int run_and_wait(const std::vector<std::string>& args);

// Starts `args` without waiting; the child's id.
pid_t start_process(const std::vector<std::string>& args);
