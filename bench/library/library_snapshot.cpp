// Renders the library page with a small made-up collection to a PNG, for looking at
// the page in each theme and language.
//
//   QT_QPA_PLATFORM=offscreen library_snapshot --out=page.png [--theme=light] [--language=hu]
//       [--tracks=40] [--filters] [--search=TEXT] [--dj] [--width=1170] [--height=760]
//       [--menu=menu.png]  (also renders the row menu of the first row)
//       [--keys]  (a musical key for most tracks)  [--key-column] [--key-order]
//       [--notation=classical|open_key|wheel]
//       [--head-menu=head.png]  (also renders the window with the head's context menu open)
//       [--locations]  (a location for most tracks)  [--location-column] [--location-order]
//       [--location-filter=TEXT]  (the filter panel open, its location field holding TEXT)
//       [--out-in-bag]  (a bag of the first ten records, six packed, two of them back; the
//       filter panel open with Out in a bag ticked)

#include "app/app_environment.h"
#include "pages/library/library_page.h"
#include "platform/dialogs.h"
#include "silent_dialogs.h"
#include "support/snapshot_tool.h"
#include "app/vinyl_app.h"
#include "store/crate_store.h"
#include "pages/library/library_columns.h"
#include "pages/library/library_model.h"
#include "support/library_parts.h"
#include "library/generated_collection.h"
#include "store/database.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using snapshot_tool::flag;
using snapshot_tool::option;
using snapshot_tool::settle;

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    const std::string out = option(argc, argv, "out", "library.png");

    QTemporaryDir home;
    AppEnvironment env;
    env.home_dir = home.path().toStdString();
    env.dialogs = std::make_shared<SilentDialogs>();
    const auto data_dir = env.resolved_data_dir();
    std::filesystem::create_directories(data_dir);
    std::ofstream(data_dir / "settings.json") << "{\"language\": \"" << option(argc, argv, "language", "en")
                                              << "\", \"theme\": \"" << option(argc, argv, "theme", "dark") << "\"}";
    {
        auto db = database_connect(data_dir / "vinyl.db");
        generate_collection(*db, {.tracks = std::atoi(option(argc, argv, "tracks", "40").c_str()),
                                  .seed = 5,
                                  .release_share = 0.2,
                                  .release_bytes = 800});
        if (flag(argc, argv, "keys"))
            db->exec("INSERT INTO track_keys (track_id, key) SELECT id, (id * 7) % 24 FROM tracks WHERE id % 5 <> 0");
        if (flag(argc, argv, "locations"))
            db->exec("UPDATE tracks SET location = CASE id % 3 WHEN 0 THEN 'Shelf ' || char(65 + id % 4) || ' / ' ||"
                     " (id % 12 + 1) WHEN 1 THEN 'Crate ' || (id % 9 + 1) ELSE 'Shélf b / ' || (id % 20) END"
                     " WHERE id % 6 <> 0");
        if (flag(argc, argv, "out-in-bag")) {
            CrateStore crates(db.get());
            const std::int64_t bag = crates.create("Saturday");
            std::vector<std::int64_t> ids;
            for (std::int64_t id = 1; id <= 40 && ids.size() < 10; id += 3)
                ids.push_back(id);
            crates.add_records_of_tracks(bag, ids);
            crates.set_bag_date(bag, QDate(2027, 1, 9));
            const std::vector<CrateRecord> records = crates.records(bag);
            for (std::size_t i = 0; i < records.size() && i < 6; ++i)
                crates.set_packed(bag, records[i].key, true);
            for (std::size_t i = 0; i < records.size() && i < 2; ++i)
                crates.set_returned(bag, records[i].key, true);
        }
    }
    std::ofstream(data_dir / "display.json") << "{\"key_notation\": \"" << option(argc, argv, "notation", "classical")
                                             << "\", \"library_key_column\": "
                                             << (flag(argc, argv, "key-column") ? "true" : "false")
                                             << ", \"library_location_column\": "
                                             << (flag(argc, argv, "location-column") ? "true" : "false") << "}";

    VinylApp app(env);
    app.resize(std::atoi(option(argc, argv, "width", "1170").c_str()),
               std::atoi(option(argc, argv, "height", "760").c_str()));
    app.show();
    settle();
    if (flag(argc, argv, "dj"))
        app.toggle_dj_mode();
    if (flag(argc, argv, "filters")) {
        app.page<LibraryPage>()->toggle_filters();
        app.states().library.filter_remix = true;
        app.page<LibraryPage>()->populate_rows();
    }
    if (flag(argc, argv, "key-order"))
        app.page<LibraryPage>()->toggle_key_order();
    if (flag(argc, argv, "location-order"))
        app.page<LibraryPage>()->toggle_location_order();
    if (flag(argc, argv, "out-in-bag")) {
        if (!flag(argc, argv, "filters"))
            app.page<LibraryPage>()->toggle_filters();
        app.states().library.filter_out_in_bag = true;
        app.show_library();
        settle();
    }
    if (const std::string prefix = option(argc, argv, "location-filter", ""); !prefix.empty()) {
        if (!flag(argc, argv, "filters"))
            app.page<LibraryPage>()->toggle_filters();
        app.page<LibraryPage>()->set_location_prefix(QString::fromStdString(prefix));
    }
    const std::string search = option(argc, argv, "search", "");
    if (!search.empty())
        app.states().library.search_var.set(QString::fromStdString(search));
    settle();
    if (!app.grab().save(QString::fromStdString(out))) {
        std::fprintf(stderr, "could not write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());

    const std::string menu_out = option(argc, argv, "menu", "");
    if (!menu_out.empty() && library_model_of(app.page<LibraryPage>()) && library_model_of(app.page<LibraryPage>())->rowCount() > 0) {
        app.page<LibraryPage>()->show_context_menu(app.mapToGlobal(QPoint(400, 400)), *library_model_of(app.page<LibraryPage>())->track_id(0));
        settle();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->grab().save(QString::fromStdString(menu_out))) {
            std::fprintf(stderr, "could not render the row menu\n");
            return 1;
        }
        std::printf("%s\n", menu_out.c_str());
    }

    const std::string head_out = option(argc, argv, "head-menu", "");
    if (!head_out.empty()) {
        QWidget* head = app.page<LibraryPage>()->findChild<QWidget*>("library_tablehead");
        const QPoint at = head->mapToGlobal(QPoint(120, LIBRARY_HEAD_HEIGHT / 2));
        app.page<LibraryPage>()->show_head_menu(at);
        settle();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            std::fprintf(stderr, "could not render the head menu\n");
            return 1;
        }
        // The window with the menu drawn where it opened.
        QPixmap shot = app.grab();
        QPainter painter(&shot);
        painter.drawPixmap(menu->pos() - app.mapToGlobal(QPoint(0, 0)), menu->grab());
        painter.end();
        if (!shot.save(QString::fromStdString(head_out))) {
            std::fprintf(stderr, "could not write %s\n", head_out.c_str());
            return 1;
        }
        std::printf("%s\n", head_out.c_str());
    }
    return 0;
}
