// The track form: building, validation, writes, deletion and the saved confirmation.

#include "app/action_button.h"
#include "app/tap_button.h"
#include "pages/library/library_page.h"
#include "pages/track_form/track_form_page.h"
#include "pages/track_form/saved_dialog.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "app/key_field.h"
#include "analysis/musical_key.h"
#include "store/track_store.h"
#include "pages/library/library_model.h"
#include "support/library_parts.h"
#include "support/test_app.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Written as UTF-8 because of the fraction sign. The same string is the stored rpm value, the key
// in rpm_buttons and the start of the option's caption.
const QString S33 = QString::fromUtf8("33⅓");

// One row of the tracks table as the tests read it back. An empty bpm stands for NULL, which is
// not the same as a stored 0.
struct StoredTrack {
    QString artist, title, album;
    std::optional<double> bpm;
    QString side, genre, rpm, notes;
};

class TrackFormTest : public ::testing::Test {
protected:
    // start() is separate from SetUp() so that a test can drop the app, change the settings file
    // and start again.
    void SetUp() override { start(); }

    void start()
    {
        app = &t.start();
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app));
    }

    SQLite::Database& db() { return *app->services().collection().connection_for_tests(); }
    ScriptedDialogs& dialogs() { return *t.dialogs; }

    // Adds a track behind the form's back and returns its id. Album, position and genre are fixed
    // to Album, A1 and House; a bpm of nullopt is bound as NULL.
    std::int64_t insert(const char* artist, const char* title, std::optional<double> bpm, const char* rpm,
                        const char* notes = "")
    {
        SQLite::Statement q(db(), "INSERT INTO tracks (artist, title, album, bpm, side, genre, rpm, notes) "
                                  "VALUES (?, ?, 'Album', ?, 'A1', 'House', ?, ?)");
        q.bind(1, artist);
        q.bind(2, title);
        if (bpm)
            q.bind(3, *bpm);
        else
            q.bind(3);
        q.bind(4, rpm);
        q.bind(5, notes);
        q.exec();
        return db().getLastInsertRowid();
    }

    // A table name cannot be bound as a parameter, so it is joined into the SQL; pass literals.
    int count(const char* table)
    {
        return db().execAndGet(std::string("SELECT COUNT(*) FROM ") + table).getInt();
    }

    // Returns nothing when the row is gone, which is how a deletion is checked.
    std::optional<StoredTrack> stored(std::int64_t id)
    {
        SQLite::Statement q(db(), "SELECT artist, title, album, bpm, side, genre, rpm, notes FROM tracks WHERE id = ?");
        q.bind(1, static_cast<int64_t>(id));
        if (!q.executeStep())
            return std::nullopt;
        auto text = [&](int c) { return QString::fromUtf8(q.getColumn(c).getText()); };
        // The values follow the order of the struct's members. Column 3, the tempo, is left empty
        // here and filled below when it is not NULL, since reading NULL as a double would give 0.
        StoredTrack s{text(0), text(1), text(2), std::nullopt, text(4), text(5), text(6), text(7)};
        if (!q.getColumn(3).isNull())
            s.bpm = q.getColumn(3).getDouble();
        return s;
    }

    // On an empty table MAX(id) is NULL and reads as 0, which stored() then does not find.
    std::int64_t last_id() { return db().execAndGet("SELECT MAX(id) FROM tracks").getInt64(); }

    // The form's widgets, by object name.
    QLineEdit* entry(const char* field)
    {
        return app->page<TrackFormPage>()->findChild<QLineEdit*>(QStringLiteral("entry_") + field);
    }
    LocalizedLabel* rpm_option(const QString& value)
    {
        return app->page<TrackFormPage>()->findChild<LocalizedLabel*>("rpm_option_" + value);
    }
    NoteBox* note() { return app->page<TrackFormPage>()->findChild<NoteBox*>("track_note"); }
    const Palette& colours() const { return app->services().palette(); }
    QFrame* button(const char* name) { return app->shell().main->findChild<QFrame*>(name); }
    void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
        process_events();
    }
    void fill(const QString& artist, const QString& title, const QString& bpm = {})
    {
        entry("artist")->setText(artist);
        entry("title")->setText(title);
        entry("bpm")->setText(bpm);
    }
    QDialog* saved_dialog() { return app->findChild<QDialog*>("saved_dialog"); }
    QString heading_title() { return app->shell().main->findChild<QLabel*>("heading_title")->text(); }

    TestApp t;
    VinylApp* app = nullptr;
};

}  // namespace

