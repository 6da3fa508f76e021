// The Add Vinyl page without the network: building, rows, validation, saving in one
// transaction, and wheel scrolling.

#include "add_vinyl/add_vinyl_support.h"
#include "app/action_button.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/key_field.h"
#include "app/palette.h"
#include "app/tap_button.h"
#include "pages/library/library_page.h"
#include "support/generated_release.h"

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

using Kind = ScriptedDialogs::Kind;

namespace {

class AddVinylTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = &t.start();
        app->show_add_vinyl();
        process_events();
        page = vinyl_page(*app);
        ASSERT_NE(page, nullptr);
    }
    SQLite::Database& db() { return *app->services().collection().connection_for_tests(); }
    int count(const char* table) { return db().execAndGet(std::string("SELECT COUNT(*) FROM ") + table).getInt(); }
    ScriptedDialogs& dialogs() { return *t.dialogs; }
    QFrame* control(const char* name) { return page->findChild<QFrame*>(name); }

    TestApp t;
    VinylApp* app = nullptr;
    AddVinylPage* page = nullptr;
};

}  // namespace

TEST_F(AddVinylTest, PageStartsWithTwoNumberedRowsUnderOneHeaderAndTheArtistFocused)
{
    EXPECT_EQ(app->section(), "vinyl");
    ASSERT_EQ(track_rows(page).size(), 2u);
    EXPECT_EQ(track_rows(page)[0].frame->number_text(), "1.");
    EXPECT_EQ(track_rows(page)[1].frame->number_text(), "2.");
    EXPECT_EQ(page->findChildren<QWidget*>("vinyl_track_header").size(), 1);
    EXPECT_EQ(app->focusWidget(), meta_field(page, "artist"));
    EXPECT_EQ(page->speed(), QString::fromUtf8("33⅓"));
    EXPECT_EQ(rpm_toggle(page, QString::fromUtf8("33⅓"))->palette().color(QPalette::Window), palette_for("dark").RED);
    // The header and the rows divide the width into the same columns.
    const QWidget* header = page->findChild<QWidget*>("vinyl_track_header");
    const auto row = track_rows(page)[1];
    const auto* title_caption = header->findChildren<LocalizedLabel*>().at(0);
    EXPECT_EQ(title_caption->text(), "TRACK TITLE");
    // The inputs are their own outlined boxes.
    EXPECT_EQ(title_caption->geometry().left(), row.fields.at("title")->geometry().left());
    EXPECT_EQ(title_caption->geometry().width(), row.fields.at("title")->geometry().width());
    EXPECT_NEAR(row.fields.at("title")->width(), 2.5 * row.fields.at("bpm")->width(), 2.0);
    // A click on 45 makes it the speed.
    press(rpm_toggle(page, "45"));
    EXPECT_EQ(page->speed(), "45");
    EXPECT_EQ(rpm_toggle(page, "45")->palette().color(QPalette::Window), palette_for("dark").RED);
}

