// The mix finder window on a large generated library, offscreen: from the call that opens
// it (the listing taken, the records' locations read, the whole list ranked) to the
// painted window, and from a change of the current deck's pitch, the deck's range or the
// rule to the repainted list. Beside it the plain way: the library read by SQL (tracks LEFT
// JOIN track_keys, from the same file), the rule computed row by row and the whole list
// ordered with one std::sort.
//
//   QT_QPA_PLATFORM=offscreen mix_window_bench [--tracks=100000] [benchmark flags]
//
// The collection: the library bench's generated tracks, a key for nine in ten.

#include "analysis/mix_finder.h"
#include "app/app_environment.h"
#include "app/vinyl_app.h"
#include "library/generated_collection.h"
#include "library/silent_dialogs.h"
#include "pages/mix_finder/mix_finder_window.h"
#include "store/database.h"
#include "support/median_reporter.h"
#include "support/thread_cpu.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTableView>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using musical_key::MusicalKey;

struct World {
    QTemporaryDir home;
    std::filesystem::path db_path;
    std::unique_ptr<VinylApp> app;
    std::unique_ptr<SQLite::Database> reference;
    std::int64_t current = 0;
    int tracks = 0;
};
World* world = nullptr;

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

MixFinderWindow* finder()
{
    return dynamic_cast<MixFinderWindow*>(world->app->mix_finder_window());
}

// The list painted as the user sees it.
void paint_list(MixFinderWindow* window)
{
    auto* list = window->findChild<QTableView*>("mix_list");
    list->viewport()->repaint();
}

void close_finder()
{
    if (MixFinderWindow* window = finder())
        window->close();
    settle();
}

void window_open(benchmark::State& state)
{
    close_finder();
    double cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = thread_cpu_seconds();
        world->app->show_mix_finder(world->current);
        settle();
        MixFinderWindow* window = finder();
        if (window)
            window->repaint();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += thread_cpu_seconds() - cpu_start;
        auto* list = window ? window->findChild<QTableView*>("mix_list") : nullptr;
        if (!list || list->model()->rowCount() < world->tracks / 2) {
            state.SkipWithError("the window does not list the library");
            break;
        }
        close_finder();
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}

enum class Change { Pitch, Range, Rule };

void window_change(benchmark::State& state, Change change)
{
    close_finder();
    world->app->show_mix_finder(world->current);
    settle();
    MixFinderWindow* window = finder();
    if (!window) {
        state.SkipWithError("no window");
        return;
    }
    window->repaint();
    auto* pitch = window->findChild<QDoubleSpinBox*>("mix_pitch");
    double cpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = thread_cpu_seconds();
        switch (change) {
        case Change::Pitch: pitch->setValue(pitch->value() == 1.0 ? 1.5 : 1.0); break;
        case Change::Range: window->set_range_text(window->range() == 8.0 ? "16" : "8"); break;
        case Change::Rule: window->set_rule(window->rule() == mix::Rule::Strict ? mix::Rule::Wide : mix::Rule::Strict); break;
        }
        paint_list(window);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += thread_cpu_seconds() - cpu_start;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
    close_finder();
}

struct PlainRow {
    std::int64_t id;
    mix::Match match;
};

// The plain way: every row read by SQL, matched, and one sort.
std::size_t plain_from_sql(const mix::Current& current, double range, mix::Rule rule)
{
    std::vector<PlainRow> rows;
    SQLite::Statement q(*world->reference,
                        "SELECT t.id, t.bpm, k.key FROM tracks t LEFT JOIN track_keys k ON k.track_id = t.id");
    while (q.executeStep()) {
        if (q.getColumn(1).isNull() || q.getColumn(0).getInt64() == world->current)
            continue;
        const std::optional<MusicalKey> key =
            q.getColumn(2).isNull() ? std::nullopt : std::optional(MusicalKey::from_code(q.getColumn(2).getInt()));
        if (auto m = mix::match(current, q.getColumn(1).getDouble(), key, range, rule))
            rows.push_back({q.getColumn(0).getInt64(), *m});
    }
    std::sort(rows.begin(), rows.end(), [](const PlainRow& a, const PlainRow& b) {
        if (mix::ranks_before(a.match, b.match))
            return true;
        if (mix::ranks_before(b.match, a.match))
            return false;
        return a.id < b.id;
    });
    return rows.size();
}