TEST_F(TrackFormTest, AddFormLayoutSpeedAndFocus)
{
    app->states().track_form.rpm_var = "45";
    app->show_add();
    process_events();
    EXPECT_EQ(app->section(), "add");
    EXPECT_EQ(heading_title(), "Add New Track");
    EXPECT_EQ(button("form_delete"), nullptr);
    ASSERT_NE(button("form_save"), nullptr);
    EXPECT_TRUE(entry("artist")->hasFocus());

    // Two columns: Artist | Track title, Album | BPM, Record position | Genre.
    auto pos = [&](const char* f) { return entry(f)->mapTo(app, QPoint(0, 0)); };
    EXPECT_EQ(pos("artist").y(), pos("title").y());
    EXPECT_LT(pos("artist").x(), pos("title").x());
    EXPECT_EQ(pos("album").x(), pos("artist").x());
    EXPECT_EQ(pos("bpm").x(), pos("title").x());
    EXPECT_GT(pos("album").y(), pos("artist").y());
    EXPECT_EQ(pos("genre").y(), pos("side").y());
    EXPECT_EQ(entry("bpm")->palette().color(QPalette::Text), colours().RED);
    EXPECT_TRUE(entry("bpm")->font().bold());
    EXPECT_FALSE(entry("artist")->font().bold());

    QStringList captions;
    for (auto* label : app->shell().main->findChild<QWidget*>("track_form_panel")->findChildren<LocalizedLabel*>())
        captions << label->text();
    for (const char* expected : {"Artist *", "Track title *", "Album", "BPM", "Record position (e.g. A1)", "Genre",
                                 "RPM", "Personal note (optional)"})
        EXPECT_TRUE(captions.contains(expected)) << expected;

    // Every build starts on 33⅓; a press on an option selects it.
    EXPECT_EQ(app->states().track_form.rpm_var, S33);
    QPointer<LocalizedLabel> o33 = rpm_option(S33);
    auto* o45 = rpm_option("45");
    EXPECT_EQ(o33->text(), S33 + " RPM");
    EXPECT_EQ(o33->palette().color(QPalette::Window), colours().RED);
    EXPECT_EQ(o45->palette().color(QPalette::Window), colours().FIELD);
    EXPECT_EQ(o45->palette().color(QPalette::WindowText), colours().MUTED);
    click(o45);
    EXPECT_EQ(app->states().track_form.rpm_var, "45");
    EXPECT_EQ(o45->palette().color(QPalette::Window), colours().RED);
    EXPECT_EQ(o45->palette().color(QPalette::WindowText), colours().TEXT);
    EXPECT_EQ(o33->palette().color(QPalette::Window), colours().FIELD);

    // The options go with their page.
    app->show_library();
    process_events();
    EXPECT_EQ(app->page<TrackFormPage>(), nullptr);
    EXPECT_TRUE(o33.isNull());
}

TEST_F(TrackFormTest, TempoIsTypedInRedWithTheCursorInText)
{
    app->show_add(false);
    auto* bpm = dynamic_cast<AccentLineEdit*>(entry("bpm"));
    ASSERT_NE(bpm, nullptr);
    bpm->setFocus(Qt::TabFocusReason);
    process_events();
    ASSERT_TRUE(bpm->hasFocus());
    QTest::keyClicks(bpm, "128");
    const QImage image = bpm->grab().toImage();
    auto count = [&](int x0, int x1, const QColor& colour) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < image.height(); ++y)
                n += QColor(image.pixel(x, y)) == colour;
        return n;
    };
    const int x = bpm->cursor_x();
    EXPECT_GE(count(x, x + 1, colours().TEXT), image.height() / 3);  // the cursor bar
    EXPECT_EQ(count(0, image.width(), colours().TEXT), count(x, x + 1, colours().TEXT));  // and nothing else
    EXPECT_GT(count(0, x, colours().RED), 10);  // the digits
    EXPECT_EQ(count(x, x + 1, colours().RED), 0);
}

TEST_F(TrackFormTest, TempoTextsAreReadOrRejectedWithTheirMessages)
{
    const QString not_a_number = "BPM must be a number, such as 112 or 112.5.";
    const QString out_of_range = "BPM must be greater than 0 and no more than 400.";
    const struct {
        const char* typed;
        std::optional<double> stored;  // nothing: rejected
        QString message;
    } cases[] = {
        {"112,5", 112.5, {}},      {"1e2", 100.0, {}},         {"400", 400.0, {}},
        {"+7.5E1", 75.0, {}},      {".5", 0.5, {}},            {"  128  ", 128.0, {}},
        {"400.5", {}, out_of_range}, {"0", {}, out_of_range},  {"-5", {}, out_of_range},
        {"nan", {}, out_of_range}, {"-inf", {}, out_of_range}, {"1e999", {}, out_of_range},
        {"1.234,5", {}, not_a_number}, {"12 bpm", {}, not_a_number}, {"1e", {}, not_a_number},
        {"0x10", {}, not_a_number}, {"١٢٠", {}, not_a_number},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs().calls.clear();
        app->show_add();
        process_events();
        fill("Artist", "Title", QString::fromUtf8(c.typed));
        const int before = count("tracks");
        click(button("form_save"));
        if (c.stored) {
            EXPECT_TRUE(dialogs().calls.empty());
            ASSERT_EQ(count("tracks"), before + 1);
            EXPECT_DOUBLE_EQ(stored(last_id())->bpm.value_or(-1), *c.stored);
            EXPECT_EQ(app->section(), "library");
            if (QDialog* d = saved_dialog())
                d->accept();
            process_events();
        } else {
            ASSERT_EQ(dialogs().calls.size(), 1u);
            EXPECT_EQ(dialogs().last()->kind, ScriptedDialogs::Kind::Error);
            EXPECT_EQ(dialogs().last()->title, "Invalid BPM");
            EXPECT_EQ(dialogs().last()->text, c.message);
            EXPECT_EQ(count("tracks"), before);
            // The form stays with everything typed.
            EXPECT_EQ(app->section(), "add");
            EXPECT_EQ(entry("bpm")->text(), QString::fromUtf8(c.typed));
            EXPECT_EQ(entry("artist")->text(), "Artist");
        }
    }
}

