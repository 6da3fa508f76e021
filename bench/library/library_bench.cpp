// Library page on a large collection: page build with first paint (every track read
// again, and the return to an unchanged collection that reuses the kept listing), one
// search keystroke, and the plain SQL listing and LIKE search through the SQLite C API on
// the same file as the reference. Prints the medians, our time over the reference,
// and the resident memory with the whole collection listed. The analyzer's track
// chooser ("Use for a track…") is timed on the same collection: opening it with its
// first paint, and one keystroke in its search, printed beside the library's.
//
//   QT_QPA_PLATFORM=offscreen library_bench [--tracks=100000] [--hostile] [--keys] [--key-order]
//                                           [--locations] [--location-filter] [benchmark flags]
//
// --keys stores a musical key for two tracks in three and shows the Key column;
// --key-order does that and puts the list in key order (a click on the Key title), so
// that every listing and keystroke sorts by key.
//
// --locations stores a location for four tracks in five ("Shelf 1 / 1" ... "Shelf 40 / 25"),
// shows the Location column and puts the list in location order (a click on its title);
// --location-filter does that and also keeps only the locations starting with "shelf 1"
// (the filter panel's location field), so that every keystroke filters by location too.
//
// --hostile adds tracks that a careless page chokes on, listed first (lowest tempo)
// so that every listing paints them: a 1 MB artist, a 10,000-character title, a
// title of 10,000 wide characters, and tracks whose fields are empty or whose tempo
// is NULL.

#include "support/resident_memory.h"
#include "analysis/analysis_run.h"
#include "app/app_environment.h"
#include "pages/analyzer/analyzer_page.h"
#include "pages/analyzer/track_chooser_dialog.h"
#include "pages/library/library_page.h"
#include "platform/dialogs.h"
#include "silent_dialogs.h"
#include "app/vinyl_app.h"
#include "library/generated_collection.h"
#include "pages/library/library_model.h"
#include "support/library_parts.h"
#include "pages/library/library_view.h"
#include "store/database.h"
#include "store/kept_listing.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include "support/median_reporter.h"
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

struct Terms {
    const char* name;
    const char* text;
};
// A few letters of an artist's name; a pattern that matches every row; nothing at all.
const Terms TERMS[] = {{"selective", "xandre"}, {"every_row", "_"}, {"no_match", "qqzzxq"}};

constexpr const char* REFERENCE_ORDER =
    " ORDER BY bpm IS NULL, bpm, artist COLLATE NOCASE, title COLLATE NOCASE";
constexpr const char* REFERENCE_COLUMNS = "SELECT id, artist, title, album, bpm, rpm, side, genre, notes FROM tracks";
constexpr const char* REFERENCE_WHERE =
    " WHERE artist LIKE ?1 OR title LIKE ?1 OR album LIKE ?1 OR CAST(bpm AS TEXT) LIKE ?1"
    " OR side LIKE ?1 OR genre LIKE ?1 OR notes LIKE ?1";

struct World {
    QTemporaryDir home;
    std::filesystem::path db_path;
    std::unique_ptr<VinylApp> app;
    sqlite3* reference = nullptr;
    int tracks = 100000;
};
World* world = nullptr;

using bench_tool::resident_mb;

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The reference: the statement run the way a page that queries on every listing
// would, every column of every row read out as text.
std::size_t run_reference(const std::string& sql, const char* term)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(world->reference, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(world->reference));
    std::string pattern;
    if (term) {
        pattern.append(1, '%').append(term).append(1, '%');
        sqlite3_bind_text(stmt, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    }
    std::size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        bytes += static_cast<std::size_t>(sqlite3_column_int64(stmt, 0));
        for (int c = 1; c < 9; ++c) {
            const unsigned char* text = sqlite3_column_text(stmt, c);
            bytes += text ? static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)) : 0;
        }
    }
    sqlite3_finalize(stmt);
    return bytes;
}

