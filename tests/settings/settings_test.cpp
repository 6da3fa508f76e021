// The Settings page: language and theme switches, and the collection's copy, import
// and reset through the scripted dialogs, on real database files.

#include "add_vinyl/add_vinyl_support.h"
#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "library/track_rows.h"
#include "app/preferences.h"
#include "app/qt_dialogs.h"
#include "pages/library/library_model.h"
#include "support/library_parts.h"
#include "pages/library/library_page.h"
#include "pages/settings/settings_page.h"
#include "store/database.h"
#include "store/transfer.h"
#include "support/shown_dialogs.h"

#include <QInputDialog>
#include <QMessageBox>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <fstream>

using Kind = ScriptedDialogs::Kind;
namespace fs = std::filesystem;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = &t.start();
        app->show_settings();
        process_events();
    }
    SettingsPage* page() { return app->page<SettingsPage>(); }
    ActionButton* option(const char* value)
    {
        return page()->findChild<ActionButton*>(QStringLiteral("option_") + value);
    }
    QFrame* control(const char* name) { return page()->findChild<QFrame*>(name); }
    int count(const char* table)
    {
        return app->services()
            .collection()
            .connection_for_tests()
            ->execAndGet(std::string("SELECT COUNT(*) FROM ") + table)
            .getInt();
    }
    std::size_t backups()
    {
        std::size_t n = 0;
        if (fs::exists(app->services().paths().BACKUP_DIR))
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(app->services().paths().BACKUP_DIR))
                ++n;
        return n;
    }

    TestApp t;
    // Points into t, which owns the app; valid as long as t keeps it.
    VinylApp* app = nullptr;
};

}  // namespace

TEST_F(SettingsTest, OptionsMarkTheChoiceInEffectAndSwitchAtOnce)
{
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(option("en")->label()->text(), QString::fromUtf8("English  ✓"));
    EXPECT_EQ(option("hu")->label()->text(), "Hungarian");
    EXPECT_EQ(option("en")->rest_colour(), app->services().palette().RED);
    EXPECT_EQ(option("en")->hover_colour(), QColor("#b51d30"));
    EXPECT_EQ(option("hu")->rest_colour(), app->services().palette().FIELD);
    EXPECT_EQ(page()->findChild<LocalizedLabel*>("settings_version")->text(),
              QString("Current version: ") + APP_VERSION);

    // The option in effect: no save, no rebuild.
    SettingsPage* before = page();
    press(option("en"));
    EXPECT_EQ(page(), before);
    EXPECT_FALSE(fs::exists(app->services().paths().SETTINGS_PATH));

    press(option("hu"));
    process_events();
    ASSERT_NE(page(), nullptr);
    EXPECT_NE(page(), before);
    EXPECT_EQ(app->services().language(), "hu");
    EXPECT_EQ(option("hu")->label()->text(), QString::fromUtf8("Magyar  ✓"));
    EXPECT_EQ(option("en")->label()->text(), "Angol");
    EXPECT_EQ(page()->findChild<LocalizedLabel*>("settings_version")->text(),
              QString::fromUtf8("Jelenlegi verzió: ") + APP_VERSION);
    EXPECT_EQ(load_preferences(app->services().paths().SETTINGS_PATH).first, "hu");

    press(option("light"));
    process_events();
    EXPECT_EQ(app->services().theme(), "light");
    EXPECT_EQ(palette_for("light").BG, app->palette().color(QPalette::Window));
    EXPECT_EQ(option("light")->hover_colour(), QColor("#b51d30"));  // the same in both themes
    EXPECT_EQ(load_preferences(app->services().paths().SETTINGS_PATH), (std::pair<QString, QString>{"hu", "light"}));
}

TEST_F(SettingsTest, AnUnwritablePreferencesFileIsReportedInEnglishAndTheSwitchStillApplies)
{
    fs::create_directories(app->services().paths().SETTINGS_PATH);  // a folder where the file should be
    app->services().translator().set_language("hu");
    app->rebuild_interface("settings");
    process_events();
    press(option("light"));
    process_events();
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].kind, Kind::Error);
    EXPECT_EQ(t.dialogs->calls[0].title, "Settings");
    EXPECT_TRUE(t.dialogs->calls[0].text.startsWith("Could not save preferences: ")) << t.dialogs->calls[0].text.toStdString();
    EXPECT_EQ(t.dialogs->calls[0].owner, nullptr);
    EXPECT_EQ(app->services().theme(), "light");
}

