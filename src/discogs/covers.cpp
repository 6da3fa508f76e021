#include "discogs/covers.h"

#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <pthread.h>

#if MORVEL_HAVE_VIPS
#include <vips/vips8>
#endif

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr int COVER_POOL_THREADS = 3;

// A member that is a non-empty text, else nothing.
std::optional<std::string> optional_text(const Json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

// Names the calling pool thread "morvel-cover-N" the first time it runs a cover task.
void name_cover_thread(std::atomic<int>& counter)
{
    thread_local bool named = false;
    if (named)
        return;
    named = true;
    // The system's name of the thread (the QThread object belongs to the pool's owner
    // thread and is left alone).
    const std::string name = "morvel-cover-" + std::to_string(++counter);
#if defined(__APPLE__)
    pthread_setname_np(name.c_str());
#elif defined(__linux__)
    pthread_setname_np(pthread_self(), name.c_str());
#endif
}

#if MORVEL_HAVE_VIPS

fs::path temporary_file(const fs::path& cover_dir, std::int64_t release_id)
{
    return cover_dir / (std::to_string(release_id) + ".tmp");
}

bool vips_ready()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        ready = VIPS_INIT("morvel-vinyl-library") == 0;
        if (!ready)
            return;
        // Every image is used once: keeping operations around only costs memory, and a
        // cached load could outlive the bytes or the file it was made from.
        vips_cache_set_max(0);
        // Only the loaders meant for untrusted input (JPEG, PNG, GIF, WebP, ...).
        vips_block_untrusted_set(TRUE);
    });
    return ready;
}

std::runtime_error vips_failure(const char* what, const vips::VError& error)
{
    std::string text = error.what();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return std::runtime_error(std::string(what) + ": " + text);
}

vips::VOption* load_options()
{
    // Truncated data is a failure, not a grey fill.
    return vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
}

// The encoded image with its header read and its pixels not yet decoded; refuses an
// image wider or higher than COVER_SOURCE_MAX_PIXELS.
vips::VImage checked_header(const std::string& bytes)
{
    if (bytes.empty())
        throw std::runtime_error("Not an image: no data");
    vips::VImage header = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "", load_options());
    if (header.width() > COVER_SOURCE_MAX_PIXELS || header.height() > COVER_SOURCE_MAX_PIXELS)
        throw std::runtime_error("Image of " + std::to_string(header.width()) + " x " +
                                 std::to_string(header.height()) + " px exceeds the size limit");
    return header;
}

// `image` with its pixels to be computed by one libvips worker. The loaders report a
// truncated or damaged file from inside a line cache shared by the workers: with
// several, the worker that meets the error may leave only a warning ("error in tile")
// and a blank strip for the others, and the pixels are delivered as if whole. Whether
// a broken image was refused would then depend on the machine's number of cores; with
// one worker the loader's error always ends the evaluation. It costs little: a cache
// file is at most 500 px, a download runs on a pool thread beside at most two others,
// and a JPEG is read on one thread in any case.
vips::VImage one_worker(const vips::VImage& image)
{
    vips::VImage out = image.copy();
    out.set(VIPS_META_CONCURRENCY, 1);
    return out;
}

// 8-bit sRGB without alpha (transparency is flattened onto white).
vips::VImage to_rgb(vips::VImage image)
{
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.has_alpha())
        image = image.flatten(vips::VImage::option()->set("background", std::vector<double>{255, 255, 255}));
    if (image.format() != VIPS_FORMAT_UCHAR)
        image = image.cast(VIPS_FORMAT_UCHAR);
    if (image.bands() != 3)
        throw std::runtime_error("Image cannot be converted to RGB");
    return image;
}

// A download: decoded afresh from `bytes` and shrunk to fit size x size (Lanczos 3,
// never enlarging), as RGB.
vips::VImage decode_download(const std::string& bytes, int size)
{
    VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
    const std::unique_ptr<VipsBlob, void (*)(VipsBlob*)> hold(blob, [](VipsBlob* b) { vips_area_unref(VIPS_AREA(b)); });
    return to_rgb(vips::VImage::thumbnail_buffer(blob, size,
                                                 vips::VImage::option()
                                                     ->set("height", size)
                                                     ->set("size", VIPS_SIZE_DOWN)
                                                     ->set("fail_on", VIPS_FAIL_ON_TRUNCATED)
                                                     // the loader itself must be told too
                                                     ->set("option_string", "fail_on=truncated")));
}

