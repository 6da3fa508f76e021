// The Crates page on a real database: crates made, renamed and deleted (with the
// question, and names refused as the store refuses them), records added from the
// library's row menu, the details window and the mix finder (each record once),
// reordered, and a bag's pull list with its ticks across a restart.

#include "app/action_button.h"
#include "app/i18n/localized_label.h"
#include "pages/crates/crate_chooser.h"
#include "pages/crates/crates_page.h"
#include "pages/details/track_details_window.h"
#include "pages/library/library_columns.h"
#include "pages/library/library_page.h"
#include "pages/library/library_view.h"
#include "pages/mix_finder/mix_finder_model.h"
#include "pages/mix_finder/mix_finder_window.h"
#include "pages/settings/settings_page.h"
#include "store/crate_store.h"
#include "support/test_app.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTableView>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

namespace {

class CratesPageTest : public ::testing::Test {
protected:
    TestApp t;

    void SetUp() override { t.start(); }

    std::int64_t insert(const char* artist, const char* album, const char* title, double bpm,
                        const char* location = "")
    {
        Track track;
        track.artist = QString::fromUtf8(artist);
        track.album = QString::fromUtf8(album);
        track.title = QString::fromUtf8(title);
        track.bpm = bpm;
        track.key = 9;  // A minor
        track.location = QString::fromUtf8(location);
        return t.app->services().collection().tracks().insert(track);
    }
    CrateStore crates() { return t.app->services().collection().crates(); }
    // The page rebuilt in `language` at the smallest window (900 × 620).
    void show_smallest(const char* language)
    {
        t.app->services().translator().set_language(QString::fromLatin1(language));
        t.app->rebuild_interface("crates");
        t.app->resize(900, 620);
        process_events();
    }
    CratesPage* page()
    {
        if (t.app->section() != QLatin1String("crates")) {
            t.app->show_crates();
            process_events();
        }
        return t.app->page<CratesPage>();
    }
    QStringList crate_names()
    {
        QStringList names;
        for (const Crate& c : crates().crates())
            names << c.name;
        return names;
    }
    QStringList shown_artists()
    {
        QStringList out;
        for (int i = 0; i < page()->records_view()->topLevelItemCount(); ++i)
            out << page()->records_view()->topLevelItem(i)->text(CratesPage::ColArtist);
        return out;
    }
    QStringList stored_artists(std::int64_t crate)
    {
        QStringList out;
        for (const CrateRecord& r : crates().records(crate))
            out << r.artist;
        return out;
    }
    CrateChooser* open_chooser()
    {
        process_events();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* chooser = dynamic_cast<CrateChooser*>(w); chooser && chooser->isVisible())
                return chooser;
        return nullptr;
    }
    void select_row(int row)
    {
        page()->records_view()->setCurrentItem(page()->records_view()->topLevelItem(row));
    }
    void restart()
    {
        t.app.reset();
        t.start();
    }
};

TEST_F(CratesPageTest, TheSidebarListsCratesAfterTheAnalyzer)
{
    ASSERT_EQ(t.app->shell().nav_entries.count("crates"), 1u);
    QTest::mouseClick(t.app->shell().nav_entries.at("crates").label, Qt::LeftButton);
    process_events();
    EXPECT_EQ(t.app->section(), "crates");
    ASSERT_NE(t.app->page<CratesPage>(), nullptr);
    // Below the analyzer's entry, above the settings'.
    const auto y = [&](const char* id) { return t.app->shell().nav_entries.at(id).container->mapTo(t.app.get(), QPoint()).y(); };
    EXPECT_LT(y("analyzer"), y("crates"));
    EXPECT_LT(y("crates"), y("settings"));
}