TEST_F(SettingsTest, CopyWritesAValidFileAndRefusesTheLiveOne)
{
    insert_track(*app->services().collection().connection_for_tests(), {"Artist", "Title", 120.0});
    const fs::path target = t.home.path() / "copies" / "copy.db";
    t.dialogs->file_answers = {QString::fromStdString(target.string())};
    press(control("settings_export"));
    ASSERT_FALSE(t.dialogs->calls.empty());
    EXPECT_EQ(t.dialogs->calls.back().title, "Database copied");
    EXPECT_EQ(t.dialogs->calls.back().text, "Database file saved to:\n" + QString::fromStdString(target.string()));
    SQLite::Database copy(target.string());
    EXPECT_NO_THROW(validate_library_database(copy));
    EXPECT_EQ(copy.execAndGet("SELECT COUNT(*) FROM tracks").getInt(), 1);

    // The live file, also written with "~".
    const fs::path live = app->services().paths().DB_PATH;
    const QString tilde = "~/" + QString::fromStdString(fs::relative(live, t.home.path()).string());
    for (const QString& answer : {QString::fromStdString(live.string()), tilde}) {
        t.dialogs->calls.clear();
        t.dialogs->file_answers = {answer};
        press(control("settings_export"));
        ASSERT_EQ(t.dialogs->calls.size(), 2u);  // the save dialog, then the error
        EXPECT_EQ(t.dialogs->calls[1].title, "Export failed");
        EXPECT_EQ(t.dialogs->calls[1].text, "Choose a different file from the active database.");
    }
    EXPECT_EQ(count("tracks"), 1);
    // A cancelled dialog does nothing.
    t.dialogs->calls.clear();
    press(control("settings_export"));
    EXPECT_EQ(t.dialogs->calls.size(), 1u);
}

