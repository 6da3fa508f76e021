#pragma once
// The update check without widgets: the manifest's address and host rule, version
// parsing and comparison, and fetching and validating the manifest. Runs on the
// "morvel-update-check" worker thread with an UpdateSite handed over by value.

#include "net/https_client.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

inline constexpr std::size_t UPDATE_MAX_BYTES = 16384;
inline constexpr std::chrono::milliseconds UPDATE_CHECK_TIMEOUT{6000};
inline constexpr std::size_t UPDATE_URL_MAX_CHARS = 2048;
inline constexpr std::size_t RELEASE_NOTES_MAX_ITEMS = 6;
inline constexpr std::size_t RELEASE_NOTES_ITEM_CHARS = 160;
inline constexpr std::size_t RELEASE_NOTES_MAX_CHARS = 1000;
// Arrays and objects open at once in a manifest: far more than it needs, and little
// stack for the values built from it on any thread (a secondary thread may have 512 KiB).
inline constexpr std::size_t UPDATE_MAX_JSON_DEPTH = 64;

// Everything one check needs.
struct UpdateSite {
    std::string host;         // the update host (build setting)
    std::string app_version;  // the running version, "1.0.2"
    HttpsTransport transport; // the application's own CA bundle
};

// The manifest as the check hands it on.
struct UpdateManifest {
    std::string version;        // as validated
    std::string download_url;   // as validated
    std::string release_notes;  // cleaned
    // Exactly as the document gave them (null when absent); the installer checks them.
    nlohmann::json package_url;
    nlohmann::json sha256;
    nlohmann::json signature;
};

// A manifest, version or update that fails validation, decoding or parsing.
// Network and HTTP failures stay RequestFailure.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Four numbers; versions compare element by element.
using AppVersion = std::array<std::uint64_t, 4>;

// "1.0.2" -> {1, 0, 2, 0}. Text of 2 to 4 groups of ASCII digits joined by single
// dots, nothing else; otherwise UpdateError "Invalid version format".
AppVersion parse_app_version(const nlohmann::json& value);
AppVersion parse_app_version(const std::string& text);

// Whether `candidate` is a newer version than `current`; throws like parse_app_version.
bool is_newer_version(const std::string& candidate, const std::string& current);

// The update host and the same name with "www." in front.
std::vector<std::string> update_allowed_hosts(const std::string& host);

// "https://" + host + "/morvel-updates/version.json"
std::string update_manifest_url(const std::string& host);

// The address rule shared by the manifest, its redirects, the download link and the
// package: at most 2048 characters, https, one of `allowed_hosts` (compared in lower
// case), no port or port 443 (an invalid port is refused), no user name or password,
// no fragment (a bare "#" counts as none).
bool is_trusted_update_url(const std::vector<std::string>& allowed_hosts, const std::string& url);
bool is_trusted_update_url(const std::vector<std::string>& allowed_hosts, const nlohmann::json& url);
bool trusted_update_url(const UpdateSite& site, const std::string& url);

// The manifest request's redirect rule: only to trusted update addresses.
class UpdateRedirects : public RedirectRule {
public:
    explicit UpdateRedirects(std::vector<std::string> allowed_hosts);
    bool allows(const std::string& from, const std::string& to) const override;
    std::string refusal_reason() const override { return "Untrusted update redirect"; }

private:
    std::vector<std::string> allowed_hosts_;
};

// GET and validate the manifest; `url` empty means update_manifest_url(site.host).
// Blocking: worker threads only. Throws UpdateError or RequestFailure.
UpdateManifest fetch_update_manifest(const UpdateSite& site, const std::string& url = {});

// Parses and validates a manifest body (the steps after the download).
UpdateManifest parse_update_manifest(const std::vector<std::string>& allowed_hosts, const std::string& body);

// "release_notes" as shown: a string, or the first 6 items of an array (each as
// text, cut to 160 characters) joined by line feeds; anything else is empty. The
// result is cut to 1000 characters. Characters are Unicode code points.
std::string clean_release_notes(const nlohmann::json& notes);
