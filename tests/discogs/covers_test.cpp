// Covers: choosing the image address, checking and shrinking a download into the
// disk cache, reading the cache back, and the service that downloads each release
// once on its pool and serves everyone waiting — against real TLS servers answering
// for the image hosts. Images are made here with QImage.

#include "discogs/covers.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"
#include "discogs/discogs_fixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// The event loop the service posts its completions to.
void ensure_core_app()
{
    // Qt allows one application object per process, and each fixture and the last test call this,
    // so later calls must leave the first object in place.
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so they
    // need static storage; plain locals would dangle after this function returns.
    static int argc = 1;
    static char name[] = "discogs_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);  // lives until the process ends
}

// Pumps the calling thread's event loop while polling, because completions posted to that thread
// would otherwise never run. The condition is tested before the deadline, so one that already
// holds returns true without processing any events, and a timeout returns false for the caller to
// assert on.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is queued, so without this pause the loop
        // would spin at full load.
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// ---- Images -------------------------------------------------------------------------

std::string encode(const QImage& image, const char* format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Throws instead of returning an empty string, so a missing image plugin shows up as a broken
    // test setup and not as a refused cover.
    if (!image.save(&buffer, format, quality))
        throw std::runtime_error(std::string("cannot encode a test image as ") + format);
    return bytes.toStdString();
}

// Left half red, right half blue, with fine noise so that it does not compress to nothing.
QImage two_halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The mask keeps n between 0 and 15, so the strong channel runs from 220 to 235 and
            // cannot overflow its 8 bits. At x=1, y=0 the value is 7 ^ 0 = 7, giving qRgb(227, 7,
            // 7).
            const int n = ((x * 7 + y * 13) ^ (x * y)) & 15;
            line[x] = x < width / 2 ? qRgb(220 + n, n, n) : qRgb(n, n, 220 + n);
        }
    }
    return image;
}

QImage flat(int width, int height, QRgb colour = qRgb(40, 120, 200))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

std::string read_file(const fs::path& path)
{
    // A file that cannot be opened yields an empty string, which jpeg_info then reports as not
    // valid.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const fs::path& path, const std::string& bytes)
{
    // The temporary stream is destroyed at the end of the statement, so the bytes are flushed and
    // the file closed before the caller goes on. Parent folders are not created; callers make them
    // first.
    std::ofstream(path, std::ios::binary) << bytes;
}

// What the markers of a JPEG file say, up to its first scan.
struct JpegInfo {
    // Set once the start of the first scan is reached, so it vouches for the header segments and
    // not for the pixel data behind them.
    bool valid = false;
    int frame_marker = 0;  // 0xC0 baseline, 0xC2 progressive, ...
    int width = 0;
    int height = 0;
    int components = 0;
    int first_luma_quant = 0;  // first entry of quantisation table 0
    std::set<int> markers;
};

// Walks the segments after the two-byte start marker, each being FF, a marker, a two-byte
// big-endian length and a body. Returns early with valid still false when the data is short, does
// not start as a JPEG or has a segment running past the end.
JpegInfo jpeg_info(const std::string& data)
{
    JpegInfo info;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(data[i]); };
    if (data.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return info;
    size_t at = 2;
    while (at + 4 <= data.size() && byte(at) == 0xFF) {
        const int marker = byte(at + 1);
        // The length counts its own two bytes but not the marker. For FF C0 00 11 it is 17, so the
        // body holds 15 bytes and the next marker is at body + 15.
        const size_t length = (byte(at + 2) << 8) | byte(at + 3);
        const size_t body = at + 4;
        if (body + length - 2 > data.size())
            return info;
        info.markers.insert(marker);
        // C4, C8 and CC lie inside the frame marker range but are not frame headers; C4, for
        // instance, carries Huffman tables. Reading them here would give nonsense dimensions.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            info.frame_marker = marker;
            // The body's first byte is the sample precision, so the height starts at offset 1, and
            // JPEG stores it before the width.
            info.height = (byte(body + 1) << 8) | byte(body + 2);
            info.width = (byte(body + 3) << 8) | byte(body + 4);
            info.components = byte(body + 5);
        } else if (marker == 0xDB) {
            // One segment may hold several tables back to back. Each has a byte with precision in
            // the high half and table number in the low half, then 64 entries of one or two bytes,
            // so a step is 65 or 129.
            for (size_t t = body; t < body + length - 2;) {
                const int precision = byte(t) >> 4;
                if ((byte(t) & 15) == 0)
                    info.first_luma_quant = precision ? (byte(t + 1) << 8) | byte(t + 2) : byte(t + 1);
                t += 1 + 64 * (precision ? 2 : 1);
            }
        } else if (marker == 0xDA) {
            // Compressed data follows the scan header without segment lengths, so the walk has to
            // stop here.
            info.valid = true;
            return info;
        }
        at = body + length - 2;
    }
    return info;
}

