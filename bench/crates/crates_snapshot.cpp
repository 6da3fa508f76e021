// Renders the Crates page to PNG files, for looking at it in each theme and language: a
// crate in its own order, a bag's pull list while packing, the same bag at check-in, and
// the "Add to crate…" chooser.
//
//   QT_QPA_PLATFORM=offscreen crates_snapshot --out=DIR [--theme=light] [--language=hu] [--size=small]
//       [--odd-names]  (also crates named in Hebrew and at great length, another tool's
//       blank name: the page with the long one chosen and the chooser, *-odd-names*.png)

#include "app/app_environment.h"
#include "app/vinyl_app.h"
#include "pages/crates/crate_chooser.h"
#include "pages/crates/crates_page.h"
#include "store/crate_store.h"
#include "store/track_store.h"
#include "support/snapshot_app.h"
#include "support/snapshot_tool.h"

#include <QApplication>
#include <SQLiteCpp/SQLiteCpp.h>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace {

struct Row {
    const char* artist;
    const char* album;
    double bpm;
    int key;
    const char* location;
};

const Row ROWS[] = {
    {"Lena Voss", "Night Transit", 124.0, 7, "Shelf B / 12"},   {"Kasa Ono", "Drift", 123.0, 8, "Shelf A / 2"},
    {"The Lowlands", "Nine Bridges", 125.0, 6, "Shelf B / 3"},  {"Aiko Brandt", "Glasshouse", 62.0, 19, ""},
    {"Rio Almada", "Solstice", 126.0, 20, "Shelf A / 10"},      {"Okon", "Red Clay", 128.0, 2, "Crate 7"},
    {"Sal Moretti", "White Label", 124.0, -1, "Shelf C / 1"},   {"Nadia Kern", "Ember", 127.5, 7, "Shelf A / 1"},
};

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    const std::string out = snapshot_tool::option(argc, argv, "out", ".");
    const bool small = snapshot_tool::option(argc, argv, "size", "") == "small";  // the smallest window
    const std::string suffix = snapshot_tool::file_suffix(argc, argv) + (small ? "-small" : "");

    QTemporaryDir home;
    const AppEnvironment env = snapshot_tool::app_environment(home, argc, argv);
    VinylApp app(env);
    snapshot_tool::show_window(app, small ? QSize(900, 620) : snapshot_tool::WINDOW_SIZE);

    TrackStore store = app.services().collection().tracks();
    std::vector<std::int64_t> ids;
    for (const Row& r : ROWS) {
        for (int side = 0; side < 2; ++side) {
            Track t;
            t.artist = r.artist;
            t.album = r.album;
            t.title = side ? "B" : "A";
            t.bpm = r.bpm + side;
            if (r.key >= 0)
                t.key = r.key;
            t.location = r.location;
            const std::int64_t id = store.insert(t);
            if (!side)
                ids.push_back(id);
        }
    }
    CrateStore crates = app.services().collection().crates();
    const std::int64_t warm = crates.create("Warm-up, deep");
    crates.add_records_of_tracks(warm, {ids[0], ids[1], ids[2], ids[3], ids[4]});
    const std::int64_t bag = crates.create("Saturday at Kazán");
    crates.add_records_of_tracks(bag, ids);
    crates.create("Sunday brunch");
    crates.set_bag_date(bag, QDate(2027, 1, 9));

    app.show_crates();
    snapshot_tool::settle();
    auto* page = app.page<CratesPage>();
    if (!page)
        return 1;
    page->choose_crate(warm);
    snapshot_tool::settle(50);
    if (!snapshot_tool::save_png(app, out + "/crates" + suffix + ".png"))
        return 1;

    page->choose_crate(bag);
    for (int row : {0, 1, 2, 4, 5})
        page->set_tick(row, false, true);
    snapshot_tool::settle(50);
    if (!snapshot_tool::save_png(app, out + "/crates-bag-packing" + suffix + ".png"))
        return 1;

    for (int row : {0, 2, 4})
        page->set_tick(row, true, true);
    snapshot_tool::settle(50);
    if (!snapshot_tool::save_png(app, out + "/crates-bag-checkin" + suffix + ".png"))
        return 1;

    CrateChooser* chooser = CrateChooser::open(app.services(), app, &app, {ids[5]});
    snapshot_tool::settle(50);
    if (!snapshot_tool::save_png(*chooser, out + "/crates-chooser" + suffix + ".png"))
        return 1;
    chooser->close();
    snapshot_tool::settle();

    if (snapshot_tool::flag(argc, argv, "odd-names")) {
        crates.create(QString::fromUtf8("שבת בלילה · Tel Aviv"));
        QString longest;
        while (longest.size() < 190)
            longest += QStringLiteral("Deep and slow, for the first hour ");
        const std::int64_t big = crates.create(longest.left(200));
        crates.add_records_of_tracks(big, {ids[6], ids[7]});
        {
            SQLite::Database raw((env.resolved_data_dir() / "vinyl.db").string(), SQLite::OPEN_READWRITE);
            raw.exec("INSERT INTO crates (name, position) VALUES ('  ', 99)");
        }
        page->reload(big);
        snapshot_tool::settle(50);
        if (!snapshot_tool::save_png(app, out + "/crates-odd-names" + suffix + ".png"))
            return 1;
        chooser = CrateChooser::open(app.services(), app, &app, {ids[5]});
        snapshot_tool::settle(50);
        if (!snapshot_tool::save_png(*chooser, out + "/crates-chooser-odd-names" + suffix + ".png"))
            return 1;
        chooser->close();
        snapshot_tool::settle();
    }
    return 0;
}