TEST_F(CratesPageTest, CratesAreMadeRenamedAndDeletedAfterTheQuestion)
{
    ScriptedDialogs& d = *t.dialogs;
    d.text_answers = {QStringLiteral("  Warm\tup\n set  ")};
    page()->new_crate();
    EXPECT_EQ(crate_names(), QStringList{"Warm up set"});  // blanks and control characters become one space
    EXPECT_EQ(page()->crate_list()->count(), 1);

    // Refused names: the store's message is shown and nothing changes.
    const struct {
        QString name;
        const char* message;
    } refused[] = {
        {QString(1 << 20, QLatin1Char('x')), "A crate name can be at most 200 characters long."},
        {QStringLiteral(" \t\n \r "), "A crate needs a name."},
        {QStringLiteral("warm up SET"), "There is already a crate with this name."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.message);
        d.text_answers = {r.name};
        page()->new_crate();
        ASSERT_NE(d.last(), nullptr);
        EXPECT_EQ(d.last()->kind, ScriptedDialogs::Kind::Warning);
        EXPECT_EQ(d.last()->text, QString::fromUtf8(r.message));
        EXPECT_EQ(crate_names(), QStringList{"Warm up set"});
    }

    d.text_answers = {QStringLiteral("Other")};
    page()->new_crate();
    EXPECT_EQ(crate_names(), (QStringList{"Warm up set", "Other"}));
    EXPECT_EQ(page()->crate_list()->currentRow(), 1);  // the new one is chosen

    d.text_answers = {QStringLiteral("Peak time")};
    page()->rename_crate();
    EXPECT_EQ(crate_names(), (QStringList{"Warm up set", "Peak time"}));
    d.text_answers = {QString(1 << 20, QLatin1Char('y'))};
    page()->rename_crate();
    EXPECT_EQ(d.last()->text, QStringLiteral("A crate name can be at most 200 characters long."));
    EXPECT_EQ(crate_names(), (QStringList{"Warm up set", "Peak time"}));

    d.yes_no_answers = {false};
    page()->delete_crate();
    EXPECT_EQ(d.last()->kind, ScriptedDialogs::Kind::YesNo);
    EXPECT_TRUE(d.last()->text.contains("Peak time"));
    EXPECT_EQ(crate_names(), (QStringList{"Warm up set", "Peak time"}));
    d.yes_no_answers = {true};
    page()->delete_crate();
    EXPECT_EQ(crate_names(), QStringList{"Warm up set"});
    EXPECT_EQ(page()->crate_list()->count(), 1);
}

TEST_F(CratesPageTest, RecordsAreAddedFromTheLibraryTheDetailsAndTheMixFinderOnce)
{
    const std::int64_t a1 = insert("Alpha", "First LP", "A1", 124);
    insert("Alpha", "First LP", "A2", 126);
    const std::int64_t b = insert("Beta", "Second LP", "B1", 125);
    const std::int64_t crate = crates().create("Set");
    ScriptedDialogs& d = *t.dialogs;

    // The library's row menu: the clicked row's record.
    t.app->show_library();
    process_events();
    auto* view = t.app->page<LibraryPage>()->findChild<LibraryView*>("library_view");
    ASSERT_NE(view, nullptr);
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, QPoint(20, 20));  // the first row: A1
    process_events();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Add to crate…"))
            entry = a;
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    process_events();
    CrateChooser* chooser = open_chooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->crate_list()->count(), 1);
    EXPECT_TRUE(chooser->add_to(0));
    process_events();
    EXPECT_EQ(stored_artists(crate), QStringList{"Alpha"});
    EXPECT_EQ(crates().records(crate).front().track_ids.size(), 2u);  // the whole record

    // The details window of the record's other track: the same record, not added again.
    t.app->show_track_details(a1 + 1);
    process_events();
    auto windows = t.app->findChildren<TrackDetailsWindow*>();
    ASSERT_FALSE(windows.isEmpty());
    auto* button = dynamic_cast<ActionButton*>(windows.back()->findChild<QFrame*>("details_add_to_crate"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button->label(), Qt::LeftButton);
    process_events();
    chooser = open_chooser();
    ASSERT_NE(chooser, nullptr);
    const std::size_t calls = d.calls.size();
    EXPECT_TRUE(chooser->add_to(0));
    process_events();
    ASSERT_EQ(d.calls.size(), calls + 1);
    EXPECT_EQ(d.last()->text, QString::fromUtf8("This record is in “Set” already."));
    EXPECT_EQ(stored_artists(crate), QStringList{"Alpha"});
    windows.back()->close();
    process_events();

    // The mix finder: the selected row's record, into a crate made in the chooser.
    t.app->show_mix_finder(a1);
    process_events();
    auto* finder = dynamic_cast<MixFinderWindow*>(t.app->mix_finder_window());
    ASSERT_NE(finder, nullptr);
    auto* list = finder->findChild<QTableView*>("mix_list");
    EXPECT_EQ(finder->add_selected_to_crate(), nullptr);  // nothing selected: said so
    EXPECT_EQ(d.last()->text, QStringLiteral("Choose a record in the list first."));
    int row_b = -1;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        if (static_cast<MixFinderModel*>(list->model())->track_id(r) == b)
            row_b = r;
    ASSERT_GE(row_b, 0);
    list->selectRow(row_b);
    ASSERT_NE(finder->add_selected_to_crate(), nullptr);
    chooser = open_chooser();
    ASSERT_NE(chooser, nullptr);
    d.text_answers = {QStringLiteral("Second set")};
    chooser->new_crate();
    EXPECT_EQ(chooser->crate_list()->currentRow(), 1);
    EXPECT_TRUE(chooser->add_to(chooser->crate_list()->currentRow()));
    process_events();
    EXPECT_EQ(stored_artists(crates().crates().at(1).id), QStringList{"Beta"});
    EXPECT_EQ(stored_artists(crate), QStringList{"Alpha"});
}