void reference(benchmark::State& state)
{
    mix::Current c{128.0, MusicalKey::from_code(7), 0.0};
    for (auto _ : state) {
        c.pitch = c.pitch == 1.0 ? 1.5 : 1.0;
        benchmark::DoNotOptimize(plain_from_sql(c, mix::DEFAULT_RANGE, mix::Rule::Strict));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int tracks = 100000;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--tracks=", 9) == 0)
            tracks = std::atoi(argv[i] + 9);
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);

    World w;
    w.tracks = tracks;
    world = &w;
    AppEnvironment env;
    env.home_dir = w.home.path().toStdString();
    env.dialogs = std::make_shared<SilentDialogs>();
    env.start_up_update_check = false;
    w.db_path = env.resolved_data_dir() / "vinyl.db";
    {
        const auto t0 = std::chrono::steady_clock::now();
        auto db = database_connect(w.db_path);
        generate_collection(*db, {.tracks = tracks, .seed = 34, .release_share = 0.0, .release_bytes = 0});
        db->exec("INSERT INTO track_keys (track_id, key) SELECT id, abs(random()) % 24 FROM tracks"
                 " WHERE abs(random()) % 10 <> 0");
        // The current record: a 128 BPM one in A minor, or the first with a tempo.
        db->exec("INSERT OR REPLACE INTO track_keys (track_id, key)"
                 " SELECT id, 7 FROM tracks WHERE bpm IS NOT NULL ORDER BY abs(bpm - 128) LIMIT 1");
        SQLite::Statement q(*db, "SELECT id FROM tracks WHERE bpm IS NOT NULL ORDER BY abs(bpm - 128) LIMIT 1");
        if (q.executeStep())
            w.current = q.getColumn(0).getInt64();
        std::printf("generated %d tracks (%.0f MB file) in %.1f s\n", tracks,
                    std::filesystem::file_size(w.db_path) / 1048576.0,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    w.app = std::make_unique<VinylApp>(env);
    w.app->show();
    settle();
    w.reference = std::make_unique<SQLite::Database>(w.db_path.string(), SQLite::OPEN_READONLY);

    const int reps = 7;
    auto add = [&](const char* name, auto&& fn, bool manual) {
        auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(reps)
                      ->ReportAggregatesOnly(true);
        if (manual)
            b->UseManualTime();
    };
    add("reference_sql_loop_sort", reference, false);
    add("window_open", window_open, true);
    add("window_pitch", [](benchmark::State& s) { window_change(s, Change::Pitch); }, true);
    add("window_range", [](benchmark::State& s) { window_change(s, Change::Range); }, true);
    add("window_rule", [](benchmark::State& s) { window_change(s, Change::Rule); }, true);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto median = [&](const char* name) { return reporter.wall_ms(name); };
    auto cpu = [&](const char* name) { return reporter.cpu_ms(name); };
    std::printf("\nSummary (medians, %d tracks; wall time, then CPU time of the GUI thread)\n", tracks);
    std::printf("  window opened, list ranked and painted  %8.1f ms  %8.1f ms CPU   (target 50 ms)\n",
                median("window_open"), cpu("window_open"));
    std::printf("  pitch change to the repainted list      %8.1f ms  %8.1f ms CPU   (target 20 ms)\n",
                median("window_pitch"), cpu("window_pitch"));
    std::printf("  range change                            %8.1f ms  %8.1f ms CPU   (target 20 ms)\n",
                median("window_range"), cpu("window_range"));
    std::printf("  rule change                             %8.1f ms  %8.1f ms CPU   (target 20 ms)\n",
                median("window_rule"), cpu("window_rule"));
    std::printf("  reference: SQL read, loop and sort      %8.1f ms\n", median("reference_sql_loop_sort"));
    close_finder();
    w.app.reset();
    benchmark::Shutdown();
    return 0;
}
