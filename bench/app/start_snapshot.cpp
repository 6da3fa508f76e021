// Renders the library while a start reads every track (no usable listing snapshot), with
// the worker held at 40 %, then the library once the tracks are listed, to PNG files.
//
//   QT_QPA_PLATFORM=offscreen start_snapshot --out=DIR [--theme=light] [--language=hu]
//
// Writes DIR/library_reading.png and DIR/library_listed.png.

#include "app/app_environment.h"
#include "app/app_services.h"
#include "app/vinyl_app.h"
#include "library/generated_collection.h"
#include "store/database.h"
#include "store/kept_listing.h"
#include "support/snapshot_app.h"
#include "support/snapshot_tool.h"

#include <QApplication>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

using snapshot_tool::option;

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);

    const std::filesystem::path out = snapshot_tool::output_dir(argc, argv);

    QTemporaryDir home;
    const AppEnvironment env = snapshot_tool::app_environment(home, argc, argv);
    const auto db_path = env.resolved_data_dir() / "vinyl.db";
    std::filesystem::create_directories(db_path.parent_path());
    generate_collection(*database_connect(db_path), {.tracks = 1000, .seed = 7});

    VinylApp app(env);
    snapshot_tool::show_window(app);

    std::promise<void> reached, go;
    auto go_signal = go.get_future().share();
    app.services().collection().listing().read_on_worker(
        [&reached, go_signal, db_path](ListingProgress& progress) {
            progress.reading_in_full(100000);  // too many for the window to wait for
            progress.tracks_read(40000);
            reached.set_value();
            go_signal.wait();
            SQLite::Database own(db_path.string(), SQLite::OPEN_READONLY);
            return LibraryCollection::load(own.getHandle(), &progress);
        },
        app.services().collection().connection_for_tests()->getHandle());
    reached.get_future().wait();
    app.show_library();
    snapshot_tool::settle(300);
    if (!snapshot_tool::save_png(app, (out / "library_reading.png").string()))
        return 1;
    go.set_value();
    snapshot_tool::settle(300);
    return snapshot_tool::save_png(app, (out / "library_listed.png").string()) ? 0 : 1;
}
