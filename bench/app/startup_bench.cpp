// Start-up to the painted library: the program started on a generated collection and
// on an empty one, in the same run, each timed from the start of a new process to the
// first paint of the library's table body. Prints the medians and their ratios.
//
// Before the timed starts the program runs once on each home and is closed as a user
// closes it, so that it finds what a previous run left (its listing snapshot). The
// generated collection is also started without that snapshot (start_up/full_changed),
// as the first start after another program changed the file.
//
//   QT_QPA_PLATFORM=offscreen startup_bench [--tracks=100000] [--homes=DIR] [benchmark flags]
//
// --homes=DIR keeps the two home folders in DIR (made when missing), so that a profiler
// can start the child on them: startup_bench --child=DIR/full.
//
// Each start runs this executable again as a child that does what the program's main()
// does (the Qt application, the window with its database, shell and library page, the
// window shown, the event loop) and, at the first paint of the table body, writes the
// number of listed rows to its output and ends. The database file is in the system's
// cache after the first start, as it is on a machine where the program ran before.

#include "app/app_environment.h"
#include "app/vinyl_app.h"
#include "library/generated_collection.h"
#include "library/silent_dialogs.h"
#include "pages/library/library_model.h"
#include "pages/library/library_page.h"
#include "pages/library/library_view.h"
#include "app/startup.h"
#include "store/database.h"
#include "store/listing_snapshot.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include "support/child_output.h"
#include "support/median_reporter.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

AppEnvironment environment(const std::filesystem::path& home)
{
    AppEnvironment env;
    env.home_dir = home;
    env.dialogs = std::make_shared<SilentDialogs>();
    env.update_host = "updates.invalid";
    env.start_up_update_check = false;
    return env;
}

// The child: the program's start, up to the first paint of the library's rows.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(LibraryModel* model) : model_(model) {}
    int rows_painted = -1;  // the rows listed at the first paint

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            rows_painted = model_->rowCount();
            const bool result = QObject::eventFilter(watched, event);
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            return result;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    LibraryModel* model_;
    bool done_ = false;
};

// `close`: the window is then closed as the user closes it, before the child ends.
int run_child(int argc, char** argv, const char* home, bool close)
{
    QApplication qapp(argc, argv);
    std::unique_ptr<VinylApp> app = start_application(environment(home));
    if (!app)
        return 1;
    LibraryPage* page = app->page<LibraryPage>();
    if (!page)
        return 1;
    PaintWatch watch(page->findChild<LibraryModel*>("library_model"));
    page->findChild<LibraryView*>("library_view")->viewport()->installEventFilter(&watch);
    app->show();
    qapp.exec();
    if (close)
        app->close();
    std::printf("%d\n", watch.rows_painted);
    std::fflush(stdout);
    std::_Exit(0);
}

std::string self_path;
std::map<std::string, std::pair<std::string, int>> homes;  // name -> home folder, tracks

// Runs one child on `home`; returns the rows it listed, or -1.
int start_child(const std::string& home, bool closing = false)
{
    const ChildOutput child = spawn_and_read({self_path, (closing ? "--closing-child=" : "--child=") + home}, true);
    return child.text.empty() ? -1 : std::atoi(child.text.c_str());
}

// `without_snapshot`: the listing the last run kept is removed before each start.
void start_up(benchmark::State& state, const char* name, bool without_snapshot)
{
    const auto& [home, tracks] = homes.at(name);
    const auto snapshot = ListingSnapshot::path_in(environment(home).resolved_data_dir());
    int rows = -1;
    for (auto _ : state) {
        if (without_snapshot)
            std::filesystem::remove(snapshot);
        const auto start = std::chrono::steady_clock::now();
        rows = start_child(home);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (rows != tracks) {
            state.SkipWithError("the library was not painted with every track");
            break;
        }
    }
    state.counters["rows"] = rows;
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int tracks = 100000;
    std::string kept_homes;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--homes=", 8) == 0)
            kept_homes = argv[i] + 8;
        if (std::strncmp(argv[i], "--child=", 8) == 0)
            return run_child(argc, argv, argv[i] + 8, false);
        if (std::strncmp(argv[i], "--closing-child=", 16) == 0)
            return run_child(argc, argv, argv[i] + 16, true);
        if (std::strncmp(argv[i], "--tracks=", 9) == 0)
            tracks = std::atoi(argv[i] + 9);
    }
    self_path = std::filesystem::canonical("/proc/self/exe").string();
    QCoreApplication core(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir full, empty;
    const struct {
        const char* name;
        QTemporaryDir& dir;
        int tracks;
    } starts[] = {{"start_up/empty", empty, 0}, {"start_up/full", full, tracks}};
    for (const auto& s : starts) {
        const std::filesystem::path home = kept_homes.empty()
                                               ? std::filesystem::path(s.dir.path().toStdString())
                                               : std::filesystem::path(kept_homes) / (s.tracks > 0 ? "full" : "empty");
        const auto data_dir = environment(home).resolved_data_dir();
        const bool made = std::filesystem::exists(data_dir / "vinyl.db");
        std::filesystem::create_directories(data_dir);
        auto db = database_connect(data_dir / "vinyl.db");
        if (s.tracks > 0 && !made)
            generate_collection(*db, {.tracks = s.tracks, .seed = 2024, .release_share = 0.1, .release_bytes = 15000});
        db.reset();
        homes[s.name] = {home.string(), s.tracks};
        // A run closed as the user closes it, which leaves what the next start finds.
        if (start_child(home.string(), true) != s.tracks) {
            std::fprintf(stderr, "the preparing run did not list every track\n");
            return 1;
        }
    }
    homes["start_up/full_changed"] = homes["start_up/full"];
    std::printf("generated %d tracks\n", tracks);

    const int reps = 9;
    for (const char* name : {"start_up/empty", "start_up/full", "start_up/full_changed"}) {
        benchmark::RegisterBenchmark(name, start_up, name, std::strcmp(name, "start_up/full_changed") == 0)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)->Repetitions(reps)
            ->ReportAggregatesOnly(true);
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double full_ms = reporter.wall_ms("start_up/full");
    const double changed_ms = reporter.wall_ms("start_up/full_changed");
    const double empty_ms = reporter.wall_ms("start_up/empty");
    const auto ratio = [empty_ms](double ms) { return empty_ms > 0 ? ms / empty_ms : 0.0; };
    std::printf("\nSummary (medians)\n");
    std::printf("  start-up to the painted library, empty collection %8.1f ms\n", empty_ms);
    std::printf("  %d tracks, as the last run left them       %8.1f ms   ratio %.2f\n", tracks, full_ms,
                ratio(full_ms));
    std::printf("  %d tracks, changed by another program     %8.1f ms   ratio %.2f\n", tracks, changed_ms,
                ratio(changed_ms));
    benchmark::Shutdown();
    return 0;
}
