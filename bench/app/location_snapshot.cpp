// Renders the places where a record's location is typed and shown to PNG files: the
// track form editing a track with a location, the Add Vinyl page's album part with one
// typed, and the details window of a placed track, for looking at them in each theme
// and language.
//
//   QT_QPA_PLATFORM=offscreen location_snapshot --out=DIR [--theme=light] [--language=hu] [--small]
//
// Writes DIR/track_form_new.png (a new track's empty form), DIR/track_form.png,
// DIR/add_vinyl.png (scrolled to the album part) and DIR/details.png.

#include "app/app_environment.h"
#include "app/vinyl_app.h"
#include "pages/add_vinyl/add_vinyl_page.h"
#include "pages/details/track_details_window.h"
#include "pages/track_form/track_form_page.h"
#include "store/track_store.h"
#include "support/snapshot_app.h"
#include "support/snapshot_tool.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <filesystem>
#include <string>

using snapshot_tool::option;

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);

    QTemporaryDir home;
    const AppEnvironment env = snapshot_tool::app_environment(home, argc, argv);
    const std::filesystem::path out = snapshot_tool::output_dir(argc, argv);

    VinylApp app(env);
    if (snapshot_tool::flag(argc, argv, "small"))
        app.resize(app.minimumSize());
    else
        app.resize(1170, 760);
    app.show();
    snapshot_tool::settle();

    Track track;
    track.artist = "Larry Heard";
    track.title = "Mystery of Love";
    track.album = "Amnesia";
    track.bpm = 118.0;
    track.side = "A2";
    track.genre = "Deep House";
    track.rpm = QString::fromUtf8("33⅓");
    track.key = 10;
    track.location = "Shelf B / 3";
    const std::int64_t id = app.services().collection().tracks().insert(track);

    // ---- The empty form of a new track, with the fields' hints.
    app.show_add();
    snapshot_tool::settle(200);
    if (!snapshot_tool::save_png(app, (out / "track_form_new.png").string()))
        return 1;

    // ---- The track form editing it.
    app.edit_track(id);
    snapshot_tool::settle(200);
    if (!snapshot_tool::save_png(app, (out / "track_form.png").string()))
        return 1;

    // ---- Add Vinyl's album part with a location typed.
    app.show_add_vinyl();
    snapshot_tool::settle();
    AddVinylPage* vinyl = app.page<AddVinylPage>();
    if (!vinyl)
        return 1;
    vinyl->findChild<QLineEdit*>("vinyl_artist")->setText("Larry Heard");
    vinyl->findChild<QLineEdit*>("vinyl_album")->setText("Amnesia");
    vinyl->findChild<QLineEdit*>("vinyl_genre")->setText("Deep House");
    vinyl->findChild<QLineEdit*>("vinyl_location")->setText("Crate 7");
    snapshot_tool::settle(200);
    // Scrolled so that the album part shows whole.
    if (auto* canvas = vinyl->findChild<QScrollArea*>("vinyl_canvas")) {
        const QWidget* album = vinyl->findChild<QWidget*>("vinyl_meta_panel");
        canvas->verticalScrollBar()->setValue(album ? album->y() - 16 : 0);
    }
    snapshot_tool::settle(200);
    if (!snapshot_tool::save_png(app, (out / "add_vinyl.png").string()))
        return 1;

    // ---- The details window.
    app.show_library();
    snapshot_tool::settle();
    app.show_track_details(id);
    snapshot_tool::settle(200);
    auto* window = app.findChildren<TrackDetailsWindow*>().value(0);
    return window && snapshot_tool::save_png(*window, (out / "details.png").string()) ? 0 : 1;
}
