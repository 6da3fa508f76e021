// The library page driven as a user drives it: typing, filter clicks, wheel turns,
// grip drags and row presses, against a real database in a temporary home.

#include "analysis/musical_key.h"
#include "app/action_button.h"
#include "pages/library/library_page.h"
#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "library/generated_collection.h"
#include "library/track_rows.h"
#include "pages/library/library_columns.h"
#include "pages/library/library_model.h"
#include "pages/library/library_view.h"
#include "store/crate_store.h"
#include "store/database.h"
#include "store/track_store.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <QApplication>
#include <QFontMetrics>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <random>

namespace {

// Tail of the count label in English, put after "shown / total", so an empty database reads "0 / 0
// tracks  ·  ...". The Hungarian runs spell out their own text.
const QString ENDING = QString::fromUtf8(" tracks  ·  Right-click for Edit / Delete");

// The angle is in eighths of a degree, 120 to a notch, and a null pixel delta stands for a plain
// mouse wheel. sendEvent delivers before it returns, so the offset can be checked on the next
// line.
void wheel(QWidget* target, QPoint angle, QPoint pixels = {})
{
    const QPointF pos(10, 10);
    QWheelEvent event(pos, target->mapToGlobal(pos), pixels, angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// The local position stays fixed while the screen x changes, as if the grip moved along under the
// pointer. A drag therefore has to be measured in screen coordinates. For a move, pass NoButton as
// the button and the held button in buttons.
void mouse(QWidget* target, QEvent::Type type, int screen_x, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF local(5, 20);
    QMouseEvent event(type, local, QPointF(screen_x, 300), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Qt writes a literal ampersand in a menu text as "&&", because a single one marks the shortcut
// letter. Undoing that lets the tests compare with the wording the user sees.
QStringList entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << QString(a->text()).replace("&&", "&");
    return texts;
}

// Clicks a menu entry as the user does: the menu closes, then the entry runs.
void choose(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        // The text must match exactly. The loop ends right after the click, since the menu closes
        // and its actions should not be walked any further. A missing entry is recorded as a
        // failure, but the calling test keeps running.
        if (QString(a->text()).replace("&&", "&") == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            process_events();
            return;
        }
    }
    ADD_FAILURE() << "no menu entry " << text.toStdString();
}

// Compares the label's whole text, so an arrow such as the one in "Filters ▾" is part of the name.
// Returns null when nothing under root matches, and the search covers nested frames too.
QFrame* button_with_text(QWidget* root, const QString& text)
{
    for (QFrame* frame : root->findChildren<QFrame*>()) {
        auto* button = dynamic_cast<ActionButton*>(frame);
        if (button && button->label()->text() == text)
            return button;
    }
    return nullptr;
}

// The page's widgets, by object name.
template <class T>
T* part(LibraryPage* page, const char* name)
{
    return page->findChild<T*>(QString::fromLatin1(name));
}
QList<LocalizedLabel*> headers(LibraryPage* page)
{
    return page->findChildren<LocalizedLabel*>("library_header");
}
QList<ColumnGrip*> grips(LibraryPage* page)
{
    return page->findChildren<ColumnGrip*>();
}

class LibraryPageTest : public ::testing::Test {
protected:
    // Must stay declared before db: the database path comes from t.data_dir(), and members are
    // destroyed in reverse order, so the connection closes before the application and its folder
    // go.
    TestApp t;
    std::unique_ptr<SQLite::Database> db = database_connect(t.data_dir() / "vinyl.db");

    VinylApp& app() { return *t.app; }
    LibraryView* view() { return part<LibraryView>(t.app->page<LibraryPage>(), "library_view"); }
    LibraryModel* model() { return part<LibraryModel>(t.app->page<LibraryPage>(), "library_model"); }
    QString count_text() { return part<LocalizedLabel>(t.app->page<LibraryPage>(), "library_count")->text(); }

    int row_of(std::int64_t id)
    {
        for (int row = 0; row < model()->rowCount(); ++row)
            if (model()->track_id(row) == id)
                return row;
        return -1;
    }
    QPoint row_point(int row) { return {20, row * LIBRARY_ROW_HEIGHT + 20 - view()->offset()}; }
    QMenu* press_row(int row, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(view()->viewport(), button, modifiers, row_point(row));
        process_events();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    void set_head_width(int width)
    {
        app().resize(app().width() + width - part<QFrame>(app().page<LibraryPage>(), "library_tablehead")->width(), app().height());
        process_events();
        ASSERT_EQ(part<QFrame>(app().page<LibraryPage>(), "library_tablehead")->width(), width);
    }
    void add_tracks(int count, const char* artist = "Filler")
    {
        SQLite::Transaction tx(*db);
        for (int i = 0; i < count; ++i)
            insert_track(*db, {artist, "Some Title", 100.0 + i});
        tx.commit();
    }
};

}  // namespace

TEST_F(LibraryPageTest, EmptyDatabase)
{
    t.start();
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_EQ(count_text(), "0 / 0" + ENDING);
    ASSERT_TRUE(part<LocalizedLabel>(app().page<LibraryPage>(), "library_empty_label"));
    EXPECT_TRUE(part<LocalizedLabel>(app().page<LibraryPage>(), "library_empty_label")->isVisible());
    EXPECT_EQ(part<LocalizedLabel>(app().page<LibraryPage>(), "library_empty_label")->text(), "No tracks found. Add your first track!");
    // Centred at the top of the body, 38 pixels down.
    const QRect label = part<LocalizedLabel>(app().page<LibraryPage>(), "library_empty_label")->geometry();
    EXPECT_EQ(label.top(), 38);
    EXPECT_LE(std::abs(label.center().x() - view()->viewport()->width() / 2), 1);
}

TEST_F(LibraryPageTest, TypingNarrowsTheListAndTheSearchOutlivesThePage)
{
    add_tracks(247);
    for (const char* artist : {"Needle A", "needle b", "NEEDLE C"})
        insert_track(*db, {artist, "Found", 120.0});
    t.start();
    EXPECT_EQ(count_text(), "250 / 250" + ENDING);
    EXPECT_FALSE(part<LocalizedLabel>(app().page<LibraryPage>(), "library_empty_label")->isVisible());

    QTest::keyClicks(part<QLineEdit>(app().page<LibraryPage>(), "library_search"), "needle");
    EXPECT_EQ(app().states().library.search_var.get(), "needle");
    EXPECT_EQ(model()->rowCount(), 3);
    EXPECT_EQ(count_text(), "3 / 250" + ENDING);

    app().show_settings();
    process_events();
    app().show_library();
    process_events();
    EXPECT_EQ(part<QLineEdit>(app().page<LibraryPage>(), "library_search")->text(), "needle");
    EXPECT_EQ(count_text(), "3 / 250" + ENDING);

    // A search without result shows the empty-list text too.
    QTest::keyClicks(part<QLineEdit>(app().page<LibraryPage>(), "library_search"), "zzz");
    EXPECT_EQ(count_text(), "0 / 250" + ENDING);
    EXPECT_TRUE(part<LocalizedLabel>(app().page<LibraryPage>(), "library_empty_label")->isVisible());
}

TEST_F(LibraryPageTest, TableFollowsTheToolRowOrTheOpenFilterPanel)
{
    add_tracks(3);
    t.start();
    QWidget* tools = part<QLineEdit>(app().page<LibraryPage>(), "library_search")->parentWidget()->parentWidget();
    const auto top_in_main = [&](QWidget* w) { return w->mapTo(app().shell().main, QPoint(0, 0)).y(); };
    // The tool row keeps 18 pixels below the search box; a closed panel leaves no trace.
    EXPECT_EQ(top_in_main(tools) + tools->height(),
              top_in_main(part<QLineEdit>(app().page<LibraryPage>(), "library_search")->parentWidget()) +
                  part<QLineEdit>(app().page<LibraryPage>(), "library_search")->parentWidget()->height() + 18);
    EXPECT_EQ(top_in_main(part<QFrame>(app().page<LibraryPage>(), "library_table")), top_in_main(tools) + tools->height());

    app().page<LibraryPage>()->toggle_filters();
    process_events();
    ASSERT_TRUE(part<QFrame>(app().page<LibraryPage>(), "library_filter_panel")->isVisible());
    EXPECT_EQ(top_in_main(part<QFrame>(app().page<LibraryPage>(), "library_filter_panel")), top_in_main(tools) + tools->height());
    EXPECT_EQ(top_in_main(part<QFrame>(app().page<LibraryPage>(), "library_table")), top_in_main(part<QFrame>(app().page<LibraryPage>(), "library_filter_panel")) + part<QFrame>(app().page<LibraryPage>(), "library_filter_panel")->height() + 14);
    EXPECT_EQ(part<QFrame>(app().page<LibraryPage>(), "library_filter_panel")->mapTo(app().shell().main, QPoint(0, 0)).x(), 32);

    app().page<LibraryPage>()->toggle_filters();
    process_events();
    EXPECT_FALSE(part<QFrame>(app().page<LibraryPage>(), "library_filter_panel")->isVisible());
    EXPECT_EQ(top_in_main(part<QFrame>(app().page<LibraryPage>(), "library_table")), top_in_main(tools) + tools->height());

    // The head and the body start right inside the table's one-pixel outline.
    EXPECT_EQ(part<QFrame>(app().page<LibraryPage>(), "library_tablehead")->mapTo(part<QFrame>(app().page<LibraryPage>(), "library_table"), QPoint(0, 0)), QPoint(1, 1));
    EXPECT_EQ(part<QFrame>(app().page<LibraryPage>(), "library_tablehead")->width() + LIBRARY_SCROLLBAR_WIDTH, part<QFrame>(app().page<LibraryPage>(), "library_table")->width() - 2);
    EXPECT_EQ(view()->mapTo(part<QFrame>(app().page<LibraryPage>(), "library_table"), QPoint(0, 0)), QPoint(1, 1 + LIBRARY_HEAD_HEIGHT));
}

TEST_F(LibraryPageTest, FilterPanelCheckBoxesAndClear)
{
    const auto remix = insert_track(*db, {"A", "Song (Remix)", 120.0});
    const auto twelve = insert_track(*db, {"B", "Song 12\" Version", 121.0});
    insert_track(*db, {"C", "Plain", 122.0});
    t.start();
    EXPECT_FALSE(part<QFrame>(app().page<LibraryPage>(), "library_filter_panel")->isVisible());
    QTest::mousePress(button_with_text(app().shell().main, QString::fromUtf8("Filters ▾")), Qt::LeftButton);
    process_events();
    EXPECT_TRUE(part<QFrame>(app().page<LibraryPage>(), "library_filter_panel")->isVisible());
    EXPECT_EQ(model()->rowCount(), 3);  // opening the panel changes no filter

    const auto checks = part<QFrame>(app().page<LibraryPage>(), "library_filter_panel")->findChildren<FilterCheck*>();
    ASSERT_EQ(checks.size(), 4);  // the title filters, then the location row's two
    QTest::mousePress(checks[0], Qt::LeftButton);
    EXPECT_TRUE(app().states().library.filter_remix);
    EXPECT_EQ(checks[0]->box()->text(), QString::fromUtf8("☑"));
    EXPECT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(model()->track_id(0), remix);
    QTest::mousePress(checks[1], Qt::LeftButton);
    EXPECT_EQ(model()->rowCount(), 2);
    EXPECT_EQ(model()->track_id(1), twelve);
    EXPECT_EQ(count_text(), "2 / 3" + ENDING);

    QTest::mousePress(button_with_text(part<QFrame>(app().page<LibraryPage>(), "library_filter_panel"), "Clear"), Qt::LeftButton);
    EXPECT_FALSE(app().states().library.filter_remix);
    EXPECT_FALSE(app().states().library.filter_twelve);
    EXPECT_EQ(checks[0]->box()->text(), QString::fromUtf8("☐"));
    EXPECT_EQ(checks[1]->box()->text(), QString::fromUtf8("☐"));
    EXPECT_EQ(model()->rowCount(), 3);
    EXPECT_TRUE(part<QFrame>(app().page<LibraryPage>(), "library_filter_panel")->isVisible());

    // Filters and the open panel outlive an interface rebuild.
    QTest::mousePress(checks[0], Qt::LeftButton);
    app().rebuild_interface("library");
    process_events();
    EXPECT_TRUE(part<QFrame>(app().page<LibraryPage>(), "library_filter_panel")->isVisible());
    EXPECT_EQ(part<QFrame>(app().page<LibraryPage>(), "library_filter_panel")->findChildren<FilterCheck*>()[0]->box()->text(), QString::fromUtf8("☑"));
    EXPECT_EQ(model()->rowCount(), 1);
}

TEST(LibraryPageLook, RowsBpmColumnAndHeadInBothThemesAndLanguages)
{
    for (const char* theme : {"dark", "light"}) {
        for (const char* language : {"en", "hu"}) {
            SCOPED_TRACE(std::string(theme) + " " + language);
            TestApp t;
            t.write_settings(std::string("{\"language\": \"") + language + "\", \"theme\": \"" + theme + "\"}");
            {
                auto db = database_connect(t.data_dir() / "vinyl.db");
                insert_track(*db, {"Artist", "First", 120.0, "Pop & Dance"});
                insert_track(*db, {"Artist", "Second", 121.0});
            }
            VinylApp& app = t.start();
            const bool light = std::string(theme) == "light";
            const bool hu = std::string(language) == "hu";
            const QImage image = part<LibraryView>(app.page<LibraryPage>(), "library_view")->viewport()->grab().toImage();
            // Left padding of the first cell shows the row colour.
            EXPECT_EQ(image.pixelColor(3, 3), palette_for(theme).PANEL);
            EXPECT_EQ(image.pixelColor(3, LIBRARY_ROW_HEIGHT + 3), QColor(light ? "#f0f2f7" : "#21242c"));
            // The BPM column's text is drawn in RED.
            const QRect bpm = part<LibraryView>(app.page<LibraryPage>(), "library_view")->cell_rect(0, ColBpm);
            bool red = false;
            for (int x = bpm.left(); x < bpm.right() && !red; ++x)
                for (int y = bpm.top(); y < bpm.bottom() && !red; ++y)
                    red = image.pixelColor(x, y) == palette_for(theme).RED;
            EXPECT_TRUE(red);
            EXPECT_TRUE(LibraryDelegate::cell_font(ColBpm).bold());
            EXPECT_FALSE(LibraryDelegate::cell_font(ColArtist).bold());
            // A stored value that is an interface text is shown translated; the value is not changed.
            EXPECT_EQ(part<LibraryView>(app.page<LibraryPage>(), "library_view")->delegate()->display_text("Pop & Dance", 400, ColGenre),
                      hu ? QString::fromUtf8("Pop és dance") : QString("Pop & Dance"));
            EXPECT_EQ(part<LibraryModel>(app.page<LibraryPage>(), "library_model")->cell_value(0, ColGenre), "Pop & Dance");
            EXPECT_EQ(headers(app.page<LibraryPage>())[1]->text(), hu ? QString::fromUtf8("SZÁM CÍME") : QString("TRACK TITLE"));
            EXPECT_EQ(headers(app.page<LibraryPage>())[0]->text(), app.services().tr("Artist").toUpper());
            EXPECT_EQ(part<LocalizedLabel>(app.page<LibraryPage>(), "library_count")->text(),
                      hu ? QString::fromUtf8("2 / 2 zeneszám  ·  Jobb kattintás: szerkesztés / törlés")
                         : "2 / 2" + ENDING);
        }
    }
}

TEST_F(LibraryPageTest, HeadGripsAndRowsShareColumnEdges)
{
    add_tracks(3);
    t.start();
    ASSERT_TRUE(app().states().library.library_column_widths);
    const QList<int> widths = *app().states().library.library_column_widths;
    const int head = part<QFrame>(app().page<LibraryPage>(), "library_tablehead")->width();
    EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), head);
    EXPECT_EQ(view()->viewport()->width(), head);
    EXPECT_EQ(part<QFrame>(app().page<LibraryPage>(), "library_tablehead")->height(), LIBRARY_HEAD_HEIGHT);
    EXPECT_EQ(view()->column_widths(), widths);
    ASSERT_EQ(grips(app().page<LibraryPage>()).size(), 7);
    int x = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(headers(app().page<LibraryPage>())[i]->geometry(), QRect(x, 0, widths[i], LIBRARY_HEAD_HEIGHT));
        EXPECT_EQ(view()->cell_rect(0, i).left(), x);
        x += widths[i];
        if (i < 7) {
            EXPECT_EQ(grips(app().page<LibraryPage>())[i]->geometry(), QRect(x - 5, 0, 10, LIBRARY_HEAD_HEIGHT));
            EXPECT_EQ(grips(app().page<LibraryPage>())[i]->cursor().shape(), Qt::SizeHorCursor);
        }
    }
    // Rows carry the pointing hand; the space below them does not.
    QMouseEvent over(QEvent::MouseMove, QPointF(row_point(0)), view()->viewport()->mapToGlobal(QPointF(row_point(0))),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view()->viewport(), &over);
    EXPECT_EQ(view()->viewport()->cursor().shape(), Qt::PointingHandCursor);
    const QPointF below(20, 3 * LIBRARY_ROW_HEIGHT + 10);
    QMouseEvent under(QEvent::MouseMove, below, view()->viewport()->mapToGlobal(below), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view()->viewport(), &under);
    EXPECT_EQ(view()->viewport()->cursor().shape(), Qt::ArrowCursor);

