#pragma once
// Release covers: which image of a release to show, the download from the Discogs
// image hosts (checked, shrunk, written to the disk cache) and the two caches — a
// JPEG per release on disk and a display image per release and size in memory. At
// most three downloads run at once (pool threads "morvel-cover-N") and a release is
// never downloaded twice at the same time: whoever asks while it downloads is served
// when it ends. Built without libvips, covers are off and nothing is ever shown.
// Widget-free: receivers are any QObject, and images are QImage.

#include "discogs/discogs_client.h"
#include "platform/background_jobs.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QThreadPool;

inline constexpr int COVER_SOURCE_MAX_PIXELS = 5000;  // wider or higher is refused
inline constexpr int COVER_FILE_SIZE = 500;           // the cached JPEG fits 500 x 500
inline constexpr int COVER_JPEG_QUALITY = 85;

// Whether this build can decode and scale images (libvips was found).
bool covers_available();

// The image address of a release object: the first "primary" image, else the first
// image with a non-empty uri150 — its uri150, else its uri; with neither entry, the
// release's cover_image text. Nothing for a non-object or when there is no address.
std::optional<std::string> release_cover_url(const nlohmann::ordered_json& data);

// The cache file of a release: "<id>.jpg" in `cover_dir` (".tmp" while written).
std::filesystem::path cover_file(const std::filesystem::path& cover_dir, std::int64_t release_id);

// Checks `bytes` as an image without decoding its pixels (at most 5000 px each way),
// decodes it, converts to RGB, shrinks it to fit 500 x 500 with a Lanczos filter
// (never enlarging) and writes a baseline JPEG at quality 85 to the release's ".tmp"
// file, then renames it onto its ".jpg" file. Creates `cover_dir` when missing.
// Throws std::runtime_error on any failure and leaves no ".tmp" file behind.
void store_cover(const std::string& bytes, const std::filesystem::path& cover_dir, std::int64_t release_id);

// Decodes a cache file and shrinks it to fit size x size (never enlarging), as RGB.
// Nothing when the file cannot be read or decoded (a cut file included). The pixel work
// of this and of store_cover runs on one libvips worker, so that a damaged image is
// refused whatever the machine's number of cores.
std::optional<QImage> load_cover(const std::filesystem::path& file, int size);

// Downloads `url` with the image client (a URL that is not a Discogs image URL fails
// without a request) and stores it with store_cover. Throws on any failure. Blocking:
// pool threads only. `abort` ends the download (RequestFailure of kind Stopped).
void download_cover(const DiscogsClients& clients, const std::string& url, const std::filesystem::path& cover_dir,
                    std::int64_t release_id, const AbortFlag& abort = {});

// The caches and the download pool. Lives on the event thread, which alone calls it.
class CoverService : public QObject {
public:
    using Deliver = std::function<void(const QImage&)>;

    // When it goes while a download runs, the end of its pool is left to a job of `jobs`
    // ("morvel-cover-end"), which must outlive the service.
    CoverService(std::shared_ptr<const DiscogsClients> clients, std::filesystem::path cover_dir,
                 BackgroundJobs& jobs, QObject* parent = nullptr);
    ~CoverService() override;

    // Shows the cover of `release_id` at `size` through `deliver`, at once when it is
    // in memory or on disk, else when its download ends — and only while `receiver`
    // still exists. `url` may be empty when the disk cache is expected to hold it.
    // Without libvips, or with no usable URL and nothing cached, nothing happens.
    void cover_image(std::int64_t release_id, const std::string& url, int size, QObject* receiver, Deliver deliver);

    // Application close: queued downloads are dropped, running ones are stopped (their
    // requests end within about a second) and not waited for, and completions that
    // arrive afterwards are ignored.
    void shut_down();

    const std::filesystem::path& cover_dir() const { return cover_dir_; }
    QThreadPool* pool() const { return pool_; }
    // For tests: what is cached in memory and what is downloading.
    bool in_memory(std::int64_t release_id, int size) const;
    bool pending(std::int64_t release_id) const { return cover_pending_.count(release_id) > 0; }

private:
    void finish_cover(std::int64_t release_id, bool ok);

    struct Listener {
        int size;
        QPointer<QObject> receiver;
        Deliver deliver;
    };
    std::shared_ptr<const DiscogsClients> clients_;
    std::filesystem::path cover_dir_;
    BackgroundJobs& jobs_;
    QThreadPool* pool_;
    bool closed_ = false;
    StopToken closing_;  // set by shut_down: the running downloads end
    QHash<QPair<qint64, int>, QImage> cover_images_;
    std::set<std::int64_t> cover_pending_;
    std::map<std::int64_t, std::vector<Listener>> cover_listeners_;
    // Shared with the running downloads: the service while it exists (cleared by the
    // destructor under its lock), so that a completion is posted only to a live service.
    struct CompletionLink;
    std::shared_ptr<CompletionLink> link_;
    // Numbers the pool threads "morvel-cover-1" to "-3" as each takes its first task.
    std::shared_ptr<std::atomic<int>> thread_count_;
};