void reference_listing(benchmark::State& state)
{
    const std::string sql = std::string(REFERENCE_COLUMNS) + REFERENCE_ORDER;
    for (auto _ : state)
        benchmark::DoNotOptimize(run_reference(sql, nullptr));
}

void reference_search(benchmark::State& state, const char* term)
{
    const std::string sql = std::string(REFERENCE_COLUMNS) + REFERENCE_WHERE + REFERENCE_ORDER;
    for (auto _ : state)
        benchmark::DoNotOptimize(run_reference(sql, term));
}

// The part of a page build that reads and orders the tracks.
void collection_load(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            LibraryCollection::load(world->app->services().collection().connection_for_tests()->getHandle()));
}

// Navigation back to the library: the page is built, every track listed, laid out and
// painted once. `full` drops the kept listing first, so every track is read again (a
// page build as after an import); otherwise the collection is unchanged since the
// last visit and its kept listing is reused.
void page_build(benchmark::State& state, bool full)
{
    VinylApp& app = *world->app;
    app.states().library.search_var.set("");
    app.show_library();
    settle();
    const int reads = app.services().collection().listing().full_reads();
    for (auto _ : state) {
        if (full)
            app.services().collection().listing().replace();
        const auto start = std::chrono::steady_clock::now();
        app.show_library();
        settle();
        app.repaint();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // (Every track the location filter keeps, when it is on.)
        const int listed = library_model_of(app.page<LibraryPage>())->rowCount();
        if ((app.states().library.filter_location.isEmpty() ? listed != world->tracks : listed <= 0) ||
            !app.states().library.library_column_widths)
            state.SkipWithError("the page did not list every track");
    }
    if (!full && app.services().collection().listing().full_reads() != reads)
        state.SkipWithError("the kept listing was read again");
    state.counters["rows"] = library_model_of(app.page<LibraryPage>())->rowCount();
    state.counters["rss_MB"] = resident_mb();
}

// One keystroke that turns an empty search into `term`: filter, model update,
// count line, and the table body painted again.
void keystroke(benchmark::State& state, const char* term)
{
    VinylApp& app = *world->app;
    int rows = 0;
    // Found once, outside the timed part: a keystroke does not rebuild the page.
    LibraryView* view = library_view_of(app.page<LibraryPage>());
    for (auto _ : state) {
        app.states().library.search_var.set("");
        settle();
        const auto start = std::chrono::steady_clock::now();
        app.states().library.search_var.set(QString::fromUtf8(term));
        view->viewport()->repaint();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        rows = library_model_of(app.page<LibraryPage>())->rowCount();
    }
    state.counters["rows"] = rows;
    app.states().library.search_var.set("");
    settle();
}

// The analyzer page after an analysis of 124 BPM, with its "Use for a track…" shown.
AnalyzerPage* analyzer_after_analysis()
{
    VinylApp& app = *world->app;
    if (!app.page<AnalyzerPage>()) {
        app.show_analyzer();
        settle();
        AnalysisOutcome outcome;
        outcome.value = 124.0;
        outcome.deck = "1-2";
        app.finish_analysis(outcome);
        settle();
    }
    return app.page<AnalyzerPage>();
}

TrackChooserDialog* open_chooser()
{
    analyzer_after_analysis()->open_track_chooser();
    const auto open = world->app->findChildren<TrackChooserDialog*>();
    return open.isEmpty() ? nullptr : open.last();
}

void close_choosers()
{
    for (TrackChooserDialog* dialog : world->app->findChildren<TrackChooserDialog*>())
        dialog->close();
    settle();
}

// "Use for a track…" pressed: the library read, the chooser built, shown and painted.
void chooser_open(benchmark::State& state)
{
    close_choosers();
    int rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TrackChooserDialog* dialog = open_chooser();
        settle();
        if (dialog)
            dialog->repaint();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (!dialog || dialog->findChild<QTableView*>("chooser_tracks")->model()->rowCount() != world->tracks) {
            state.SkipWithError("the chooser did not list every track");
            break;
        }
        rows = dialog->findChild<QTableView*>("chooser_tracks")->model()->rowCount();
        close_choosers();
    }
    state.counters["rows"] = rows;
}

