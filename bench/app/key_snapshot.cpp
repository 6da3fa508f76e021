// Renders the places where a track's musical key is entered, shown and chosen to PNG
// files: the Add Vinyl form with keys typed in several notations in its rows, the
// details window of a track with a key, and the Settings page with the key notation,
// for looking at them in each theme, language and notation.
//
//   QT_QPA_PLATFORM=offscreen key_snapshot --out=DIR [--theme=light] [--language=hu]
//       [--notation=classical|open_key|wheel] [--small]
//
// Writes DIR/add_vinyl.png (scrolled to the track rows), DIR/details.png and
// DIR/settings.png.

#include "app/app_environment.h"
#include "app/display_preferences.h"
#include "app/vinyl_app.h"
#include "pages/add_vinyl/add_vinyl_page.h"
#include "pages/details/track_details_window.h"
#include "support/snapshot_app.h"
#include "support/snapshot_tool.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

using snapshot_tool::option;

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);

    QTemporaryDir home;
    const AppEnvironment env = snapshot_tool::app_environment(home, argc, argv);
    DisplayPreferences display;
    if (const auto notation = notation_from_id(option(argc, argv, "notation", "classical")))
        display.key_notation = *notation;
    save_display_preferences(env.resolved_data_dir() / "display.json", display);
    const std::filesystem::path out = snapshot_tool::output_dir(argc, argv);

    VinylApp app(env);
    // "--small": the smallest window the application allows.
    if (snapshot_tool::flag(argc, argv, "small"))
        app.resize(app.minimumSize());
    else
        app.resize(1170, 760);
    app.show();
    snapshot_tool::settle();

    // ---- Add Vinyl with five rows, keys typed in four notations and one left empty.
    app.show_add_vinyl();
    snapshot_tool::settle();
    const struct {
        const char* title;
        const char* bpm;
        const char* side;
        const char* key;
    } rows[] = {
        {"Can You Feel It", "120.0", "A1", "8A"},
        {"Mystery of Love", "", "A2", "fisz-moll"},
        {"Washing Machine", "99", "B1", "Bbm"},
        {"Dub Version (Extended Club Mix)", "", "B2", "1d"},
        {"Closing", "124.5", "B3", ""},
    };
    AddVinylPage* vinyl = app.page<AddVinylPage>();
    if (!vinyl)
        return 1;
    while (vinyl->findChildren<QLineEdit*>("vinyl_row_title").size() < static_cast<qsizetype>(std::size(rows)))
        vinyl->add_vinyl_track_row();
    snapshot_tool::settle();
    auto set = [vinyl](const char* name, int index, const char* text) {
        vinyl->findChildren<QLineEdit*>(name).at(index)->setText(QString::fromUtf8(text));
    };
    vinyl->findChild<QLineEdit*>("vinyl_artist")->setText("Larry Heard");
    vinyl->findChild<QLineEdit*>("vinyl_album")->setText("Amnesia");
    vinyl->findChild<QLineEdit*>("vinyl_genre")->setText("Deep House");
    for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
        set("vinyl_row_title", i, rows[i].title);
        set("vinyl_row_bpm", i, rows[i].bpm);
        set("vinyl_row_side", i, rows[i].side);
        set("vinyl_row_key", i, rows[i].key);
    }
    vinyl->findChildren<QLineEdit*>("vinyl_row_key").at(1)->setFocus();
    snapshot_tool::settle(200);
    // Scrolled so that the tracks panel shows whole.
    if (auto* canvas = vinyl->findChild<QScrollArea*>("vinyl_canvas")) {
        const QWidget* tracks = vinyl->findChild<QWidget*>("vinyl_tracks_panel");
        canvas->verticalScrollBar()->setValue(tracks ? tracks->y() - 16 : canvas->verticalScrollBar()->maximum());
    }
    snapshot_tool::settle(200);
    if (!snapshot_tool::save_png(app, (out / "add_vinyl.png").string()))
        return 1;

    // ---- The details window of a track with a key (F# minor).
    Track track;
    track.artist = "Larry Heard";
    track.title = "Mystery of Love";
    track.album = "Amnesia";
    track.bpm = 118.0;
    track.side = "A2";
    track.genre = "Deep House";
    track.rpm = QString::fromUtf8("33⅓");
    track.key = 10;
    const std::int64_t id = app.services().collection().tracks().insert(track);
    app.show_track_details(id);
    snapshot_tool::settle(200);
    auto* window = app.findChildren<TrackDetailsWindow*>().value(0);
    if (!window || !snapshot_tool::save_png(*window, (out / "details.png").string()))
        return 1;
    window->close();
    snapshot_tool::settle();

    // ---- Settings with the key notation.
    app.show_settings();
    snapshot_tool::settle(300);
    return snapshot_tool::save_png(app, (out / "settings.png").string()) ? 0 : 1;
}