    // The rows change under a pointer that stands still: the cursor follows.
    QCursor::setPos(view()->viewport()->mapToGlobal(row_point(2)));
    ASSERT_EQ(view()->viewport()->mapFromGlobal(QCursor::pos()), row_point(2));
    app().states().library.search_var.set("no track has this");
    EXPECT_EQ(view()->viewport()->cursor().shape(), Qt::ArrowCursor);
    app().states().library.search_var.set("");
    EXPECT_EQ(view()->viewport()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(LibraryPageTest, DraggingBoundariesAndKeepingWidths)
{
    add_tracks(3);
    t.start();
    set_head_width(1000);
    // A first fit at 1000 pixels.
    app().states().library.library_column_widths.reset();
    app().states().library.library_last_width.reset();
    app().page<LibraryPage>()->resize_library_headers();
    EXPECT_EQ(*app().states().library.library_column_widths, (QList<int>{200, 200, 200, 75, 65, 75, 100, 85}));

    QFrame* first = grips(app().page<LibraryPage>())[0];
    mouse(first, QEvent::MouseButtonPress, 500, Qt::LeftButton, Qt::LeftButton);
    mouse(first, QEvent::MouseMove, 350, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(*app().states().library.library_column_widths, (QList<int>{52, 348, 200, 75, 65, 75, 100, 85}));
    mouse(first, QEvent::MouseMove, 100, Qt::NoButton, Qt::LeftButton);  // far past the floor
    EXPECT_EQ(*app().states().library.library_column_widths, (QList<int>{52, 348, 200, 75, 65, 75, 100, 85}));
    EXPECT_EQ(headers(app().page<LibraryPage>())[1]->x(), 52);
    EXPECT_EQ(view()->cell_rect(0, 1).left(), 52);
    mouse(first, QEvent::MouseButtonRelease, 100, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(app().states().library.library_drag_state);
    // Motion after the release drags nothing.
    mouse(first, QEvent::MouseMove, 600, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ((*app().states().library.library_column_widths)[0], 52);

    set_head_width(1100);
    EXPECT_EQ(*app().states().library.library_column_widths, (QList<int>{105, 365, 209, 78, 68, 78, 104, 93}));

    // Dragging to the right stops when the right-hand neighbour reaches 52 pixels.
    QFrame* last = grips(app().page<LibraryPage>())[6];
    mouse(last, QEvent::MouseButtonPress, 900, Qt::LeftButton, Qt::LeftButton);
    mouse(last, QEvent::MouseMove, 1400, Qt::NoButton, Qt::LeftButton);
    mouse(last, QEvent::MouseButtonRelease, 1400, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(*app().states().library.library_column_widths, (QList<int>{105, 365, 209, 78, 68, 78, 145, 52}));

    // Leaving the page and coming back keeps the widths exactly.
    const QList<int> kept = *app().states().library.library_column_widths;
    app().show_settings();
    process_events();
    app().show_library();
    process_events();
    EXPECT_EQ(*app().states().library.library_column_widths, kept);
    EXPECT_EQ(view()->column_widths(), kept);

    // DJ mode widens the head by the sidebar and refits proportionally; back again, the sum follows.
    app().toggle_dj_mode();
    process_events();
    EXPECT_EQ(part<QFrame>(app().page<LibraryPage>(), "library_tablehead")->width(), 1100 + 230);
    QList<int> wide = *app().states().library.library_column_widths;
    EXPECT_EQ(std::accumulate(wide.begin(), wide.end(), 0), 1330);
    EXPECT_GT(wide[0], kept[0]);
    app().toggle_dj_mode();
    process_events();
    wide = *app().states().library.library_column_widths;
    EXPECT_EQ(std::accumulate(wide.begin(), wide.end(), 0), 1100);
}

TEST_F(LibraryPageTest, WheelStepsStayWithinTheRowsAndListingsReturnToTop)
{
    add_tracks(40);
    t.start();
    QWidget* viewport = view()->viewport();
    const int largest = 40 * LIBRARY_ROW_HEIGHT - viewport->height();
    ASSERT_GT(largest, 200);

    wheel(viewport, {0, -120});  // one notch down: 120 * 0.4 pixels
    EXPECT_EQ(view()->offset(), 48);
    wheel(viewport, {0, 120});
    EXPECT_EQ(view()->offset(), 0);
    wheel(viewport, {0, 120});  // never above the first row
    EXPECT_EQ(view()->offset(), 0);
    wheel(viewport, {120, 0});  // no vertical delta: nothing
    EXPECT_EQ(view()->offset(), 0);
    for (int i = 0; i < 100; ++i)
        wheel(viewport, {0, -120});
    EXPECT_EQ(view()->offset(), largest);  // never below the last row

    // Every listing starts at the first row again.
    QTest::keyClicks(part<QLineEdit>(app().page<LibraryPage>(), "library_search"), "Filler");
    EXPECT_EQ(view()->offset(), 0);

    // A list shorter than the view does not move.
    app().states().library.search_var.set("101.0");
    ASSERT_EQ(model()->rowCount(), 1);
    wheel(viewport, {0, -120});
    EXPECT_EQ(view()->offset(), 0);
    // Wheel events over the empty-list label reach the table too (and change nothing).
    app().states().library.search_var.set("nothing like this");
    wheel(viewport, {0, -120});
    EXPECT_EQ(view()->offset(), 0);
}

TEST(LibraryPageMac, TrackpadPixelsAndWheelNotchesScrollTwoAndAHalfPixelsPerUnit)
{
    TestApp t;
    t.env.is_macos = true;
    {
        auto db = database_connect(t.data_dir() / "vinyl.db");
        SQLite::Transaction tx(*db);
        for (int i = 0; i < 40; ++i)
            insert_track(*db, {"Artist", "Title", 90.0 + i});
        tx.commit();
    }
    VinylApp& app = t.start();
    // What Qt on macOS sends: a trackpad moving 4 pixels reports them as its pixel
    // delta and twice that as its angle delta; a wheel notch has no pixels and 120.
    wheel(part<LibraryView>(app.page<LibraryPage>(), "library_view")->viewport(), {0, -8}, {0, -4});
    EXPECT_EQ(part<LibraryView>(app.page<LibraryPage>(), "library_view")->offset(), 10);
    wheel(part<LibraryView>(app.page<LibraryPage>(), "library_view")->viewport(), {0, -120});  // 2.5 pixels, to a whole pixel
    EXPECT_NEAR(part<LibraryView>(app.page<LibraryPage>(), "library_view")->offset(), 12.5, 0.5);
    wheel(part<LibraryView>(app.page<LibraryPage>(), "library_view")->viewport(), {0, 40}, {0, 20});
    EXPECT_EQ(part<LibraryView>(app.page<LibraryPage>(), "library_view")->offset(), 0);
}

TEST_F(LibraryPageTest, RowMenuEntriesAndControlClick)
{
    const auto linked = insert_track(*db, {"Linked Artist", "Linked", 120.0});
    link_release(*db, linked, 1234);
    const auto plain = insert_track(*db, {"Plain Artist", "Plain", 121.0});
    t.start();

    QMenu* menu = press_row(row_of(linked), Qt::RightButton);
    ASSERT_TRUE(menu);
    EXPECT_EQ(entries(menu),
              (QStringList{"Track & Album Details", QString::fromUtf8("Find mixes…"), QString::fromUtf8("Add to crate…"),
                           QString::fromUtf8("Print stickers…"), "Edit Track", "Discogs Details", "Delete Track"}));
    menu->close();
    process_events();

    menu = press_row(row_of(plain), Qt::MiddleButton);
    ASSERT_TRUE(menu);
    EXPECT_EQ(entries(menu), (QStringList{"Track & Album Details", QString::fromUtf8("Find mixes…"), QString::fromUtf8("Add to crate…"),
                           QString::fromUtf8("Print stickers…"), "Edit Track", "Delete Track"}));
    menu->close();
    process_events();

    menu = press_row(row_of(plain), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(menu);
    EXPECT_EQ(app().section(), "library");
    choose(menu, "Edit Track");
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_EQ(app().section(), "add");
    EXPECT_EQ(app().states().track_form.edit_id, plain);

    // A plain press opens no menu.
    app().show_library();
    process_events();
    EXPECT_FALSE(press_row(0, Qt::LeftButton));
    // Below the last row there is no row to open.
    QTest::mousePress(view()->viewport(), Qt::RightButton, {}, QPoint(20, 5 * LIBRARY_ROW_HEIGHT));
    process_events();
    EXPECT_FALSE(QApplication::activePopupWidget());
}

TEST_F(LibraryPageTest, RowMenuEntriesAreTranslatedWhereTheyShouldBe)
{
    t.write_settings(R"({"language": "hu", "theme": "dark"})");
    const auto linked = insert_track(*db, {"A", "B", 120.0});
    link_release(*db, linked, 1);
    t.start();
    QMenu* menu = press_row(0, Qt::RightButton);
    ASSERT_TRUE(menu);
    EXPECT_EQ(entries(menu), (QStringList{QString::fromUtf8("szám és album adatai"), QString::fromUtf8("Keverések keresése…"), QString::fromUtf8("Hozzáadás ládához…"),
                                          QString::fromUtf8("Matricák nyomtatása…"),
                                          QString::fromUtf8("Szám adat szerkesztése"), "Discogs Details",
                                          "Delete Track"}));
    menu->close();
    process_events();
}

TEST_F(LibraryPageTest, DeletingAsksAndRemovesTheTrackWithItsRelease)
{
    const auto linked = insert_track(*db, {"Some Artist", "Some Title", 120.0});
    link_release(*db, linked, 42);
    insert_track(*db, {"Other", "Other", 121.0});
    t.start();
    // Counts through the test's own connection, so it sees what the application has committed. A
    // count query yields one row even when nothing matches, so a single step is enough.
    auto release_rows = [&] {
        SQLite::Statement q(*db, "SELECT count(*) FROM discogs_track_metadata WHERE track_id = ?");
        q.bind(1, static_cast<int64_t>(linked));
        q.executeStep();
        return q.getColumn(0).getInt();
    };

    t.dialogs->yes_no_answers = {false};
    app().page<LibraryPage>()->delete_by_id(linked);
    // Fatal, since last() is dereferenced right after. Exactly one question may have been asked.
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->last()->kind, ScriptedDialogs::Kind::YesNo);
    EXPECT_EQ(t.dialogs->last()->title, "Delete Track");
    EXPECT_EQ(t.dialogs->last()->text, "Delete 'Some Title' by Some Artist?");
    EXPECT_EQ(t.dialogs->last()->icon, QuestionIcon::Question);
    EXPECT_EQ(t.dialogs->last()->default_answer, DefaultAnswer::No);
    EXPECT_EQ(model()->rowCount(), 2);
    // Answering no must leave both the track and its release row in place.
    EXPECT_EQ(release_rows(), 1);

    // Through the row menu, answered yes.
    t.dialogs->yes_no_answers = {true};
    QMenu* menu = press_row(row_of(linked), Qt::RightButton);
    ASSERT_TRUE(menu);
    choose(menu, "Delete Track");
    EXPECT_EQ(t.dialogs->calls.size(), 2u);
    // The release row has to go with its track, or it would remain under an id that no longer
    // exists.
    EXPECT_EQ(release_rows(), 0);
    EXPECT_EQ(row_of(linked), -1);
    // Both numbers drop: the deleted track leaves the collection's total as well as the rows
    // shown.
    EXPECT_EQ(count_text(), "1 / 1" + ENDING);

    // A track that is gone asks nothing.
    app().page<LibraryPage>()->delete_by_id(linked);
    // The count of dialogs stays at 2, so an id without a track ends before the question is put.
    EXPECT_EQ(t.dialogs->calls.size(), 2u);
}

// ---- The Key column ----------------------------------------------------------------

namespace {

QStringList header_texts(LibraryPage* page)
{
    QStringList texts;
    for (const LocalizedLabel* label : headers(page))
        texts << label->text();
    return texts;
}

const QStringList EIGHT_HEADS = {"ARTIST", "TRACK TITLE", "ALBUM", "RPM", "BPM", "POSITION", "GENRE", "NOTE"};

// Tracks in library order (by tempo), each with a key code or none.
struct KeyedTrack {
    const char* artist;
    std::optional<int> key;
};
const KeyedTrack KEYED[] = {
    {"Deep One", 19},           // 8B, C major
    {"Deep Two", std::nullopt},
    {"Other Three", 7},         // 8A, A minor
    {"Deep Four", 12},          // 1B, B major
    {"Deep Five", 7},           // 8A again: after Other Three, as in library order
    {"Other Six", 0},           // 1A, G# minor
    {"Other Seven", std::nullopt},
    {"Deep Eight", 23},         // 12B, E major
};

class LibraryKeyColumnTest : public LibraryPageTest {
protected:
    void SetUp() override
    {
        for (std::size_t i = 0; i < std::size(KEYED); ++i) {
            const std::int64_t id = insert_track(*db, {KEYED[i].artist, "Title", 100.0 + static_cast<double>(i)});
            if (KEYED[i].key)
                db->exec("INSERT INTO track_keys (track_id, key) VALUES (" + std::to_string(id) + ", " +
                         std::to_string(*KEYED[i].key) + ")");
        }
    }
    LibraryPage* page() { return app().page<LibraryPage>(); }
    QFrame* head() { return part<QFrame>(page(), "library_tablehead"); }
    // Right-clicks the head strip, over the first column's title, as the window system
    // reports it: a press, then the request for a context menu; the menu that opens.
    QMenu* open_head_menu()
    {
        QWidget* title = headers(page())[0];
        const QPoint at(20, 20);
        QTest::mousePress(title, Qt::RightButton, {}, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, title->mapToGlobal(at));
        QApplication::sendEvent(title, &request);
        QTest::mouseRelease(title, Qt::RightButton, {}, at);
        process_events();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    void choose_key_in_head_menu()
    {
        QMenu* menu = open_head_menu();
        ASSERT_TRUE(menu);
        choose(menu, app().services().tr("Key"));
    }
    QStringList listed_artists()
    {
        QStringList artists;
        for (int row = 0; row < model()->rowCount(); ++row)
            artists << model()->cell_value(row, ColArtist);
        return artists;
    }
    QStringList listed_keys()
    {
        QStringList keys;
        for (int row = 0; row < model()->rowCount(); ++row)
            keys << model()->cell_value(row, model()->display_column(ColKey));
        return keys;
    }
    void click_key_head()
    {
        const int key = model()->display_column(ColKey);
        ASSERT_GE(key, 0);
        QTest::mouseClick(headers(page())[key], Qt::LeftButton, {}, QPoint(15, 20));
        process_events();
    }
    void restart()
    {
        t.app.reset();
        t.start();
    }
    // The widths fit the head, none below its minimum, and the head's titles, grips and
    // the rows' cells share every edge.
    void expect_fitted(bool key)
    {
        const QList<int> widths = *app().states().library.library_column_widths;
        const QList<int> minimums = library_column_minimums(key);
        ASSERT_EQ(widths.size(), minimums.size());
        EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), head()->width());
        int x = 0;
        for (int i = 0; i < widths.size(); ++i) {
            EXPECT_GE(widths[i], minimums[i]) << i;
            EXPECT_EQ(headers(page())[i]->geometry(), QRect(x, 0, widths[i], LIBRARY_HEAD_HEIGHT)) << i;
            EXPECT_EQ(view()->cell_rect(0, i).left(), x) << i;
            x += widths[i];
            if (i + 1 < widths.size()) {
                EXPECT_EQ(grips(page())[i]->geometry(), QRect(x - 5, 0, 10, LIBRARY_HEAD_HEIGHT)) << i;
            }
        }
        EXPECT_EQ(grips(page()).size(), widths.size() - 1);
        EXPECT_EQ(view()->column_widths(), widths);
    }
    std::string display_file()
    {
        std::ifstream in(t.data_dir() / "display.json", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

}  // namespace

TEST_F(LibraryKeyColumnTest, HiddenByDefaultWithTheEightColumnsAsBefore)
{
    t.start();
    set_head_width(1000);
    app().states().library.library_column_widths.reset();
    app().states().library.library_last_width.reset();
    page()->resize_library_headers();
    EXPECT_EQ(header_texts(page()), EIGHT_HEADS);
    EXPECT_EQ(model()->columnCount(), 8);
    EXPECT_EQ(model()->display_column(ColKey), -1);
    EXPECT_EQ(*app().states().library.library_column_widths, (QList<int>{200, 200, 200, 75, 65, 75, 100, 85}));
    expect_fitted(false);
    // The head menu offers the column, unchecked, and the Location column after it.
    QMenu* menu = open_head_menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), "library_head_menu");
    EXPECT_EQ(entries(menu), (QStringList{"Key", "Location"}));
    EXPECT_TRUE(menu->actions()[0]->isCheckable());
    EXPECT_FALSE(menu->actions()[0]->isChecked());
    menu->close();
    process_events();
    // A click on a title sorts nothing while the column is hidden.
    QTest::mouseClick(headers(page())[ColBpm], Qt::LeftButton, {}, QPoint(15, 20));
    process_events();
    EXPECT_FALSE(app().states().library.library_key_order);
    EXPECT_EQ(listed_artists()[0], "Deep One");
}

TEST_F(LibraryKeyColumnTest, ShownFromTheHeadMenuAfterBpmAndRememberedAcrossARestart)
{
    t.start();
    set_head_width(1000);
    const QList<int> eight = *app().states().library.library_column_widths;
    choose_key_in_head_menu();
    QStringList nine = EIGHT_HEADS;
    nine.insert(ColBpm + 1, "KEY");
    EXPECT_EQ(header_texts(page()), nine);
    EXPECT_EQ(model()->display_column(ColKey), ColBpm + 1);
    EXPECT_EQ(model()->column_at(ColBpm + 2), ColPosition);
    expect_fitted(true);
    // The Key column's room comes from the others: none of them grows.
    const QList<int> widths = *app().states().library.library_column_widths;
    for (int i = 0; i < 8; ++i)
        EXPECT_LE(widths[i < ColBpm + 1 ? i : i + 1], eight[i]) << i;
    EXPECT_EQ(listed_keys(), (QStringList{"C major", "—", "A minor", "B major", "A minor", "G# minor", "—", "E major"}));
    EXPECT_NE(display_file().find("\"library_key_column\": true"), std::string::npos) << display_file();
    EXPECT_TRUE(t.dialogs->calls.empty());

    // The head menu shows the choice; the choice outlives the window.
    QMenu* menu = open_head_menu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    menu->close();
    process_events();
    restart();
    set_head_width(1000);
    EXPECT_EQ(header_texts(page()), nine);
    expect_fitted(true);

    // Hidden again: the eight columns, fitted as before, and that outlives the window too.
    choose_key_in_head_menu();
    EXPECT_EQ(header_texts(page()), EIGHT_HEADS);
    expect_fitted(false);
    EXPECT_NE(display_file().find("\"library_key_column\": false"), std::string::npos) << display_file();
    restart();
    EXPECT_EQ(header_texts(page()), EIGHT_HEADS);
    EXPECT_EQ(model()->columnCount(), 8);
}

// At its minimum width the column shows every key whole, in every notation and both
// languages, and its title too.
TEST(LibraryKeyColumnLook, EveryKeyNameFitsTheColumnAtItsMinimum)
{
    for (const auto notation : {musical_key::Notation::Classical, musical_key::Notation::OpenKey,
                                musical_key::Notation::Wheel}) {
        for (const auto language : {musical_key::Language::English, musical_key::Language::Hungarian}) {
            for (int code = 0; code < 24; ++code) {
                const QString name = QString::fromStdString(
                    musical_key::name(musical_key::MusicalKey::from_code(code), notation, language));
                EXPECT_EQ(fit_library_cell_text(name, LIBRARY_KEY_MINIMUM, LibraryDelegate::cell_font(ColKey)), name);
            }
        }
    }
    for (const char* title : {"KEY", "KEY ▲", "HANGNEM", "HANGNEM ▲"}) {
        const QString text = QString::fromUtf8(title);
        EXPECT_LE(QFontMetrics(ui_font(9, true)).horizontalAdvance(text) + 20, LIBRARY_KEY_MINIMUM) << title;
    }
}

TEST_F(LibraryKeyColumnTest, AChoiceThatCannotBeSavedShowsAnErrorAndHoldsForTheSession)
{
    t.start();
    // The file's place is taken by a folder, which the new file cannot replace.
    std::filesystem::create_directories(t.data_dir() / "display.json" / "inside");
    choose_key_in_head_menu();
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].kind, ScriptedDialogs::Kind::Error);
    EXPECT_TRUE(t.dialogs->calls[0].text.startsWith("Could not save the display choices: "))
        << t.dialogs->calls[0].text.toStdString();
    EXPECT_EQ(model()->display_column(ColKey), ColBpm + 1);
    EXPECT_EQ(header_texts(page())[ColBpm + 1], "KEY");
    // Leaving the page and coming back: still shown.
    app().show_settings();
    process_events();
    app().show_library();
    process_events();
    EXPECT_EQ(header_texts(page())[ColBpm + 1], "KEY");
}

TEST(LibraryKeyColumnLook, CellsAndHeadInTheUsersNotationAndLanguage)
{
    const struct {
        const char* language;
        const char* notation;
        QStringList keys;  // of C major, none, A minor, F# major
        const char* head;
    } cases[] = {
        {"en", "classical", {"C major", "—", "A minor", "F# major"}, "KEY"},
        {"en", "wheel", {"8B", "—", "8A", "2B"}, "KEY"},
        {"en", "open_key", {"1d", "—", "1m", "7d"}, "KEY"},
        {"hu", "classical", {QString::fromUtf8("C-dúr"), "—", "a-moll", QString::fromUtf8("Fisz-dúr")}, "HANGNEM"},
        {"hu", "wheel", {"8B", "—", "8A", "2B"}, "HANGNEM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.notation);
        TestApp t;
        t.write_settings(std::string("{\"language\": \"") + c.language + "\", \"theme\": \"dark\"}");
        std::ofstream(t.data_dir() / "display.json", std::ios::binary)
            << "{\"key_notation\": \"" << c.notation << "\", \"library_key_column\": true}";
        {
            auto db = database_connect(t.data_dir() / "vinyl.db");
            TrackStore store(db.get());
            const std::optional<int> keys[] = {19, std::nullopt, 7, 13};
            for (int i = 0; i < 4; ++i) {
                Track track;
                track.artist = "Artist";
                track.title = "Title";
                track.bpm = 120.0 + i;
                track.key = keys[i];
                store.insert(track);
            }
        }
        VinylApp& app = t.start();
        auto* model = part<LibraryModel>(app.page<LibraryPage>(), "library_model");
        const int key = model->display_column(ColKey);
        ASSERT_EQ(key, ColBpm + 1);
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row)
            shown << model->cell_value(row, key);
        EXPECT_EQ(shown, c.keys);
        EXPECT_EQ(headers(app.page<LibraryPage>())[key]->text(), QString::fromUtf8(c.head));
        // Painted as the other plain cells (the tempo's red stays in the BPM column).
        EXPECT_EQ(model->index(0, key).data(LibraryModel::ColumnRole).toInt(), ColKey);
        EXPECT_EQ(model->index(0, key + 1).data(LibraryModel::ColumnRole).toInt(), ColPosition);
    }
}

TEST_F(LibraryKeyColumnTest, AClickOnTheKeyTitleSortsInWheelOrderAndASecondReturnsToLibraryOrder)
{
    t.start();
    const QStringList library_order = {"Deep One",  "Deep Two",  "Other Three", "Deep Four",
                                       "Deep Five", "Other Six", "Other Seven", "Deep Eight"};
    EXPECT_EQ(listed_artists(), library_order);
    choose_key_in_head_menu();
    EXPECT_EQ(listed_artists(), library_order);

    // 1A, 1B, 8A (twice, in library order), 8B, 12B, then the tracks without a key.
    const QStringList key_order = {"Other Six",  "Deep Four",  "Other Three", "Deep Five",
                                   "Deep One",   "Deep Eight", "Deep Two",    "Other Seven"};
    click_key_head();
    EXPECT_TRUE(app().states().library.library_key_order);
    EXPECT_EQ(listed_artists(), key_order);
    EXPECT_EQ(listed_keys(), (QStringList{"G# minor", "B major", "A minor", "A minor", "C major", "E major", "—", "—"}));
    EXPECT_EQ(header_texts(page())[ColBpm + 1], QString::fromUtf8("KEY ▲"));
    EXPECT_EQ(count_text(), "8 / 8" + ENDING);

    // A search and the title filters keep the order.
    QTest::keyClicks(part<QLineEdit>(page(), "library_search"), "deep");
    EXPECT_EQ(listed_artists(), (QStringList{"Deep Four", "Deep Five", "Deep One", "Deep Eight", "Deep Two"}));

    // Kept across visits.
    app().show_settings();
    process_events();
    app().show_library();
    process_events();
    EXPECT_EQ(listed_artists(), (QStringList{"Deep Four", "Deep Five", "Deep One", "Deep Eight", "Deep Two"}));
    EXPECT_EQ(header_texts(page())[ColBpm + 1], QString::fromUtf8("KEY ▲"));

    // A key written meanwhile moves its track.
    app().services().collection().tracks().set_key(1, 0);  // Deep One: 1A
    app().page<LibraryPage>()->load_library_tracks();
    EXPECT_EQ(listed_artists(), (QStringList{"Deep One", "Deep Four", "Deep Five", "Deep Eight", "Deep Two"}));

    click_key_head();
    EXPECT_FALSE(app().states().library.library_key_order);
    EXPECT_EQ(listed_artists(), (QStringList{"Deep One", "Deep Two", "Deep Four", "Deep Five", "Deep Eight"}));
    EXPECT_EQ(header_texts(page())[ColBpm + 1], "KEY");

    // Hiding the column returns to library order, and showing it again does not sort.
    app().states().library.search_var.set("");
    click_key_head();
    ASSERT_TRUE(app().states().library.library_key_order);
    choose_key_in_head_menu();
    EXPECT_FALSE(app().states().library.library_key_order);
    EXPECT_EQ(listed_artists()[0], "Deep One");
    EXPECT_EQ(listed_artists()[1], "Deep Two");
    choose_key_in_head_menu();
    EXPECT_EQ(header_texts(page())[ColBpm + 1], "KEY");
    EXPECT_EQ(listed_artists()[1], "Deep Two");
}

// ---- The Location column and the location filters ------------------------------------

namespace {

// Tracks in library order (by tempo), each its own record (an album of its own), with
// the location stored as another tool may have written it.
struct PlacedTrack {
    const char* artist;
    const char* location;
};
const PlacedTrack PLACED[] = {
    {"Alpha", "Shelf A10"}, {"Bravo", ""},         {"Charlie", "Shelf A2"}, {"Delta", "Crate 7"},
    {"Echo", "Shélf B1"},  {"Foxtrot", "Shelf A2"}, {"Golf", "   "},
};
const QStringList PLACED_LIBRARY_ORDER = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf"};

class LibraryLocationColumnTest : public LibraryKeyColumnTest {
protected:
    std::vector<std::int64_t> ids;
    void SetUp() override
    {
        for (std::size_t i = 0; i < std::size(PLACED); ++i) {
            const std::string album = std::string("Album of ") + PLACED[i].artist;
            const std::int64_t id =
                insert_track(*db, {PLACED[i].artist, "Title", 100.0 + static_cast<double>(i), "", "", album.c_str()});
            SQLite::Statement q(*db, "UPDATE tracks SET location = ? WHERE id = ?");
            q.bind(1, PLACED[i].location);
            q.bind(2, id);
            q.exec();
            ids.push_back(id);
        }
        // Delta (1 track) has a key, for the exclusive orders.
        db->exec("INSERT INTO track_keys (track_id, key) VALUES (" + std::to_string(ids[3]) + ", 7)");
    }
    void choose_in_head_menu(const char* entry)
    {
        QMenu* menu = open_head_menu();
        ASSERT_TRUE(menu);
        choose(menu, app().services().tr(entry));
    }
    void click_location_head()
    {
        const int at = model()->display_column(ColLocation);
        ASSERT_GE(at, 0);
        QTest::mouseClick(headers(page())[at], Qt::LeftButton, {}, QPoint(15, 20));
        process_events();
    }
    QStringList listed_locations()
    {
        QStringList locations;
        for (int row = 0; row < model()->rowCount(); ++row)
            locations << model()->cell_value(row, model()->display_column(ColLocation));
        return locations;
    }
    // The widths fit the head with the columns shown, as expect_fitted checks them.
    void expect_fitted_columns(bool key, bool location)
    {
        const QList<int> widths = *app().states().library.library_column_widths;
        const QList<int> minimums = library_column_minimums(key, location);
        ASSERT_EQ(widths.size(), minimums.size());
        EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), head()->width());
        int x = 0;
        for (int i = 0; i < widths.size(); ++i) {
            EXPECT_GE(widths[i], minimums[i]) << i;
            EXPECT_EQ(headers(page())[i]->geometry(), QRect(x, 0, widths[i], LIBRARY_HEAD_HEIGHT)) << i;
            EXPECT_EQ(view()->cell_rect(0, i).left(), x) << i;
            x += widths[i];
        }
        EXPECT_EQ(grips(page()).size(), widths.size() - 1);
        EXPECT_EQ(view()->column_widths(), widths);
    }
    QLineEdit* location_entry() { return part<QLineEdit>(page(), "library_location_filter"); }
    QList<FilterCheck*> checks() { return part<QFrame>(page(), "library_filter_panel")->findChildren<FilterCheck*>(); }
};

}  // namespace

TEST_F(LibraryLocationColumnTest, HiddenByDefaultShownAfterPositionBesideTheKeyColumnAndRememberedAcrossARestart)
{
    t.start();
    set_head_width(1100);
    EXPECT_EQ(header_texts(page()), EIGHT_HEADS);
    EXPECT_EQ(model()->display_column(ColLocation), -1);
    QMenu* menu = open_head_menu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(entries(menu), (QStringList{"Key", "Location"}));
    EXPECT_TRUE(menu->actions()[1]->isCheckable());
    EXPECT_FALSE(menu->actions()[1]->isChecked());
    menu->close();
    process_events();

    const QList<int> eight = *app().states().library.library_column_widths;
    choose_in_head_menu("Location");
    QStringList nine = EIGHT_HEADS;
    nine.insert(ColPosition + 1, "LOCATION");
    EXPECT_EQ(header_texts(page()), nine);
    EXPECT_EQ(model()->display_column(ColLocation), ColPosition + 1);
    expect_fitted_columns(false, true);
    const QList<int> widths = *app().states().library.library_column_widths;
    for (int i = 0; i < 8; ++i)
        EXPECT_LE(widths[i <= ColPosition ? i : i + 1], eight[i]) << i;
    // As stored, blanks around dropped; "—" for none.
    EXPECT_EQ(listed_locations(), (QStringList{"Shelf A10", "—", "Shelf A2", "Crate 7", QString::fromUtf8("Shélf B1"),
                                               "Shelf A2", "—"}));
    EXPECT_NE(display_file().find("\"library_location_column\": true"), std::string::npos) << display_file();
    EXPECT_NE(display_file().find("\"library_key_column\": false"), std::string::npos) << display_file();

    // Both optional columns: Key after BPM, Location after Position.
    choose_in_head_menu("Key");
    QStringList ten = nine;
    ten.insert(ColBpm + 1, "KEY");
    EXPECT_EQ(header_texts(page()), ten);
    expect_fitted_columns(true, true);
    restart();
    set_head_width(1100);
    EXPECT_EQ(header_texts(page()), ten);
    expect_fitted_columns(true, true);
    menu = open_head_menu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->actions()[0]->isChecked());
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    menu->close();
    process_events();

    // Each hidden on its own; both hidden: the eight columns as before.
    choose_in_head_menu("Location");
    QStringList key_nine = EIGHT_HEADS;
    key_nine.insert(ColBpm + 1, "KEY");
    EXPECT_EQ(header_texts(page()), key_nine);
    expect_fitted_columns(true, false);
    choose_in_head_menu("Key");
    EXPECT_EQ(header_texts(page()), EIGHT_HEADS);
    expect_fitted_columns(false, false);
    restart();
    EXPECT_EQ(header_texts(page()), EIGHT_HEADS);
    EXPECT_EQ(model()->columnCount(), 8);
}

TEST_F(LibraryLocationColumnTest, AClickSortsInNaturalOrderWithEmptiesLastAndTheKeyOrderAndLocationOrderExcludeEachOther)
{
    t.start();
    choose_in_head_menu("Location");
    EXPECT_EQ(listed_artists(), PLACED_LIBRARY_ORDER);

    // Crate 7, Shelf A2 (twice, in library order), Shelf A10, Shélf B1, then the empty ones.
    const QStringList location_order = {"Delta", "Charlie", "Foxtrot", "Alpha", "Echo", "Bravo", "Golf"};
    click_location_head();
    EXPECT_TRUE(app().states().library.library_location_order);
    EXPECT_EQ(listed_artists(), location_order);
    EXPECT_EQ(header_texts(page())[ColPosition + 1], QString::fromUtf8("LOCATION ▲"));
    // The search keeps the order.
    QTest::keyClicks(part<QLineEdit>(page(), "library_search"), "ch");
    EXPECT_EQ(listed_artists(), (QStringList{"Charlie", "Echo"}));
    app().states().library.search_var.set("");
    page()->populate_rows();

    click_location_head();
    EXPECT_FALSE(app().states().library.library_location_order);
    EXPECT_EQ(listed_artists(), PLACED_LIBRARY_ORDER);
    EXPECT_EQ(header_texts(page())[ColPosition + 1], "LOCATION");

    // The key order takes the place of the location order, and back.
    choose_in_head_menu("Key");
    click_location_head();
    click_key_head();
    EXPECT_TRUE(app().states().library.library_key_order);
    EXPECT_FALSE(app().states().library.library_location_order);
    EXPECT_EQ(listed_artists()[0], "Delta");  // the one key, then the rest in library order
    EXPECT_EQ(listed_artists()[1], "Alpha");
    EXPECT_EQ(header_texts(page())[ColBpm + 1], QString::fromUtf8("KEY ▲"));
    EXPECT_EQ(header_texts(page())[ColPosition + 2], "LOCATION");
    click_location_head();
    EXPECT_FALSE(app().states().library.library_key_order);
    EXPECT_TRUE(app().states().library.library_location_order);
    EXPECT_EQ(listed_artists(), location_order);
    EXPECT_EQ(header_texts(page())[ColBpm + 1], "KEY");
    EXPECT_EQ(header_texts(page())[ColPosition + 2], QString::fromUtf8("LOCATION ▲"));

    // Hiding the Key column leaves the location order; hiding the Location column returns
    // to library order, and showing it again does not sort.
    choose_in_head_menu("Key");
    EXPECT_EQ(listed_artists(), location_order);
    choose_in_head_menu("Location");
    EXPECT_FALSE(app().states().library.library_location_order);
    EXPECT_EQ(listed_artists(), PLACED_LIBRARY_ORDER);
    choose_in_head_menu("Location");
    EXPECT_EQ(listed_artists(), PLACED_LIBRARY_ORDER);
    EXPECT_EQ(header_texts(page())[ColPosition + 1], "LOCATION");
}

TEST_F(LibraryLocationColumnTest, TheLocationFiltersKeepAStartOrNoneAndTheRecordsOutInABagWithTheSearch)
{
    {
        // A bag for a date: Alpha, Delta and Echo packed, Delta back on the shelf; Bravo
        // packed in a crate that is no bag; Foxtrot in the bag, not packed.
        CrateStore crates(db.get());
        const std::int64_t bag = crates.create("Saturday");
        const std::int64_t plain = crates.create("Ideas");
        ASSERT_TRUE(crates.set_bag_date(bag, QDate(2027, 1, 9)));
        ASSERT_EQ(crates.add_records_of_tracks(bag, {ids[0], ids[3], ids[4], ids[5]}), 4);
        ASSERT_EQ(crates.add_records_of_tracks(plain, {ids[1]}), 1);
        const std::vector<CrateRecord> records = crates.records(bag);
        for (std::size_t i = 0; i < 3; ++i)
            ASSERT_TRUE(crates.set_packed(bag, records[i].key, true));
        ASSERT_TRUE(crates.set_returned(bag, records[1].key, true));
        ASSERT_TRUE(crates.set_packed(plain, crates.records(plain)[0].key, true));
    }
    t.start();
    QTest::mousePress(button_with_text(app().shell().main, QString::fromUtf8("Filters ▾")), Qt::LeftButton);
    process_events();
    ASSERT_TRUE(location_entry());
    ASSERT_EQ(checks().size(), 4);
    FilterCheck* without = checks()[2];
    FilterCheck* out_in_bag = checks()[3];

    // A start, folded as the natural order folds (case, accents); blanks around dropped.
    struct Case {
        const char* typed;
        QStringList listed;
    } cases[] = {
        {"shelf a", {"Alpha", "Charlie", "Foxtrot"}},
        {"SHÉLF", {"Alpha", "Charlie", "Echo", "Foxtrot"}},
        {"  Shelf A1 ", {"Alpha"}},
        {"Shelf A2", {"Charlie", "Foxtrot"}},
        {"helf", {}},
        {"  ", PLACED_LIBRARY_ORDER},
        {"", PLACED_LIBRARY_ORDER},
    };
    for (const Case& c : cases) {
        location_entry()->clear();
        QTest::keyClicks(location_entry(), QString::fromUtf8(c.typed));
        EXPECT_EQ(listed_artists(), c.listed) << c.typed;
    }
    // With the search: both hold.
    QTest::keyClicks(location_entry(), "shelf");
    QTest::keyClicks(part<QLineEdit>(page(), "library_search"), "ch");
    EXPECT_EQ(listed_artists(), (QStringList{"Charlie", "Echo"}));
    EXPECT_EQ(count_text(), "2 / 7" + ENDING);

    // Without a location: the start is not looked at (its field is off meanwhile).
    QTest::mousePress(without, Qt::LeftButton);
    EXPECT_TRUE(app().states().library.filter_no_location);
    EXPECT_FALSE(location_entry()->isEnabled());
    EXPECT_EQ(listed_artists(), QStringList{});  // and the search still holds
    app().states().library.search_var.set("");
    page()->populate_rows();
    EXPECT_EQ(listed_artists(), (QStringList{"Bravo", "Golf"}));
    QTest::mousePress(without, Qt::LeftButton);
    EXPECT_TRUE(location_entry()->isEnabled());
    location_entry()->clear();

    // Out in a bag: packed in a bag and not returned; with the search, and with a start.
    QTest::mousePress(out_in_bag, Qt::LeftButton);
    EXPECT_EQ(listed_artists(), (QStringList{"Alpha", "Echo"}));
    QTest::keyClicks(part<QLineEdit>(page(), "library_search"), "ech");
    EXPECT_EQ(listed_artists(), (QStringList{"Echo"}));
    app().states().library.search_var.set("");
    QTest::keyClicks(location_entry(), "shelf a");
    EXPECT_EQ(listed_artists(), (QStringList{"Alpha"}));
    location_entry()->clear();

    // A bag checked in meanwhile counts at the next tick of the filter.
    {
        CrateStore crates(app().services().collection().connection_for_tests());
        const std::int64_t bag = crates.crates()[0].id;
        ASSERT_TRUE(crates.set_returned(bag, crates.records(bag)[0].key, true));  // Alpha
    }
    QTest::mousePress(out_in_bag, Qt::LeftButton);
    QTest::mousePress(out_in_bag, Qt::LeftButton);
    EXPECT_EQ(listed_artists(), (QStringList{"Echo"}));

    // Kept across visits; Clear drops them all.
    app().show_settings();
    process_events();
    app().show_library();
    process_events();
    EXPECT_EQ(listed_artists(), (QStringList{"Echo"}));
    QTest::keyClicks(location_entry(), "crate");
    EXPECT_EQ(listed_artists(), QStringList{});
    QTest::mousePress(button_with_text(part<QFrame>(page(), "library_filter_panel"), "Clear"), Qt::LeftButton);
    EXPECT_FALSE(app().states().library.filter_out_in_bag);
    EXPECT_TRUE(app().states().library.filter_location.isEmpty());
    EXPECT_TRUE(location_entry()->text().isEmpty());
    EXPECT_EQ(listed_artists(), PLACED_LIBRARY_ORDER);
}

// A location another tool wrote with line breaks, tabs and other control characters shows
// on one line in its cell; one of a megabyte is shown cut, and the filter still finds it.
TEST_F(LibraryLocationColumnTest, ALocationWithControlCharactersOrOfAMegabyteShowsOnOneLine)
{
    const QString huge = QStringLiteral("Vault ") + QString(1 << 20, QLatin1Char('x'));
    {
        SQLite::Statement q(*db, "UPDATE tracks SET location = ? WHERE id = ?");
        q.bind(1, std::string("Shelf\nB\t/ 3\x01\x1f "));
        q.bind(2, ids[0]);
        q.exec();
        q.reset();
        q.bind(1, huge.toStdString());
        q.bind(2, ids[1]);
        q.exec();
    }
    t.start();
    set_head_width(1100);
    choose_in_head_menu("Location");
    ASSERT_GE(model()->display_column(ColLocation), 0);
    const QStringList shown = listed_locations();
    EXPECT_EQ(shown[0], QStringLiteral("Shelf B / 3"));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Vault xxx")));
    EXPECT_LT(shown[1].size(), 20000);
    EXPECT_FALSE(view()->cell_rect(1, model()->display_column(ColLocation)).isEmpty());
    QTest::mousePress(button_with_text(app().shell().main, QString::fromUtf8("Filters ▾")), Qt::LeftButton);
    process_events();
    QTest::keyClicks(location_entry(), "vault");
    EXPECT_EQ(listed_artists(), QStringList{"Bravo"});
    location_entry()->clear();
    QTest::keyClicks(location_entry(), "shelf");
    EXPECT_EQ(listed_artists(), (QStringList{"Alpha", "Charlie", "Echo", "Foxtrot"}));
}

// At its minimum width the Location column shows its title whole, with the order's mark,
// in both languages, and a short location.
TEST(LibraryLocationColumnLook, TheTitleAndAShortLocationFitTheColumnAtItsMinimum)
{
    for (const char* title : {"LOCATION", "LOCATION ▲", "HELY", "HELY ▲"}) {
        const QString text = QString::fromUtf8(title);
        EXPECT_LE(QFontMetrics(ui_font(9, true)).horizontalAdvance(text) + 20, LIBRARY_LOCATION_MINIMUM) << title;
    }
    const QString shelf = QString::fromUtf8("Shelf B / 3");
    EXPECT_EQ(fit_library_cell_text(shelf, LIBRARY_LOCATION_MINIMUM, LibraryDelegate::cell_font(ColLocation)), shelf);
}

// Crate tables that cannot be read: one error box, nothing listed as out, and typing does
// not bring the box back.
TEST_F(LibraryLocationColumnTest, OutInABagThatCannotBeReadShowsOneErrorAndListsNothing)
{
    t.start();
    app().services().collection().connection_for_tests()->exec("DROP TABLE crate_records; DROP TABLE crates");
    QTest::mousePress(button_with_text(app().shell().main, QString::fromUtf8("Filters ▾")), Qt::LeftButton);
    process_events();
    QTest::mousePress(checks()[3], Qt::LeftButton);
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].kind, ScriptedDialogs::Kind::Error);
    EXPECT_TRUE(t.dialogs->calls[0].text.startsWith("Could not read the crates: ")) << t.dialogs->calls[0].text.toStdString();
    EXPECT_EQ(model()->rowCount(), 0);
    QTest::keyClicks(part<QLineEdit>(page(), "library_search"), "lph");
    EXPECT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(model()->rowCount(), 0);
    QTest::mousePress(checks()[3], Qt::LeftButton);
    EXPECT_EQ(listed_artists(), (QStringList{"Alpha"}));
}