// A cache file (a small JPEG) for display: opened once, reduced by the JPEG decoder
// itself by a power of two that keeps it at least the display size, then shrunk to
// fit size x size with Lanczos 3 (never enlarging), as RGB. Opening once and letting
// the decoder do the coarse part keeps this quick enough for the event thread.
vips::VImage decode_for_display(const std::string& bytes, int size)
{
    vips::VImage image = checked_header(bytes);
    const int width = image.width();
    const int height = image.height();
    const double scale = std::min({1.0, double(size) / width, double(size) / height});
    const bool jpeg = bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                      static_cast<unsigned char>(bytes[1]) == 0xD8;
    int shrink = 1;
    while (jpeg && shrink < 8 && scale * shrink * 2 <= 1.0)
        shrink *= 2;
    if (shrink > 1)
        image = vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "", load_options()->set("shrink", shrink));
    image = to_rgb(image);
    if (scale < 1.0) {
        // Sizes rounded from the original, as if shrunk in one step.
        const int target_width = std::max(1, static_cast<int>(std::lround(width * scale)));
        const int target_height = std::max(1, static_cast<int>(std::lround(height * scale)));
        image = image.resize(double(target_width) / image.width(),
                             vips::VImage::option()
                                 ->set("vscale", double(target_height) / image.height())
                                 ->set("kernel", VIPS_KERNEL_LANCZOS3));
    }
    return image;
}

#endif  // MORVEL_HAVE_VIPS

}  // namespace

bool covers_available()
{
#if MORVEL_HAVE_VIPS
    return vips_ready();
#else
    return false;
#endif
}

std::optional<std::string> release_cover_url(const Json& data)
{
    if (!data.is_object())
        return std::nullopt;
    const Json* taken = nullptr;
    const auto images = data.find("images");
    if (images != data.end() && images->is_array()) {
        for (const Json& entry : *images) {
            if (entry.is_object() && entry.value("type", Json()) == "primary") {
                taken = &entry;
                break;
            }
        }
        if (!taken) {
            for (const Json& entry : *images) {
                if (entry.is_object() && optional_text(entry, "uri150")) {
                    taken = &entry;
                    break;
                }
            }
        }
    }
    if (taken) {
        if (auto small = optional_text(*taken, "uri150"))
            return small;
        return optional_text(*taken, "uri");
    }
    return optional_text(data, "cover_image");
}

fs::path cover_file(const fs::path& cover_dir, std::int64_t release_id)
{
    return cover_dir / (std::to_string(release_id) + ".jpg");
}

void store_cover(const std::string& bytes, const fs::path& cover_dir, std::int64_t release_id)
{
#if MORVEL_HAVE_VIPS
    if (!vips_ready())
        throw std::runtime_error("The image library could not be started");
    vips::VImage image;
    try {
        checked_header(bytes);  // before any pixel is decoded
        image = one_worker(decode_download(bytes, COVER_FILE_SIZE));
    } catch (const vips::VError& error) {
        throw vips_failure("Not a usable image", error);
    }
    fs::create_directories(cover_dir);
    const fs::path tmp = temporary_file(cover_dir, release_id);
    try {
        // The pixels are decoded while they are written.
        image.jpegsave(tmp.c_str(), vips::VImage::option()
                                        ->set("Q", COVER_JPEG_QUALITY)
                                        ->set("interlace", false)
                                        ->set("strip", true));
        fs::rename(tmp, cover_file(cover_dir, release_id));
    } catch (const vips::VError& error) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw vips_failure("Cover not written", error);
    } catch (...) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw;
    }
#else
    (void)bytes;
    (void)cover_dir;
    (void)release_id;
    throw std::runtime_error("Cover images are not available in this build");
#endif
}

std::optional<QImage> load_cover(const fs::path& file, int size)
{
#if MORVEL_HAVE_VIPS
    if (size <= 0 || !vips_ready())
        return std::nullopt;
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::nullopt;
        // A cache file is a small JPEG; anything above the download limit is not ours.
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad() || bytes.size() > COVER_MAX_BYTES)
            return std::nullopt;
    }
    try {
        const vips::VImage image = one_worker(decode_for_display(bytes, size));
        const int width = image.width();
        const int height = image.height();
        std::size_t length = 0;
        const std::unique_ptr<void, void (*)(void*)> pixels(image.write_to_memory(&length), g_free);
        const std::size_t row = static_cast<std::size_t>(width) * 3;
        if (!pixels || length != row * static_cast<std::size_t>(height))
            return std::nullopt;
        QImage out(width, height, QImage::Format_RGB888);
        if (out.isNull())
            return std::nullopt;
        const auto* source = static_cast<const unsigned char*>(pixels.get());
        for (int y = 0; y < height; ++y)
            std::memcpy(out.scanLine(y), source + row * static_cast<std::size_t>(y), row);
        return out;
    } catch (const vips::VError&) {
        return std::nullopt;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
#else
    (void)file;
    (void)size;
    return std::nullopt;
#endif
}