TEST_F(CratesPageTest, RecordsAreReorderedAndTheOrderIsKept)
{
    const std::int64_t crate = crates().create("Set");
    const std::int64_t a = insert("A", "LP A", "a", 120, "Shelf 1");
    const std::int64_t b = insert("B", "LP B", "b", 121);
    const std::int64_t c = insert("C", "LP C", "c", 122);
    crates().add_records_of_tracks(crate, {a, b, c});
    page()->choose_crate(crate);
    EXPECT_EQ(shown_artists(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(page()->count_line()->text(), QStringLiteral("3 records"));
    EXPECT_EQ(page()->records_view()->topLevelItem(0)->text(CratesPage::ColLocation), QStringLiteral("Shelf 1"));
    EXPECT_EQ(page()->records_view()->topLevelItem(0)->text(CratesPage::ColBpm), QStringLiteral("120"));
    EXPECT_EQ(page()->records_view()->topLevelItem(0)->text(CratesPage::ColKey),
              t.app->services().key_name(9));
    EXPECT_TRUE(page()->records_view()->isColumnHidden(CratesPage::ColPacked));

    select_row(0);
    page()->move_selected(1);  // Move down
    EXPECT_EQ(shown_artists(), (QStringList{"B", "A", "C"}));
    page()->move_selected(1);
    page()->move_selected(1);  // already last: nothing
    EXPECT_EQ(shown_artists(), (QStringList{"B", "C", "A"}));
    select_row(0);
    page()->move_selected(-1);  // already first: nothing
    // A drop of the last row on the first (what the view hands over after a drag).
    page()->records_view()->moved(2, 0);
    EXPECT_EQ(shown_artists(), (QStringList{"A", "B", "C"}));
    select_row(1);
    page()->move_selected(1);
    EXPECT_EQ(stored_artists(crate), (QStringList{"A", "C", "B"}));

    select_row(1);
    page()->remove_selected();
    EXPECT_EQ(shown_artists(), (QStringList{"A", "B"}));
    restart();
    page()->choose_crate(crate);
    EXPECT_EQ(shown_artists(), (QStringList{"A", "B"}));
    EXPECT_EQ(page()->count_line()->text(), QStringLiteral("2 records"));
}

TEST_F(CratesPageTest, ABagShowsThePullListAndItsTicksSurviveARestart)
{
    const std::int64_t crate = crates().create("Saturday");
    const std::vector<std::int64_t> ids = {insert("Ten", "LP", "x", 120, "A10"), insert("None", "LP", "x", 120),
                                           insert("Two", "LP", "x", 120, "a2"), insert("Bee", "LP", "x", 120, "B1")};
    crates().add_records_of_tracks(crate, ids);
    page()->choose_crate(crate);
    EXPECT_FALSE(page()->showing_bag());

    // A date that is not one is refused and marks nothing.
    page()->date_field()->setText("next saturday");
    page()->apply_bag_date();
    EXPECT_EQ(t.dialogs->last()->kind, ScriptedDialogs::Kind::Warning);
    EXPECT_FALSE(crates().crates().front().bag_date);
    page()->date_field()->setText("2027-01-09");
    page()->apply_bag_date();
    ASSERT_TRUE(page()->showing_bag());
    EXPECT_EQ(crates().crates().front().bag_date, QDate(2027, 1, 9));

    // Shelf order, natural and case folded; the record without a location last, flagged.
    EXPECT_EQ(shown_artists(), (QStringList{"Two", "Ten", "Bee", "None"}));
    EXPECT_EQ(page()->records_view()->topLevelItem(3)->text(CratesPage::ColLocation), QStringLiteral("no location"));
    EXPECT_EQ(page()->count_line()->text(), QString::fromUtf8("4 records · about 0.8 kg"));
    EXPECT_EQ(page()->out_line()->text(), QStringLiteral("Nothing is out: every packed record is back on the shelf."));

    // Packed ticks, as the user ticks the boxes.
    for (int row : {0, 1, 3})
        page()->records_view()->topLevelItem(row)->setCheckState(CratesPage::ColPacked, Qt::Checked);
    EXPECT_EQ(page()->out_line()->text(), QStringLiteral("Still out: 3 of 4"));
    restart();
    page()->choose_crate(crate);
    ASSERT_TRUE(page()->showing_bag());
    EXPECT_EQ(page()->date_field()->text(), QStringLiteral("2027-01-09"));
    QList<bool> packed;
    for (int i = 0; i < 4; ++i)
        packed << (page()->records_view()->topLevelItem(i)->checkState(CratesPage::ColPacked) == Qt::Checked);
    EXPECT_EQ(packed, (QList<bool>{true, true, false, true}));
    EXPECT_EQ(page()->out_line()->text(), QStringLiteral("Still out: 3 of 4"));

    // Check-in: back on the shelf.
    page()->records_view()->topLevelItem(1)->setCheckState(CratesPage::ColReturned, Qt::Checked);
    page()->records_view()->topLevelItem(3)->setCheckState(CratesPage::ColReturned, Qt::Checked);
    EXPECT_EQ(page()->out_line()->text(), QStringLiteral("Still out: 1 of 4"));
    restart();
    page()->choose_crate(crate);
    EXPECT_EQ(page()->out_line()->text(), QStringLiteral("Still out: 1 of 4"));
    const std::vector<OutRecord> out = crates().out_in_bags();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().record.artist, QStringLiteral("Two"));

    // Cleared, a plain crate again, in its own order.
    page()->date_field()->clear();
    page()->apply_bag_date();
    EXPECT_FALSE(page()->showing_bag());
    EXPECT_FALSE(crates().crates().front().bag_date);
    EXPECT_EQ(shown_artists(), (QStringList{"Ten", "None", "Two", "Bee"}));
    EXPECT_EQ(page()->count_line()->text(), QStringLiteral("4 records"));
}

// The bag's weight line follows the Settings page's weight of one record, typed there, saved
// at once and kept across a restart; a save failure is told and the weight applies all the same.
TEST_F(CratesPageTest, TheBagsWeightFollowsTheWeightOfOneRecord)
{
    const std::int64_t crate = crates().create("Friday");
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 8; ++i)
        ids.push_back(insert(QStringLiteral("Artist %1").arg(i).toUtf8().constData(), "LP", "x", 120, "A1"));
    crates().add_records_of_tracks(crate, ids);
    crates().set_bag_date(crate, QDate(2027, 1, 8));
    page()->choose_crate(crate);
    EXPECT_EQ(page()->count_line()->text(), QString::fromUtf8("8 records · about 1.6 kg"));

    auto type_weight = [&](const char* typed) {
        t.app->show_settings();
        process_events();
        auto* field = t.app->page<SettingsPage>()->findChild<QDoubleSpinBox*>("settings_record_weight");
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(typed));
        QTest::keyClick(field, Qt::Key_Return);
        process_events();
    };
    type_weight("0.35");
    page()->choose_crate(crate);
    EXPECT_EQ(page()->count_line()->text(), QString::fromUtf8("8 records · about 2.8 kg"));
    restart();
    page()->choose_crate(crate);
    EXPECT_EQ(page()->count_line()->text(), QString::fromUtf8("8 records · about 2.8 kg"));
    EXPECT_DOUBLE_EQ(load_display_preferences(t.data_dir() / "display.json").record_weight_kg, 0.35);

    std::filesystem::remove(t.data_dir() / "display.json");
    std::filesystem::create_directories(t.data_dir() / "display.json" / "inside");
    const std::size_t boxes = t.dialogs->calls.size();
    type_weight("0.25");
    ASSERT_EQ(t.dialogs->calls.size(), boxes + 1);
    EXPECT_TRUE(t.dialogs->last()->text.startsWith("Could not save the display choices: "))
        << t.dialogs->last()->text.toStdString();
    page()->choose_crate(crate);
    EXPECT_EQ(page()->count_line()->text(), QString::fromUtf8("8 records · about 2.0 kg"));
    std::filesystem::remove_all(t.data_dir() / "display.json");
}