// The model keeps the lists of the searches typed on the way to the current one and
// narrows or reuses them: whatever is typed, deleted, switched or filtered, each listing
// is the one a fresh model lists for the same settings.
TEST(LibraryModelSearch, TypingDeletingAndSwitchingFiltersListWhatAFreshModelLists)
{
    TempDir dir;
    std::shared_ptr<const LibraryCollection> collection;
    {
        auto db = database_connect(dir / "vinyl.db");
        generate_collection(*db, {.tracks = 3000, .seed = 11, .release_share = 0, .release_bytes = 0});
        db->exec("UPDATE tracks SET location = 'Shelf ' || (id % 12) WHERE id % 4 <> 0");
        db->exec("INSERT INTO track_keys (track_id, key) SELECT id, id % 24 FROM tracks WHERE id % 3 <> 0");
        collection = LibraryCollection::load(db->getHandle());
    }

    struct Settings {
        bool remix = false, twelve = false, key_order = false, location_order = false;
        QString location;
    };
    auto listed = [&](LibraryModel& model, const QString& search, const Settings& s) {
        model.set_key_order(s.key_order);
        model.set_location_order(s.location_order);
        LocationFilter filter;
        filter.prefix = s.location;
        model.set_location_filter(filter);
        model.apply_filter(search, s.remix, s.twelve);
        std::vector<std::int64_t> ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids.push_back(*model.track_id(row));
        return ids;
    };
    LibraryModel kept;
    kept.set_collection(collection);
    std::mt19937 random(37);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const QString letters = QStringLiteral("xandreightomu _%ö");
    QString search;
    Settings settings;
    for (int step = 0; step < 400; ++step) {
        const int what = pick(20);
        if (what < 11 && search.size() < 8)
            search += letters[pick(static_cast<int>(letters.size()))];
        else if (what < 17 && !search.isEmpty())
            search.chop(1);
        else if (what == 17)
            settings.remix = !settings.remix;
        else if (what == 18)
            settings.location = settings.location.isEmpty() ? QStringLiteral("shelf 1") : QString();
        else
            (pick(2) ? settings.key_order : settings.location_order) ^= true;
        SCOPED_TRACE(testing::Message() << "step " << step << " '" << search.toStdString() << "'");
        LibraryModel fresh;
        fresh.set_collection(collection);
        const std::vector<std::int64_t> want = listed(fresh, search.trimmed(), settings);
        ASSERT_EQ(listed(kept, search.trimmed(), settings), want);
    }
}