TEST_F(AddVinylTest, RowsAreRenumberedAndTheLastOneIsKept)
{
    page->add_vinyl_track_row();
    ASSERT_EQ(track_rows(page).size(), 3u);
    page->remove_vinyl_track_row(track_rows(page)[1].frame);
    process_events();
    ASSERT_EQ(track_rows(page).size(), 2u);
    EXPECT_EQ(track_rows(page)[0].frame->number_text(), "1.");
    EXPECT_EQ(track_rows(page)[1].frame->number_text(), "2.");
    // The row's own "×" lights up under the pointer as the application's buttons do,
    // is no stop for the keyboard, and removes the row on a left press only.
    auto* remove = dynamic_cast<PaintedActionButton*>(track_rows(page)[1].frame->findChild<QWidget*>("vinyl_row_remove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(remove->caption(), QString::fromUtf8("×"));
    const QPoint corner(1, 1);
    EXPECT_EQ(remove->grab().toImage().pixelColor(corner), palette_for("dark").FIELD);
    QEnterEvent enter(QPointF(corner), QPointF(remove->mapTo(app, corner)), QPointF(remove->mapToGlobal(corner)));
    QApplication::sendEvent(remove, &enter);
    EXPECT_EQ(remove->grab().toImage().pixelColor(corner), palette_for("dark").HOVER);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(remove, &leave);
    EXPECT_EQ(remove->grab().toImage().pixelColor(corner), palette_for("dark").FIELD);
    QTest::mouseClick(remove, Qt::RightButton);
    process_events();
    ASSERT_EQ(track_rows(page).size(), 2u);
    press(remove);
    ASSERT_EQ(track_rows(page).size(), 1u);
    press(track_rows(page)[0].frame->findChild<QWidget*>("vinyl_row_remove"));
    EXPECT_EQ(track_rows(page).size(), 1u);
    ASSERT_EQ(dialogs().calls.size(), 1u);
    EXPECT_EQ(dialogs().calls[0].kind, Kind::Info);
    EXPECT_EQ(dialogs().calls[0].title, "Add Vinyl");
    EXPECT_EQ(dialogs().calls[0].text, "Keep at least one track row.");
    EXPECT_EQ(page->findChildren<QWidget*>("vinyl_track_header").size(), 1);  // the header stays
}

TEST_F(AddVinylTest, ValidationStopsAtTheFirstFaultNamingTheRowAndKeepsTheForm)
{
    const struct {
        const char* artist;
        std::vector<std::array<const char*, 3>> rows;  // title, bpm, position
        Kind kind;
        const char* title;
        const char* text;
    } cases[] = {
        {"", {{"T", "", ""}}, Kind::Warning, "Missing Information", "Artist is required."},
        {"  ", {{"T", "", ""}}, Kind::Warning, "Missing Information", "Artist is required."},
        {"A", {{"", "", ""}, {"", "", ""}}, Kind::Warning, "No Tracks", "Enter at least one track title."},
        {"A", {{"", "", ""}, {"", "120", ""}}, Kind::Warning, "Missing Information",
         "Track row 2: title is required."},
        {"A", {{"", "", ""}, {"", "", ""}, {"", "", "B1"}}, Kind::Warning, "Missing Information",
         "Track row 3: title is required."},
        {"A", {{"T", "12O", ""}}, Kind::Error, "Invalid BPM", "Track row 1: BPM must be a number."},
        {"A", {{"T", "0", ""}}, Kind::Error, "Invalid BPM", "Track row 1: BPM must be between 0 and 400."},
        {"A", {{"T", "-1", ""}}, Kind::Error, "Invalid BPM", "Track row 1: BPM must be between 0 and 400."},
        {"A", {{"T", "120", ""}, {"U", "400.01", ""}}, Kind::Error, "Invalid BPM",
         "Track row 2: BPM must be between 0 and 400."},
        {"A", {{"T", "nan", ""}}, Kind::Error, "Invalid BPM", "Track row 1: BPM must be between 0 and 400."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        app->show_add_vinyl();
        process_events();
        page = vinyl_page(*app);
        meta_field(page, "artist")->setText(c.artist);
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            fill_row(page, i, c.rows[i][0], c.rows[i][1], c.rows[i][2]);
        dialogs().calls.clear();
        press(control("vinyl_save"));
        ASSERT_EQ(dialogs().calls.size(), 1u);
        EXPECT_EQ(dialogs().calls[0].kind, c.kind);
        EXPECT_EQ(dialogs().calls[0].title, c.title);
        EXPECT_EQ(dialogs().calls[0].text, c.text);
        EXPECT_EQ(app->section(), "vinyl");
        EXPECT_EQ(meta_field(page, "artist")->text(), c.artist);  // nothing typed is lost
        EXPECT_EQ(count("tracks"), 0);
    }
}

TEST_F(AddVinylTest, SavesEveryFilledRowWithTheAlbumDataThenShowsTheLibrary)
{
    meta_field(page, "artist")->setText("  The Artist ");
    meta_field(page, "album")->setText("Album");
    meta_field(page, "genre")->setText("House");
    press(rpm_toggle(page, "45"));
    fill_row(page, 0, "One", "120,5", "A1");
    fill_row(page, 1, "", "", "");  // ignored
    fill_row(page, 2, "Three", "400", " B1 ");
    fill_row(page, 3, "Four");
    page->findChild<QPlainTextEdit*>("vinyl_note")->setFocus();
    QTest::keyClicks(page->findChild<QPlainTextEdit*>("vinyl_note"), "crate 9");
    press(control("vinyl_save"));

    EXPECT_EQ(app->section(), "library");
    ASSERT_EQ(count("tracks"), 3);
    EXPECT_EQ(count("discogs_track_metadata"), 0);
    SQLite::Statement q(db(), "SELECT artist, title, album, bpm, side, genre, rpm, notes FROM tracks ORDER BY id");
    std::vector<std::vector<std::string>> rows;
    while (q.executeStep()) {
        std::vector<std::string> r;
        for (int c = 0; c < 8; ++c)
            r.push_back(q.getColumn(c).isNull() ? "NULL" : q.getColumn(c).getString());
        rows.push_back(r);
    }
    using R = std::vector<std::string>;
    EXPECT_EQ(rows[0], (R{"The Artist", "One", "Album", "120.5", "A1", "House", "45", "crate 9"}));
    EXPECT_EQ(rows[1], (R{"The Artist", "Three", "Album", "400.0", "B1", "House", "45", "crate 9"}));
    EXPECT_EQ(rows[2], (R{"The Artist", "Four", "Album", "NULL", "", "House", "45", "crate 9"}));
    ASSERT_NE(app->findChild<QDialog*>("saved_dialog"), nullptr);
    EXPECT_EQ(app->findChild<QDialog*>("saved_dialog")->windowTitle(), "Album saved");
}

TEST_F(AddVinylTest, AnImportedReleaseGoesWithEveryTrackAndARefusedInsertStoresNothing)
{
    auto release = std::make_shared<const nlohmann::ordered_json>(
        nlohmann::ordered_json::parse(R"({"id": 249504, "title": "Never Gonna Give You Up", "notes": "ő \u30c4"})"));
    app->states().add_vinyl.pending_discogs_release = release;  // as an import leaves it
    meta_field(page, "artist")->setText("Rick Astley");
    for (int i = 0; i < 5; ++i)
        fill_row(page, static_cast<std::size_t>(i), QString("Track %1").arg(i + 1));

    // The database refuses the third insert: nothing of the album is stored.
    db().exec("CREATE TRIGGER refuse BEFORE INSERT ON tracks WHEN NEW.title = 'Track 3' "
              "BEGIN SELECT RAISE(ABORT, 'no third track'); END");
    press(control("vinyl_save"));
    ASSERT_EQ(dialogs().calls.size(), 1u);
    EXPECT_EQ(dialogs().calls[0].title, "Database Error");
    EXPECT_EQ(dialogs().calls[0].text, "Could not save the vinyl: no third track");
    EXPECT_EQ(count("tracks"), 0);
    EXPECT_EQ(count("discogs_track_metadata"), 0);
    EXPECT_EQ(app->section(), "vinyl");
    EXPECT_EQ(track_rows(page)[4].fields.at("title")->text(), "Track 5");

    db().exec("DROP TRIGGER refuse");
    press(control("vinyl_save"));
    EXPECT_EQ(count("tracks"), 5);
    EXPECT_EQ(count("discogs_track_metadata"), 5);
    EXPECT_EQ(db().execAndGet("SELECT COUNT(DISTINCT release_json) FROM discogs_track_metadata").getInt(), 1);
    EXPECT_EQ(db().execAndGet("SELECT MIN(release_id) = 249504 AND MAX(release_id) = 249504 FROM "
                              "discogs_track_metadata").getInt(), 1);
    EXPECT_EQ(db().execAndGet("SELECT release_json FROM discogs_track_metadata LIMIT 1").getString(),
              R"({"id": 249504, "title": "Never Gonna Give You Up", "notes": "ő ツ"})");
    // A new build of the page forgets the release.
    app->show_add_vinyl();
    EXPECT_EQ(app->states().add_vinyl.pending_discogs_release, nullptr);
}

TEST_F(AddVinylTest, AThousandTrackReleaseFillsEveryRowInTabOrderAndSavesExactlyThoseTracks)
{
    constexpr int TRACKS = 1000;
    page->apply_discogs(generated_release::release(TRACKS));
    process_events();
    ASSERT_EQ(track_rows(page).size(), static_cast<std::size_t>(TRACKS));
    EXPECT_EQ(page->findChildren<QWidget*>("vinyl_track_header").size(), 1);
    EXPECT_EQ(app->focusWidget(), track_rows(page)[0].fields.at("title"));
    // Tab goes title, BPM, its Tap control, position, key, then the next row's title.
    auto next_stop = [](QWidget* from) {
        QWidget* w = from->nextInFocusChain();
        while (w != from && !(w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)))
            w = w->nextInFocusChain();
        return w;
    };
    const std::vector<ShownTrackRow> shown = track_rows(page);
    for (int i = 0; i < TRACKS; ++i) {
        SCOPED_TRACE(i);
        const auto& row = shown[static_cast<std::size_t>(i)];
        ASSERT_TRUE(row.frame->isVisible());
        EXPECT_EQ(row.frame->number_text(), QString::number(i + 1) + ".");
        EXPECT_EQ(row.fields.at("title")->text().toStdString(), generated_release::title(i));
        EXPECT_EQ(row.fields.at("side")->text().toStdString(), generated_release::position(i));
        EXPECT_EQ(row.fields.at("bpm")->text(), "");
        EXPECT_EQ(next_stop(row.fields.at("title")), row.fields.at("bpm"));
        EXPECT_EQ(next_stop(row.fields.at("bpm")), static_cast<QWidget*>(row.tap.data()));
        EXPECT_EQ(next_stop(row.tap.data()), row.fields.at("side"));
        EXPECT_EQ(next_stop(row.fields.at("side")), row.fields.at("key"));
        EXPECT_EQ(row.fields.at("key")->text(), "");  // Discogs knows no key
        if (i + 1 < TRACKS) {
            EXPECT_EQ(next_stop(row.fields.at("key")), shown[static_cast<std::size_t>(i) + 1].fields.at("title"));
        }
        if (::testing::Test::HasFailure())
            break;
    }
    // Rows lie one under the other, all of the same height.
    const auto& first = shown.front();
    const auto& last = shown.back();
    EXPECT_EQ(last.frame->y() - first.frame->y(), (TRACKS - 1) * first.frame->height());
    EXPECT_EQ(last.frame->height(), first.frame->height());

    shown[999].fields.at("bpm")->setText("128");
    press(control("vinyl_save"));
    EXPECT_EQ(app->section(), "library");
    EXPECT_EQ(count("tracks"), TRACKS);
    EXPECT_EQ(count("discogs_track_metadata"), TRACKS);
    SQLite::Statement rows(db(), "SELECT artist, title, side, bpm FROM tracks ORDER BY id");
    int i = 0;
    while (rows.executeStep()) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows.getColumn(0).getString(), "Generated Artist");
        EXPECT_EQ(rows.getColumn(1).getString(), generated_release::title(i));
        EXPECT_EQ(rows.getColumn(2).getString(), generated_release::position(i));
        EXPECT_EQ(rows.getColumn(3).isNull(), i != 999);
        ++i;
    }
    EXPECT_EQ(i, TRACKS);
}