TEST_F(TrackFormTest, ArtistAndTitleAreRequiredAndCheckedFirst)
{
    const struct {
        const char* artist;
        const char* title;
    } cases[] = {{"", "Title"}, {"Artist", ""}, {"   ", "Title"}, {"Artist", " \t "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.artist) + "|" + c.title);
        dialogs().calls.clear();
        app->show_add();
        process_events();
        fill(c.artist, c.title, "not a number");
        click(button("form_save"));
        ASSERT_EQ(dialogs().calls.size(), 1u);
        EXPECT_EQ(dialogs().last()->kind, ScriptedDialogs::Kind::Warning);
        EXPECT_EQ(dialogs().last()->title, "Missing Information");
        EXPECT_EQ(dialogs().last()->text, "Artist and track title are required.");
        EXPECT_EQ(app->section(), "add");
        EXPECT_EQ(entry("title")->text(), c.title);
    }
    EXPECT_EQ(count("tracks"), 0);
}

TEST_F(TrackFormTest, MinimalSaveStoresDefaultsAndConfirmsOverTheLibrary)
{
    app->show_add();
    process_events();
    fill("  Moodymann ", " Shades of Jae ");
    click(button("form_save"));

    ASSERT_EQ(count("tracks"), 1);
    const auto s = stored(last_id());
    EXPECT_EQ(s->artist, "Moodymann");
    EXPECT_EQ(s->title, "Shades of Jae");
    EXPECT_EQ(s->album, "");
    EXPECT_FALSE(s->bpm.has_value());
    EXPECT_EQ(s->side, "");
    EXPECT_EQ(s->genre, "");
    EXPECT_EQ(s->rpm, S33);
    EXPECT_EQ(s->notes, "");  // the placeholder is never stored
    EXPECT_FALSE(db().execAndGet("SELECT typeof(bpm) FROM tracks").getString() != "null");

    // The library is built first, then the confirmation is shown over it.
    EXPECT_EQ(app->section(), "library");
    EXPECT_FALSE(app->states().track_form.edit_id.has_value());
    QDialog* dialog = saved_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->size(), QSize(360, 150));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->windowTitle(), "Track saved");
    EXPECT_EQ(dialog->findChild<QLabel*>("saved_message")->text(), "Track saved successfully.");
    auto* ok = dynamic_cast<ActionButton*>(dialog->findChild<QFrame*>("saved_ok"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->label()->text(), "OK");
    EXPECT_EQ(ok->rest_colour(), colours().RED);
    EXPECT_EQ(dialog->palette().color(QPalette::Window), colours().BG);

    // Behind it the library already lists the new track.
    ASSERT_NE(library_model_of(app->page<LibraryPage>()), nullptr);
    ASSERT_EQ(library_model_of(app->page<LibraryPage>())->rowCount(), 1);
    EXPECT_EQ(library_model_of(app->page<LibraryPage>())->index(0, ColTitle).data().toString(), "Shades of Jae");

    QTest::keyClick(dialog, Qt::Key_Return);
    process_events();
    EXPECT_EQ(saved_dialog(), nullptr);
}

TEST_F(TrackFormTest, TabRunsThroughTheInputsAndBackToArtist)
{
    app->show_add();
    process_events();
    const std::vector<QWidget*> order = {entry("artist"), entry("title"), entry("album"), entry("bpm"),
                                         app->page<TrackFormPage>()->findChild<TapButton*>("tap_button"),
                                         entry("side"),   entry("genre"), entry("key"),  entry("location"), note(), entry("artist")};
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        ASSERT_TRUE(order[i]->hasFocus()) << "stop " << i;
        QTest::keyClick(order[i], Qt::Key_Tab);
        process_events();
    }
    EXPECT_TRUE(order.back()->hasFocus()) << "Tab after the note lands on "
                                          << (QApplication::focusWidget() ? QApplication::focusWidget()
                                                                                ->metaObject()
                                                                                ->className()
                                                                          : "nothing");
    // Passing through the note box on the way leaves it showing the placeholder.
    EXPECT_TRUE(note()->note_placeholder());
}

