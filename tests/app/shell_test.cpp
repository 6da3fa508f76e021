#include "app/action_button.h"
#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "app/startup.h"
#include "support/test_app.h"

#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <fstream>
#include <functional>

namespace {

QString nav_text(VinylApp& app, const char* id)
{
    return app.shell().nav_entries.at(id).label->text();
}

}  // namespace

TEST(Shell, StartsOnTheLibraryWithItsEntrySelected)
{
    TestApp t;
    VinylApp& app = t.start();
    EXPECT_EQ(app.section(), "library");
    EXPECT_EQ(app.windowTitle(), "Morvel Vinyl Library");
    EXPECT_TRUE(std::filesystem::exists(t.data_dir() / "vinyl.db"));
    const Palette& colours = app.services().palette();
    const auto& entry = app.shell().nav_entries.at("library");
    EXPECT_EQ(entry.stripe->palette().color(QPalette::Window), colours.RED);
    EXPECT_EQ(entry.container->palette().color(QPalette::Window), colours.HOVER);
    EXPECT_EQ(entry.label->palette().color(QPalette::WindowText), colours.TEXT);
    for (const char* id : {"add", "vinyl", "analyzer", "settings"}) {
        const auto& other = app.shell().nav_entries.at(id);
        EXPECT_EQ(other.stripe->palette().color(QPalette::Window), colours.SIDEBAR) << id;
        EXPECT_EQ(other.label->palette().color(QPalette::WindowText), colours.MUTED) << id;
    }
    EXPECT_TRUE(app.shell().dj_mode_button->isVisible());
    EXPECT_EQ(nav_text(app, "add"), "+ Add Track");
    // Nothing writes the preferences at start-up.
    EXPECT_FALSE(std::filesystem::exists(t.data_dir() / "settings.json"));
}

TEST(Shell, NavigationSwitchesPagesAndHidesTheDjButtonElsewhere)
{
    TestApp t;
    VinylApp& app = t.start();
    QTest::mouseClick(app.shell().nav_entries.at("settings").label, Qt::LeftButton);
    process_events();
    EXPECT_EQ(app.section(), "settings");
    EXPECT_FALSE(app.shell().dj_mode_button->isVisible());
    const Palette& colours = app.services().palette();
    EXPECT_EQ(app.shell().nav_entries.at("settings").stripe->palette().color(QPalette::Window), colours.RED);
    EXPECT_EQ(app.shell().nav_entries.at("library").stripe->palette().color(QPalette::Window), colours.SIDEBAR);
    auto* title = app.shell().main->findChild<QLabel*>("heading_title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Settings");
    // Only the new page's widgets remain in the main area.
    EXPECT_EQ(app.shell().main->findChildren<QLabel*>("heading_title").size(), 1);
}

TEST(Shell, HungarianLabelsKeepThePlusPrefix)
{
    TestApp t;
    t.write_settings(R"({"language": "hu", "theme": "dark"})");
    VinylApp& app = t.start();
    EXPECT_EQ(app.services().language(), "hu");
    EXPECT_EQ(nav_text(app, "add"), "+ " + app.services().tr("Add Track"));
    EXPECT_EQ(nav_text(app, "library"), "Vinyl Library");
    EXPECT_EQ(app.shell().main->findChild<QLabel*>("heading_subtitle")->text(), "Lemezeid és Számaid");
    auto* dj = dynamic_cast<ActionButton*>(app.shell().dj_mode_button);
    ASSERT_NE(dj, nullptr);
    EXPECT_EQ(dj->label()->text(), "DJ MÓD: Kikapcsolva");
}

TEST(Shell, DjModeHidesTheSidebarAndBringsItBackOnTheLeft)
{
    TestApp t;
    VinylApp& app = t.start();
    auto* dj = dynamic_cast<ActionButton*>(app.shell().dj_mode_button);
    ASSERT_NE(dj, nullptr);
    EXPECT_EQ(dj->label()->text(), "DJ MODE: OFF");

    QTest::mouseClick(dj->label(), Qt::LeftButton);
    process_events();
    EXPECT_TRUE(app.dj_mode());
    EXPECT_FALSE(app.shell().sidebar->isVisible());
    EXPECT_EQ(dj->label()->text(), "EXIT DJ MODE");
    EXPECT_EQ(app.section(), "library");
    EXPECT_EQ(app.shell().main->mapTo(&app, QPoint(0, 0)).x(), 0);

    QTest::mouseClick(dj, Qt::LeftButton);
    process_events();
    EXPECT_FALSE(app.dj_mode());
    EXPECT_TRUE(app.shell().sidebar->isVisible());
    EXPECT_EQ(app.shell().sidebar->mapTo(&app, QPoint(0, 0)).x(), 0);
    EXPECT_EQ(app.shell().main->mapTo(&app, QPoint(0, 0)).x(), 230);
    EXPECT_EQ(dj->label()->text(), "DJ MODE: OFF");
}