// At the smallest window, in either language, a bag's artist and album columns keep room
// for about 12 characters; the ticks' columns are narrow, their words in the tooltips.
TEST_F(CratesPageTest, ArtistAndAlbumKeepTheirRoomAtTheSmallestWindow)
{
    const std::int64_t crate = crates().create("Saturday");
    crates().add_records_of_tracks(crate, {insert("The Lowlands Collective", "Nine Bridges Over Water", "x", 127.5,
                                                  "Shelf A / 12"),
                                           insert("Okon", "Red Clay", "x", 128, "Crate 7")});
    crates().set_bag_date(crate, QDate(2027, 1, 9));
    for (const char* language : {"en", "hu"}) {
        SCOPED_TRACE(language);
        show_smallest(language);
        page()->choose_crate(crate);
        process_events();
        ASSERT_TRUE(page()->showing_bag());
        CrateRecordsView* view = page()->records_view();
        const int twelve = view->fontMetrics().horizontalAdvance(QStringLiteral("The Lowlands"));
        EXPECT_EQ(t.app->size(), QSize(900, 620));
        // The part of each column that the window shows (the page may be cut at its right).
        for (int column : {CratesPage::ColArtist, CratesPage::ColAlbum}) {
            const QRect section(view->header()->sectionViewportPosition(column), 0,
                                view->header()->sectionSize(column), 1);
            const QRect in_window(view->viewport()->mapTo(t.app.get(), section.topLeft()), section.size());
            const QRect shown_viewport(view->viewport()->mapTo(t.app.get(), QPoint(0, 0)), view->viewport()->size());
            const int shown = in_window.intersected(shown_viewport).intersected(t.app->rect()).width();
            EXPECT_GE(shown, twelve + 16) << column;
        }
        // Every column's title whole (the header's padding either side).
        const QFontMetrics head(view->header()->font());
        for (int column = CratesPage::ColArtist; column < CratesPage::ColumnCount; ++column)
            EXPECT_GE(view->header()->sectionSize(column), head.horizontalAdvance(view->headerItem()->text(column)) + 16)
                << view->headerItem()->text(column).toStdString();
        EXPECT_EQ(view->header()->sectionSize(CratesPage::ColPacked), CrateRecordsView::TICK_WIDTH);
        EXPECT_EQ(view->headerItem()->toolTip(CratesPage::ColReturned),
                  t.app->services().tr("Back on the shelf"));
    }
}

