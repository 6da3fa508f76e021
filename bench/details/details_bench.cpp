// The details window of a linked track with a large stored release (about 100 KB: a
// long tracklist, a long note, an images list), from the call that opens it to the
// painted window. Beside it, in the same run, two references:
//   stored_parse     the stored release read from the database and parsed, nothing
//                    shown: what any window must spend before drawing the release;
//   unlinked_window  the same window for a track without a release, opened and
//                    painted: the window's own frame, header and "Your Library".
// Cover downloads go to a closed local port and fail at once; nothing leaves the machine.
//
//   QT_QPA_PLATFORM=offscreen details_bench [--bytes=100000] [--tracks=400] [benchmark flags]

#include "app/app_environment.h"
#include "app/vinyl_app.h"
#include "discogs/discogs_client.h"
#include "discogs/release_text.h"
#include "library/silent_dialogs.h"
#include "pages/details/track_details_window.h"
#include "pages/details/tracklist_view.h"
#include "store/track_store.h"
#include "support/generated_release.h"

#include <QApplication>
#include <QTemporaryDir>

#include "support/median_reporter.h"
#include "support/thread_cpu.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// The benchmark bodies are free functions, so what main sets up reaches them through this struct.
// The app is declared after the temporary directory, so it is destroyed first and its home still
// exists while it shuts down.
struct World {
    QTemporaryDir home;
    std::unique_ptr<VinylApp> app;
    std::int64_t linked = 0;
    std::int64_t unlinked = 0;
    std::size_t stored_bytes = 0;
    // Counted from the generated tracklist rather than taken from --tracks, because open_window
    // compares it with the lines the window really shows.
    int lines = 0;
};
World* world = nullptr;

// processEvents alone leaves deferred deletions pending when no event loop runs, so they are sent
// explicitly first. A deletion queued during processEvents waits for the next call.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// open_window picks up its window with findChild, which returns a single match, so a window left
// from an earlier iteration could be measured in place of the new one.
void close_windows()
{
    for (TrackDetailsWindow* window : world->app->findChildren<TrackDetailsWindow*>())
        window->close();
    settle();
}

void stored_parse(benchmark::State& state)
{
    for (auto _ : state) {
        const auto row = world->app->services().collection().tracks().release(world->linked);
        benchmark::DoNotOptimize(parse_discogs_json(row->release_json).size());
    }
}

// Serves both window benchmarks: the track id selects the linked or the unlinked track, and
// expected_lines is 0 for a track without a release.
void open_window(benchmark::State& state, std::int64_t track_id, std::size_t expected_lines)
{
    VinylApp& app = *world->app;
    close_windows();
    double cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = thread_cpu_seconds();
        app.show_track_details(track_id);
        auto* window = app.findChild<TrackDetailsWindow*>();
        // Part of the timed span, so work the window posts to the event queue while opening counts
        // towards the figure.
        settle();
        if (window)
            window->repaint();
        // Wall time is taken before the CPU reading and the checks below, so neither they nor
        // closing the window add to it.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += thread_cpu_seconds() - cpu_start;
        const TracklistView* tracklist = window ? window->findChild<TracklistView*>("tracklist") : nullptr;
        const std::size_t lines = tracklist ? tracklist->lines().size() : 0;
        if (lines != expected_lines) {
            state.SkipWithError("the window does not show the whole tracklist");
            // Leaves the window open, since the close at the end of the loop is skipped; the
            // close_windows call at the start of the next run or at the end of main deals with it.
            break;
        }
        close_windows();
    }
    // kAvgIterations divides the sum by the iteration count: 0.06 s over 3 iterations is stored as
    // 60 / 3 = 20 ms.
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::size_t bytes = 100000;
    int tracks = 400;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--bytes=", 8) == 0)
            bytes = static_cast<std::size_t>(std::atol(argv[i] + 8));
        if (std::strncmp(argv[i], "--tracks=", 9) == 0)
            tracks = std::atoi(argv[i] + 9);
    }
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);

    World w;
    world = &w;
    AppEnvironment env;
    env.home_dir = w.home.path().toStdString();
    env.dialogs = std::make_shared<SilentDialogs>();
    env.start_up_update_check = false;
    env.discogs_image_hosts = {"i.discogs.com"};
    env.connect_to = {{"i.discogs.com:443", "127.0.0.1:1"}};
    w.app = std::make_unique<VinylApp>(env);
    w.app->resize(1170, 760);
    w.app->show();
    settle();

    const nlohmann::ordered_json release = generated_release::release(tracks, bytes);
    const std::string stored = release_json(release);
    w.stored_bytes = stored.size();
    w.lines = static_cast<int>(release["tracklist"].size());
    Track track;
    track.artist = "Generated Artist";
    track.title = QString::fromStdString(generated_release::title(4));
    track.album = "Generated Album";
    track.bpm = 124.0;
    track.side = QString::fromStdString(generated_release::position(4));
    track.genre = "Deep House";
    track.rpm = "33⅓";
    track.notes = "Play after the break.";
    w.linked = w.app->services()
                   .collection()
                   .tracks()
                   .insert_album({track}, ReleaseLink{release["id"].get<std::int64_t>(), stored})
                   .at(0);
    w.unlinked = w.app->services().collection().tracks().insert_album({track}, std::nullopt).at(0);

    const int reps = 7;
    benchmark::RegisterBenchmark("stored_parse", stored_parse)
        ->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(reps)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("unlinked_window", open_window, w.unlinked, std::size_t{0})
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(reps)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("details_open", open_window, w.linked, static_cast<std::size_t>(w.lines))
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(reps)->ReportAggregatesOnly(true);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto median = [&](const std::string& name) { return reporter.wall_ms(name); };
    auto cpu = [&](const std::string& name) { return reporter.cpu_ms(name); };
    std::printf("\nSummary (medians, a stored release of %zu bytes, %d tracklist lines; wall time, then CPU time of"
                " the GUI thread)\n",
                w.stored_bytes, w.lines);
    std::printf("  details window opened, painted %8.1f ms  %8.1f ms CPU\n", median("details_open"),
                cpu("details_open"));
    std::printf("  stored release read and parsed %8.1f ms  %8.1f ms CPU\n", median("stored_parse"),
                cpu("stored_parse"));
    std::printf("  unlinked track's window        %8.1f ms  %8.1f ms CPU\n", median("unlinked_window"),
                cpu("unlinked_window"));
    close_windows();
    w.app.reset();
    benchmark::Shutdown();
    return 0;
}
