// "Print stickers…" on a real database, driven as a user would: from the Crates page
// (a crate in its order, a bag in pull order) and the library's row menu, to a PDF
// file, the preview and the printer through the scripted printing; a custom grid that
// does not fit refused on the dialog's line with nothing sent; the choices remembered
// across a restart.

#include "app/action_button.h"
#include "app/i18n/localized_label.h"
#include "app/print_records.h"
#include "pages/crates/crates_page.h"
#include "pages/library/library_page.h"
#include "pages/library/library_view.h"
#include "pages/stickers/sheet_picture.h"
#include "pages/stickers/sticker_dialog.h"
#include "store/crate_store.h"
#include "support/qt_print.h"
#include "support/test_app.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString pdf_text(const std::filesystem::path& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-raw"), QString::fromStdString(pdf.string()), QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(30000));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The artists in the order the PDF's text gives them, from those asked about.
QStringList artists_in(const QString& text, const QStringList& artists)
{
    std::vector<std::pair<qsizetype, QString>> found;
    for (const QString& a : artists)
        if (const qsizetype at = text.indexOf(a); at >= 0)
            found.emplace_back(at, a);
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto& f : found)
        out << f.second;
    return out;
}

class StickerDialogTest : public ::testing::Test {
protected:
    TestApp t;

    std::int64_t add_record(const char* artist, const char* location, std::optional<std::int64_t> release = {})
    {
        std::vector<Track> tracks;
        for (const char* side : {"A10", "A2"}) {
            Track track;
            track.artist = QString::fromUtf8(artist);
            track.album = QStringLiteral("LP");
            track.title = QString::fromUtf8(side);
            track.side = QString::fromUtf8(side);
            track.bpm = 124;
            track.key = 9;
            track.rpm = QStringLiteral("33⅓");
            track.location = QString::fromUtf8(location);
            tracks.push_back(track);
        }
        std::optional<ReleaseLink> link;
        if (release)
            link = ReleaseLink{*release, "{\"id\": " + std::to_string(*release) + "}"};
        return t.app->services().collection().tracks().insert_album(tracks, link).front();
    }
    CrateStore crates() { return t.app->services().collection().crates(); }

    StickerDialog* open_dialog()
    {
        process_events();
        auto dialogs = t.app->findChildren<StickerDialog*>();
        return dialogs.isEmpty() ? nullptr : dialogs.back();
    }
    // Presses an action button of the dialog by its name.
    static void press(StickerDialog* dialog, const char* name)
    {
        auto* button = dynamic_cast<ActionButton*>(dialog->findChild<QFrame*>(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button->label(), Qt::LeftButton);
        process_events();
    }
    StickerDialog* from_crates_page(std::int64_t crate)
    {
        t.app->show_crates();
        process_events();
        CratesPage* page = t.app->page<CratesPage>();
        page->choose_crate(crate);
        auto* button = dynamic_cast<ActionButton*>(page->findChild<QFrame*>("crate_print_stickers"));
        EXPECT_NE(button, nullptr);
        if (!button)
            return nullptr;
        QTest::mouseClick(button->label(), Qt::LeftButton);
        return open_dialog();
    }
};

} // namespace

