// Start-up to the painted library: the application window built on a generated
// collection and on an empty one, in the same run, each timed from the construction
// of the window to the first paint of the library's rows. Prints the medians and the
// ratio of the two.
//
//   QT_QPA_PLATFORM=offscreen startup_bench [--tracks=100000] [benchmark flags]
//
// Each start builds the window as the program does (the database opened, the shell
// and the library page built, the window shown) and runs the event loop until the
// table body has been painted; the window is then closed and destroyed outside the
// timing. The database file is in the system's cache after the first start, as it
// is on a machine where the program ran before.

#include "app/app_environment.h"
#include "app/vinyl_app.h"
#include "library/generated_collection.h"
#include "library/silent_dialogs.h"
#include "pages/library/library_model.h"
#include "pages/library/library_page.h"
#include "pages/library/library_view.h"
#include "store/database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

struct Home {
    QTemporaryDir dir;
    AppEnvironment env;
    int tracks = 0;
};

std::map<std::string, Home*> homes;

AppEnvironment environment(const QTemporaryDir& dir)
{
    AppEnvironment env;
    env.home_dir = dir.path().toStdString();
    env.dialogs = std::make_shared<SilentDialogs>();
    env.update_host = "updates.invalid";
    env.start_up_update_check = false;
    return env;
}

// Notes the first paint of a widget.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void start_up(benchmark::State& state, const char* name)
{
    Home& home = *homes.at(name);
    int rows = -1;
    for (auto _ : state) {
        PaintWatch watch;
        const auto start = std::chrono::steady_clock::now();
        auto app = std::make_unique<VinylApp>(home.env);
        LibraryPage* page = app->page<LibraryPage>();
        if (!page) {
            state.SkipWithError("no library page");
            break;
        }
        page->library_view->viewport()->installEventFilter(&watch);
        app->show();
        QElapsedTimer guard;
        guard.start();
        while (!watch.painted && guard.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        rows = page->library_model ? page->library_model->rowCount() : -1;
        if (!watch.painted || rows != home.tracks) {
            state.SkipWithError("the library was not painted with every track");
            break;
        }
        app->close();
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = rows;
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> median_ms;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median_ms[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int tracks = 100000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--tracks=", 9) == 0)
            tracks = std::atoi(argv[i] + 9);
    }
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);

    Home full, empty;
    for (Home* home : {&full, &empty}) {
        home->env = environment(home->dir);
        std::filesystem::create_directories(home->env.resolved_data_dir());
    }
    full.tracks = tracks;
    {
        auto db = database_connect(full.env.resolved_data_dir() / "vinyl.db");
        generate_collection(*db, {.tracks = tracks, .seed = 2024, .release_share = 0.1, .release_bytes = 15000});
        auto none = database_connect(empty.env.resolved_data_dir() / "vinyl.db");
    }
    homes["start_up/full"] = &full;
    homes["start_up/empty"] = &empty;
    std::printf("generated %d tracks\n", tracks);

    const int reps = 9;
    for (const char* name : {"start_up/empty", "start_up/full"}) {
        benchmark::RegisterBenchmark(name, start_up, name)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(reps)
            ->ReportAggregatesOnly(true);
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double full_ms = reporter.median_ms["start_up/full"];
    const double empty_ms = reporter.median_ms["start_up/empty"];
    std::printf("\nSummary (medians)\n");
    std::printf("  start-up to the painted library, %d tracks %8.1f ms   empty collection %8.1f ms   ratio %.2f\n",
                tracks, full_ms, empty_ms, empty_ms > 0 ? full_ms / empty_ms : 0.0);
    benchmark::Shutdown();
    return 0;
}