// Returns the largest difference over the three colour channels and ignores alpha. For (228, 8, 8)
// against (220, 0, 15) it is 8.
int channel_gap(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// ---- A slow answer that the test lets through ----------------------------------------

class Gate {
public:
    // The gate never closes again, so a handler that arrives after this call passes straight
    // through.
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        // Notifying after the lock is released lets a woken thread take the mutex without blocking
        // on this one.
        cv_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        // The predicate covers both spurious wake-ups and a gate opened before the wait began. The
        // limit frees a server thread if a test never opens the gate; the handler then answers
        // anyway.
        cv_.wait_for(lock, 20s, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

class CoverStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensure_core_app();
        // A skip raised in SetUp also keeps the test body from running, so the tests themselves
        // need no check.
        if (!covers_available())
            GTEST_SKIP() << "built without libvips: covers are off";
    }
    // Must stay declared before covers, whose initialiser reads it.
    TempDir dir;
    fs::path covers = dir / "data" / "cover_cache";  // missing until the first cover is written
};

}  // namespace

// ---- Choosing the image ---------------------------------------------------------------

TEST(ReleaseCoverUrl, TakesThePrimaryImageElseTheFirstSmallOneElseCoverImage)
{
    struct Case {
        const char* name;
        Json release;
        std::optional<std::string> url;
    };
    // Carries both addresses, so the cases using it also show that uri150 is preferred to uri.
    const Json primary = {{"type", "primary"}, {"uri", "https://i.discogs.com/p.jpg"},
                          {"uri150", "https://i.discogs.com/p150.jpg"}};
    // An empty string counts as a missing address throughout, while a primary entry, once found,
    // settles the result even if it has no address. The last rows pass a release that is not an
    // object, which must give no address instead of throwing. Json::array is spelled out where
    // braces alone could be read as an object.
    const Case cases[] = {
        {"primary wins over an earlier secondary",
         {{"images", {{{"type", "secondary"}, {"uri150", "https://i.discogs.com/s150.jpg"}}, primary}},
          {"cover_image", "https://i.discogs.com/c.jpg"}},
         "https://i.discogs.com/p150.jpg"},
        {"primary without uri150 gives its uri",
         {{"images", {{{"type", "primary"}, {"uri", "https://i.discogs.com/p.jpg"}, {"uri150", ""}}}}},
         "https://i.discogs.com/p.jpg"},
        {"no primary: first entry with a non-empty uri150",
         {{"images",
           {{{"type", "secondary"}, {"uri", "https://i.discogs.com/a.jpg"}, {"uri150", ""}},
            {{"type", "Primary"},
             {"uri", "https://i.discogs.com/b.jpg"},
             {"uri150", "https://i.discogs.com/b150.jpg"}}}}},
         "https://i.discogs.com/b150.jpg"},
        {"no primary, no uri150: cover_image",
         {{"images", {{{"type", "secondary"}, {"uri", "https://i.discogs.com/s.jpg"}}}},
          {"cover_image", "https://i.discogs.com/c.jpg"}},
         "https://i.discogs.com/c.jpg"},
        {"primary with neither address: nothing, cover_image unused",
         {{"images", {{{"type", "primary"}}}}, {"cover_image", "https://i.discogs.com/c.jpg"}},
         std::nullopt},
        {"entries that are not objects are skipped",
         {{"images", {"https://i.discogs.com/x.jpg", 5, nullptr, Json::array({primary}), primary}}},
         "https://i.discogs.com/p150.jpg"},
        {"images not a list: cover_image",
         {{"images", primary}, {"cover_image", "https://i.discogs.com/c.jpg"}},
         "https://i.discogs.com/c.jpg"},
        {"no images, cover_image not a text", {{"cover_image", 42}}, std::nullopt},
        {"empty cover_image", {{"images", Json::array()}, {"cover_image", ""}}, std::nullopt},
        {"empty release", Json::object(), std::nullopt},
        {"array", Json::array({{{"cover_image", "https://i.discogs.com/c.jpg"}}}), std::nullopt},
        {"text", "https://i.discogs.com/c.jpg", std::nullopt},
        {"null", nullptr, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(release_cover_url(c.release), c.url) << c.name;
}

// ---- Writing the disk cache -------------------------------------------------------------

TEST_F(CoverStoreTest, WritesABaselineRgbJpegThatFitsTheBox)
{
    QImage half_clear(300, 200, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so the whole image is cleared before the right half is
    // painted opaque green.
    half_clear.fill(Qt::transparent);
    for (int y = 0; y < 200; ++y)
        for (int x = 150; x < 300; ++x)
            half_clear.setPixel(x, y, qRgba(0, 200, 0, 255));
    QImage tagged = two_halves(1200, 800);
    tagged.setText("Description", "metadata that must not be kept");

    // The box is 500 by 500 and the aspect ratio is kept. 1200x800 scales by 500/1200 to 500x333,
    // 600x1600 by 500/1600 to 187.5, rounded to 188, by 500, and 5000x40 by a tenth to 500x4. The
    // 300x200 image already fits and keeps its size.
    struct Case {
        const char* name;
        std::string bytes;
        int width, height;
    } cases[] = {
        {"large JPEG with a comment", encode(tagged, "JPG"), 500, 333},
        {"portrait", encode(two_halves(600, 1600), "JPG"), 188, 500},
        {"PNG with alpha, smaller than the box", encode(half_clear, "PNG"), 300, 200},
        {"greyscale", encode(two_halves(900, 900).convertToFormat(QImage::Format_Grayscale8), "JPG"), 500, 500},
        {"exactly 5000 px wide", encode(flat(5000, 40), "PNG"), 500, 4},
    };
    // Incremented before use, so the cases get ids 101 to 105; the checks after the loop rely on
    // 101 being the first JPEG and 103 the PNG with alpha.
    std::int64_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        ASSERT_NO_THROW(store_cover(c.bytes, covers, id));
        const fs::path file = cover_file(covers, id);
        EXPECT_EQ(file, covers / (std::to_string(id) + ".jpg"));
        // A leftover temporary file beside the finished cover would fail here.
        EXPECT_FALSE(fs::exists(covers / (std::to_string(id) + ".tmp")));
        const JpegInfo info = jpeg_info(read_file(file));
        ASSERT_TRUE(info.valid);
        EXPECT_EQ(info.frame_marker, 0xC0);  // baseline
        // Holds for the greyscale source too, so the stored file is expected to be converted to
        // colour.
        EXPECT_EQ(info.components, 3);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        // The standard luminance table starts with 16, and quality 85 scales it by 200 - 2 * 85 =
        // 30 percent: (16 * 30 + 50) / 100 gives 5 in whole numbers.
        EXPECT_EQ(info.first_luma_quant, 5);  // the standard table scaled for quality 85
        for (int kept : {0xE1, 0xE2, 0xED, 0xFE})  // Exif/XMP, ICC, IPTC, comment
            EXPECT_EQ(info.markers.count(kept), 0u) << std::hex << kept;
    }

    // Transparency becomes white; the opaque half keeps its colour.
    const QImage png = QImage(QString::fromStdString(cover_file(covers, 103).string()));
    // Both sample points lie far from the edge at x = 150, where JPEG ringing would blur the
    // colours; the tolerance of 12 covers ordinary compression loss.
    EXPECT_LE(channel_gap(png.pixel(20, 100), qRgb(255, 255, 255)), 12);
    EXPECT_LE(channel_gap(png.pixel(280, 100), qRgb(0, 200, 0)), 12);

    // A new cover for the same release replaces the file.
    store_cover(encode(flat(50, 60), "PNG"), covers, 101);
    // Id 101 was 500 wide before, and small images are not enlarged, so a width of 50 can only
    // come from the second write.
    EXPECT_EQ(jpeg_info(read_file(cover_file(covers, 101))).width, 50);
}

TEST_F(CoverStoreTest, RefusesBadImagesWithoutTouchingTheCache)
{
    const std::string good = encode(two_halves(1200, 800), "JPG");
    store_cover(encode(flat(40, 40), "PNG"), covers, 7);
    const std::string before = read_file(cover_file(covers, 7));

    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"5001 px wide", encode(flat(5001, 10), "PNG")},
        {"5001 px high", encode(flat(10, 5001), "JPG")},
        {"not an image", "<html><body>Not found</body></html>"},
        {"no bytes", ""},
        {"truncated JPEG", good.substr(0, good.size() * 6 / 10)},
        {"JPEG without its last 5 %", good.substr(0, good.size() * 95 / 100)},
        {"JPEG header only", good.substr(0, 700)},
    };
    // Tried several times: with many libvips workers a truncation used to be met by
    // one of them in a way that let the others write the image with a blank strip.
    for (const auto& c : cases) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            EXPECT_THROW(store_cover(c.bytes, covers, 7), std::runtime_error) << c.name;
            EXPECT_THROW(store_cover(c.bytes, covers, 8), std::runtime_error) << c.name;
        }
    }
    EXPECT_TRUE(read_file(cover_file(covers, 7)) == before);  // unchanged (not printed: binary)
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(covers))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"7.jpg"});

    // The folder cannot be made: a file is in the way.
    write_file(dir / "blocked", "x");
    EXPECT_THROW(store_cover(good, dir / "blocked" / "covers", 1), std::runtime_error);
}

