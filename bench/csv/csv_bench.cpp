// The collection as a spreadsheet on a generated collection (100,000 tracks by default,
// records of eight tracks with a release document for one track in ten, keys for two
// tracks in three, locations, and 50 crates): the CSV export of every track in library
// order, and the import's preview of that file into the same library (every row "in
// library") and into an empty one (every row new). Then the preview of a file of about
// 100 MB (rows with long notes), with the resident memory it added at its peak. Prints
// the medians of --runs runs and the figures each is held to.
//
//   csv_bench [--tracks=100000] [--runs=5] [--big-mb=100] [--dir=<folder for the files>]

#include "app/collection_sheet.h"
#include "crates/shelved_records.h"
#include "library/generated_collection.h"
#include "store/crate_store.h"
#include "store/csv.h"
#include "store/database.h"
#include "store/track_store.h"
#include "support/measure.h"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench_tool::ms_of;
using bench_tool::median;
using bench_tool::option;

// The resident set now, in MiB (from /proc/self/statm).
double resident_mib()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peak_mib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int tracks = option(argc, argv, "--tracks") ? std::atoi(option(argc, argv, "--tracks")) : 100000;
    const int runs = option(argc, argv, "--runs") ? std::atoi(option(argc, argv, "--runs")) : 5;
    const int big_mb = option(argc, argv, "--big-mb") ? std::atoi(option(argc, argv, "--big-mb")) : 100;
    const fs::path dir = option(argc, argv, "--dir") ? fs::path(option(argc, argv, "--dir"))
                                                     : fs::temp_directory_path() /
                                                           ("csv_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "vinyl.db";
    const fs::path empty_path = dir / "empty.db";
    fs::remove(path);
    fs::remove(empty_path);
    auto db = database_connect(path);
    generate_collection(*db, {tracks, 36, std::getenv("CSV_BENCH_SHARE") ? std::atof(std::getenv("CSV_BENCH_SHARE")) : 0.1, 15000});
    std::mt19937 random(36);
    const std::vector<records::Group> groups = shelve_records(*db, random);
    TrackStore store(db.get());
    CrateStore crates(db.get());
    {
        db->exec("BEGIN");
        SQLite::Statement key(*db, "INSERT INTO track_keys (track_id, key) VALUES (?, ?)");
        for (int id = 1; id <= tracks; ++id) {
            if (id % 3 == 0)
                continue;
            key.reset();
            key.bind(1, id);
            key.bind(2, id % 24);
            key.exec();
        }
        db->exec("COMMIT");
        for (int c = 0; c < 50; ++c) {
            const std::int64_t crate = crates.create(QStringLiteral("Crate %1").arg(c));
            std::vector<std::string> keys;
            for (std::size_t g = static_cast<std::size_t>(c); g < groups.size(); g += 97)
                keys.push_back(groups[g].key);
            crates.add_records(crate, keys);
        }
    }
    std::vector<std::int64_t> ids;
    {
        const auto listing = store.load_library();
        for (const int row : listing->library_order())
            ids.push_back(listing->id(row));
    }
    std::printf("%d tracks in %zu records, %d runs\n", tracks, groups.size(), runs);

    const QString file = QString::fromStdString((dir / "export.csv").string());
    std::vector<double> exports, previews_held, previews_new;
    auto empty_db = database_connect(empty_path);
    TrackStore empty(empty_db.get());
    for (int r = 0; r < runs; ++r)
        exports.push_back(ms_of([&] { sheet::export_tracks(store, crates, ids, file); }));
    std::int64_t held = 0, fresh = 0;
    for (int r = 0; r < runs; ++r) {
        previews_held.push_back(ms_of([&] { held = sheet::preview_file(file, store).in_library; }));
        previews_new.push_back(ms_of([&] { fresh = sheet::preview_file(file, empty).fresh; }));
    }
    std::printf("export of %zu tracks (%.1f MB):          %8.1f ms   (target 1000 ms)\n", ids.size(),
                fs::file_size(file.toStdString()) / 1e6, median(exports));
    std::printf("preview, every row in the library (%lld): %8.1f ms   (target 2000 ms)\n",
                static_cast<long long>(held), median(previews_held));
    std::printf("preview into an empty library (%lld new): %8.1f ms   (target 2000 ms)\n",
                static_cast<long long>(fresh), median(previews_new));

    // A file of about big_mb MB: rows with a 2,000-byte note.
    const QString big = QString::fromStdString((dir / "big.csv").string());
    {
        std::ofstream out(big.toStdString(), std::ios::binary);
        std::string text;
        csv::append_row(text, {std::begin(sheet::EXPORT_COLUMNS), std::end(sheet::EXPORT_COLUMNS)});
        const std::string note(2000, 'n');
        std::int64_t written = 0;
        for (int i = 0; written < static_cast<std::int64_t>(big_mb) * 1'000'000; ++i) {
            std::string row;
            csv::append_row(row, {"", "Artist " + std::to_string(i % 977), "Album " + std::to_string(i / 8), "", "", "",
                                  "", "A" + std::to_string(i % 8), "Title " + std::to_string(i), "120.5", "A minor",
                                  "45", "Shelf 3", "House", note, ""});
            text += row;
            if (text.size() > (1 << 20)) {
                out << text;
                written += static_cast<std::int64_t>(text.size());
                text.clear();
            }
        }
        out << text;
    }
    const double before = resident_mib();
    const double peak_before = peak_mib();
    sheet::Preview preview;
    const double big_ms = ms_of([&] { preview = sheet::preview_file(big, empty); });
    std::printf("preview of a %.0f MB file (%lld rows):   %8.1f ms; resident %.0f -> %.0f MiB, peak %.0f -> %.0f MiB\n",
                fs::file_size(big.toStdString()) / 1e6, static_cast<long long>(preview.total), big_ms, before,
                resident_mib(), peak_before, peak_mib());
    fs::remove_all(dir);
    return 0;
}
