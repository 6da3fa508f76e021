#pragma once
// The signed update installer without widgets: checking a manifest's signature,
// finding the running bundle, downloading and checking the package, staging the new
// bundle beside the installed one and starting the install script that swaps them
// once the application has quit. Automatic installation exists for macOS
// application bundles only; everywhere else the window opens the download page.

#include "net/https_client.h"
#include "updates/unique_fd.h"
#include "updates/update_manifest.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct zip zip_t;

inline constexpr std::uint64_t MAX_ARCHIVE_BYTES = 367001600;  // 350 MiB
inline constexpr std::size_t UPDATE_DOWNLOAD_PIECE = 1048576;   // 1 MiB
inline constexpr std::size_t MAX_ARCHIVE_ENTRIES = 25000;
inline constexpr std::chrono::milliseconds UPDATE_DOWNLOAD_TIMEOUT{30000};
inline constexpr const char* UPDATE_BUNDLE_NAME = "Morvel Vinyl Library.app";
inline constexpr const char* UPDATER_USER_AGENT = "MorvelVinylLibrary-Updater";

struct UpdaterSettings {
    // The hosts the package and its redirects may come from: the build's update host
    // (MORVEL_UPDATE_HOST) and its "www." form, as updater_trusted_hosts() lists them.
    std::vector<std::string> trusted_hosts;
    // The maker's Ed25519 public key in base64 (the build's MORVEL_PUBLIC_UPDATE_KEY);
    // empty: automatic installation off.
    std::string public_key_b64;
    HttpsTransport transport;

    // Platform facts.
    bool is_macos = false;
    bool is_packaged_app = false;
    std::filesystem::path executable_path;

    // The archive tool: "/usr/bin/ditto" on macOS. Empty (other systems) means the
    // built-in unpacker, which keeps folders, files with their permissions and the
    // bundle's relative links.
#ifdef __APPLE__
    std::filesystem::path unpack_tool = "/usr/bin/ditto";
#else
    std::filesystem::path unpack_tool;
#endif
    std::chrono::milliseconds unpack_timeout{120000};

    // Written into the install script: how long it waits for the application to quit
    // (one probe a second) and what opens the new bundle.
    int install_wait_tries = 120;
    std::string open_command = "/usr/bin/open";
};

// The trusted hosts of a build whose update host is `host`: `host` and "www." + `host`.
std::vector<std::string> updater_trusted_hosts(const std::string& host);

// The address rule of the package and its redirects (that of the manifest).
bool trusted_url(const UpdaterSettings& settings, const std::string& url);
bool trusted_url(const UpdaterSettings& settings, const nlohmann::json& url);

// The package download's redirect rule. A refused redirect ends the download with
// UpdateError "Untrusted download redirect".
class StrictRedirects : public RedirectRule {
public:
    explicit StrictRedirects(std::vector<std::string> trusted_hosts);
    bool allows(const std::string& from, const std::string& to) const override;
    std::string refusal_reason() const override { return "Untrusted download redirect"; }

private:
    std::vector<std::string> trusted_hosts_;
};

// The bytes the maker signs: {"package_url":…,"sha256":…,"version":…} with no spaces,
// every character outside printable ASCII escaped as \uXXXX (lower-case hex,
// surrogate pairs above U+FFFF), "/" left as it is. A member that is missing or not
// text (or not UTF-8) throws UpdateError.
std::string signed_payload(const UpdateManifest& manifest);

// Strict standard base64: the alphabet, "=" padding to a multiple of four, zero
// unused bits; nothing else (no white space). Nothing when the text breaks a rule.
std::optional<std::string> decode_base64_strict(const std::string& text);

// Returns when the manifest may be installed automatically; otherwise throws
// UpdateError, checking in order: the key is configured, the package address is
// trusted, the digest is 64 lower-case hexadecimal digits, the Ed25519 signature
// over signed_payload verifies against the public key.
void verify_manifest(const UpdaterSettings& settings, const UpdateManifest& manifest);

// The running application bundle, which an update may replace; std::runtime_error
// when there is none (not a packaged macOS run, not inside an .app, another name).
std::filesystem::path current_bundle(const UpdaterSettings& settings);

// The archive's entry names when every one is safe and all lie in the one bundle
// folder; UpdateError otherwise.
std::vector<std::string> safe_zip_members(zip_t* archive);

struct PreparedUpdate {
    std::filesystem::path target;  // the installed bundle
    std::filesystem::path staged;  // the new bundle, unpacked beside it
    std::filesystem::path script;  // install.sh
    // The staging folder, open and locked (flock) from its making until the last copy of
    // this goes and the install script has ended: remove_update_leftovers, in this
    // process or another, leaves a locked folder alone.
    std::shared_ptr<const UniqueFd> lock;
};

// Verifies, downloads, checks and unpacks the update into a private staging folder
// beside the installed bundle and writes the install script. Blocking: the worker
// thread only. On failure the staging folder is gone and the bundle untouched.
PreparedUpdate prepare_update(const UpdaterSettings& settings, const UpdateManifest& manifest);

// Removes what an update left beside the installed bundle in `folder` when the program
// quit or was killed while it downloaded or unpacked, or when its install did not
// complete: the folders ".morvel-update-<unique>" (<unique> the six letters and digits
// mkdtemp chose) of this user, with the package, the unpacked bundle and the script in
// them. Only a real folder whose whole name has this form, that no update holds locked
// (one being prepared or installed, by this process or another) and that holds no
// "old-app-backup" (a completed install keeps the previous bundle there for recovery)
// is looked into, never a link; in it
// regular files, folders and the relative links of a bundle (those that stay inside the
// staging folder) are removed, and no link is followed. Any other link, or anything
// else found there, stays, and so do the folders holding it. Call it before an update
// of this run can begin. What cannot be removed stays; nothing is reported.
void remove_update_leftovers(const std::filesystem::path& folder);

// Starts `shell` with the install script, this process's id, the target and the
// staged bundle, in a new session with standard input, output and error on the null
// device and the staging folder's lock as descriptor 3; not waited for. Returns the child's id. std::runtime_error when it cannot
// be started.
pid_t launch_install(const PreparedUpdate& prepared, const std::string& shell = "/bin/bash");

// The install script, waiting `wait_tries` seconds at most and opening the new
// bundle with `open_command`.
std::string helper_script(int wait_tries, const std::string& open_command);

// The script as installed releases use it.
extern const std::string HELPER_SCRIPT;
