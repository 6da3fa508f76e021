// Renders the sticker dialog to PNG files, for looking at it in each theme and language:
// the A4 sheet from a partly used one, the Letter sheet, a custom grid that does not fit
// (refused), and the Crates page with its "Print stickers…" button; the dialog's sheet
// is also written as PDF (stickers<suffix>.pdf) for pdftoppm.
//
//   QT_QPA_PLATFORM=offscreen sticker_snapshot --out=DIR [--theme=light] [--language=hu]

#include "app/app_environment.h"
#include "app/print_output.h"
#include "app/print_records.h"
#include "app/vinyl_app.h"
#include "pages/crates/crates_page.h"
#include "pages/stickers/sticker_dialog.h"
#include "print/print_document.h"
#include "store/crate_store.h"
#include "store/track_store.h"
#include "support/snapshot_app.h"
#include "support/snapshot_tool.h"

#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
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
    std::int64_t release;
};

const Row ROWS[] = {
    {"Lena Voss", "Night Transit", 124.0, 7, "Shelf B / 12", 1402231}, {"Kasa Ono", "Drift", 123.0, 8, "Shelf A / 2", 0},
    {"The Lowlands", "Nine Bridges Over the Quiet River", 125.0, 6, "Shelf B / 3", 874523},
    {"Aiko Brandt", "Glasshouse", 62.0, 19, "", 5512},
    {"Rio Almada", "Solstice", 126.0, 20, "Shelf A / 10", 0},   {"Okon", "Red Clay", 128.0, 2, "Crate 7", 99182},
};

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    const std::string out = snapshot_tool::option(argc, argv, "out", ".");
    const std::string suffix = snapshot_tool::file_suffix(argc, argv);

    QTemporaryDir home;
    const AppEnvironment env = snapshot_tool::app_environment(home, argc, argv);
    VinylApp app(env);
    snapshot_tool::show_window(app);

    TrackStore store = app.services().collection().tracks();
    std::vector<std::int64_t> ids;
    for (const Row& r : ROWS) {
        std::vector<Track> tracks;
        for (const char* side : {"A1", "A2", "B1", "B2"}) {
            Track t;
            t.artist = r.artist;
            t.album = r.album;
            t.title = side;
            t.side = side;
            t.bpm = r.bpm + (side[1] - '1');
            if (r.key >= 0)
                t.key = r.key;
            t.rpm = side[0] == 'A' ? QString::fromUtf8("33⅓") : QStringLiteral("45");
            t.location = r.location;
            tracks.push_back(t);
        }
        std::optional<ReleaseLink> link;
        if (r.release)
            link = ReleaseLink{r.release, "{\"id\": " + std::to_string(r.release) + "}"};
        ids.push_back(store.insert_album(tracks, link).front());
    }
    CrateStore crates = app.services().collection().crates();
    const std::int64_t warm = crates.create("Warm-up, deep");
    crates.add_records_of_tracks(warm, ids);

    app.show_crates();
    snapshot_tool::settle();
    auto* page = app.page<CratesPage>();
    if (!page)
        return 1;
    page->choose_crate(warm);
    snapshot_tool::settle(50);
    if (!snapshot_tool::save_png(app, out + "/stickers-crates" + suffix + ".png"))
        return 1;

    auto* dialog = StickerDialog::open(app.services(), app, &app, records_of_tracks(app.services(), ids),
                                       QStringLiteral("Warm-up, deep"));
    dialog->set_start(5);
    snapshot_tool::settle(50);
    if (!snapshot_tool::save_png(*dialog, out + "/stickers-a4" + suffix + ".png"))
        return 1;
    if (auto sheet = dialog->sheet())
        print::write_pdf(*sheet, QString::fromStdString(out + "/stickers" + suffix + ".pdf"));

    dialog->choose_sheet(StickerDialog::SheetLetter);
    dialog->set_start(28);
    snapshot_tool::settle(50);
    if (!snapshot_tool::save_png(*dialog, out + "/stickers-letter" + suffix + ".png"))
        return 1;

    dialog->choose_sheet(StickerDialog::SheetCustom);
    dialog->findChild<QSpinBox*>("sticker_columns")->setValue(4);
    snapshot_tool::settle(50);
    if (!snapshot_tool::save_png(*dialog, out + "/stickers-custom-refused" + suffix + ".png"))
        return 1;
    dialog->close();
    snapshot_tool::settle();
    return 0;
}