TEST_F(CoverStoreTest, LoadsTheCacheFileAsAnRgbImageOfTheDisplaySize)
{
    store_cover(encode(two_halves(1200, 800), "JPG"), covers, 5);
    const std::optional<QImage> shown = load_cover(cover_file(covers, 5), 142);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->format(), QImage::Format_RGB888);
    EXPECT_EQ(shown->width(), 142);  // 142 * 3 bytes: rows are padded in the QImage
    EXPECT_NEAR(shown->height(), 95, 1);
    // Colours in place on every row: red on the left, blue on the right.
    for (int y : {0, shown->height() / 2, shown->height() - 1}) {
        EXPECT_LE(channel_gap(shown->pixel(10, y), qRgb(228, 8, 8)), 30) << y;
        EXPECT_LE(channel_gap(shown->pixel(131, y), qRgb(8, 8, 228)), 30) << y;
    }
    const std::optional<QImage> big = load_cover(cover_file(covers, 5), 1000);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), QSize(500, 333));  // never enlarged

    const std::string jpeg = read_file(cover_file(covers, 5));
    write_file(dir / "garbage.jpg", "not a picture at all");
    write_file(dir / "cut.jpg", jpeg.substr(0, jpeg.size() / 2));
    write_file(dir / "cut-near-end.jpg", jpeg.substr(0, jpeg.size() * 9 / 10));
    write_file(dir / "empty.jpg", "");
    // Several times each: a cut file is refused whatever the number of libvips workers
    // and whichever of them meets the cut.
    for (int attempt = 0; attempt < 4; ++attempt) {
        for (const char* name : {"garbage.jpg", "cut.jpg", "cut-near-end.jpg", "empty.jpg", "missing.jpg"})
            EXPECT_FALSE(load_cover(dir / name, 142)) << name;
    }
}

