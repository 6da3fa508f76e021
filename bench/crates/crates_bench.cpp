// Crates on a generated collection whose records have eight tracks each: opening a crate of 500 records (its records with
// their tracks, as a page lists them, and its pull list in shelf order), and adding
// 100 records to a crate in one transaction. Each is run --runs times on a fresh
// crate; prints the medians and the figure each is held to.
//
//   crates_bench [--tracks=100000] [--runs=9] [--dir=<folder for the file>]

#include "crates/shelved_records.h"
#include "library/generated_collection.h"
#include "store/crate_store.h"
#include "store/database.h"
#include "store/records.h"
#include "store/track_store.h"
#include "support/measure.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench_tool::ms_of;
using bench_tool::median;
using bench_tool::option;

}  // namespace

int main(int argc, char** argv)
{
    const int tracks = option(argc, argv, "--tracks") ? std::atoi(option(argc, argv, "--tracks")) : 100000;
    const int runs = option(argc, argv, "--runs") ? std::atoi(option(argc, argv, "--runs")) : 9;
    const fs::path dir = option(argc, argv, "--dir") ? fs::path(option(argc, argv, "--dir"))
                                                     : fs::temp_directory_path() /
                                                           ("crates_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "vinyl.db";
    fs::remove(path);
    auto db = database_connect(path);
    generate_collection(*db, {tracks, 35, 0.1, 2000});
    std::mt19937 random(35);
    TrackStore store(db.get());
    const std::vector<records::Group> groups = shelve_records(*db, random);
    std::printf("%d tracks in %zu records\n", tracks, groups.size());
    if (groups.size() < 600) {
        std::fprintf(stderr, "too few records for a crate of 500 and 100 more\n");
        return 1;
    }

    CrateStore crates(db.get());
    std::vector<double> open_ms, pull_ms, add_ms;
    for (int run = 0; run < runs + 1; ++run) {  // the first round warms the caches
        std::vector<records::Group> picked;
        std::sample(groups.begin(), groups.end(), std::back_inserter(picked), 600, random);
        std::shuffle(picked.begin(), picked.end(), random);
        std::vector<std::string> first500, next100;
        for (std::size_t i = 0; i < picked.size(); ++i)
            (i < 500 ? first500 : next100).push_back(picked[i].key);
        const std::int64_t crate = crates.create(QString::fromStdString("Crate " + std::to_string(run)));
        crates.add_records(crate, first500);
        std::size_t listed = 0;
        const double open = ms_of([&] { listed = crates.records(crate).size(); });
        const double pull = ms_of([&] { listed += crates.pull_list(crate).size(); });
        int added = 0;
        const double add = ms_of([&] { added = crates.add_records(crate, next100); });
        if (listed != 1000 || added != 100) {
            std::fprintf(stderr, "unexpected: listed %zu, added %d\n", listed, added);
            return 1;
        }
        if (run > 0) {
            open_ms.push_back(open);
            pull_ms.push_back(pull);
            add_ms.push_back(add);
        }
        crates.remove(crate);
    }
    std::printf("open a crate of 500 records (records with their tracks): %.2f ms median (held to 50 ms)\n",
                median(open_ms));
    std::printf("its pull list in shelf order:                            %.2f ms median (held to 50 ms)\n",
                median(pull_ms));
    std::printf("add 100 records in one transaction:                      %.2f ms median (held to 20 ms)\n",
                median(add_ms));
    db.reset();
    if (!option(argc, argv, "--dir"))
        fs::remove_all(dir);
    return median(open_ms) <= 50 && median(pull_ms) <= 50 && median(add_ms) <= 20 ? 0 : 2;
}