TEST_F(TrackFormTest, SavedDialogClosesByButtonAndEscapeAndNamesAlbums)
{
    show_saved_dialog(app->services(), *app, "album");
    process_events();
    QDialog* dialog = saved_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Album saved");
    EXPECT_EQ(dialog->findChild<QLabel*>("saved_message")->text(), "Album saved successfully.");
    // It stays until closed.
    process_events();
    EXPECT_NE(saved_dialog(), nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    process_events();
    EXPECT_EQ(saved_dialog(), nullptr);

    show_saved_dialog(app->services(), *app, "track");
    process_events();
    click(saved_dialog()->findChild<QFrame*>("saved_ok"));
    EXPECT_EQ(saved_dialog(), nullptr);
}

TEST_F(TrackFormTest, SpeedAndNoteAreSaved)
{
    app->show_add();
    process_events();
    fill("A", "B", "120");
    entry("album")->setText(" LP ");
    entry("side")->setText("B2");
    entry("genre")->setText("Techno");
    click(rpm_option("45"));
    set_note_value(note(), QString("crate 3\n"));
    click(button("form_save"));
    const auto s = stored(last_id());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->album, "LP");
    EXPECT_EQ(s->side, "B2");
    EXPECT_EQ(s->genre, "Techno");
    EXPECT_EQ(s->rpm, "45");
    EXPECT_EQ(s->notes, "crate 3");
}

TEST_F(TrackFormTest, EditingShowsStoredTrackAndUpdatesIt)
{
    const auto id = insert("Artist", "Title", 127.25, "45", "Shelf A");
    app->edit_track(id);
    process_events();
    EXPECT_EQ(app->section(), "add");
    EXPECT_EQ(app->states().track_form.edit_id, id);
    EXPECT_EQ(heading_title(), "Edit Track");
    EXPECT_NE(button("form_delete"), nullptr);
    EXPECT_EQ(entry("artist")->text(), "Artist");
    EXPECT_EQ(entry("album")->text(), "Album");
    EXPECT_EQ(entry("bpm")->text(), "127.25");
    EXPECT_EQ(entry("side")->text(), "A1");
    EXPECT_EQ(entry("genre")->text(), "House");
    EXPECT_EQ(app->states().track_form.rpm_var, "45");
    EXPECT_EQ(rpm_option("45")->palette().color(QPalette::Window), colours().RED);
    EXPECT_EQ(note_value(note()), "Shelf A");
    EXPECT_EQ(note()->palette().color(QPalette::Text), colours().TEXT);

    entry("title")->setText("Title (Dub)");
    click(button("form_save"));
    EXPECT_EQ(count("tracks"), 1);
    const auto s = stored(id);
    EXPECT_EQ(s->title, "Title (Dub)");
    EXPECT_EQ(s->bpm, 127.25);
    EXPECT_EQ(s->rpm, "45");
    EXPECT_EQ(s->notes, "Shelf A");
    EXPECT_FALSE(app->states().track_form.edit_id.has_value());
}

// The form writes the note back even when nobody edited it, so a lossy read of the box would
// change the stored text merely by opening and saving.
TEST_F(TrackFormTest, SavingAnOpenedTrackLeavesItsNoteAsStored)
{
    // A no-break space, a line separator and a paragraph separator: characters that Qt's plain
    // text would replace. The comparison is made on the UTF-8 bytes.
    const QByteArray note = QString::fromUtf8("Box\u00a07\u2028left\u2029shelf").toUtf8();
    const auto id = insert("Artist", "Title", 120.0, "45", note.constData());
    app->edit_track(id);
    process_events();
    click(button("form_save"));
    EXPECT_EQ(stored(id)->notes.toUtf8(), note);
}

// A limit on the inputs would cut the text on opening, and the save would then store the shortened
// value over the full one.
TEST_F(TrackFormTest, LongStoredValuesOpenAndSaveWhole)
{
    // Longer than a line edit keeps by default (32767 characters).
    const std::string artist(100000, 'A');
    // Above 32767 as well, so both fields are tested beyond the default limit.
    const std::string title(40000, 'T');
    const auto id = insert(artist.c_str(), title.c_str(), 120.0, "45");
    app->edit_track(id);
    process_events();
    EXPECT_EQ(entry("artist")->text().size(), 100000);
    click(button("form_save"));
    EXPECT_EQ(stored(id)->artist.toStdString(), artist);
    EXPECT_EQ(stored(id)->title.toStdString(), title);
}

