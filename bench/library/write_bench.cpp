// A save and a delete of one track on a large collection, from the click to the
// repainted library: the Save Track button of the track form (the track renamed and
// moved to another tempo, the library shown with the saved dialog over it), Delete
// Track in the library's row menu (answered yes; the library listed again), and Delete
// in the track form. Each is timed once per repetition, on another track every time,
// and the medians printed with the resident memory. The reference is Cancel in the
// track form: the same way back to the library, with nothing written. Last, a save
// while another window (the mix finder, say) holds the listing, after the writes above.
//
//   QT_QPA_PLATFORM=offscreen write_bench [--tracks=100000] [--key-order] [--reps=15] [--each]
//                                         [--from-snapshot] [benchmark flags]
//
// --from-snapshot starts the program once and closes it before the timed run, so that
// the timed run starts from the listing its last run kept (as a user's start does).
// --each prints every timed click as it is measured, to standard error.
//
// Two tracks in three have a musical key and four in five a location; the Key and
// Location columns are shown. --key-order lists the library in key order (a click on
// the Key title), so that every listing after a write sorts by key.

#include "support/resident_memory.h"
#include "app/app_environment.h"
#include "app/vinyl_app.h"
#include "library/generated_collection.h"
#include "pages/library/library_model.h"
#include "pages/library/library_page.h"
#include "pages/track_form/track_form_page.h"
#include "platform/dialogs.h"
#include "store/library_collection.h"
#include "store/track_store.h"
#include "store/database.h"
#include "support/library_parts.h"
#include "support/median_reporter.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