TEST_F(StickerDialogTest, TheCratesRecordsGoInTheirOrderToAPdfFileThePreviewAndThePrinter)
{
    t.start();
    const std::int64_t alpha = add_record("Alpha", "Shelf 10", 249504);
    const std::int64_t beta = add_record("Beta", "Shelf 2");
    const std::int64_t gamma = add_record("Gamma", "Shelf 1", 77);
    const std::int64_t crate = crates().create("Friday");
    for (const std::int64_t id : {beta, gamma, alpha})
        crates().add_records_of_tracks(crate, {id});

    StickerDialog* dialog = from_crates_page(crate);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->record_count(), 3u);
    // The start at label 23 of 24: the third record goes on a second sheet.
    auto* number = dialog->findChild<QSpinBox*>("sticker_start_number");
    number->setValue(23);
    EXPECT_EQ(dialog->findChild<QSpinBox*>("sticker_start_row")->value(), 8);
    EXPECT_EQ(dialog->findChild<QSpinBox*>("sticker_start_column")->value(), 2);
    EXPECT_EQ(dialog->count_line()->text(), QStringLiteral("Stickers: 3 · Sheets: 2"));

    const auto pdf = t.home.path() / "friday.pdf";
    t.dialogs->file_answers.push_back(QString::fromStdString(pdf.string()));
    press(dialog, "sticker_save_pdf");
    ASSERT_TRUE(wait_for_jobs(*t.app));
    ASSERT_TRUE(std::filesystem::exists(pdf));
    ASSERT_FALSE(t.dialogs->calls.empty());
    EXPECT_EQ(t.dialogs->last()->text, QString::fromUtf8("Stickers — Friday.pdf"));
    const QString text = pdf_text(pdf);
    EXPECT_EQ(artists_in(text, {"Alpha", "Beta", "Gamma"}), (QStringList{"Beta", "Gamma", "Alpha"}));
    // Each record's tracks by position, A2 before A10.
    EXPECT_LT(text.indexOf(QStringLiteral("A2")), text.indexOf(QStringLiteral("A10")));

    press(dialog, "sticker_preview");
    t.printing->accept_print = false;  // the print dialog cancelled: nothing printed
    press(dialog, "sticker_print");
    ASSERT_TRUE(wait_for_jobs(*t.app));
    t.printing->accept_print = true;
    press(dialog, "sticker_print");
    ASSERT_TRUE(wait_for_jobs(*t.app));
    ASSERT_EQ(t.printing->jobs.size(), 2u);
    EXPECT_TRUE(t.printing->jobs[0].preview);
    EXPECT_FALSE(t.printing->jobs[1].preview);
    EXPECT_EQ(t.printing->jobs[1].title, QString::fromUtf8("Stickers — Friday"));
    EXPECT_EQ(t.printing->jobs[1].pages, 2);
    // The start label is remembered.
    EXPECT_EQ(t.app->services().translator().display().sticker_start, 23);
    dialog->close();

    // As a bag, the same crate prints in pull order: along the shelves.
    crates().set_bag_date(crate, QDate(2027, 1, 8));
    dialog = from_crates_page(crate);
    ASSERT_NE(dialog, nullptr);
    press(dialog, "sticker_print");
    ASSERT_TRUE(wait_for_jobs(*t.app));
    ASSERT_EQ(t.printing->jobs.size(), 3u);
    EXPECT_EQ(artists_in(pdf_text(t.printing->jobs[2].pdf), {"Alpha", "Beta", "Gamma"}),
              (QStringList{"Gamma", "Beta", "Alpha"}));
}

TEST_F(StickerDialogTest, ACustomGridThatDoesNotFitIsRefusedAndTheChoicesAreKeptAcrossARestart)
{
    t.write_settings(R"({"language": "hu", "theme": "light"})");
    t.start();
    const std::int64_t alpha = add_record("Alpha", "A");
    add_record("Beta", "B");
    t.app->show_library();
    process_events();

    // The library's row menu: the clicked row's record.
    auto* view = t.app->page<LibraryPage>()->findChild<LibraryView*>("library_view");
    ASSERT_NE(view, nullptr);
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, QPoint(20, 20));
    process_events();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QString::fromUtf8("Matricák nyomtatása…"))
            entry = a;
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    StickerDialog* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->record_count(), 1u);
    process_events();
    EXPECT_TRUE(labels_are_wide_enough_for_their_text(dialog));

    dialog->findChild<QComboBox*>("sticker_sheet")->setCurrentIndex(StickerDialog::SheetCustom);
    auto* columns = dialog->findChild<QSpinBox*>("sticker_columns");
    auto* width = dialog->findChild<QDoubleSpinBox*>("sticker_label_width");
    ASSERT_TRUE(columns && width && columns->isEnabled());
    struct Case {
        int columns;
        double width;
        const char* problem;  // Hungarian; nullptr: accepted
    } cases[] = {
        {4, 70, "A címkék nem férnek el a papír szélességében."},
        {0, 70, "A címkeívnek legalább egy oszlopa kell legyen."},
        {2, 0, "Egy címke legalább 20 mm széles és 10 mm magas."},
        {2, 100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem ? c.problem : "fits");
        columns->setValue(c.columns);
        width->setValue(c.width);
        process_events();
        EXPECT_EQ(dialog->problem_line()->isVisibleTo(dialog), c.problem != nullptr);
        if (c.problem) {
            EXPECT_EQ(dialog->problem_line()->text(), QString::fromUtf8(c.problem));
        }
        EXPECT_EQ(dialog->findChild<QFrame*>("sticker_print")->isEnabled(), c.problem == nullptr);
        EXPECT_EQ(dialog->sheet().has_value(), c.problem == nullptr);
        press(dialog, "sticker_print");
        ASSERT_TRUE(wait_for_jobs(*t.app));
        EXPECT_EQ(t.printing->jobs.size(), c.problem ? 0u : 1u);
    }
    // A click on the picture's last label starts there; a number past the sheet stays on it.
    SheetPicture* picture = dialog->picture();
    dialog->set_start(1000);
    EXPECT_EQ(dialog->findChild<QSpinBox*>("sticker_start_number")->value(), 16);
    const print::LabelGrid grid = dialog->sheet()->grid();
    EXPECT_EQ(grid.columns, 2);
    EXPECT_EQ(grid.label_width, 100.0);
    // The third label: the first of the second row.
    std::optional<QPoint> third;
    for (int y = 0; y < picture->height() && !third; y += 2)
        for (int x = 0; x < picture->width() && !third; x += 2)
            if (picture->label_at(QPointF(x, y)) == 2)
                third = QPoint(x + 2, y + 2);
    ASSERT_TRUE(third.has_value());
    QTest::mouseClick(picture, Qt::LeftButton, {}, *third);
    EXPECT_EQ(dialog->findChild<QSpinBox*>("sticker_start_number")->value(), 3);
    // The Hungarian heads printed on the sticker.
    press(dialog, "sticker_preview");
    ASSERT_EQ(t.printing->jobs.size(), 2u);
    const QString text = pdf_text(t.printing->jobs[1].pdf);
    for (const char* head : {"Poz.", "BPM", "Hangnem", "Sebesség"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(head))) << head;
    dialog->close();
    process_events();

    // A restart: the custom grid, chosen, with the start label.
    t.app.reset();
    t.start();
    t.app->show_stickers(records_of_tracks(t.app->services(), {alpha}), QString());
    dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QComboBox*>("sticker_sheet")->currentIndex(), StickerDialog::SheetCustom);
    EXPECT_EQ(dialog->findChild<QSpinBox*>("sticker_columns")->value(), 2);
    EXPECT_EQ(dialog->findChild<QDoubleSpinBox*>("sticker_label_width")->value(), 100.0);
    EXPECT_EQ(dialog->findChild<QSpinBox*>("sticker_start_number")->value(), 3);
    // The two fixed sheets show their grid, not to be edited.
    dialog->choose_sheet(StickerDialog::SheetLetter);
    EXPECT_FALSE(dialog->findChild<QSpinBox*>("sticker_columns")->isEnabled());
    EXPECT_EQ(dialog->findChild<QSpinBox*>("sticker_rows")->value(), 10);
    EXPECT_EQ(dialog->count_line()->text(), QString::fromUtf8("Matricák: 1 · Ívek: 1"));
}

