// Export and import of a large generated collection against the reference: the
// sqlite3 command-line program copying the same file with ".backup", run as a
// process. Each measurement runs ours and the reference in turn, after one warm-up
// round; prints the medians, our time over the reference, and the ratio each is held
// to with its reason: an import makes two validated copies where the reference makes one.
//
//   transfer_bench [--tracks=100000] [--runs=5] [--dir=<folder for the files>]
//
// Needs the sqlite3 program on PATH (scripts/install-deps.sh installs it).

#include "library/generated_collection.h"
#include "store/database.h"
#include "store/transfer.h"
#include "support/measure.h"

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench_tool::median;

double seconds_of(const std::function<void()>& f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// sqlite3 <from> ".backup <to>", as a process; exits on failure.
void cli_backup(const fs::path& from, const fs::path& to)
{
    const std::string db = from.string();
    const std::string command = ".backup '" + to.string() + "'";
    char* argv[] = {const_cast<char*>("sqlite3"), const_cast<char*>(db.c_str()), const_cast<char*>(command.c_str()),
                    nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "sqlite3", nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot run sqlite3; install it (apt-get install sqlite3)\n");
        std::exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "sqlite3 .backup failed\n");
        std::exit(1);
    }
}

struct Pair {
    std::vector<double> ours, reference;
};

// One warm-up round, then `runs` rounds of ours and the reference in turn (which one
// goes first alternates); `reset` runs untimed before each timed call.
Pair compare(int runs, const std::function<void()>& reset, const std::function<void()>& ours,
             const std::function<void()>& reference)
{
    Pair p;
    reset();
    ours();
    reset();
    reference();
    for (int i = 0; i < runs; ++i) {
        auto run_ours = [&] {
            reset();
            p.ours.push_back(seconds_of(ours));
        };
        auto run_reference = [&] {
            reset();
            p.reference.push_back(seconds_of(reference));
        };
        if (i % 2 == 0) {
            run_ours();
            run_reference();
        } else {
            run_reference();
            run_ours();
        }
    }
    return p;
}

// `target` is the ratio the operation is held to and `why` the reason for it.
void print(const char* what, const Pair& p, double target, const char* why)
{
    const double ours = median(p.ours), reference = median(p.reference);
    std::printf("%-7s ours %8.1f ms   sqlite3 .backup %8.1f ms   ratio %.2f (target <= %.2f: %s)\n", what,
                ours * 1000, reference * 1000, ours / reference, target, why);
}

}  // namespace

int main(int argc, char** argv)
{
    int tracks = 100000;
    int runs = 5;
    fs::path dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--tracks=", 9) == 0)
            tracks = std::atoi(argv[i] + 9);
        else if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--dir=", 6) == 0)
            dir = argv[i] + 6;
    }
    const bool own_dir = dir.empty();
    if (own_dir) {
        std::string name = (fs::temp_directory_path() / "morvel_transfer_bench_XXXXXX").string();
        if (!::mkdtemp(name.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        dir = name;
    }
    fs::create_directories(dir);
    const fs::path live_path = dir / "data" / "vinyl.db";
    const fs::path backups = dir / "data" / "backups";
    const fs::path source = dir / "source.db";
    const fs::path target = dir / "out" / "export.db";
    const fs::path cli_copy = dir / "out" / "cli_copy.db";
    fs::create_directories(dir / "out");

    std::unique_ptr<SQLite::Database> live = database_connect(live_path);
    if (live->execAndGet("SELECT count(*) FROM tracks").getInt() == 0) {
        std::printf("generating %d tracks...\n", tracks);
        generate_collection(*live, {.tracks = tracks, .seed = 2024, .release_share = 0.1, .release_bytes = 15000});
    }
    export_database(*live, live_path, source);  // the file to import: a copy of the same collection
    std::printf("collection: %d tracks, %.1f MB, %d timed runs each\n",
                live->execAndGet("SELECT count(*) FROM tracks").getInt(),
                static_cast<double>(fs::file_size(live_path)) / 1e6, runs);

    auto clear_outputs = [&] {
        std::error_code ec;
        fs::remove(target, ec);
        fs::remove(cli_copy, ec);
        fs::remove_all(backups, ec);
    };

    const Pair exports = compare(
        runs, clear_outputs, [&] { export_database(*live, live_path, target); },
        [&] { cli_backup(live_path, cli_copy); });
    const Pair imports = compare(
        runs, clear_outputs, [&] { import_database(live, live_path, backups, source); },
        [&] { cli_backup(source, cli_copy); });

    print("export", exports, 1.20, "one validated copy");
    // The import copies the chosen file into a staged file and the live collection into
    // its dated backup, and validates both before the swap: two validated copies, each
    // held to the export's 1.20, and the reopening of the imported file.
    print("import", imports, 3.00, "two validated copies by design, the staged file and the dated backup");
    std::printf("reproduce: %s --tracks=%d --runs=%d%s\n", argv[0], tracks, runs,
                own_dir ? "" : (" --dir=" + dir.string()).c_str());

    live.reset();
    clear_outputs();
    if (own_dir)
        fs::remove_all(dir);
    return 0;
}
