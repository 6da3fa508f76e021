// How long the event loop stalls while the spreadsheet's long passes run, on a generated
// collection (100,000 tracks by default, as csv_bench builds it): the import's preview of
// the export of every track (every row "in library"), the preview of a file of about
// 100 MB, and the export itself. Each is measured the old way, called on the event
// thread, and the way the windows run it now, on a background job with its own read-only
// connection while a 1 ms timer ticks on the event thread. Prints the longest gap between
// two ticks (the stall) and the pass's own time; then the time of the confirm step, which
// stores every row of the export into an empty library in one transaction.
//
//   csv_stall [--tracks=100000] [--big-mb=100] [--dir=<folder for the files>]

#include "app/collection_sheet.h"
#include "app/sheet_jobs.h"
#include "library/generated_collection.h"
#include "platform/background_jobs.h"
#include "store/crate_store.h"
#include "store/csv.h"
#include "store/database.h"
#include "store/track_store.h"

#include <SQLiteCpp/Database.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using StallClock = std::chrono::steady_clock;

namespace {

const char* stall_option(int argc, char** argv, const char* name)
{
    const std::size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=')
            return argv[i] + n + 1;
    return nullptr;
}

struct Stall {
    double longest_ms = 0;
    double total_ms = 0;
};

// Runs the event loop with a 1 ms timer until `start(done)` has called done; the longest
// gap between two ticks (or between the start and the first tick, and the last tick and
// the end).
Stall measure(const std::function<void(std::function<void()> done)>& start)
{
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(1);
    auto last = StallClock::now();
    double longest = 0;
    const auto note = [&] {
        const auto now = StallClock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    };
    QObject::connect(&tick, &QTimer::timeout, note);
    tick.start();
    const auto began = StallClock::now();
    bool finished = false;
    QTimer::singleShot(0, [&] {
        note();
        start([&] {
            finished = true;
            loop.quit();
        });
    });
    if (!finished)
        loop.exec();
    note();
    return {longest, std::chrono::duration<double, std::milli>(StallClock::now() - began).count()};
}

void print(const char* what, const Stall& before, const Stall& after)
{
    std::printf("%-44s on the event thread: stall %7.1f ms | on a job: stall %5.1f ms (pass %7.1f ms)\n", what,
                before.longest_ms, after.longest_ms, after.total_ms);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int tracks = stall_option(argc, argv, "--tracks") ? std::atoi(stall_option(argc, argv, "--tracks")) : 100000;
    const int big_mb = stall_option(argc, argv, "--big-mb") ? std::atoi(stall_option(argc, argv, "--big-mb")) : 100;
    const fs::path dir = stall_option(argc, argv, "--dir")
                             ? fs::path(stall_option(argc, argv, "--dir"))
                             : fs::temp_directory_path() / ("csv_stall_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "vinyl.db";
    fs::remove(path);
    auto db = database_connect(path);
    generate_collection(*db, {tracks, 36, 0.1, 15000});
    TrackStore store(db.get());
    CrateStore crates(db.get());
    std::vector<std::int64_t> ids;
    {
        const auto listing = store.load_library();
        for (const int row : listing->library_order())
            ids.push_back(listing->id(row));
    }
    const QString file = QString::fromStdString((dir / "export.csv").string());
    const QString big = QString::fromStdString((dir / "big.csv").string());
    {
        std::ofstream out(big.toStdString(), std::ios::binary);
        std::string text;
        csv::append_row(text, {std::begin(sheet::EXPORT_COLUMNS), std::end(sheet::EXPORT_COLUMNS)});
        const std::string note(2000, 'n');
        for (int i = 0; static_cast<std::int64_t>(text.size()) < static_cast<std::int64_t>(big_mb) * 1'000'000; ++i)
            csv::append_row(text, {"", "Artist " + std::to_string(i % 977), "Album " + std::to_string(i / 8), "", "",
                                   "", "", "A" + std::to_string(i % 8), "Title " + std::to_string(i), "120.5",
                                   "A minor", "45", "Shelf 3", "House", note, ""});
        out << text;
    }
    std::printf("%d tracks; the big file: %.1f MB\n", tracks, fs::file_size(big.toStdString()) / 1e6);
    BackgroundJobs jobs;
    QObject receiver;

    const Stall export_before = measure([&](std::function<void()> done) {
        sheet::export_tracks(store, crates, ids, file);
        done();
    });
    const Stall export_after = measure([&](std::function<void()> done) {
        sheet::ExportJob job;
        job.database = path;
        job.track_ids = ids;
        job.file = file;
        job.done = [done](int) { done(); };
        job.refused = [done](const sheet::ProblemInfo&) { done(); };
        job.failed = [done](const QString&) { done(); };
        job.progress = [](std::int64_t, std::int64_t) {};
        sheet::start_export(jobs, &receiver, std::move(job));
    });
    std::printf("the export file: %.1f MB\n", fs::file_size(file.toStdString()) / 1e6);
    const auto preview_of = [&](const QString& csv) {
        const Stall before = measure([&](std::function<void()> done) {
            sheet::preview_file(csv, store);
            done();
        });
        const Stall after = measure([&](std::function<void()> done) {
            sheet::PreviewJob job;
            job.database = path;
            job.file = csv;
            job.done = [done](sheet::Preview) { done(); };
            job.failed = [done](const QString&) { done(); };
            job.progress = [](std::int64_t, std::int64_t) {};
            sheet::start_preview(jobs, &receiver, std::move(job));
        });
        return std::make_pair(before, after);
    };
    const auto [rows_before, rows_after] = preview_of(file);
    const auto [big_before, big_after] = preview_of(big);
    print("preview of the 100,000-row export", rows_before, rows_after);
    print("preview of the 100 MB file", big_before, big_after);
    print("export of every track", export_before, export_after);
    // The confirm step, which stays on the event thread: the export stored into an empty library.
    {
        const fs::path empty_path = dir / "empty.db";
        auto empty_db = database_connect(empty_path);
        TrackStore empty(empty_db.get());
        const sheet::Preview preview = sheet::preview_file(file, empty);
        const auto began = StallClock::now();
        const sheet::NewRows rows = sheet::read_new_rows(preview, empty);
        const auto read = StallClock::now();
        const std::size_t stored = sheet::store_rows(rows, empty).size();
        const auto end = StallClock::now();
        std::printf("%-44s read again %7.1f ms (on a job) | stored %7.1f ms on the event thread (%zu tracks)\n",
                    "confirm: every row stored as new", std::chrono::duration<double, std::milli>(read - began).count(),
                    std::chrono::duration<double, std::milli>(end - read).count(), stored);
    }
    jobs.wait(std::chrono::seconds(10));
    fs::remove_all(dir);
    return 0;
}