// At the smallest window, in either language, nothing on the page reaches past its right
// edge (the crate list, the records and the bag's columns share the width, the buttons
// fit), and a crate title of ordinary length is shown whole.
TEST_F(CratesPageTest, ThePageFitsTheSmallestWindow)
{
    const std::int64_t crate = crates().create(QString::fromUtf8("Saturday at Kazán, late"));
    crates().add_records_of_tracks(crate, {insert("The Lowlands Collective", "Nine Bridges Over Water", "x", 127.5,
                                                  "Shelf A / 12")});
    crates().set_bag_date(crate, QDate(2027, 1, 9));
    for (const char* language : {"hu", "en"}) {
        SCOPED_TRACE(language);
        show_smallest(language);
        page()->choose_crate(crate);
        process_events();
        ASSERT_EQ(t.app->size(), QSize(900, 620));
        CratesPage* shown = page();
        EXPECT_LE(shown->mapTo(t.app.get(), QPoint(shown->width(), 0)).x(), t.app->width());
        // Each child inside the page, and inside its own parent (the date field once stood
        // past the crate panel's right edge, cut there).
        for (QWidget* child : shown->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(shown))
                continue;
            const std::string name = std::string(child->metaObject()->className()) + " " + child->objectName().toStdString();
            EXPECT_LE(child->mapTo(shown, QPoint(child->width(), 0)).x(), shown->width()) << name;
            EXPECT_LE(child->geometry().right(), child->parentWidget()->width() - 1) << name;
        }
        // Every button shows its whole caption (five once shared one row, cut to "eljeb").
        // (ActionButton has no meta-object of its own, so it is told apart by dynamic_cast.)
        for (QFrame* frame : shown->findChildren<QFrame*>()) {
            auto* button = dynamic_cast<ActionButton*>(frame);
            if (button == nullptr || !button->isVisibleTo(shown))
                continue;
            const QLabel* caption = button->label();
            EXPECT_GE(caption->contentsRect().width(), caption->fontMetrics().horizontalAdvance(caption->text()))
                << caption->text().toStdString();
        }
        auto* title = shown->findChild<QLabel*>("crate_title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QString::fromUtf8("Saturday at Kazán, late"));
    }
}