// Questions answer yes (the delete is confirmed); messages go to stderr.
class YesDialogs : public Dialogs {
public:
    void message(QWidget*, MessageKind, const QString& title, const QString& text) override
    {
        std::fprintf(stderr, "message: %s: %s\n", title.toUtf8().constData(), text.toUtf8().constData());
    }
    bool ask_yes_no(QWidget*, const QString&, const QString&, QuestionIcon, DefaultAnswer) override { return true; }
    std::optional<QString> ask_text(QWidget*, const QString&, const QString&, bool, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> open_file(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> save_file(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
};

struct World {
    std::unique_ptr<VinylApp> app;
    int tracks = 100000;
    int next = 0;  // picks the next track
    std::set<std::int64_t> deleted;
};
World* world = nullptr;
bool print_each = false;

void note(benchmark::State& state, const char* what, std::chrono::steady_clock::duration took)
{
    const double ms = std::chrono::duration<double, std::milli>(took).count();
    state.SetIterationTime(ms / 1000.0);
    if (print_each)
        std::fprintf(stderr, "%s %.2f ms\n", what, ms);
}

using bench_tool::resident_mb;

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Another stored track each time, spread over the collection.
std::int64_t next_track()
{
    for (;;) {
        const std::int64_t id = 1 + (static_cast<std::int64_t>(world->next++) * 7919) % world->tracks;
        if (!world->deleted.contains(id))
            return id;
    }
}

int listed()
{
    const LibraryPage* page = world->app->page<LibraryPage>();
    return page ? library_model_of(page)->rowCount() : -1;
}

// The form open on a stored track (not timed), then Save Track after a new title and
// tempo: the track is written, the library shown, listed and painted. `held`: another
// window (the mix finder, say) holds the listing meanwhile.
void save(benchmark::State& state, bool held)
{
    VinylApp& app = *world->app;
    for (auto _ : state) {
        std::shared_ptr<const LibraryCollection> holder;
        if (held)
            holder = app.services().collection().tracks().load_library();
        const std::int64_t id = next_track();
        app.edit_track(id);
        settle();
        auto* form = app.page<TrackFormPage>();
        if (!form) {
            state.SkipWithError("no track form");
            break;
        }
        form->entries.at("title")->setText(QStringLiteral("Saved %1").arg(world->next));
        form->entries.at("bpm")->setText(QString::number(60 + world->next % 200));
        const auto start = std::chrono::steady_clock::now();
        form->save_track();
        settle();
        app.repaint();
        const auto end = std::chrono::steady_clock::now();
        note(state, held ? "save_held" : "save", end - start);
        for (QDialog* dialog : app.findChildren<QDialog*>("saved_dialog"))
            dialog->close();
        settle();
        if (listed() != world->tracks - static_cast<int>(world->deleted.size()))
            state.SkipWithError("the library did not list every track after the save");
    }
}

// Delete Track in the library's row menu, confirmed: the track deleted, the library
// listed again and painted.
void delete_from_menu(benchmark::State& state)
{
    VinylApp& app = *world->app;
    app.show_library();
    settle();
    for (auto _ : state) {
        const std::int64_t id = next_track();
        auto* page = app.page<LibraryPage>();
        const auto start = std::chrono::steady_clock::now();
        page->delete_by_id(id);
        settle();
        app.repaint();
        const auto end = std::chrono::steady_clock::now();
        note(state, "delete_from_menu", end - start);
        world->deleted.insert(id);
        if (listed() != world->tracks - static_cast<int>(world->deleted.size()))
            state.SkipWithError("the library did not list the tracks left");
    }
}

// Delete in the track form, confirmed: the track deleted, the library shown and painted.
void delete_from_form(benchmark::State& state)
{
    VinylApp& app = *world->app;
    for (auto _ : state) {
        const std::int64_t id = next_track();
        app.edit_track(id);
        settle();
        auto* form = app.page<TrackFormPage>();
        if (!form) {
            state.SkipWithError("no track form");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        form->delete_track();
        settle();
        app.repaint();
        const auto end = std::chrono::steady_clock::now();
        note(state, "delete_from_form", end - start);
        world->deleted.insert(id);
        if (listed() != world->tracks - static_cast<int>(world->deleted.size()))
            state.SkipWithError("the library did not list the tracks left");
    }
}

// The reference: the form open (not timed), then Cancel, which shows the library with
// nothing written: the page built, the kept listing as it was, listed and painted. A
// save or delete from the form does the same after its write.
void form_cancel(benchmark::State& state)
{
    VinylApp& app = *world->app;
    for (auto _ : state) {
        app.edit_track(next_track());
        settle();
        const auto start = std::chrono::steady_clock::now();
        app.show_library();
        settle();
        app.repaint();
        const auto end = std::chrono::steady_clock::now();
        note(state, "form_cancel", end - start);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int tracks = 100000;
    bool key_order = false, from_snapshot = false;
    int reps = 15;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--reps=", 7) == 0)
            reps = std::max(1, std::atoi(argv[i] + 7));
        if (std::strncmp(argv[i], "--tracks=", 9) == 0)
            tracks = std::atoi(argv[i] + 9);
        if (std::strcmp(argv[i], "--key-order") == 0)
            key_order = true;
        if (std::strcmp(argv[i], "--each") == 0)
            print_each = true;
        if (std::strcmp(argv[i], "--from-snapshot") == 0)
            from_snapshot = true;
    }
    QApplication qapp(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir home;
    World w;
    w.tracks = tracks;
    world = &w;
    AppEnvironment env;
    env.home_dir = home.path().toStdString();
    env.dialogs = std::make_shared<YesDialogs>();
    const auto db_path = env.resolved_data_dir() / "vinyl.db";
    {
        const auto t0 = std::chrono::steady_clock::now();
        auto db = database_connect(db_path);
        db->exec("PRAGMA synchronous = OFF");
        generate_collection(*db, {.tracks = tracks, .seed = 2024, .release_share = 0.1, .release_bytes = 500});
        db->exec("INSERT INTO track_keys (track_id, key) SELECT id, (id * 7) % 24 FROM tracks WHERE id % 3 <> 0");
        db->exec("UPDATE tracks SET location = 'Shelf ' || ((id * 13) % 40 + 1) || ' / ' || ((id * 7) % 25 + 1)"
                 " WHERE id % 5 <> 0");
        std::ofstream(env.resolved_data_dir() / "display.json", std::ios::binary)
            << "{\"key_notation\": \"classical\", \"library_key_column\": true, \"library_location_column\": true}";
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("generated %d tracks (%.0f MB file) in %.1f s\n", tracks,
                    std::filesystem::file_size(db_path) / 1048576.0, s);
    }
    if (from_snapshot) {
        VinylApp first(env);
        first.show();
        settle();
    }
    w.app = std::make_unique<VinylApp>(env);
    w.app->states().library.library_key_order = key_order;
    w.app->show();
    settle();
    w.app->show_library();
    settle();
    // A search and back, as a user's first look might be: the listing's search index,
    // built in the background after the start, is ready before the first click.
    w.app->states().library.search_var.set(QStringLiteral("x"));
    w.app->states().library.search_var.set(QString());
    settle();
    w.app->repaint();

    benchmark::RegisterBenchmark("form_cancel", form_cancel)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(reps)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("save", save, false)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(reps)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("delete_from_menu", delete_from_menu)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(reps)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("delete_from_form", delete_from_form)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(reps)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("save_held", save, true)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(reps)->ReportAggregatesOnly(true);

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nSummary (medians, %d tracks, Key and Location columns shown%s%s)\n", tracks,
                key_order ? ", in key order" : "", from_snapshot ? ", started from the kept listing" : "");
    std::printf("  save, click to the repainted library               %8.2f ms\n", reporter.wall_ms("save"));
    std::printf("  reference: cancel in the form, nothing written     %8.2f ms\n", reporter.wall_ms("form_cancel"));
    std::printf("  save while another window holds the listing        %8.2f ms\n", reporter.wall_ms("save_held"));
    std::printf("  delete from the row menu, click to the repainted   %8.2f ms\n", reporter.wall_ms("delete_from_menu"));
    std::printf("  delete from the form, click to the repainted       %8.2f ms\n", reporter.wall_ms("delete_from_form"));
    std::printf("  resident memory %.0f MB (peak %.0f MB)\n", resident_mb(), resident_mb("VmHWM:"));
    w.app.reset();
    benchmark::Shutdown();
    return 0;
}