TEST_F(AddVinylTest, TokenHelpTogglesInThePagesLanguage)
{
    ASSERT_TRUE(page->findChild<QWidget*>("token_help_panel"));
    EXPECT_FALSE(page->findChild<QWidget*>("token_help_panel")->isVisibleTo(page));
    press(control("vinyl_token_help"));
    EXPECT_TRUE(page->token_help_visible());
    EXPECT_TRUE(page->findChild<QWidget*>("token_help_panel")->isVisibleTo(page));
    const QString english = page->findChild<QWidget*>("token_help_panel")->findChild<QLabel*>()->text();
    EXPECT_TRUE(english.startsWith("HOW TO GET YOUR FREE DISCOGS TOKEN\n1. Sign in at discogs.com.\n"));
    EXPECT_EQ(english.count('\n'), 6);
    page->toggle_token_help();
    EXPECT_FALSE(page->findChild<QWidget*>("token_help_panel")->isVisibleTo(page));

    app->services().translator().set_language("hu");
    app->rebuild_interface("vinyl");
    process_events();
    page = vinyl_page(*app);
    const QString hungarian = page->findChild<QWidget*>("token_help_panel")->findChild<QLabel*>()->text();
    EXPECT_TRUE(hungarian.startsWith(
        QString::fromUtf8("HOGYAN SZEREZZ INGYENES DISCOGS-TOKENT\n1. Jelentkezz be a discogs.com oldalon.")));

    // The last line names where the token is kept: the system keyring here, the Mac
    // Keychain on macOS.
    EXPECT_TRUE(english.endsWith("\nNever share your token. It is stored in your system keyring."));
    EXPECT_TRUE(hungarian.endsWith(QString::fromUtf8("\nSoha ne oszd meg! A rendszer kulcstartójában tároljuk.")));
    app->services().env_for_tests().is_macos = true;
    app->rebuild_interface("vinyl");
    process_events();
    EXPECT_TRUE(vinyl_page(*app)->findChild<QWidget*>("token_help_panel")->findChild<QLabel*>()->text().endsWith(
        QString::fromUtf8("\nSoha ne oszd meg! A macOS Kulcskarikában tároljuk.")));
    app->services().translator().set_language("en");
    app->rebuild_interface("vinyl");
    process_events();
    EXPECT_TRUE(vinyl_page(*app)->findChild<QWidget*>("token_help_panel")->findChild<QLabel*>()->text().endsWith(
        "\nNever share your token. It is stored in your Mac Keychain."));
}