// The tempo is shown as short text and saved from that text. 123.4567891 opens as "123.457", so
// the save stores 123.457, while 127.25 has few enough digits to come back unchanged. Very small
// values appear in exponent form, which the form can read again.
TEST_F(TrackFormTest, TempoIsShownWithSixSignificantDigits)
{
    const struct {
        std::optional<double> stored;
        const char* shown;
        std::optional<double> saved;
    } cases[] = {{128.0, "128", 128.0}, {127.25, "127.25", 127.25}, {123.4567891, "123.457", 123.457},
                 {0.000012345678, "1.23457e-05", 1.23457e-05}, {std::nullopt, "", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const auto id = insert("A", "B", c.stored, "45");
        app->edit_track(id);
        process_events();
        EXPECT_EQ(entry("bpm")->text(), c.shown);
        click(button("form_save"));
        // Exact comparison works because reading the shown digits gives the same double as the
        // literal in the table.
        EXPECT_EQ(stored(id)->bpm, c.saved);
        if (QDialog* d = saved_dialog())
            d->accept();
    }
}

TEST_F(TrackFormTest, OldRowWithoutSpeedOrNoteEditsAs33AndEmptyNote)
{
    const auto id = insert("A", "B", std::nullopt, "");
    app->edit_track(id);
    process_events();
    EXPECT_EQ(app->states().track_form.rpm_var, S33);
    EXPECT_EQ(rpm_option(S33)->palette().color(QPalette::Window), colours().RED);
    // An empty note: an empty box, not the placeholder.
    EXPECT_EQ(note()->toPlainText(), "");
    EXPECT_FALSE(note()->note_placeholder());
    click(button("form_save"));
    EXPECT_EQ(stored(id)->rpm, S33);
}

TEST_F(TrackFormTest, EditingAMissingTrackDoesNothing)
{
    app->edit_track(999);
    process_events();
    EXPECT_EQ(app->section(), "library");
    EXPECT_FALSE(app->states().track_form.edit_id.has_value());
    EXPECT_TRUE(dialogs().calls.empty());
}

TEST_F(TrackFormTest, BackToLibraryForgetsTheTrackAndSavesNothing)
{
    const auto id = insert("A", "B", 120.0, "45");
    app->edit_track(id);
    process_events();
    entry("artist")->setText("Changed");
    click(button("form_back"));
    EXPECT_EQ(app->section(), "library");
    EXPECT_FALSE(app->states().track_form.edit_id.has_value());
    EXPECT_EQ(stored(id)->artist, "A");
    EXPECT_TRUE(dialogs().calls.empty());
    EXPECT_EQ(saved_dialog(), nullptr);

    // "+ Add Track" after an edit opens an empty form that adds.
    app->edit_track(id);
    process_events();
    app->show_add(false);
    process_events();
    EXPECT_FALSE(app->states().track_form.edit_id.has_value());
    EXPECT_EQ(entry("artist")->text(), "");
}

TEST_F(TrackFormTest, DeleteAsksThenRemovesTrackWithItsRelease)
{
    const auto keep = insert("Keep", "Me", 120.0, "45");
    const auto id = insert("A", "B", 120.0, "45");
    for (auto track : {keep, id}) {
        SQLite::Statement q(db(), "INSERT INTO discogs_track_metadata (track_id, release_id, release_json) "
                                  "VALUES (?, 42, '{}')");
        q.bind(1, static_cast<int64_t>(track));
        q.exec();
    }
    app->edit_track(id);
    process_events();

    // No: nothing changes and the form stays.
    dialogs().yes_no_answers = {false};
    click(button("form_delete"));
    ASSERT_EQ(dialogs().calls.size(), 1u);
    EXPECT_EQ(dialogs().last()->kind, ScriptedDialogs::Kind::YesNo);
    EXPECT_EQ(dialogs().last()->title, "Delete Track");
    EXPECT_EQ(dialogs().last()->text, "Are you sure you want to delete this track?");
    EXPECT_EQ(dialogs().last()->icon, QuestionIcon::Question);
    EXPECT_EQ(dialogs().last()->default_answer, DefaultAnswer::No);
    EXPECT_EQ(app->section(), "add");
    EXPECT_EQ(count("tracks"), 2);

    dialogs().yes_no_answers = {true};
    click(button("form_delete"));
    EXPECT_FALSE(stored(id).has_value());
    EXPECT_EQ(count("discogs_track_metadata"), 1);
    EXPECT_EQ(db().execAndGet("SELECT track_id FROM discogs_track_metadata").getInt64(), keep);
    EXPECT_EQ(app->section(), "library");
    EXPECT_FALSE(app->states().track_form.edit_id.has_value());
    EXPECT_EQ(saved_dialog(), nullptr);

    // Without a track being edited, delete does nothing.
    app->show_add(false);
    dialogs().calls.clear();
    app->page<TrackFormPage>()->delete_track();
    EXPECT_TRUE(dialogs().calls.empty());
}

TEST_F(TrackFormTest, DatabaseErrorsAreShownAndTheFormKeepsItsInput)
{
    const auto id = insert("A", "B", 120.0, "45");
    app->edit_track(id);
    process_events();
    entry("artist")->setText("Typed");

    db().exec("DROP TABLE discogs_track_metadata");
    dialogs().yes_no_answers = {true};
    click(button("form_delete"));
    ASSERT_EQ(dialogs().calls.size(), 2u);
    EXPECT_EQ(dialogs().last()->kind, ScriptedDialogs::Kind::Error);
    EXPECT_EQ(dialogs().last()->title, "Database Error");
    EXPECT_TRUE(dialogs().last()->text.contains("discogs_track_metadata")) << dialogs().last()->text.toStdString();
    EXPECT_EQ(app->section(), "add");
    EXPECT_EQ(app->states().track_form.edit_id, id);
    EXPECT_TRUE(stored(id).has_value());

    db().exec("CREATE TRIGGER no_writes BEFORE UPDATE ON tracks BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    click(button("form_save"));
    ASSERT_EQ(dialogs().calls.size(), 3u);
    EXPECT_EQ(dialogs().last()->title, "Database Error");
    EXPECT_TRUE(dialogs().last()->text.contains("disk says no"));
    EXPECT_EQ(app->section(), "add");
    EXPECT_EQ(entry("artist")->text(), "Typed");
    EXPECT_EQ(stored(id)->artist, "A");
    EXPECT_EQ(saved_dialog(), nullptr);
}

TEST_F(TrackFormTest, DjModeStaysOnThroughTheForm)
{
    const auto id = insert("A", "B", 120.0, "45");
    app->toggle_dj_mode();
    process_events();
    app->edit_track(id);
    process_events();
    EXPECT_EQ(app->section(), "add");
    EXPECT_FALSE(app->shell().sidebar->isVisible());
    EXPECT_FALSE(app->shell().dj_mode_button->isVisible());

    click(button("form_save"));
    EXPECT_EQ(app->section(), "library");
    EXPECT_TRUE(app->dj_mode());
    EXPECT_FALSE(app->shell().sidebar->isVisible());
    EXPECT_TRUE(app->shell().dj_mode_button->isVisible());
    saved_dialog()->accept();

    for (const char* way : {"form_back", "form_delete"}) {
        SCOPED_TRACE(way);
        app->edit_track(id);
        process_events();
        dialogs().yes_no_answers = {true};
        click(button(way));
        EXPECT_EQ(app->section(), "library");
        EXPECT_TRUE(app->dj_mode());
        EXPECT_FALSE(app->shell().sidebar->isVisible());
    }
}

TEST_F(TrackFormTest, HungarianConfirmationWhileValidationStaysEnglish)
{
    t.app.reset();
    t.write_settings(R"({"language": "hu", "theme": "light"})");
    start();
    ASSERT_EQ(app->services().language(), "hu");

    app->show_add();
    process_events();
    EXPECT_EQ(note()->parentWidget()->parentWidget()->findChild<LocalizedLabel*>()->text(),
              QString::fromUtf8("Személyes megjegyzés (nem kötelező)"));
    fill("A", "");
    click(button("form_save"));
    EXPECT_EQ(dialogs().last()->title, "Missing Information");
    EXPECT_EQ(dialogs().last()->text, "Artist and track title are required.");
    fill("A", "B", "abc");
    click(button("form_save"));
    EXPECT_EQ(dialogs().last()->text, "BPM must be a number, such as 112 or 112.5.");
    fill("A", "B", "500");
    click(button("form_save"));
    EXPECT_EQ(dialogs().last()->text, "BPM must be greater than 0 and no more than 400.");

    fill("A", "B", "120");
    click(button("form_save"));
    QDialog* dialog = saved_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Zeneszám mentve"));
    EXPECT_EQ(dialog->findChild<QLabel*>("saved_message")->text(), QString::fromUtf8("A zeneszám sikeresen mentve."));
    EXPECT_EQ(dynamic_cast<ActionButton*>(dialog->findChild<QFrame*>("saved_ok"))->label()->text(), "Rendben");
    QTest::keyClick(dialog, Qt::Key_Return);
    process_events();
    EXPECT_EQ(saved_dialog(), nullptr);

    show_saved_dialog(app->services(), *app, "album");
    EXPECT_EQ(saved_dialog()->windowTitle(), "Album mentve");
    EXPECT_EQ(saved_dialog()->findChild<QLabel*>("saved_message")->text(), "Az album sikeresen mentve.");
}

// The Key field: a key typed in any notation is stored with the track, a stored key shows
// in the chosen notation and language, a text naming no key stops the save with
// everything typed kept, and emptying the field removes the key.
TEST_F(TrackFormTest, KeyIsStoredShownInTheChosenNotationRefusedOrCleared)
{
    using musical_key::Mode;
    using musical_key::MusicalKey;
    const int b_flat_minor = MusicalKey::from_tonic(10, Mode::Minor).code();
    auto tracks = app->services().collection().tracks();

    // Beside the speed, below Genre.
    app->show_add();
    process_events();
    ASSERT_NE(entry("key"), nullptr);
    EXPECT_EQ(entry("key")->mapTo(app, QPoint(0, 0)).x(), entry("genre")->mapTo(app, QPoint(0, 0)).x());
    EXPECT_GT(entry("key")->mapTo(app, QPoint(0, 0)).y(), entry("genre")->mapTo(app, QPoint(0, 0)).y());
    EXPECT_TRUE(entry("key")->text().isEmpty());

    // Refused texts, in English and in Hungarian: nothing stored, the form as typed.
    for (const char* language : {"en", "hu"}) {
        SCOPED_TRACE(language);
        app->services().translator().set_language(language);
        for (const char* typed : {"H", "13A", "Cm7"}) {
            dialogs().calls.clear();
            app->show_add();
            process_events();
            fill("Artist", "Title", "124");
            entry("key")->setText(typed);
            click(button("form_save"));
            ASSERT_EQ(dialogs().calls.size(), 1u) << typed;
            EXPECT_EQ(dialogs().last()->kind, ScriptedDialogs::Kind::Error);
            EXPECT_EQ(dialogs().last()->title, QString(language) == "en" ? QString("Invalid key")
                                                                         : QString::fromUtf8("Érvénytelen hangnem"));
            EXPECT_EQ(dialogs().last()->text, QString(language) == "en"
                                                  ? QString(KEY_REFUSED)
                                                  : QString::fromUtf8("A hangnem zenei hangnem legyen, például 8A, Am, "
                                                                      "A minor, a-moll vagy 1m, vagy maradjon üres."));
            EXPECT_EQ(count("tracks"), 0);
            EXPECT_EQ(app->section(), "add");
            EXPECT_EQ(entry("key")->text(), typed);
            EXPECT_EQ(entry("bpm")->text(), "124");
        }
    }
    app->services().translator().set_language("en");

    // "A#m" is B-flat minor; saved with the track.
    app->show_add();
    process_events();
    fill("Artist", "Title", "124");
    entry("key")->setText("  A#m ");
    click(button("form_save"));
    ASSERT_EQ(count("tracks"), 1);
    const std::int64_t id = last_id();
    EXPECT_EQ(tracks.key(id), b_flat_minor);
    if (QDialog* d = saved_dialog())
        d->accept();

    // The stored key in the chosen notation and language.
    const struct {
        musical_key::Notation notation;
        const char* language;
        const char* shown;
    } shown[] = {
        {musical_key::Notation::Classical, "en", "Bb minor"},
        {musical_key::Notation::Wheel, "en", "3A"},
        {musical_key::Notation::Classical, "hu", "b-moll"},
    };
    for (const auto& s : shown) {
        SCOPED_TRACE(s.shown);
        app->services().translator().set_language(s.language);
        app->services().translator().set_display({s.notation, false});
        app->edit_track(id);
        process_events();
        EXPECT_EQ(entry("key")->text(), QString::fromUtf8(s.shown));
        // Saved as shown, the key stays.
        click(button("form_save"));
        EXPECT_EQ(tracks.key(id), b_flat_minor);
        if (QDialog* d = saved_dialog())
            d->accept();
    }
    app->services().translator().set_language("en");

    // Another key replaces it; an emptied field removes it.
    app->edit_track(id);
    process_events();
    entry("key")->setText("8B");
    click(button("form_save"));
    EXPECT_EQ(tracks.key(id), MusicalKey::from_tonic(0, Mode::Major).code());
    if (QDialog* d = saved_dialog())
        d->accept();
    app->edit_track(id);
    process_events();
    entry("key")->clear();
    click(button("form_save"));
    EXPECT_EQ(tracks.key(id), std::nullopt);
    EXPECT_EQ(count("tracks"), 1);
    EXPECT_EQ(stored(id)->bpm, 124.0);
}

TEST_F(TrackFormTest, TheLocationIsShownBelowTheSpeedSavedAndKeptThroughOtherEdits)
{
    auto tracks = app->services().collection().tracks();
    app->show_add();
    process_events();
    ASSERT_NE(entry("location"), nullptr);
    EXPECT_EQ(entry("location")->mapTo(app, QPoint(0, 0)).x(), entry("artist")->mapTo(app, QPoint(0, 0)).x());
    EXPECT_GT(entry("location")->mapTo(app, QPoint(0, 0)).y(), rpm_option(S33)->mapTo(app, QPoint(0, 0)).y());
    EXPECT_LT(entry("location")->mapTo(app, QPoint(0, 0)).y(), note()->mapTo(app, QPoint(0, 0)).y());

    // A new track takes the location as typed, blanks around it dropped; nothing is asked
    // even when its record already has other tracks.
    insert("Artist", "Other side", 120.0, "45");
    dialogs().calls.clear();
    fill("Artist", "Title", "124");
    entry("album")->setText("Album");
    entry("location")->setText("  Shelf B / 3 ");
    click(button("form_save"));
    ASSERT_EQ(count("tracks"), 2);
    const std::int64_t id = last_id();
    EXPECT_EQ(tracks.track(id)->location, "Shelf B / 3");
    EXPECT_EQ(tracks.track(id - 1)->location, "");
    ASSERT_EQ(dialogs().calls.size(), 0u);
    if (QDialog* d = saved_dialog())
        d->accept();

    // Opened, it shows; an edit of another field keeps it and asks nothing.
    app->edit_track(id);
    process_events();
    EXPECT_EQ(entry("location")->text(), "Shelf B / 3");
    entry("title")->setText("Title (Dub)");
    click(button("form_save"));
    EXPECT_EQ(tracks.track(id)->title, "Title (Dub)");
    EXPECT_EQ(tracks.track(id)->location, "Shelf B / 3");
    EXPECT_EQ(dialogs().calls.size(), 0u);
}

TEST_F(TrackFormTest, AChangedLocationIsOfferedToTheRestOfTheRecordOnce)
{
    auto tracks = app->services().collection().tracks();
    // One record of three tracks (same artist and album), one of two, and a track alone.
    const auto a1 = insert("Artist", "A1", 120.0, "45");
    const auto a2 = insert("Artist", "A2", 121.0, "45");
    const auto a3 = insert("Artist", "A3", 122.0, "45");
    const auto b1 = insert("Other", "B1", 120.0, "45");
    const auto b2 = insert("Other", "B2", 120.0, "45");
    const auto alone = insert("Alone", "C1", 120.0, "45");
    auto location_of = [&](std::int64_t id) { return tracks.track(id)->location; };
    auto save_with = [&](std::int64_t id, const QString& location, std::deque<bool> answers) {
        dialogs().calls.clear();
        dialogs().yes_no_answers = std::move(answers);
        app->edit_track(id);
        process_events();
        entry("location")->setText(location);
        click(button("form_save"));
        if (QDialog* d = saved_dialog())
            d->accept();
    };

    // Yes: the whole record.
    save_with(a1, "Crate 7", {true});
    ASSERT_EQ(dialogs().calls.size(), 1u);
    EXPECT_EQ(dialogs().last()->kind, ScriptedDialogs::Kind::YesNo);
    EXPECT_EQ(dialogs().last()->title, "Location");
    EXPECT_EQ(dialogs().last()->text, "Also set this location for the other 2 tracks of the record?");
    EXPECT_EQ(app->section(), "library");
    EXPECT_EQ((QStringList{location_of(a1), location_of(a2), location_of(a3)}),
              (QStringList{"Crate 7", "Crate 7", "Crate 7"}));

    // No: this track only.
    save_with(a2, "Shelf A / 1", {false});
    ASSERT_EQ(dialogs().calls.size(), 1u);
    EXPECT_EQ((QStringList{location_of(a1), location_of(a2), location_of(a3)}),
              (QStringList{"Crate 7", "Shelf A / 1", "Crate 7"}));

    // Emptied, it is offered too; a record of two asks about the other track, in Hungarian.
    app->services().translator().set_language("hu");
    save_with(b1, "B polc", {true});
    ASSERT_EQ(dialogs().calls.size(), 1u);
    EXPECT_EQ(dialogs().last()->title, "Hely");
    EXPECT_EQ(dialogs().last()->text, QString::fromUtf8("A lemez másik számánál is ez legyen a hely?"));
    EXPECT_EQ(location_of(b2), QString::fromUtf8("B polc"));
    app->services().translator().set_language("en");
    save_with(b2, "", {true});
    ASSERT_EQ(dialogs().calls.size(), 1u);
    EXPECT_EQ(dialogs().last()->text, "Also set this location for the other track of the record?");
    EXPECT_EQ(location_of(b1), "");

    // A track alone is not asked about.
    save_with(alone, "Crate 1", {});
    EXPECT_EQ(dialogs().calls.size(), 0u);
    EXPECT_EQ(location_of(alone), "Crate 1");

    // Unchanged, nothing is asked; the Hungarian question counts the others.
    app->services().translator().set_language("hu");
    save_with(a3, "Crate 7", {});
    EXPECT_EQ(dialogs().calls.size(), 0u);
    save_with(a3, "Crate 8", {false});
    ASSERT_EQ(dialogs().calls.size(), 1u);
    EXPECT_EQ(dialogs().last()->text, QString::fromUtf8("A lemez másik 2 számánál is ez legyen a hely?"));
    app->services().translator().set_language("en");
}

TEST_F(TrackFormTest, AMegabyteLocationWithControlCharactersIsStoredAndOpensAsTyped)
{
    auto tracks = app->services().collection().tracks();
    // Tabs, a bell and an escape inside, a million characters: kept whole; only the blanks
    // around it go, as in the other fields.
    const QString hostile = QString::fromUtf8("Shelf\t\u0007B\u001b/ ") + QString(1 << 20, QChar(u'ő'));
    app->show_add();
    process_events();
    fill("Artist", "Title");
    entry("location")->setText(QString("  ") + hostile + "\t ");
    click(button("form_save"));
    ASSERT_EQ(count("tracks"), 1);
    const std::int64_t id = last_id();
    EXPECT_TRUE(tracks.track(id)->location == hostile);
    if (QDialog* d = saved_dialog())
        d->accept();
    app->edit_track(id);
    process_events();
    EXPECT_TRUE(entry("location")->text() == hostile);
}