// ---- The service ------------------------------------------------------------------------

namespace {

// What one receiver was shown.
struct Seen {
    // One entry per delivery in order of arrival, so comparing the whole vector also catches a
    // cover delivered twice.
    std::vector<QSize> sizes;
};

class CoverServiceTest : public ::testing::Test {
protected:
    CoverServiceTest() { ensure_core_app(); }
    // Runs before any member is destroyed, so a handler still blocked in the gate is released
    // while the gate and servers exist, even when a failed assertion ended the test early.
    ~CoverServiceTest() override { gate.open(); }

    void SetUp() override
    {
        if (!covers_available())
            GTEST_SKIP() << "built without libvips: covers are off";
    }

    std::shared_ptr<const DiscogsClients> make_clients()
    {
        // Redirects the real host names to the local servers. The two hosts that must never be
        // contacted lead to a server of their own, whose connection count then exposes any request
        // that strays there.
        std::map<std::string, std::string> routes = {{"evil.example.com:443", elsewhere.address()},
                                                     {"www.discogs.com:443", elsewhere.address()}};
        for (const auto& host : IMAGE_HOSTS)
            routes[host + ":443"] = images.address();
        return std::make_shared<DiscogsClients>(DiscogsHosts{"api.discogs.com", IMAGE_HOSTS},
                                                test_transport(ca, routes), 5s, 5s);
    }