TEST(Shell, PrimaryButtonHoverColoursInTheLightTheme)
{
    TestApp t;
    t.write_settings(R"({"language": "en", "theme": "light"})");
    VinylApp& app = t.start();
    int presses = 0;
    auto* button = dynamic_cast<ActionButton*>(app.action(
        app.shell().main, "Save Track", [&] { ++presses; }, true));
    ASSERT_NE(button, nullptr);
    app.shell().main_layout->addWidget(button);
    process_events();

    EXPECT_EQ(button->current_colour(), QColor("#c92335"));
    QTest::mouseMove(button, QPoint(2, 2));  // the frame's edge
    process_events();
    EXPECT_EQ(button->current_colour(), QColor("#ad1d2b"));
    QTest::mouseMove(button->label(), button->label()->rect().center());  // onto the label
    process_events();
    EXPECT_EQ(button->current_colour(), QColor("#ad1d2b"));
    EXPECT_EQ(button->label()->palette().color(QPalette::Window), QColor("#ad1d2b"));
    QTest::mouseMove(app.shell().nav_entries.at("library").label);  // away
    process_events();
    EXPECT_EQ(button->current_colour(), QColor("#c92335"));
    EXPECT_EQ(button->label()->palette().color(QPalette::Window), QColor("#c92335"));

    // Runs on press, not on release; takes no focus.
    QTest::mousePress(button->label(), Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    QTest::mouseRelease(button->label(), Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

    // A plain button uses FIELD at rest and HOVER under the pointer.
    auto* plain = dynamic_cast<ActionButton*>(app.action(app.shell().main, "Clear", [] {}));
    EXPECT_EQ(plain->rest_colour(), app.services().palette().FIELD);
    EXPECT_EQ(plain->hover_colour(), app.services().palette().HOVER);
}

TEST(Shell, WindowSizesAndMinimum)
{
    TestApp t;
    VinylApp& app = t.start();
    EXPECT_EQ(app.minimumSize(), QSize(900, 620));
    app.resize(1170, 760);
    EXPECT_EQ(app.size(), QSize(1170, 760));
    app.resize(400, 300);
    process_events();
    EXPECT_GE(app.width(), 900);
    EXPECT_GE(app.height(), 620);
    EXPECT_EQ(app.shell().topbar->height(), 43);
    EXPECT_EQ(app.shell().sidebar->width(), 230);
}

TEST(Shell, EveryPageCaptionFitsAtTheSmallestWindowInBothLanguages)
{
    for (const char* language : {"en", "hu"}) {
        SCOPED_TRACE(language);
        TestApp t;
        t.write_settings(std::string("{\"language\": \"") + language + "\"}");
        VinylApp& app = t.start();
        app.resize(app.minimumSize());
        process_events();
        ASSERT_EQ(app.size(), app.minimumSize());
        const std::pair<const char*, std::function<void()>> pages[] = {
            {"library", [&] { app.show_library(); }},       {"add", [&] { app.show_add(); }},
            {"vinyl", [&] { app.show_add_vinyl(); }},       {"analyzer", [&] { app.show_analyzer(); }},
            {"settings", [&] { app.show_settings(); }},
        };
        for (const auto& [name, show] : pages) {
            show();
            process_events();
            EXPECT_TRUE(labels_are_wide_enough_for_their_text(&app)) << name;
        }
    }
}

TEST(Shell, RebuildClosesSecondaryWindowsAndKeepsPageState)
{
    TestApp t;
    VinylApp& app = t.start();
    app.states().library.search_var.set("house");
    app.states().library.filter_remix = true;
    app.states().library.filter_visible = true;
    QPointer<QWidget> secondary = new QWidget(&app, Qt::Window);
    secondary->show();
    QPointer<QFrame> old_sidebar = app.shell().sidebar;

    app.services().translator().set_language("hu");
    app.services().translator().set_theme("light");
    app.rebuild_interface("settings");
    process_events();

    EXPECT_TRUE(secondary.isNull());
    EXPECT_TRUE(old_sidebar.isNull());
    EXPECT_EQ(app.section(), "settings");
    EXPECT_EQ(app.states().library.search_var.get(), "house");
    EXPECT_TRUE(app.states().library.filter_remix);
    EXPECT_TRUE(app.states().library.filter_visible);
    EXPECT_NE(app.services().collection().connection_for_tests(), nullptr);
    EXPECT_EQ(app.services().palette().BG, QColor("#f5f6fa"));
    EXPECT_EQ(app.shell().sidebar->palette().color(QPalette::Window), QColor("#e8ebf2"));
    EXPECT_EQ(app.shell().main->findChild<QLabel*>("heading_title")->text(), app.services().tr("Settings"));
    EXPECT_EQ(app.shell().nav_entries.at("settings").stripe->palette().color(QPalette::Window), QColor("#c92335"));
}

TEST(Shell, CloseShutsDownInOrder)
{
    TestApp t;
    VinylApp& app = t.start();
    app.services().set_meter_stop(StopToken());  // a meter token not yet stopped
    app.close();
    process_events();
    EXPECT_TRUE(app.services().meter_stop().stop_requested());
    EXPECT_EQ(app.services().collection().connection_for_tests(), nullptr);
    EXPECT_FALSE(app.isVisible());
}

TEST(Startup, UnopenableDatabaseIsReportedWithItsPath)
{
    TestApp t;
    std::filesystem::create_directories(t.data_dir());
    // The file exists but has no SQLite header, so the failure comes from its content and not from
    // a missing path.
    std::ofstream(t.data_dir() / "vinyl.db", std::ios::binary) << std::string(4096, 'x');
    // Start-up reports the problem through the dialogs and returns null instead of throwing, so a
    // caller has to check the pointer.
    auto app = start_application(t.env);
    EXPECT_EQ(app, nullptr);
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    const auto& call = t.dialogs->calls[0];
    EXPECT_EQ(call.kind, ScriptedDialogs::Kind::Error);
    EXPECT_EQ(call.title, "Database Error");
    EXPECT_TRUE(call.text.contains(QString::fromStdString((t.data_dir() / "vinyl.db").string())));
    EXPECT_TRUE(call.text.contains("not a database")) << call.text.toStdString();
}

// A tracks table that lacks needed columns must be refused before anything is written to the file.
// The unchanged size and the absent metadata table both show that no schema was added on the way
// to the error.
TEST(Startup, DatabaseWithoutRequiredColumnsIsReportedAndLeftAlone)
{
    TestApp t;
    std::filesystem::create_directories(t.data_dir());
    const auto path = t.data_dir() / "vinyl.db";
    {
        // The inner block closes this connection before the size is taken and start-up opens the
        // same file.
        SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        raw.exec("CREATE TABLE tracks (id INTEGER PRIMARY KEY, artist TEXT)");
    }
    const auto size_before = std::filesystem::file_size(path);
    auto app = start_application(t.env);
    EXPECT_EQ(app, nullptr);
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].title, "Database Error");
    // The message has to name a missing column; "title" is one the table above does not have.
    EXPECT_TRUE(t.dialogs->calls[0].text.contains("title")) << t.dialogs->calls[0].text.toStdString();
    EXPECT_EQ(std::filesystem::file_size(path), size_before);
    SQLite::Database check(path.string());
    EXPECT_FALSE(check.tableExists("discogs_track_metadata"));
}

