// Renders the CSV entry points and the import's preview to PNG files, for looking at them
// in each theme and language: the library page with its "CSV ▾" menu (the window and the
// menu), the preview of this program's own export with new, known and refused rows, the
// preview of a Discogs collection export, the preview of a refused file, and the Crates
// page with its "Export as CSV…"; the preview while a file is read and the export's window
// while it writes, each with its progress line.
//
//   QT_QPA_PLATFORM=offscreen csv_snapshot --out=DIR [--theme=light] [--language=hu]

#include "app/app_environment.h"
#include "app/collection_sheet.h"
#include "app/sheet_export.h"
#include "app/vinyl_app.h"
#include "pages/crates/crates_page.h"
#include "pages/library/sheet_import_window.h"
#include "store/crate_store.h"
#include "store/csv.h"
#include "store/track_store.h"
#include "support/snapshot_app.h"
#include "support/snapshot_tool.h"

#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void write(const QString& path, const std::string& bytes)
{
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

// Answers the export's file dialog with the name it was given.
class AnsweringDialogs : public SilentDialogs {
public:
    QString answer;
    std::optional<QString> save_file(QWidget*, const QString&, const QString&, const QString&) override
    {
        return answer;
    }
};

bool save_window(SheetImportWindow* window, const std::string& path)
{
    window->show();
    snapshot_tool::settle(50);
    const bool saved = snapshot_tool::save_png(*window, path);
    window->close();
    snapshot_tool::settle();
    return saved;
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    const std::string out = snapshot_tool::option(argc, argv, "out", ".");
    const std::string suffix = snapshot_tool::file_suffix(argc, argv);

    QTemporaryDir home;
    AppEnvironment env = snapshot_tool::app_environment(home, argc, argv);
    const auto dialogs = std::make_shared<AnsweringDialogs>();
    env.dialogs = dialogs;
    VinylApp app(env);
    snapshot_tool::show_window(app);

    TrackStore store = app.services().collection().tracks();
    struct Row {
        const char* artist;
        const char* album;
        const char* title;
        double bpm;
        int key;
        const char* location;
    };
    const Row rows[] = {
        {"Lena Voss", "Night Transit", "Underpass", 124.0, 7, "Shelf B / 12"},
        {"Kasa Ono", "Drift", "Tidal (Dub)", 123.0, 8, "Shelf A / 2"},
        {"The Lowlands", "Nine Bridges", "Ferry", 125.0, 6, "Shelf B / 3"},
        {"Rio Almada", "Solstice", "Long Day (Remix)", 126.0, 20, "Shelf A / 10"},
    };
    std::vector<std::int64_t> ids;
    for (const Row& r : rows) {
        Track t;
        t.artist = QString::fromUtf8(r.artist);
        t.album = QString::fromUtf8(r.album);
        t.title = QString::fromUtf8(r.title);
        t.side = QStringLiteral("A1");
        t.bpm = r.bpm;
        t.key = r.key;
        t.location = QString::fromUtf8(r.location);
        t.rpm = QString::fromUtf8("33⅓");
        ids.push_back(store.insert(t));
    }
    CrateStore crates = app.services().collection().crates();
    const std::int64_t warm = crates.create(QStringLiteral("Warm-up, deep"));
    crates.add_records_of_tracks(warm, ids);

    // The library with its menu open.
    app.show_library();
    snapshot_tool::settle();
    auto* button = app.findChild<QFrame*>("library_sheet");
    if (!button)
        return 1;
    QTest::mouseClick(button, Qt::LeftButton);
    snapshot_tool::settle(50);
    QMenu* menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("library_sheet_menu") && w->isVisible())
            menu = qobject_cast<QMenu*>(w);
    if (!menu || !snapshot_tool::save_png(app, out + "/csv-library" + suffix + ".png")
        || !snapshot_tool::save_png(*menu, out + "/csv-library-menu" + suffix + ".png"))
        return 1;
    menu->close();
    snapshot_tool::settle();

    // This program's export, with one row known, two new and two refused.
    const QString dir = home.path();
    const QString exported = dir + QStringLiteral("/export.csv");
    std::string text = sheet::export_text(store, crates, {ids[0]}).value();
    csv::append_row(text, {"", "Nadia Kern", "Ember", "", "", "", "", "A1", "Glow", "127.5", "A minor", "45",
                           "Shelf A / 1", "House", "", "Warm-up, deep"});
    csv::append_row(text, {"", "Okon", "Red Clay", "", "", "", "", "B2", "Kiln", "", "8A", "33⅓", "Crate 7", "", "", ""});
    csv::append_row(text, {"", "Sal Moretti", "White Label", "", "", "", "", "A1", "Untitled", "12O", "", "", "", "", "", ""});
    csv::append_row(text, {"", "Aiko Brandt", "Glasshouse", "", "", "", "", "B1", "Pane", "", "H minor", "", "", "", "", ""});
    write(exported, text);
    if (!save_window(new SheetImportWindow(app.services(), app, sheet::preview_file(exported, store)),
                     out + "/csv-preview-own" + suffix + ".png"))
        return 1;

    // The same window while a larger file is read (held at its third step), and the export's
    // window while it writes (held at its third step).
    std::atomic<int> steps{0};
    std::atomic<bool> hold{true};
    const sheet::StepHook held = [&](const StopToken& stop, std::int64_t) {
        if (++steps >= 3)
            while (hold && !stop.stop_requested())
                stop.sleep_for(std::chrono::milliseconds(5));
    };
    {
        std::string large = text;
        const std::string note(2000, 'n');
        for (int i = 0; large.size() < (std::size_t{6} << 20); ++i)
            csv::append_row(large, {"", "Artist", "Album", "", "", "", "", "A1", "Title " + std::to_string(i), "", "",
                                    "", "", "", note, ""});
        write(dir + QStringLiteral("/large.csv"), large);
    }
    auto* reading = new SheetImportWindow(app.services(), app, dir + QStringLiteral("/large.csv"), held);
    reading->show();
    while (steps < 3)
        snapshot_tool::settle(5);
    if (!save_window(reading, out + "/csv-preview-reading" + suffix + ".png"))
        return 1;
    hold = false;
    app.services().jobs().wait(std::chrono::seconds(10));
    {
        std::vector<Track> many(5000);
        for (std::size_t i = 0; i < many.size(); ++i) {
            many[i].artist = QStringLiteral("Artist");
            many[i].title = QStringLiteral("Title %1").arg(i);
        }
        store.insert_album(many, std::nullopt);
    }
    std::vector<std::int64_t> every;
    for (const Track& t : store.all_tracks())
        every.push_back(t.id);
    steps = 0;
    hold = true;
    dialogs->answer = dir + QStringLiteral("/listing.csv");
    export_sheet(app.services(), app, every, QStringLiteral("Your Library"), held);
    while (steps < 3)
        snapshot_tool::settle(5);
    snapshot_tool::settle(50);
    QWidget* writing = app.findChild<QWidget*>("sheet_export_window");
    if (!writing || !snapshot_tool::save_png(*writing, out + "/csv-export-writing" + suffix + ".png"))
        return 1;
    hold = false;
    writing->close();
    app.services().jobs().wait(std::chrono::seconds(10));
    snapshot_tool::settle();

    // A Discogs collection export.
    std::string discogs;
    csv::append_row(discogs, {"Catalog#", "Artist", "Title", "Label", "Format", "Rating", "Released", "release_id",
                              "CollectionFolder", "Date Added", "Collection Media Condition",
                              "Collection Sleeve Condition", "Collection Notes"});
    const char* names[][3] = {{"Lena Voss", "Night Transit", "249504"}, {"Kasa Ono", "Drift", "10507194"},
                              {"The Lowlands", "Nine Bridges", "8604223"}, {"Okon", "Red Clay", "8604223"},
                              {"Rio Almada", "Solstice", "x17"}};
    for (const auto& n : names)
        csv::append_row(discogs, {"CAT 1", n[0], n[1], "Label", "Vinyl, LP", "", "2019", n[2], "Uncategorized",
                                  "2024-03-01 10:00:00", "Near Mint (NM or M-)", "", ""});
    write(dir + QStringLiteral("/discogs.csv"), discogs);
    if (!save_window(new SheetImportWindow(app.services(), app,
                                           sheet::preview_file(dir + QStringLiteral("/discogs.csv"), store)),
                     out + "/csv-preview-discogs" + suffix + ".png"))
        return 1;

    // A refused file.
    write(dir + QStringLiteral("/latin.csv"), text.substr(0, text.find('\n') + 1) + ",Caf\xE9,x\r\n");
    if (!save_window(new SheetImportWindow(app.services(), app,
                                           sheet::preview_file(dir + QStringLiteral("/latin.csv"), store)),
                     out + "/csv-preview-refused" + suffix + ".png"))
        return 1;

    app.show_crates();
    snapshot_tool::settle();
    auto* page = app.page<CratesPage>();
    if (!page)
        return 1;
    page->choose_crate(warm);
    snapshot_tool::settle(50);
    return snapshot_tool::save_png(app, out + "/csv-crates" + suffix + ".png") ? 0 : 1;
}