    std::unique_ptr<CoverService> make_service()
    {
        return std::make_unique<CoverService>(make_clients(), covers, jobs);
    }

    // The callback holds a reference, so the Seen object has to outlive any delivery that can
    // still happen.
    static CoverService::Deliver into(Seen& seen)
    {
        return [&seen](const QImage& image) { seen.sizes.push_back(image.size()); };
    }

    // Serves `bytes` at `path` once the gate opens.
    void serve_after_gate(const std::string& path, std::string bytes)
    {
        // The handler blocks on a server thread, so the test thread stays free to pump events.
        // Tests wait for request_count() with the gate shut, which relies on requests being
        // counted before their handler finishes.
        images.on_get(path, [this, bytes](const httplib::Request&, httplib::Response& response) {
            gate.wait();
            response.set_content(bytes, "image/jpeg");
        });
    }

    static std::set<std::string> thread_names()
    {
        std::set<std::string> names;
        std::error_code ec;
        // With the error code overload, a system without /proc gives an empty set instead of an
        // exception. Linux keeps at most 15 characters of a thread name, and "morvel-cover-1" has
        // 14.
        for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            names.insert(name);
        }
        return names;
    }

    TempDir dir;
    fs::path covers = dir / "cover_cache";
    TestCa ca;
    TlsServer images{ca, IMAGE_HOSTS};
    TlsServer elsewhere{ca, {"evil.example.com", "www.discogs.com"}};
    Gate gate;
    const std::string jpeg = encode(two_halves(1200, 800), "JPG");
    BackgroundJobs jobs;  // first to go: it waits for what a service left running
};

}  // namespace

TEST_F(CoverServiceTest, OneDownloadServesEveryoneWaitingAtTheirSizes)
{
    serve_after_gate("/r/249504.jpg", jpeg);
    auto service = make_service();
    QObject first, second, small;
    Seen seen_first, seen_second, seen_small;
    const std::string url = "https://i.discogs.com/r/249504.jpg";

    // No events are processed between these calls and the gate is shut, so the second and third
    // requests are sure to find the first download still running.
    service->cover_image(249504, url, 142, &first, into(seen_first));
    service->cover_image(249504, url, 142, &second, into(seen_second));
    service->cover_image(249504, url, 60, &small, into(seen_small));
    EXPECT_TRUE(service->pending(249504));
    ASSERT_TRUE(wait_until([&] { return images.request_count() == 1; }));
    EXPECT_TRUE(seen_first.sizes.empty());  // nothing before the download ends
    gate.open();

    // Once pending clears, the sizes are checked without further waiting, so all deliveries must
    // have been made by then.
    ASSERT_TRUE(wait_until([&] { return !service->pending(249504); }));
    // Sizes derive from the stored 500x333 file: 142 wide gives 94.6, rounded to 95, and 60 wide
    // gives 39.96, rounded to 40.
    EXPECT_EQ(seen_first.sizes, std::vector<QSize>{QSize(142, 95)});
    EXPECT_EQ(seen_second.sizes, std::vector<QSize>{QSize(142, 95)});
    EXPECT_EQ(seen_small.sizes, std::vector<QSize>{QSize(60, 40)});
    EXPECT_TRUE(service->in_memory(249504, 142));
    EXPECT_TRUE(service->in_memory(249504, 60));
    EXPECT_EQ(jpeg_info(read_file(cover_file(covers, 249504))).width, 500);

    const auto requests = images.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::multimap<std::string, std::string> headers = {
        {"Host", "i.discogs.com"}, {"User-Agent", "MorvelVinylLibrary/6.3 (personal vinyl organizer)"}};
    // Comparing the complete header map also fails on any additional header, not just on a wrong
    // value.
    EXPECT_EQ(requests[0].headers, headers);
    if (fs::exists("/proc/self/task")) {
        EXPECT_TRUE(thread_names().count("morvel-cover-1"));
    }
}