TEST(Startup, AnImportCutShortLeavesNoStagedCopyAfterTheNextStart)
{
    // What a kill during an import leaves beside the database: the staged copy with
    // its journal. The next start removes them and nothing else.
    TestApp t;
    const auto dir = t.data_dir();
    std::filesystem::create_directories(dir);
    {
        SQLite::Database staged((dir / ".morvel_import_k3Rq9Z.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        staged.exec("CREATE TABLE tracks (id INTEGER PRIMARY KEY, artist TEXT, title TEXT)");
    }
    std::ofstream(dir / ".morvel_import_k3Rq9Z.db-journal", std::ios::binary) << std::string(512, '\0');
    std::ofstream(dir / ".morvel_import_k3Rq9Z.db.bak") << "not ours";
    VinylApp& app = t.start();
    EXPECT_NE(app.services().collection().connection_for_tests(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / ".morvel_import_k3Rq9Z.db"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".morvel_import_k3Rq9Z.db-journal"));
    EXPECT_TRUE(std::filesystem::exists(dir / ".morvel_import_k3Rq9Z.db.bak"));
    EXPECT_TRUE(std::filesystem::exists(dir / "vinyl.db"));
}

TEST(Startup, DataDirectoryFollowsThePlatform)
{
    TestApp t;
    EXPECT_EQ(t.env.resolved_data_dir(), t.home.path() / ".morvel_vinyl_library");
    t.env.is_macos = true;
    EXPECT_EQ(t.env.resolved_data_dir(),
              t.home.path() / "Library" / "Application Support" / "MorvelVinylLibrary");
    VinylApp& app = t.start();
    EXPECT_EQ(app.services().paths().DB_PATH,
              t.home.path() / "Library" / "Application Support" / "MorvelVinylLibrary" / "vinyl.db");
    EXPECT_TRUE(std::filesystem::exists(app.services().paths().DB_PATH));
}