void download_cover(const DiscogsClients& clients, const std::string& url, const fs::path& cover_dir,
                    std::int64_t release_id, const AbortFlag& abort)
{
    if (!clients.is_discogs_image_url(url))
        throw RequestFailure::value("Not a Discogs image URL");
    if (!covers_available())
        throw std::runtime_error("Cover images are not available in this build");
    store_cover(clients.fetch_image(url, abort), cover_dir, release_id);
}

// ---- CoverService -------------------------------------------------------------------

struct CoverService::CompletionLink {
    std::mutex mutex;
    CoverService* service = nullptr;
};

CoverService::CoverService(std::shared_ptr<const DiscogsClients> clients, fs::path cover_dir, BackgroundJobs& jobs,
                           QObject* parent)
    : QObject(parent),
      clients_(std::move(clients)),
      cover_dir_(std::move(cover_dir)),
      jobs_(jobs),
      pool_(new QThreadPool),  // not a child: its destructor would wait for a running download
      link_(std::make_shared<CompletionLink>()),
      thread_count_(std::make_shared<std::atomic<int>>(0))
{
    link_->service = this;
    pool_->setObjectName("morvel-cover");
    pool_->setMaxThreadCount(COVER_POOL_THREADS);
    pool_->setExpiryTimeout(-1);  // the three threads keep their names for the service's life
}

CoverService::~CoverService()
{
    {
        std::lock_guard lock(link_->mutex);
        link_->service = nullptr;  // no completion is posted from now on
    }
    closed_ = true;
    pool_->clear();
    if (pool_->waitForDone(0)) {
        delete pool_;
    } else {
        // A download is running: it holds all it needs by value and ends within its
        // time-out (at once after shut_down); the pool is deleted once it has, without
        // holding up the caller. Stopped (the program's end), the job waits two seconds
        // more at most and then leaves the pool to the process's end.
        QThreadPool* pool = pool_;
        jobs_.start(nullptr, "morvel-cover-end", [pool](const JobContext& job) {
            while (!pool->waitForDone(50)) {
                if (job.stop_requested() && !pool->waitForDone(2000))
                    return;
            }
            delete pool;
        });
    }
}

bool CoverService::in_memory(std::int64_t release_id, int size) const
{
    return cover_images_.contains(qMakePair(qint64(release_id), size));
}

void CoverService::shut_down()
{
    pool_->clear();
    closed_ = true;
    closing_.request_stop();
}

void CoverService::cover_image(std::int64_t release_id, const std::string& url, int size, QObject* receiver,
                               Deliver deliver)
{
    if (!covers_available())
        return;
    const QPair<qint64, int> key(release_id, size);
    const fs::path file = cover_file(cover_dir_, release_id);
    const bool downloadable = clients_ && clients_->is_discogs_image_url(url);
    std::error_code ec;

    const auto cached = cover_images_.constFind(key);
    if (cached != cover_images_.constEnd()) {
        if (receiver && deliver)
            deliver(cached.value());
        return;
    }
    const bool on_disk = fs::exists(file, ec);
    if (!downloadable && !on_disk)
        return;
    if (on_disk) {
        if (std::optional<QImage> image = load_cover(file, size)) {
            cover_images_.insert(key, *image);
            if (receiver && deliver)
                deliver(*image);
            return;
        }
        fs::remove(file, ec);  // damaged: downloaded again below
    }
    if (closed_)
        return;

    cover_listeners_[release_id].push_back(Listener{size, QPointer<QObject>(receiver), std::move(deliver)});
    if (cover_pending_.count(release_id))
        return;
    cover_pending_.insert(release_id);

    pool_->start([clients = clients_, url, dir = cover_dir_, release_id, link = link_, counter = thread_count_,
                  abort = closing_.flag()] {
        name_cover_thread(*counter);
        bool ok = false;
        try {
            if (clients) {
                download_cover(*clients, url, dir, release_id, abort);
                ok = true;
            }
        } catch (...) {
            ok = false;  // every failure is silent
        }
        std::lock_guard lock(link->mutex);
        if (CoverService* service = link->service) {
            QMetaObject::invokeMethod(
                service,
                [service, release_id, ok] {
                    if (!service->closed_)
                        service->finish_cover(release_id, ok);
                },
                Qt::QueuedConnection);
        }
    });
}

void CoverService::finish_cover(std::int64_t release_id, bool ok)
{
    cover_pending_.erase(release_id);
    std::vector<Listener> listeners;
    if (const auto it = cover_listeners_.find(release_id); it != cover_listeners_.end()) {
        listeners = std::move(it->second);
        cover_listeners_.erase(it);
    }
    if (!ok)
        return;
    for (Listener& listener : listeners) {
        if (listener.receiver)
            cover_image(release_id, std::string(), listener.size, listener.receiver.data(),
                        std::move(listener.deliver));
    }
}
