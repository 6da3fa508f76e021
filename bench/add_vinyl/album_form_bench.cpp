// The Add Vinyl form filled from a large release: from the chosen release's document
// (text as the API sends it) to the filled form, laid out and painted. Beside it, in
// the same run, two references:
//   release_parse     the document parsed and its tracks picked out, nothing shown:
//                     what any form must spend before its first widget;
//   plain_line_edits  the same number of rows built from bare QLineEdits (three a
//                     row, in a grid) in a scrolled page, laid out and painted: what
//                     Qt itself asks for that many inputs.
//
//   QT_QPA_PLATFORM=offscreen album_form_bench [--tracks=1000] [benchmark flags]

#include "app/app_environment.h"
#include "app/vinyl_app.h"
#include "discogs/discogs_client.h"
#include "discogs/release_lookup.h"
#include "library/silent_dialogs.h"
#include "pages/add_vinyl/add_vinyl_page.h"
#include "support/generated_release.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QScrollArea>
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

// main generates one release document, builds a single VinylApp in a temporary home and publishes
// both through the world pointer, because the benchmark library calls the benchmark functions with
// nothing but its State. The two widget benchmarks time themselves by hand, from the start of the
// work through settle() and a repaint, and add up the thread's CPU time in a counter beside the
// wall time. The reporter then hands main its figures by benchmark name for the summary. world
// must be set and the window shown before the benchmarks run.
struct World {
    // Declared before app: members are destroyed in reverse order, so the directory outlives the
    // application using it.
    QTemporaryDir home;
    std::unique_ptr<VinylApp> app;
    std::string document;
    int tracks = 1000;
};
World* world = nullptr;

// main never enters exec(), and outside an event loop processEvents() leaves deleteLater() objects
// alive. Their deletion is therefore sent by hand first; without it, widgets dropped in one
// iteration would pile up in the next.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void release_parse(benchmark::State& state)
{
    for (auto _ : state) {
        const nlohmann::ordered_json data = parse_discogs_json(world->document);
        // Uses the result, so the compiler cannot drop the picking of the tracks as dead code.
        benchmark::DoNotOptimize(usable_tracks(data).size());
    }
}

void plain_line_edits(benchmark::State& state)
{
    VinylApp& app = *world->app;
    double cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = thread_cpu_seconds();
        // A child of the app window with the window's own size, so the app.repaint() below paints
        // it and both widget benchmarks cover the same area.
        auto* scroller = new QScrollArea(&app);
        scroller->setWidgetResizable(true);
        scroller->setGeometry(app.rect());
        auto* body = new QWidget(scroller);
        auto* grid = new QGridLayout(body);
        for (int row = 0; row < world->tracks; ++row) {
            for (int col = 0; col < 3; ++col)
                grid->addWidget(new QLineEdit(QStringLiteral("Track"), body), row, col);
        }
        // The scroll area takes ownership of body, so deleting scroller later frees the grid and
        // its edits too: 3000 of them for 1000 tracks.
        scroller->setWidget(body);
        scroller->show();
        settle();
        // repaint() paints before it returns, which keeps the painting inside the timed span.
        app.repaint();
        // Taken before the delete, so tearing the widgets down is not part of the result.
        state.SetIterationTime(seconds_since(start));
        cpu += thread_cpu_seconds() - cpu_start;
        delete scroller;
        settle();
    }
    // kAvgIterations divides the sum by the iteration count, giving the CPU milliseconds of one
    // iteration.
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}

void form_fill(benchmark::State& state)
{
    VinylApp& app = *world->app;
    std::size_t rows = 0;
    double cpu = 0;
    for (auto _ : state) {
        app.show_add_vinyl();
        settle();
        app.repaint();
        auto* page = app.page<AddVinylPage>();
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = thread_cpu_seconds();
        page->apply_discogs(parse_discogs_json(world->document));
        settle();
        app.repaint();
        state.SetIterationTime(seconds_since(start));
        cpu += thread_cpu_seconds() - cpu_start;
        rows = static_cast<std::size_t>(page->findChildren<QLineEdit*>("vinyl_row_title").size());
        if (rows != static_cast<std::size_t>(world->tracks)) {
            state.SkipWithError("the form does not hold every track");
            break;
        }
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
    app.show_library();
    settle();
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int tracks = 1000;
    for (int i = 1; i < argc; ++i) {
        // The prefix is 9 characters long, so argv[i] + 9 points at the digits: "--tracks=250"
        // gives 250. If the flag is repeated, the last one wins.
        if (std::strncmp(argv[i], "--tracks=", 9) == 0)
            tracks = std::atoi(argv[i] + 9);
    }
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);

    World w;
    w.tracks = tracks;
    w.document = generated_release::release(tracks).dump();
    world = &w;
    AppEnvironment env;
    env.home_dir = w.home.path().toStdString();
    env.dialogs = std::make_shared<SilentDialogs>();
    w.app = std::make_unique<VinylApp>(env);
    w.app->resize(1170, 760);
    w.app->show();
    settle();

    const int reps = 5;
    benchmark::RegisterBenchmark("release_parse", release_parse)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(reps)->ReportAggregatesOnly(true);
    // Manual time makes the library report what SetIterationTime() was given, leaving out the
    // set-up and teardown inside the loop. Each repetition is a single iteration.
    benchmark::RegisterBenchmark("plain_line_edits", plain_line_edits)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(reps)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("form_fill", form_fill)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(reps)->ReportAggregatesOnly(true);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names looked up here must match those given to RegisterBenchmark() above.
    auto median = [&](const std::string& name) { return reporter.wall_ms(name); };
    auto cpu = [&](const std::string& name) { return reporter.cpu_ms(name); };
    const double fill = median("form_fill"), plain = median("plain_line_edits");
    std::printf("\nSummary (medians, a release of %d tracks, %zu bytes; wall time, then CPU time of the GUI thread)\n",
                tracks, w.document.size());
    std::printf("  form filled and painted        %8.1f ms  %8.1f ms CPU  (%.2f ms a row)\n", fill, cpu("form_fill"),
                fill / tracks);
    std::printf("  release parsed alone           %8.1f ms  %8.1f ms CPU\n", median("release_parse"),
                cpu("release_parse"));
    std::printf("  plain line edits, painted      %8.1f ms  %8.1f ms CPU   form / plain %.2f (CPU %.2f)\n", plain,
                cpu("plain_line_edits"), plain > 0 ? fill / plain : 0.0,
                cpu("plain_line_edits") > 0 ? cpu("form_fill") / cpu("plain_line_edits") : 0.0);
    // Widgets must not outlive the QApplication, so the window goes while qapp still exists.
    w.app.reset();
    benchmark::Shutdown();
    return 0;
}