TEST_F(CoverServiceTest, CachesServeAtOnceWithoutTheNetwork)
{
    images.respond("/c.jpg", 200, jpeg, "image/jpeg");
    const std::string url = "https://img.discogs.com/c.jpg";
    QObject label;
    Seen seen;
    {
        auto service = make_service();
        service->cover_image(1, url, 142, &label, into(seen));
        ASSERT_TRUE(wait_until([&] { return !seen.sizes.empty(); }));

        // Memory: served inside the call, even with the file gone.
        fs::remove(cover_file(covers, 1));
        // A fresh record, read with no event processing in between, proves that the delivery
        // happens inside the call.
        Seen again;
        service->cover_image(1, url, 142, &label, into(again));
        EXPECT_EQ(again.sizes, std::vector<QSize>{QSize(142, 95)});
        EXPECT_FALSE(service->pending(1));

        // Nothing cached at another size and no file: downloaded again.
        Seen other;
        // Memory is kept per display size, so the 142 px copy does not serve 100 px, and the file
        // it could have been made from was removed above.
        service->cover_image(1, url, 100, &label, into(other));
        EXPECT_TRUE(service->pending(1));
        ASSERT_TRUE(wait_until([&] { return !other.sizes.empty(); }));
        EXPECT_EQ(images.request_count(), 2u);
    }

    // A restart: the file alone serves, with or without an address.
    auto service = make_service();
    Seen from_disk, without_url;
    // The new service starts with empty memory, so both deliveries must come from the file left by
    // the second download. They are checked without pumping events, and the request count stays at
    // 2. At 200 px the height is 200 * 333 / 500 = 133.
    service->cover_image(1, url, 142, &label, into(from_disk));
    service->cover_image(1, "", 200, &label, into(without_url));
    EXPECT_EQ(from_disk.sizes, std::vector<QSize>{QSize(142, 95)});
    EXPECT_EQ(without_url.sizes, std::vector<QSize>{QSize(200, 133)});
    EXPECT_FALSE(service->pending(1));
    EXPECT_EQ(images.request_count(), 2u);
}

TEST_F(CoverServiceTest, DamagedCacheFileIsDeletedAndDownloadedAgain)
{
    images.respond("/d.jpg", 200, jpeg, "image/jpeg");
    fs::create_directories(covers);
    write_file(cover_file(covers, 2), "not a JPEG");
    write_file(cover_file(covers, 3), "not a JPEG either");
    auto service = make_service();
    QObject label;
    Seen seen, unserved;

    // Without an address the damaged file is only deleted.
    service->cover_image(3, "", 142, &label, into(unserved));
    // Checked straight after the call, so the deletion has to happen inside it and not on the
    // pool.
    EXPECT_FALSE(fs::exists(cover_file(covers, 3)));

    service->cover_image(2, "https://i.discogs.com/d.jpg", 142, &label, into(seen));
    ASSERT_TRUE(wait_until([&] { return !seen.sizes.empty(); }));
    EXPECT_EQ(seen.sizes, std::vector<QSize>{QSize(142, 95)});
    EXPECT_EQ(jpeg_info(read_file(cover_file(covers, 2))).width, 500);
    ASSERT_TRUE(wait_until([&] { return !service->pending(3); }));
    EXPECT_TRUE(unserved.sizes.empty());
    // The one request belongs to release 2; release 3 had no address to download from.
    EXPECT_EQ(images.request_count(), 1u);
}