// One keystroke in the chooser's search that turns an empty search into `term`:
// filter, tracks without a tempo moved first, model reset, list painted again.
void chooser_keystroke(benchmark::State& state, const char* term)
{
    close_choosers();
    TrackChooserDialog* dialog = open_chooser();
    settle();
    if (!dialog) {
        state.SkipWithError("no chooser");
        return;
    }
    auto* query = dialog->findChild<QLineEdit*>("chooser_query");
    auto* track_list = dialog->findChild<QTableView*>("chooser_tracks");
    int rows = 0;
    for (auto _ : state) {
        query->setText("");
        settle();
        const auto start = std::chrono::steady_clock::now();
        query->setText(QString::fromUtf8(term));
        track_list->viewport()->repaint();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        rows = track_list->model()->rowCount();
    }
    state.counters["rows"] = rows;
    close_choosers();
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int tracks = 100000;
    bool hostile = false, keys = false, key_order = false, locations = false, location_filter = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keys") == 0)
            keys = true;
        if (std::strcmp(argv[i], "--key-order") == 0)
            keys = key_order = true;
        if (std::strcmp(argv[i], "--locations") == 0)
            locations = true;
        if (std::strcmp(argv[i], "--location-filter") == 0)
            locations = location_filter = true;
        if (std::strncmp(argv[i], "--tracks=", 9) == 0)
            tracks = std::atoi(argv[i] + 9);
        if (std::strcmp(argv[i], "--hostile") == 0)
            hostile = true;
    }
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);

    World w;
    w.tracks = tracks;
    world = &w;
    AppEnvironment env;
    env.home_dir = w.home.path().toStdString();
    env.dialogs = std::make_shared<SilentDialogs>();
    w.db_path = env.resolved_data_dir() / "vinyl.db";
    {
        const auto t0 = std::chrono::steady_clock::now();
        auto db = database_connect(w.db_path);
        generate_collection(*db, {.tracks = tracks, .seed = 2024, .release_share = 0.1, .release_bytes = 15000});
        if (keys) {
            db->exec("INSERT INTO track_keys (track_id, key) SELECT id, (id * 7) % 24 FROM tracks WHERE id % 3 <> 0");
            std::ofstream(env.resolved_data_dir() / "display.json", std::ios::binary)
                << "{\"key_notation\": \"classical\", \"library_key_column\": true}";
        }
        if (locations) {
            db->exec("UPDATE tracks SET location = 'Shelf ' || ((id * 13) % 40 + 1) || ' / ' || ((id * 7) % 25 + 1)"
                     " WHERE id % 5 <> 0");
            std::ofstream(env.resolved_data_dir() / "display.json", std::ios::binary)
                << "{\"key_notation\": \"classical\", \"library_key_column\": " << (keys ? "true" : "false")
                << ", \"library_location_column\": true}";
        }
        if (hostile) {
            SQLite::Statement insert(*db, "INSERT INTO tracks (artist, title, album, bpm, side, genre, rpm, notes)"
                                          " VALUES (?, ?, ?, ?, '', '', '', ?)");
            const struct {
                std::string artist, title, album;
                double bpm;
                std::string notes;
            } rows[] = {
                {std::string(1 << 20, 'M'), "One megabyte of artist", "", 1.0, ""},
                {"Long title", std::string(10000, 'W'), "", 1.5, ""},
                {"Wide title", [] { std::string t; for (int i = 0; i < 10000; ++i) t += "\xe6\xbc\xa2"; return t; }(), "", 2.0,
                 std::string(1 << 20, 'n')},
                {"", "", "", 2.5, ""},
            };
            for (const auto& r : rows) {
                insert.reset();
                insert.bind(1, r.artist);
                insert.bind(2, r.title);
                insert.bind(3, r.album);
                insert.bind(4, r.bpm);
                insert.bind(5, r.notes);
                insert.exec();
            }
            db->exec("INSERT INTO tracks (artist, title) VALUES ('', ''), ('No tempo', '')");
            tracks += 6;
            w.tracks = tracks;
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("generated %d tracks (%.0f MB file) in %.1f s\n", tracks,
                    std::filesystem::file_size(w.db_path) / 1048576.0, s);
    }
    const double rss_before = resident_mb();
    w.app = std::make_unique<VinylApp>(env);
    w.app->states().library.library_key_order = key_order;
    w.app->states().library.library_location_order = locations && !key_order;
    if (location_filter)
        w.app->states().library.filter_location = QStringLiteral("shelf 1");
    w.app->show();
    settle();
    if (sqlite3_open_v2(w.db_path.c_str(), &w.reference, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 1;

    const int reps = 7;
    benchmark::RegisterBenchmark("reference_listing", reference_listing)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(reps)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("collection_load", collection_load)
        ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(reps)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("page_build", page_build, true)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(reps)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("page_return", page_build, false)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(reps)->ReportAggregatesOnly(true);
    for (const Terms& t : TERMS) {
        benchmark::RegisterBenchmark((std::string("reference_search/") + t.name).c_str(), reference_search, t.text)
            ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(reps)->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark((std::string("keystroke/") + t.name).c_str(), keystroke, t.text)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(reps)
            ->ReportAggregatesOnly(true);
    }

    benchmark::RegisterBenchmark("chooser_open", chooser_open)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(reps)->ReportAggregatesOnly(true);
    for (const Terms& t : TERMS) {
        benchmark::RegisterBenchmark((std::string("chooser_keystroke/") + t.name).c_str(), chooser_keystroke, t.text)
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(reps)
            ->ReportAggregatesOnly(true);
    }

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // The collection listed in full, as after start-up.
    w.app->show_library();
    settle();
    w.app->repaint();
    const double rss_listed = resident_mb();

    auto median = [&](const std::string& name) { return reporter.wall_ms(name); };
    std::printf("\nSummary (medians, %d tracks%s)\n", tracks,
                location_filter ? ", the Location column shown, in location order, filtered by location"
                : locations     ? ", the Location column shown, in location order"
                : key_order     ? ", the Key column shown, in key order"
                : keys          ? ", the Key column shown"
                                : "");
    const double build = median("page_build"), listing = median("reference_listing");
    std::printf("  page build with first paint   %8.1f ms   reference ordered listing %8.1f ms   ratio %.2f\n",
                build, listing, listing > 0 ? build / listing : 0.0);
    const double back = median("page_return");
    std::printf("  return to the library (kept)  %8.1f ms   page build, all read again %8.1f ms   ratio %.2f\n",
                back, build, build > 0 ? back / build : 0.0);
    for (const Terms& t : TERMS) {
        const double ours = median(std::string("keystroke/") + t.name);
        const double ref = median(std::string("reference_search/") + t.name);
        std::printf("  keystroke %-10s (%-6s)    %8.1f ms   reference LIKE search     %8.1f ms   ratio %.2f\n", t.name,
                    t.text, ours, ref, ref > 0 ? ours / ref : 0.0);
    }
    std::printf("  chooser open with first paint %8.1f ms   library page build        %8.1f ms\n",
                median("chooser_open"), build);
    for (const Terms& t : TERMS) {
        std::printf("  chooser keystroke %-10s %8.1f ms   library keystroke         %8.1f ms\n", t.name,
                    median(std::string("chooser_keystroke/") + t.name), median(std::string("keystroke/") + t.name));
    }
    std::printf("  resident memory: %.0f MB before the window, %.0f MB with every track listed (peak %.0f MB)\n",
                rss_before, rss_listed, resident_mb("VmHWM:"));

    sqlite3_close(w.reference);
    w.app.reset();
    benchmark::Shutdown();
    return 0;
}