// Names and dates another tool wrote, in the open file as they are stored: each shown
// in the crate list, the title, the chooser and the delete question as a kept name would
// be, never looked up as an interface text, and the page still fits the smallest window.
// A bag whose date cannot be read shows its pull list and keeps the date until changed.
TEST_F(CratesPageTest, StoredNamesOfAnyShapeAreShownSensiblyAndKept)
{
    const std::int64_t track = insert("Okon", "Red Clay", "x", 128, "Crate 7");
    const QString huge = QString(1 << 20, QLatin1Char('x'));
    const QString hebrew = QString::fromUtf8("\u05e9\u05d1\u05ea \u05d1\u05dc\u05d9\u05dc\u05d4");
    const struct {
        std::optional<QString> stored;
        QString shown;
    } cases[] = {
        {huge, QString(200, QLatin1Char('x')) + QChar(0x2026)},
        {QStringLiteral("Late\x01\x1f\n night\t"), QStringLiteral("Late night")},
        {QStringLiteral(" \t\n "), QString::fromUtf8("N\u00e9vtelen l\u00e1da")},
        {QString(), QString::fromUtf8("N\u00e9vtelen l\u00e1da")},  // NULL is refused by the table and the import
        {QStringLiteral("Crates"), QStringLiteral("Crates")},  // not the page's name in Hungarian
        {hebrew, QChar(0x2068) + hebrew + QChar(0x2069)},
        {QString::fromUtf8("Late \U0001F3A7 set \U0001D11E"), QString::fromUtf8("Late \U0001F3A7 set \U0001D11E")},  // past the BMP
    };
    {
        SQLite::Database raw((t.data_dir() / "vinyl.db").string(), SQLite::OPEN_READWRITE);
        int id = 100;
        for (const auto& c : cases) {
            SQLite::Statement add(raw, "INSERT INTO crates (id, name, position) VALUES (?, ?, ?)");
            add.bind(1, id);
            if (c.stored)
                add.bind(2, c.stored->toStdString());
            else
                add.bind(2);
            add.bind(3, id++);
            add.exec();
        }
        raw.exec("INSERT INTO crates (id, name, bag_date, position) VALUES (200, 'Friday', 'next friday', 200)");
    }
    t.app->services().translator().set_language(QStringLiteral("hu"));
    t.app->rebuild_interface("crates");
    t.app->resize(900, 620);
    process_events();
    page()->reload();
    const int stored = static_cast<int>(std::size(cases));
    ASSERT_EQ(page()->crate_list()->count(), stored + 1);
    CrateChooser* chooser = CrateChooser::open(t.app->services(), *t.app, t.app.get(), {track});
    ASSERT_EQ(chooser->crate_list()->count(), stored + 1);
    for (int row = 0; row < stored; ++row) {
        const QString& shown = cases[row].shown;
        SCOPED_TRACE(shown.left(40).toStdString());
        EXPECT_EQ(page()->crate_list()->item(row)->text(), shown);
        EXPECT_EQ(chooser->crate_list()->item(row)->text(), shown);
        page()->choose_crate(100 + row);
        process_events();
        auto* title = page()->findChild<CrateTitle*>("crate_title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->full_text(), QString(shown).remove(QChar(0x2068)).remove(QChar(0x2069)));  // alone on its line
        EXPECT_LE(title->mapTo(t.app.get(), QPoint(title->width(), 0)).x(), t.app->width());
        t.dialogs->yes_no_answers = {false};
        page()->delete_crate();
        ASSERT_EQ(t.dialogs->last()->kind, ScriptedDialogs::Kind::YesNo);
        EXPECT_TRUE(t.dialogs->last()->text.contains(shown)) << t.dialogs->last()->text.toStdString();
    }
    chooser->close();
    process_events();
    // The 1 MB name: cut in the title, the whole of it kept.
    page()->choose_crate(100);
    process_events();
    EXPECT_TRUE(page()->findChild<CrateTitle*>("crate_title")->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(crates().crates().front().name.size(), huge.size());

    // The bag of an unreadable date: its pull list, the date as stored, kept on leaving the field.
    crates().add_records_of_tracks(200, {track});
    page()->choose_crate(200);
    EXPECT_TRUE(page()->showing_bag());
    EXPECT_EQ(page()->crate_list()->item(stored)->text(), QString::fromUtf8("Friday  \u00b7 t\u00e1ska"));
    EXPECT_EQ(page()->date_field()->text(), QStringLiteral("next friday"));
    const std::size_t calls = t.dialogs->calls.size();
    page()->apply_bag_date();
    EXPECT_EQ(t.dialogs->calls.size(), calls);
    EXPECT_EQ(crates().crates().back().bag_date_text, QStringLiteral("next friday"));
    page()->date_field()->setText(QStringLiteral("2027-01-08"));
    page()->apply_bag_date();
    EXPECT_EQ(crates().crates().back().bag_date, QDate(2027, 1, 8));
}

// A record's artist, album and location with line breaks and control characters, or of a
// megabyte, each show on one line of the records list.
TEST_F(CratesPageTest, ARecordsTextsShowOnOneLine)
{
    const std::int64_t crate = crates().create("Set");
    const QString huge = QString(1 << 20, QLatin1Char('y'));
    crates().add_records_of_tracks(crate, {insert("Okon\nBand", "Red\t\x01" "Clay", "x", 128, "Crate\r\n7"),
                                           insert(huge.toUtf8().constData(), "LP", "x", 120, "A1")});
    page()->choose_crate(crate);
    QTreeWidgetItem* first = page()->records_view()->topLevelItem(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(CratesPage::ColArtist), QStringLiteral("Okon Band"));
    EXPECT_EQ(first->text(CratesPage::ColAlbum), QStringLiteral("Red Clay"));
    EXPECT_EQ(first->text(CratesPage::ColLocation), QStringLiteral("Crate 7"));
    EXPECT_LE(page()->records_view()->topLevelItem(1)->text(CratesPage::ColArtist).size(), 10000);
    EXPECT_EQ(crates().records(crate).back().artist.size(), huge.size());  // as stored
}

}  // namespace
