#pragma once
// Everything the application learns from the outside world at start-up. main()
// builds the real one; tests build their own with a temporary home, scripted
// dialogs and local servers.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Dialogs;
class UrlOpener;
class SecretStore;
class AudioBackend;
class PaceWaiter;
namespace print {
class Printing;
}

struct AppEnvironment {
    // Platform facts.
    bool is_macos = false;
    bool is_packaged_app = false;          // running from an installed application bundle
    std::filesystem::path executable_path;
    std::filesystem::path home_dir;

    // Data directory; empty means "derive it from home_dir and the platform".
    std::filesystem::path data_dir;

    // Service hosts (build settings).
    std::string discogs_api_host;
    std::vector<std::string> discogs_image_hosts;
    std::string discogs_web_host;
    std::string discogs_site_domain;
    std::string update_host;
    std::string public_update_key_b64;

    // The application's own CA bundle.
    std::filesystem::path ca_bundle_path;

    // Tests only: "host:port" -> "address:port" for CURLOPT_CONNECT_TO, so URLs keep
    // their real host names while reaching a local server. Empty in production.
    std::map<std::string, std::string> connect_to;

    // The update check that runs by itself 2.5 s after start-up. Tests of the update
    // check turn it off and check when they decide to.
    bool start_up_update_check = true;

    // Tests and benchmarks only: the collection import waits between requests at the
    // API's pace (on by default), by this clock (null: the real one).
    bool collection_pacing = true;
    std::shared_ptr<PaceWaiter> collection_pace_waiter;

    // Tests and tools only: the time of each press on a "Tap" tempo control (empty: the
    // steady clock).
    std::function<std::chrono::steady_clock::time_point()> tap_clock;

    // Interfaces to the outside world.
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<UrlOpener> url_opener;
    std::shared_ptr<SecretStore> secret_store;
    std::shared_ptr<AudioBackend> audio_backend;
    std::shared_ptr<print::Printing> printing;   // the print dialog and the preview

    // The data directory actually used: data_dir when set, else the platform rule.
    std::filesystem::path resolved_data_dir() const;
};