TEST_F(CoverServiceTest, FailedDownloadsShowNothingWriteNothingAndAreTriedAgain)
{
    images.respond("/wide.png", 200, encode(flat(5001, 20), "PNG"), "image/png");
    images.respond("/page.jpg", 200, "<html>maintenance</html>", "text/html");
    images.respond("/gone.jpg", 404, "", "text/plain");
    // Both redirect targets would answer with a perfectly good JPEG, so an empty result shows that
    // the redirect was not followed, not that the target failed.
    images.redirect("/away.jpg", 302, "https://evil.example.com/c.jpg");
    images.redirect("/site.jpg", 301, "https://www.discogs.com/c.jpg");
    elsewhere.respond("/c.jpg", 200, jpeg, "image/jpeg");
    auto service = make_service();
    QObject label;
    Seen seen;

    // Each address gets its own release id, because requests for the same id would join one
    // download and the count of five would not hold.
    const std::pair<std::int64_t, const char*> failing[] = {
        {1, "https://i.discogs.com/wide.png"}, {2, "https://i.discogs.com/page.jpg"},
        {3, "https://i.discogs.com/gone.jpg"}, {4, "https://i.discogs.com/away.jpg"},
        {5, "https://api-img.discogs.com/site.jpg"},
    };
    for (const auto& [id, url] : failing)
        service->cover_image(id, url, 142, &label, into(seen));
    ASSERT_TRUE(wait_until([&] {
        for (const auto& [id, url] : failing)
            if (service->pending(id))
                return false;
        return true;
    }));
    EXPECT_EQ(images.request_count(), 5u);

    // Not Discogs image addresses, nothing cached: no download at all.
    for (const char* url : {"", "http://i.discogs.com/c.jpg", "https://evil.example.com/c.jpg",
                            "https://i.discogs.com:8443/c.jpg"}) {
        // pending() is false right after the call, so these addresses are turned down before
        // anything is queued: an empty one, plain http, a foreign host and an unusual port.
        service->cover_image(9, url, 142, &label, into(seen));
        EXPECT_FALSE(service->pending(9)) << url;
    }
    // Delivers anything still posted, so that the empty result below is not merely a completion
    // waiting its turn.
    QCoreApplication::processEvents();

    EXPECT_TRUE(seen.sizes.empty());
    // Counts connections instead of requests, so even a handshake without a request would show.
    EXPECT_EQ(elsewhere.connection_count(), 0);
    // Passes when the folder is missing and when it exists but is empty; what matters is that no
    // file was left behind.
    EXPECT_FALSE(fs::exists(covers) && !fs::is_empty(covers));

    // The next drawing tries again.
    service->cover_image(1, "https://i.discogs.com/wide.png", 142, &label, into(seen));
    // A failure is not remembered: the same id and address start a new download, which becomes the
    // sixth request.
    EXPECT_TRUE(service->pending(1));
    ASSERT_TRUE(wait_until([&] { return !service->pending(1); }));
    EXPECT_EQ(images.request_count(), 6u);
}

TEST_F(CoverServiceTest, ReceiverGoneBeforeTheDownloadEndsIsSkipped)
{
    serve_after_gate("/e.jpg", jpeg);
    auto service = make_service();
    auto closed = std::make_unique<QObject>();
    QObject open;
    Seen seen_closed, seen_open;
    const std::string url = "https://i.discogs.com/e.jpg";
    service->cover_image(4, url, 142, closed.get(), into(seen_closed));
    service->cover_image(4, url, 142, &open, into(seen_open));
    // The receiver that started the download goes while the gate is still shut. The download must
    // carry on for the other one, and the callback of the destroyed object must not run.
    closed.reset();
    gate.open();
    ASSERT_TRUE(wait_until([&] { return !seen_open.sizes.empty(); }));
    EXPECT_TRUE(seen_closed.sizes.empty());
    EXPECT_EQ(images.request_count(), 1u);
}

TEST_F(CoverServiceTest, ShutDownDropsQueuedDownloadsAndLateCompletions)
{
    for (const char* path : {"/1.jpg", "/2.jpg", "/3.jpg", "/4.jpg"})
        serve_after_gate(path, jpeg);
    auto service = make_service();
    QObject label;
    Seen seen;
    for (int id = 1; id <= 4; ++id)
        service->cover_image(id, "https://i.discogs.com/" + std::to_string(id) + ".jpg", 142, &label, into(seen));

    // Three run at once on threads of their own; the fourth waits.
    ASSERT_TRUE(wait_until([&] { return images.request_count() == 3; }));
    if (fs::exists("/proc/self/task")) {
        const std::set<std::string> names = thread_names();
        for (const char* name : {"morvel-cover-1", "morvel-cover-2", "morvel-cover-3"})
            EXPECT_TRUE(names.count(name)) << name;
        EXPECT_FALSE(names.count("morvel-cover-4"));
    }

    // The order matters: shutting down before the gate opens makes the three running downloads
    // finish late and leaves the fourth still in the queue to be dropped.
    service->shut_down();
    gate.open();
    ASSERT_TRUE(service->pool()->waitForDone(15000));
    // waitForDone does not run the event loop, so completions posted by the pool are processed
    // only here, where they must be ignored and leave nothing in memory.
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.sizes.empty());
    EXPECT_FALSE(service->in_memory(1, 142));
    EXPECT_EQ(images.request_count(), 3u);
    for (const auto& request : images.requests())
        EXPECT_NE(request.path, "/4.jpg");
    EXPECT_FALSE(fs::exists(cover_file(covers, 4)));
}

