// Times the cover pipeline on a generated 3000 x 3000 JPEG: storing it (header check,
// shrink to 500, JPEG at quality 85) against vipsthumbnail doing the same as a process,
// reading the cache file back at the display size, and refusing a 6000 x 6000 image.
// Figures are printed, never checked.
//
// Usage: covers_bench [--runs=N]   (N timed runs per figure, median shown; default 7)

#include "discogs/covers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if MORVEL_HAVE_VIPS
#include <vips/vips8>
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Median wall time in milliseconds of `runs` calls, after one untimed warm-up call.
double median_ms(int runs, const std::function<void()>& work)
{
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::string encode_jpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes.toStdString();
}

// A photo-like picture: soft gradients, rings and a little grain, so that it neither
// compresses to nothing nor is pure noise.
QImage textured(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    unsigned seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int grain = static_cast<int>((seed >> 16) & 31) - 16;
            const double dx = x - width * 0.4, dy = y - height * 0.6;
            const double ring = std::sin(std::sqrt(dx * dx + dy * dy) / 9.0) * 60.0;
            const int r = std::clamp(static_cast<int>(x * 200.0 / width + ring) + grain, 0, 255);
            const int g = std::clamp(static_cast<int>(y * 180.0 / height - ring / 2) + 40 + grain, 0, 255);
            const int b = std::clamp(static_cast<int>(128 + std::sin((x + y) / 37.0) * 90) + grain, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 7;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--runs=", 0) == 0) {
            runs = std::max(1, std::stoi(arg.substr(7)));
        } else {
            std::fprintf(stderr, "usage: %s [--runs=N]\n", argv[0]);
            return 2;
        }
    }
    std::string command;
    for (int i = 0; i < argc; ++i)
        command += (i ? " " : "") + std::string(argv[i]);

    if (!covers_available()) {
        std::printf("Covers are off in this build (no libvips): nothing to time.\n");
        return 0;
    }

    QTemporaryDir temp;
    const fs::path dir = temp.path().toStdString();
    const fs::path cache = dir / "cover_cache";

    const auto made = Clock::now();
    const std::string source = encode_jpeg(textured(3000, 3000), 90);
    QImage flat(6000, 6000, QImage::Format_RGB32);
    flat.fill(qRgb(30, 30, 30));
    const std::string huge = encode_jpeg(flat, 90);  // one colour: small bytes, huge image
    const fs::path source_file = dir / "source.jpg";
    write_file(source_file, source);
    const double making = std::chrono::duration<double>(Clock::now() - made).count();

    std::printf("Cover benchmark: median of %d runs after one warm-up\n", runs);
    std::printf("  source: 3000 x 3000 JPEG, %.2f MB; oversized: 6000 x 6000 JPEG, %.1f kB (made in %.1f s)\n\n",
                source.size() / 1e6, huge.size() / 1e3, making);

    // (a) store_cover on the downloaded bytes.
    const double store = median_ms(runs, [&] { store_cover(source, cache, 1); });
    std::printf("  store_cover (check, shrink to 500, JPEG Q85)      %8.1f ms\n", store);

    // (b) vipsthumbnail as a process, same box and quality.
    QString tool = QString::fromUtf8(MORVEL_VIPSTHUMBNAIL);
    if (tool.isEmpty())
        tool = QStandardPaths::findExecutable("vipsthumbnail");
    double process = 0;
    if (!tool.isEmpty()) {
        const QString out = QString::fromStdString((dir / "vt.jpg").string()) + "[Q=85,strip,interlace=false]";
        const QStringList args = {QString::fromStdString(source_file.string()), "--size", "500x500", "-o", out};
        bool ok = true;
        process = median_ms(runs, [&] {
            QProcess p;
            p.start(tool, args);
            ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && ok;
        });
        std::printf("  vipsthumbnail process (same output)               %8.1f ms%s\n", process,
                    ok ? "" : "  (FAILED RUNS)");
        std::printf("  ratio store_cover / vipsthumbnail                 %8.2f    (target <= 1.3)\n",
                    store / process);
    } else {
        std::printf("  vipsthumbnail: not found (install libvips-tools)\n");
    }

#if MORVEL_HAVE_VIPS
    // The thumbnail alone in this process: the process start-up is what differs.
    const fs::path inproc = dir / "inproc.jpg";
    const double in_process = median_ms(runs, [&] {
        vips::VImage::thumbnail(source_file.c_str(), 500, vips::VImage::option()->set("height", 500))
            .jpegsave(inproc.c_str(), vips::VImage::option()->set("Q", 85)->set("strip", true));
    });
    std::printf("  same thumbnail in-process (file to file)          %8.1f ms\n", in_process);
#endif

    // (c) the cache file at the display size.
    const fs::path cached = cover_file(cache, 1);
    bool loaded = true;
    const double load = median_ms(std::max(runs, 21), [&] { loaded = load_cover(cached, 142).has_value() && loaded; });
    std::printf("  load_cover at 142 px from the disk cache          %8.2f ms%s (target <= 10 ms)\n", load,
                loaded ? "" : "  (FAILED)");

    // (d) refusing an image over 5000 px.
    bool refused = true;
    const double refuse = median_ms(std::max(runs, 21), [&] {
        try {
            store_cover(huge, cache, 2);
            refused = false;
        } catch (const std::runtime_error&) {
        }
    });
    std::printf("  6000 x 6000 refused                               %8.2f ms%s (target <= 5 ms)\n", refuse,
                refused ? "" : "  (NOT REFUSED)");

    std::printf("\nSummary: store %.1f ms, vipsthumbnail %.1f ms, ratio %.2f; load %.2f ms; refuse %.2f ms\n", store,
                process, process > 0 ? store / process : 0.0, load, refuse);
    std::printf("Command: %s\n", command.c_str());
    return 0;
}
