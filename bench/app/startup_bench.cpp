// Start-up to the painted library: the program started on a generated collection and
// on an empty one, in the same run, each timed from the start of a new process to the
// first paint of the library's table body. Prints the medians and their ratios.
//
// Before the timed starts the program runs once on each home and is closed as a user
// closes it, so that it finds what a previous run left (its listing snapshot). The
// generated collection is also started without that snapshot (start_up/full_changed),
// as the first start after another program changed the file: the window then shows how
// far the reading has come before it lists the tracks, and the summary also gives the
// time to the window's first paint.
//
//   QT_QPA_PLATFORM=offscreen startup_bench [--tracks=100000] [--homes=DIR] [benchmark flags]
//
// --homes=DIR keeps the two home folders in DIR (made when missing), so that a profiler
// can start the child on them: startup_bench --child=DIR/full --tracks=N.
//
// Each start runs this executable again as a child that does what the program's main()
// does (the Qt application, the window with its database, shell and library page, the
// window shown, the event loop) and, at the first paint of the table body that lists every
// track, writes the time of the first paint, the rows it listed and the time of that
// paint to its output and ends. The database file is in the system's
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

long long now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The child: the program's start, up to the first paint of the library's rows.
class PaintWatch : public QObject {
public:
    PaintWatch(LibraryModel* model, int tracks) : model_(model), tracks_(tracks) {}
    long long first_paint_ns = 0;
    int rows_painted = -1;  // the rows listed at the first paint that lists every track
    long long listed_paint_ns = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !done_) {
            if (first_paint_ns == 0)
                first_paint_ns = now_ns();
            if (model_->rowCount() != tracks_)
                return QObject::eventFilter(watched, event);
            done_ = true;
            rows_painted = model_->rowCount();
            listed_paint_ns = now_ns();
            const bool result = QObject::eventFilter(watched, event);
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            return result;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    LibraryModel* model_;
    int tracks_;
    bool done_ = false;
};

// `close`: the window is then closed as the user closes it, before the child ends.
int run_child(int argc, char** argv, const char* home, int tracks, bool close)
{
    QApplication qapp(argc, argv);
    std::unique_ptr<VinylApp> app = start_application(environment(home));
    if (!app)
        return 1;
    LibraryPage* page = app->page<LibraryPage>();
    if (!page)
        return 1;
    PaintWatch watch(page->findChild<LibraryModel*>("library_model"), tracks);
    page->findChild<LibraryView*>("library_view")->viewport()->installEventFilter(&watch);
    app->show();
    qapp.exec();
    if (close)
        app->close();
    std::printf("%lld %d %lld\n", watch.first_paint_ns, watch.rows_painted, watch.listed_paint_ns);
    std::fflush(stdout);
    std::_Exit(0);
}

std::string self_path;
std::map<std::string, std::pair<std::string, int>> homes;  // name -> home folder, tracks

struct Start {
    int rows = -1;             // listed at the paint that lists every track
    long long first_paint = 0;  // steady clock, ns
    long long listed_paint = 0;
};

// Runs one child on `home`, which lists `tracks`.
Start start_child(const std::string& home, int tracks, bool closing = false)
{
    const ChildOutput child = spawn_and_read(
        {self_path, (closing ? "--closing-child=" : "--child=") + home, "--tracks=" + std::to_string(tracks)}, true);
    Start out;
    if (std::sscanf(child.text.c_str(), "%lld %d %lld", &out.first_paint, &out.rows, &out.listed_paint) != 3)
        out.rows = -1;
    return out;
}

// The times from the start of a child to its window's first paint, by benchmark.
std::map<std::string, std::vector<double>> first_paint_ms;

// `without_snapshot`: the listing the last run kept is removed before each start.
void start_up(benchmark::State& state, const char* name, bool without_snapshot)
{
    const auto& [home, tracks] = homes.at(name);
    const auto snapshot = ListingSnapshot::path_in(environment(home).resolved_data_dir());
    int rows = -1;
    for (auto _ : state) {
        if (without_snapshot)
            std::filesystem::remove(snapshot);
        const long long start = now_ns();
        const Start child = start_child(home, tracks);
        rows = child.rows;
        state.SetIterationTime(static_cast<double>(child.listed_paint - start) / 1e9);
        first_paint_ms[name].push_back(static_cast<double>(child.first_paint - start) / 1e6);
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
    const char* child_home = nullptr;
    bool closing = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--homes=", 8) == 0)
            kept_homes = argv[i] + 8;
        if (std::strncmp(argv[i], "--child=", 8) == 0)
            child_home = argv[i] + 8;
        if (std::strncmp(argv[i], "--closing-child=", 16) == 0) {
            child_home = argv[i] + 16;
            closing = true;
        }
        if (std::strncmp(argv[i], "--tracks=", 9) == 0)
            tracks = std::atoi(argv[i] + 9);
    }
    if (child_home)
        return run_child(argc, argv, child_home, tracks, closing);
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
        if (start_child(home.string(), s.tracks, true).rows != s.tracks) {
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
    for (auto& [name, times] : first_paint_ms) {
        std::sort(times.begin(), times.end());
        if (!times.empty())
            std::printf("  %-28s first paint of the window: median %6.1f ms (%.1f-%.1f)\n", name.c_str(),
                        times[times.size() / 2], times.front(), times.back());
    }
    benchmark::Shutdown();
    return 0;
}