TEST_F(CoverServiceTest, ShutDownStopsTheRunningDownloads)
{
    // The gate holds the answer for good, and the client would wait a minute for it: the
    // download ends only because the close stops it, and stores nothing.
    serve_after_gate("/held.jpg", jpeg);
    std::map<std::string, std::string> routes;
    for (const auto& host : IMAGE_HOSTS)
        routes[host + ":443"] = images.address();
    CoverService service(std::make_shared<DiscogsClients>(DiscogsHosts{"api.discogs.com", IMAGE_HOSTS},
                                                          test_transport(ca, routes), 60s, 60s),
                         covers, jobs);
    QObject label;
    Seen seen;
    service.cover_image(8, "https://i.discogs.com/held.jpg", 142, &label, into(seen));
    ASSERT_TRUE(wait_until([&] { return images.request_count() == 1; }));

    service.shut_down();
    ASSERT_TRUE(service.pool()->waitForDone(20000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.sizes.empty());
    EXPECT_FALSE(fs::exists(cover_file(covers, 8)));
}

TEST_F(CoverServiceTest, DestroyedWhileDownloadingDoesNotWait)
{
    serve_after_gate("/f.jpg", jpeg);
    auto service = make_service();
    QObject label;
    Seen seen;
    service->cover_image(6, "https://i.discogs.com/f.jpg", 142, &label, into(seen));
    ASSERT_TRUE(wait_until([&] { return images.request_count() == 1; }));

    // The gate still holds the download: returning at all shows that nothing waited for it.
    const QPointer<QThreadPool> pool(service->pool());
    service.reset();
    // The pool must outlive the service here, since its thread is still inside the download.
    EXPECT_FALSE(pool.isNull());

    // The running download still finishes its file; nobody is told. The pool goes once
    // its download has ended.
    gate.open();
    ASSERT_TRUE(wait_until([&] { return pool.isNull(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(fs::exists(cover_file(covers, 6)));
    EXPECT_TRUE(seen.sizes.empty());
}

// ---- Built without libvips ------------------------------------------------------------------

TEST(CoversOff, NothingIsStoredDownloadedOrShown)
{
    ensure_core_app();
    if (covers_available())
        GTEST_SKIP() << "built with libvips: covers are on";
    TempDir dir;
    TestCa ca;
    TlsServer images{ca, IMAGE_HOSTS};
    images.respond("/c.jpg", 200, encode(two_halves(300, 300), "JPG"), "image/jpeg");
    std::map<std::string, std::string> routes;
    for (const auto& host : IMAGE_HOSTS)
        routes[host + ":443"] = images.address();
    auto clients = std::make_shared<DiscogsClients>(DiscogsHosts{"api.discogs.com", IMAGE_HOSTS},
                                                    test_transport(ca, routes), 5s, 5s);
    const std::string jpeg = encode(two_halves(300, 300), "JPG");
    const fs::path covers = dir / "cover_cache";

    EXPECT_THROW(store_cover(jpeg, covers, 1), std::runtime_error);
    EXPECT_THROW(download_cover(*clients, "https://i.discogs.com/c.jpg", covers, 1), std::runtime_error);
    EXPECT_FALSE(fs::exists(covers));

    fs::create_directories(covers);
    write_file(cover_file(covers, 2), jpeg);
    EXPECT_FALSE(load_cover(cover_file(covers, 2), 142));

    BackgroundJobs jobs;
    CoverService service(clients, covers, jobs);
    QObject label;
    int shown = 0;
    for (std::int64_t id : {1, 2})
        service.cover_image(id, "https://i.discogs.com/c.jpg", 142, &label, [&](const QImage&) { ++shown; });
    EXPECT_FALSE(service.pending(1));
    EXPECT_TRUE(service.pool()->waitForDone(15000));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(images.connection_count(), 0);
    EXPECT_TRUE(fs::exists(cover_file(covers, 2)));  // a cache file is left alone
}