// The records as the stickers get them: each once in selection order, tracks in natural
// position order (those without a position last), the first location in natural order
// and whether the tracks differ, the release id, and gone tracks passed over.
TEST_F(StickerDialogTest, PrintRecordsGatherEachRecordOnceWithItsTracksInPositionOrder)
{
    t.start();
    TrackStore store = t.app->services().collection().tracks();
    const auto track = [](const char* album, const char* side, const char* location, std::optional<double> bpm) {
        Track out;
        out.artist = QStringLiteral("Artist");
        out.album = QString::fromUtf8(album);
        out.title = QString::fromUtf8(side);
        out.side = QString::fromUtf8(side);
        out.location = QString::fromUtf8(location);
        out.bpm = bpm;
        out.key = 7;  // A minor
        return out;
    };
    const std::vector<std::int64_t> mixed =
        store.insert_album({track("Mixed", "A10", "Shelf 10", 124.5), track("Mixed", "", "", std::nullopt),
                            track("Mixed", "A2", "Shelf 3", 128), track("Mixed", "B1", "Shelf 10", 126)},
                           std::nullopt);
    const std::vector<std::int64_t> linked =
        store.insert_album({track("Linked", "A1", "Box", 120), track("Linked", "A2", "Box", 121)},
                           ReleaseLink{555, "{\"id\": 555}"});
    const std::int64_t gone = store.insert(track("Gone", "A1", "", 100));
    store.remove(gone);

    const auto records = records_of_tracks(t.app->services(), {linked[1], mixed[2], gone, mixed[0], linked[0]});
    ASSERT_EQ(records.size(), 2u);
    auto printed = print_records(t.app->services(), records);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0].album, QStringLiteral("Linked"));
    EXPECT_EQ(printed[0].release_id, std::optional<std::int64_t>(555));
    EXPECT_EQ(printed[0].location, QStringLiteral("Box"));
    EXPECT_FALSE(printed[0].mixed_locations);

    const print::PrintRecord& m = printed[1];
    EXPECT_FALSE(m.release_id.has_value());
    EXPECT_EQ(m.location, QStringLiteral("Shelf 3"));
    EXPECT_TRUE(m.mixed_locations);
    QStringList positions, tempos;
    for (const print::PrintTrack& p : m.tracks) {
        positions << p.position;
        tempos << p.tempo;
    }
    EXPECT_EQ(positions, (QStringList{"A2", "A10", "B1", ""}));
    EXPECT_EQ(tempos, (QStringList{"128", "124.5", "126", ""}));
    EXPECT_EQ(m.tracks.front().key, QStringLiteral("A minor"));

    // A track gone since the selection is passed over; a record of gone tracks is left out.
    store.remove(mixed[2]);
    printed = print_records(t.app->services(), {mixed, {gone}});
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].tracks.size(), 3u);
    EXPECT_EQ(printed[0].tracks.front().position, QStringLiteral("A10"));
}