TEST_F(SettingsTest, ImportReplacesTheCollectionAfterABackupAndForgetsTheListingState)
{
    insert_track(*app->services().collection().connection_for_tests(), {"Old", "Old title", 100.0});
    const fs::path source = t.home.path() / "other.db";
    {
        SQLite::Database other(source.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        other.exec("CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, artist TEXT NOT NULL, title TEXT NOT "
                   "NULL, album TEXT NOT NULL DEFAULT '', bpm REAL, side TEXT NOT NULL DEFAULT '', genre TEXT NOT NULL "
                   "DEFAULT '', location TEXT NOT NULL DEFAULT '')");
        other.exec("INSERT INTO tracks (artist, title, bpm) VALUES ('New', 'One', 120), ('New', 'Two', 121)");
    }
    app->states().library.search_var.set("Old");
    app->states().library.filter_remix = true;
    app->states().track_form.edit_id = 1;
    const std::size_t before = backups();

    t.dialogs->file_answers = {QString::fromStdString(source.string())};
    t.dialogs->yes_no_answers = {true};
    press(control("settings_import"));
    process_events();
    ASSERT_FALSE(t.dialogs->calls.empty());
    EXPECT_EQ(t.dialogs->calls.back().title, "Database imported");
    EXPECT_EQ(count("tracks"), 2);
    EXPECT_EQ(backups(), before + 1);
    EXPECT_EQ(app->section(), "library");
    EXPECT_EQ(app->states().library.search_var.get(), "");
    EXPECT_FALSE(app->states().library.filter_remix);
    EXPECT_FALSE(app->states().track_form.edit_id.has_value());
    EXPECT_EQ(library_model_of(app->page<LibraryPage>())->rowCount(), 2);
    EXPECT_EQ(app->services().language(), "en");
    // The old schema was brought up to date.
    EXPECT_TRUE(app->services().collection().connection_for_tests()->tableExists("discogs_track_metadata"));

    // Refusals: the live file, a file that is no database, a "No".
    app->show_settings();
    const fs::path junk = t.home.path() / "junk.db";
    std::ofstream(junk) << std::string(4096, 'x');
    const struct {
        fs::path file;
        bool yes;
        const char* title;
        const char* text;
    } cases[] = {
        {app->services().paths().DB_PATH, true, "Invalid database", "This is already the active database."},
        {junk, true, "Invalid database",
         "The selected file is not a valid Vinyl Library database.\n\nfile is not a database"},
        {source, false, "Database import", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        t.dialogs->calls.clear();
        t.dialogs->file_answers = {QString::fromStdString(c.file.string())};
        t.dialogs->yes_no_answers = {c.yes};
        press(control("settings_import"));
        EXPECT_EQ(t.dialogs->calls.back().title, c.title);
        if (c.text) {
            EXPECT_EQ(t.dialogs->calls.back().text, c.text);
        } else {
            EXPECT_EQ(t.dialogs->calls.back().kind, Kind::YesNo);
            EXPECT_EQ(t.dialogs->calls.back().icon, QuestionIcon::Question);
            EXPECT_EQ(t.dialogs->calls.back().default_answer, DefaultAnswer::No);
        }
        EXPECT_EQ(count("tracks"), 2);
    }
}

TEST_F(SettingsTest, AFileWithADamagedKeyOrCrateTableIsRefusedInTheInterfacesLanguage)
{
    insert_track(*app->services().collection().connection_for_tests(), {"Kept", "Title", 100.0});
    const struct {
        const char* file;
        const char* damage;  // SQL after the tracks table
        const char* en;
        const char* hu;
    } files[] = {
        {"keys.db", "CREATE TABLE track_keys (track_id INTEGER PRIMARY KEY, key INTEGER);"
                    "INSERT INTO track_keys VALUES (1, 30);",
         "\n\nTrack key schema is incompatible.", "\n\nA hangnemek táblájának szerkezete nem megfelelő."},
        {"crates.db", "CREATE TABLE crate_records (crate_id INTEGER, record_key TEXT, position INTEGER,"
                      " packed INTEGER, returned INTEGER, PRIMARY KEY (crate_id, record_key));",
         "\n\nThe crate tables are damaged or incompatible.", "\n\nA ládák táblái sérültek vagy nem megfelelők."},
    };
    for (const auto& f : files) {
        const fs::path source = t.home.path() / f.file;
        {
            SQLite::Database other(source.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            other.exec("CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, artist TEXT NOT NULL, title TEXT NOT "
                       "NULL, album TEXT NOT NULL DEFAULT '', bpm REAL, side TEXT NOT NULL DEFAULT '', genre TEXT NOT NULL "
                       "DEFAULT '')");
            other.exec("INSERT INTO tracks (artist, title) VALUES ('New', 'One')");
            other.exec(f.damage);
        }
        for (const auto& [language, detail] : {std::pair{"en", f.en}, std::pair{"hu", f.hu}}) {
            SCOPED_TRACE(std::string(f.file) + " " + language);
            app->services().translator().set_language(language);
            app->rebuild_interface("settings");
            process_events();
            t.dialogs->calls.clear();
            t.dialogs->file_answers = {QString::fromStdString(source.string())};
            t.dialogs->yes_no_answers = {true};
            press(control("settings_import"));
            process_events();
            ASSERT_FALSE(t.dialogs->calls.empty());
            EXPECT_EQ(t.dialogs->calls.back().kind, Kind::Error);
            EXPECT_TRUE(t.dialogs->calls.back().text.endsWith(QString::fromUtf8(detail)))
                << t.dialogs->calls.back().text.toStdString();
            EXPECT_EQ(count("tracks"), 1);
        }
    }
}

TEST_F(SettingsTest, ResetNeedsBothConfirmationsAndIdsKeepCounting)
{
    insert_track(*app->services().collection().connection_for_tests(), {"A", "One", 120.0});
    const auto last = insert_track(*app->services().collection().connection_for_tests(), {"A", "Two", 121.0});
    link_release(*app->services().collection().connection_for_tests(), last, 7);
    for (const char* answer : {"reset", "RESET ", ""}) {
        SCOPED_TRACE(answer);
        t.dialogs->calls.clear();
        t.dialogs->yes_no_answers = {true};
        t.dialogs->text_answers = {QString(answer)};
        press(control("settings_reset"));
        EXPECT_EQ(t.dialogs->calls.size(), 2u);  // the question and the prompt, nothing after
        // Permanent deletion: the warning sign, and Return answers no.
        EXPECT_EQ(t.dialogs->calls[0].kind, Kind::YesNo);
        EXPECT_EQ(t.dialogs->calls[0].icon, QuestionIcon::Warning);
        EXPECT_EQ(t.dialogs->calls[0].default_answer, DefaultAnswer::No);
        EXPECT_EQ(count("tracks"), 2);
    }
    t.dialogs->calls.clear();
    t.dialogs->yes_no_answers = {true};
    t.dialogs->text_answers = {QString("RESET")};
    press(control("settings_reset"));
    ASSERT_EQ(t.dialogs->calls.size(), 3u);
    EXPECT_EQ(t.dialogs->calls[2].title, "Database reset");
    EXPECT_EQ(t.dialogs->calls[2].text, "Database has been reset. No backup was created.");
    EXPECT_EQ(count("tracks"), 0);
    EXPECT_EQ(count("discogs_track_metadata"), 0);
    EXPECT_EQ(app->section(), "library");
    EXPECT_GT(insert_track(*app->services().collection().connection_for_tests(), {"B", "Next", 90.0}), last);
}

// The real dialogs behind the page: Qt's own texts follow the language from the start
// and through each switch, and the reset prompt's buttons read the words it names.
TEST(SettingsRealDialogs, ResetPromptAndCopyDialogSpeakTheWindowsLanguage)
{
    TestApp t;
    t.write_settings(R"({"language": "hu", "theme": "dark"})");
    t.env.dialogs = std::make_shared<QtDialogs>();
    VinylApp& app = t.start();
    app.show_settings();
    process_events();
    const auto control = [&](const QString& name) { return app.page<SettingsPage>()->findChild<QFrame*>(name); };
    SQLite::Database(app.services().paths().DB_PATH.string(), SQLite::OPEN_READWRITE)
        .exec("INSERT INTO tracks (artist, title, album, bpm, side, genre) VALUES ('A', 'T', 'L', 120, 'A1', 'House')");

    const struct {
        const char* language;
        QStringList question, prompt;
        QString cancel;  // as the prompt names it
        QStringList save;
    } cases[] = {
        {"hu", {"&Igen", "&Nem"}, {"Mégse", "OK"}, "Mégse", {"Menté&s", "Mégse"}},
        {"en", {"&No", "&Yes"}, {"Cancel", "OK"}, "Cancel", {"&Save", "Cancel"}},
        {"hu", {"&Igen", "&Nem"}, {"Mégse", "OK"}, "Mégse", {"Menté&s", "Mégse"}},
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        if (!first)
            press(control(QStringLiteral("option_") + c.language));
        first = false;
        ASSERT_EQ(app.services().language(), c.language);

        // Reset: yes to the warning, then the prompt is cancelled.
        QStringList prompt_buttons;
        QString prompt_text;
        when_dialog_shows([&](QDialog* d) {
            EXPECT_EQ(button_texts(d), c.question);
            when_dialog_shows([&](QDialog* prompt) {
                prompt_buttons = button_texts(prompt);
                if (auto* input = qobject_cast<QInputDialog*>(prompt))
                    prompt_text = input->labelText();
                prompt->reject();
            });
            qobject_cast<QMessageBox*>(d)->button(QMessageBox::Yes)->click();
        });
        press(control("settings_reset"));
        EXPECT_EQ(prompt_buttons, c.prompt);
        EXPECT_TRUE(prompt_text.contains(c.cancel)) << prompt_text.toStdString();
        EXPECT_EQ(
            app.services().collection().connection_for_tests()->execAndGet("SELECT COUNT(*) FROM tracks").getInt(), 1);

        when_dialog_shows([&](QDialog* d) {
            EXPECT_EQ(button_texts(d), c.save);
            d->reject();
        });
        press(control("settings_export"));
    }
}

TEST_F(SettingsTest, KeyNotationIsSavedToTheDisplayFileAppliedByARebuildAndKeptAcrossARestart)
{
    const fs::path display_path = app->services().paths().DISPLAY_PATH;
    EXPECT_EQ(option("classical")->label()->text(), QString::fromUtf8("Classical (A minor, C major)  ✓"));
    EXPECT_EQ(option("open_key")->label()->text(), "Open Key (1m, 1d)");
    EXPECT_EQ(option("wheel")->label()->text(), QString::fromUtf8("Key wheel (1A–12B)"));
    EXPECT_EQ(option("classical")->rest_colour(), app->services().palette().RED);
    EXPECT_EQ(option("wheel")->rest_colour(), app->services().palette().FIELD);

    // The notation in effect: no save, no rebuild.
    SettingsPage* before = page();
    press(option("classical"));
    EXPECT_EQ(page(), before);
    EXPECT_FALSE(fs::exists(display_path));

    // The other display choice goes into the file unchanged.
    DisplayPreferences display = app->services().translator().display();
    display.library_key_column = true;
    app->services().translator().set_display(display);
    press(option("wheel"));
    process_events();
    ASSERT_NE(page(), nullptr);
    EXPECT_NE(page(), before);  // rebuilt: every key shown is written anew
    EXPECT_EQ(app->services().translator().key_notation(), musical_key::Notation::Wheel);
    EXPECT_EQ(app->services().key_name(7), "8A");
    EXPECT_EQ(load_display_preferences(display_path), (DisplayPreferences{musical_key::Notation::Wheel, true}));
    EXPECT_FALSE(fs::exists(app->services().paths().SETTINGS_PATH));  // the preferences file is not touched
    EXPECT_EQ(option("wheel")->label()->text(), QString::fromUtf8("Key wheel (1A–12B)  ✓"));
    EXPECT_EQ(option("classical")->label()->text(), "Classical (A minor, C major)");
    EXPECT_TRUE(t.dialogs->calls.empty());

    // A new start reads the choice back; in Hungarian the options are Hungarian.
    t.app.reset();
    t.write_settings(R"({"language": "hu", "theme": "dark"})");
    app = &t.start();
    app->show_settings();
    process_events();
    EXPECT_EQ(app->services().translator().key_notation(), musical_key::Notation::Wheel);
    EXPECT_EQ(option("wheel")->label()->text(), QString::fromUtf8("Hangnemkerék (1A–12B)  ✓"));
    EXPECT_EQ(option("classical")->label()->text(), QString::fromUtf8("Klasszikus (a-moll, C-dúr)"));
    EXPECT_EQ(option("open_key")->label()->text(), "Open Key (1m, 1d)");
    EXPECT_EQ(app->services().key_name(10), QString::fromUtf8("11A"));
    press(option("classical"));
    process_events();
    EXPECT_EQ(app->services().key_name(10), QString::fromUtf8("fisz-moll"));
    EXPECT_EQ(load_display_preferences(display_path).key_notation, musical_key::Notation::Classical);
}

TEST_F(SettingsTest, AnUnsavableDisplayFileIsReportedAndTheNotationStillApplies)
{
    // A folder where the file is written first.
    fs::create_directories(fs::path(app->services().paths().DISPLAY_PATH.string() + ".tmp"));
    app->services().translator().set_language("hu");
    app->rebuild_interface("settings");
    process_events();
    press(option("open_key"));
    process_events();
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].kind, Kind::Error);
    EXPECT_EQ(t.dialogs->calls[0].title, "Settings");
    // In the page's language, with the file system's reason.
    EXPECT_TRUE(t.dialogs->calls[0].text.startsWith(QString::fromUtf8("Nem sikerült menteni a megjelenítési beállításokat: ")))
        << t.dialogs->calls[0].text.toStdString();
    EXPECT_TRUE(t.dialogs->calls[0].text.contains("display.json.tmp")) << t.dialogs->calls[0].text.toStdString();
    EXPECT_EQ(t.dialogs->calls[0].owner, nullptr);
    EXPECT_EQ(app->services().translator().key_notation(), musical_key::Notation::OpenKey);
    EXPECT_EQ(option("open_key")->label()->text(), QString::fromUtf8("Open Key (1m, 1d)  ✓"));
    EXPECT_FALSE(fs::exists(app->services().paths().DISPLAY_PATH));
}