TEST_F(AddVinylTest, WheelScrollsThePageOnlyOverItsScrollingArea)
{
    for (int i = 0; i < 20; ++i)
        page->add_vinyl_track_row();
    process_events();
    QScrollBar* bar = page->findChild<QScrollArea*>("vinyl_canvas")->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    auto wheel = [](QWidget* target, int angle) {
        QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, angle),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    // Over a field inside the page: one notch down is 48 pixels.
    wheel(track_rows(page)[3].fields.at("title"), -120);
    EXPECT_EQ(bar->value(), 48);
    wheel(meta_field(page, "album"), 120);
    EXPECT_EQ(bar->value(), 0);
    // Over the sidebar the page stays where it is.
    wheel(app->shell().sidebar, -120);
    EXPECT_EQ(bar->value(), 0);
    for (int i = 0; i < 200; ++i)
        wheel(page->findChild<QScrollArea*>("vinyl_canvas")->viewport(), -120);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(AddVinylTest, RowsSaveTheirKeysInAnyNotationAndKeepThemWhenRowsComeAndGo)
{
    meta_field(page, "artist")->setText("Artist");
    // The key stands last in the row, under its caption.
    const QWidget* header = page->findChild<QWidget*>("vinyl_track_header");
    const auto captions = header->findChildren<LocalizedLabel*>();
    ASSERT_EQ(captions.size(), 4);
    EXPECT_EQ(captions[3]->text(), "KEY");
    EXPECT_EQ(captions[3]->geometry().left(), track_rows(page)[0].fields.at("key")->geometry().left());
    EXPECT_GT(track_rows(page)[0].fields.at("key")->geometry().left(),
              track_rows(page)[0].fields.at("side")->geometry().right());
    // In the smallest window every key name of the notation still shows whole.
    const QSize size = app->size();
    app->resize(app->minimumSize());
    process_events();
    for (int code = 0; code < 24; ++code) {
        const QLineEdit* key = track_rows(page)[0].fields.at("key");
        EXPECT_GE(key->width() - key->textMargins().left() - key->textMargins().right(),
                  key->fontMetrics().horizontalAdvance(app->services().key_name(code)) + 2)
            << app->services().key_name(code).toStdString();
    }
    app->resize(size);
    process_events();

    fill_row(page, 0, "Wheel", "", "A1", "8A");
    fill_row(page, 1, "Gone", "", "A2", "3B");
    fill_row(page, 2, "None", "", "A3", "  ");
    fill_row(page, 3, "Hungarian", "", "B1", QString::fromUtf8("fisz-moll"));
    fill_row(page, 4, "Flat", "", "B2", " Bbm ");
    // Removing a row and adding one leave the other rows' keys as typed.
    page->remove_vinyl_track_row(track_rows(page)[1].frame);
    process_events();
    page->add_vinyl_track_row();
    ASSERT_EQ(track_rows(page).size(), 5u);
    const QStringList typed = {"8A", "  ", QString::fromUtf8("fisz-moll"), " Bbm ", ""};
    for (qsizetype i = 0; i < typed.size(); ++i)
        EXPECT_EQ(track_rows(page)[static_cast<std::size_t>(i)].fields.at("key")->text(), typed[i]) << i;
    track_rows(page)[4].fields.at("title")->setText("Open");
    track_rows(page)[4].fields.at("key")->setText("1d");

    press(control("vinyl_save"));
    ASSERT_EQ(app->section(), "library");
    std::vector<std::pair<std::string, std::optional<int>>> saved;
    SQLite::Statement q(db(), "SELECT id, title FROM tracks ORDER BY id");
    while (q.executeStep())
        saved.emplace_back(q.getColumn(1).getString(),
                           app->services().collection().tracks().track(q.getColumn(0).getInt64())->key);
    // 8A = A minor (7), F# minor = 11A (10), Bb minor = 3A (2), 1d = C major = 8B (19).
    using Saved = std::vector<std::pair<std::string, std::optional<int>>>;
    EXPECT_EQ(saved, (Saved{{"Wheel", 7}, {"None", std::nullopt}, {"Hungarian", 10}, {"Flat", 2}, {"Open", 19}}));
    EXPECT_EQ(count("track_keys"), 4);
}

TEST_F(AddVinylTest, ARefusedKeyNamesItsRowInThePagesLanguageAndSavesNothing)
{
    for (const char* language : {"en", "hu"}) {
        SCOPED_TRACE(language);
        app->services().translator().set_language(language);
        app->rebuild_interface("vinyl");
        process_events();
        page = vinyl_page(*app);
        const bool hu = QLatin1String(language) == QLatin1String("hu");
        EXPECT_EQ(page->findChild<QWidget*>("vinyl_track_header")->findChildren<LocalizedLabel*>().at(3)->text(),
                  hu ? "HANGNEM" : "KEY");
        meta_field(page, "artist")->setText("Artist");
        fill_row(page, 0, "One", "120", "A1", "8A");
        fill_row(page, 1, "Two", "", "A2", "13A");
        fill_row(page, 2, "Three", "", "B1", "Am");
        dialogs().calls.clear();
        press(control("vinyl_save"));
        ASSERT_EQ(dialogs().calls.size(), 1u);
        EXPECT_EQ(dialogs().calls[0].kind, Kind::Error);
        EXPECT_EQ(dialogs().calls[0].title, hu ? QString::fromUtf8("Érvénytelen hangnem") : "Invalid key");
        EXPECT_EQ(dialogs().calls[0].text,
                  "Track row 2: " + (hu ? QString::fromUtf8("A hangnem zenei hangnem legyen, például 8A, Am, A minor, "
                                                            "a-moll vagy 1m, vagy maradjon üres.")
                                        : QString(KEY_REFUSED)));
        EXPECT_EQ(app->section(), "vinyl");
        EXPECT_EQ(count("tracks"), 0);
        EXPECT_EQ(count("track_keys"), 0);
        EXPECT_EQ(track_rows(page)[1].fields.at("key")->text(), "13A");  // nothing typed is lost
        EXPECT_EQ(track_rows(page)[0].fields.at("key")->text(), "8A");
    }
    // A row holding only a key still needs its title.
    fill_row(page, 1, "", "", "", "8A");
    dialogs().calls.clear();
    press(control("vinyl_save"));
    ASSERT_EQ(dialogs().calls.size(), 1u);
    EXPECT_EQ(dialogs().calls[0].text, "Track row 2: title is required.");
    EXPECT_EQ(count("tracks"), 0);
}

TEST_F(AddVinylTest, ADiscogsImportLeavesEveryKeyFieldEmpty)
{
    fill_row(page, 0, "Draft", "", "", "8A");
    fill_row(page, 1, "", "", "", "5B");
    dialogs().yes_no_answers.push_back(true);  // replace the draft
    page->apply_discogs(generated_release::release(3));
    process_events();
    ASSERT_EQ(track_rows(page).size(), 3u);
    for (const ShownTrackRow& row : track_rows(page)) {
        EXPECT_FALSE(row.fields.at("title")->text().isEmpty());
        EXPECT_EQ(row.fields.at("key")->text(), "");
    }
    press(control("vinyl_save"));
    EXPECT_EQ(count("tracks"), 3);
    EXPECT_EQ(count("track_keys"), 0);
}

TEST_F(AddVinylTest, TheLocationIsTypedOnceBelowTheGenreAndStoredOnEveryTrack)
{
    QLineEdit* location = meta_field(page, "location");
    ASSERT_NE(location, nullptr);
    const QPoint at = location->mapTo(page, QPoint(0, 0));
    EXPECT_EQ(at.x(), meta_field(page, "genre")->mapTo(page, QPoint(0, 0)).x());
    EXPECT_GT(at.y(), meta_field(page, "genre")->mapTo(page, QPoint(0, 0)).y());
    EXPECT_LT(at.y(), page->findChild<QPlainTextEdit*>("vinyl_note")->mapTo(page, QPoint(0, 0)).y());

    meta_field(page, "artist")->setText("Artist");
    meta_field(page, "album")->setText("Album");
    location->setText("  Shelf B / 3 ");
    fill_row(page, 0, "One");
    fill_row(page, 1, "Two");
    fill_row(page, 2, "Three");
    press(control("vinyl_save"));
    ASSERT_EQ(count("tracks"), 3);
    SQLite::Statement q(db(), "SELECT location FROM tracks ORDER BY id");
    std::vector<std::string> stored;
    while (q.executeStep())
        stored.push_back(q.getColumn(0).getString());
    EXPECT_EQ(stored, (std::vector<std::string>(3, "Shelf B / 3")));

    // Left empty, every track has none; the caption and hint follow the language.
    app->services().translator().set_language("hu");
    app->show_add_vinyl();
    process_events();
    page = vinyl_page(*app);
    QStringList captions;
    for (auto* label : page->findChild<QWidget*>("vinyl_meta_panel")->findChildren<QLabel*>())
        captions << label->text();
    EXPECT_TRUE(captions.contains("Hely")) << captions.join(" | ").toStdString();
    EXPECT_EQ(meta_field(page, "location")->placeholderText(),
              QString::fromUtf8("Nem kötelező, pl. B polc / 3 vagy 7. láda"));
    meta_field(page, "artist")->setText("Other");
    fill_row(page, 0, "Four");
    press(control("vinyl_save"));
    ASSERT_EQ(count("tracks"), 4);
    EXPECT_EQ(db().execAndGet("SELECT location FROM tracks ORDER BY id DESC LIMIT 1").getString(), "");
}
