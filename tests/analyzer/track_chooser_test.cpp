// "Use for a track…": the control on the analyzer page, the chooser of a track and a
// tempo reading, and the track form it opens. Real SQLite file, real widgets; the
// analysis outcome is delivered as its thread posts it (VinylApp::finish_analysis).

#include "analysis/analysis_run.h"
#include "analysis/bpm_engine.h"
#include "analyzer/chooser_support.h"
#include "app/action_button.h"
#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "pages/analyzer/analyzer_page.h"
#include "pages/analyzer/track_chooser_dialog.h"
#include "pages/track_form/track_form_page.h"
#include "support/test_app.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <optional>
#include <variant>

namespace {

using tempo_choice::Reading;

// A stored tempo: none (NULL), a number, or a text as another tool might leave it.
using StoredBpm = std::variant<std::monostate, double, const char*>;

class TrackChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.start();
        t.app->show_analyzer();
        process_events();
        ASSERT_NE(page(), nullptr);
    }

    SQLite::Database& db() { return *t.app->services().collection().connection_for_tests(); }
    std::int64_t insert(const char* artist, const char* title, StoredBpm bpm)
    {
        SQLite::Statement q(db(), "INSERT INTO tracks (artist, title, album, bpm, side, genre, rpm, notes) "
                                  "VALUES (?, ?, 'Album', ?, 'A1', 'House', '45', '')");
        q.bind(1, artist);
        q.bind(2, title);
        if (auto* number = std::get_if<double>(&bpm))
            q.bind(3, *number);
        else if (auto* text = std::get_if<const char*>(&bpm))
            q.bind(3, *text);
        else
            q.bind(3);
        q.exec();
        return db().getLastInsertRowid();
    }
    // The stored tempo as the engine's text of it ("NULL" for none).
    std::string stored_bpm(std::int64_t id)
    {
        SQLite::Statement q(db(), "SELECT quote(bpm) FROM tracks WHERE id = ?");
        q.bind(1, static_cast<int64_t>(id));
        return q.executeStep() ? q.getColumn(0).getString() : std::string("gone");
    }

    AnalyzerPage* page() { return t.app->page<AnalyzerPage>(); }
    // The outcome of a successful analysis, as the analysis thread posts it.
    void analysed(double bpm, std::optional<double> likely = std::nullopt)
    {
        AnalysisOutcome outcome;
        outcome.value = bpm;
        outcome.deck = "1-2";
        outcome.details = bpm_engine::TempoResult(bpm, "Enhanced estimator", 0.9, "verify by ear", likely);
        t.app->finish_analysis(outcome);
        process_events();
    }
    static void press(QWidget* button)
    {
        auto* action = dynamic_cast<ActionButton*>(button);
        ASSERT_NE(action, nullptr);
        QTest::mouseClick(action->label(), Qt::LeftButton);
        process_events();
    }
    QPointer<TrackChooserDialog> open_chooser()
    {
        press(page()->findChild<QFrame*>("analyzer_use_for_track"));
        auto dialogs = t.app->findChildren<TrackChooserDialog*>();
        return dialogs.isEmpty() ? nullptr : dialogs.last();
    }
    static std::vector<std::int64_t> listed(const TrackChooserDialog* dialog)
    {
        std::vector<std::int64_t> ids;
        for (int row = 0; row < chooser_model(dialog)->rowCount(); ++row)
            ids.push_back(*chooser_model(dialog)->track_id(row));
        return ids;
    }
    static void pick(TrackChooserDialog* dialog, std::int64_t id)
    {
        const int row = chooser_model(dialog)->row_of(id);
        ASSERT_GE(row, 0);
        chooser_list(dialog)->selectRow(row);
        process_events();
    }
    TrackFormPage* form() { return t.app->page<TrackFormPage>(); }

    TestApp t;
};

}  // namespace

TEST_F(TrackChooserTest, TheControlShowsOnlyWhileThePageShowsAnAnalysedTempo)
{
    QWidget* box = page()->findChild<QWidget*>("analyzer_result");
    ASSERT_NE(box, nullptr);
    const int box_height = box->height();
    EXPECT_TRUE(page()->findChild<QFrame*>("analyzer_use_for_track")->isHidden());

    analysed(124.0);
    EXPECT_FALSE(page()->findChild<QFrame*>("analyzer_use_for_track")->isHidden());
    EXPECT_EQ(page()->findChild<QLabel*>("analyzer_value")->text(), "124.0");
    EXPECT_EQ(box->height(), box_height);  // the result box keeps its designed height
    // Beside the value, on its line.
    EXPECT_GT(page()->findChild<QFrame*>("analyzer_use_for_track")->mapTo(box, QPoint(0, 0)).x(),
              page()->findChild<QLabel*>("analyzer_value")->mapTo(box, QPoint(page()->findChild<QLabel*>("analyzer_value")->width(), 0)).x() - 1);

    AnalysisOutcome failed;
    failed.error = "No usable audio signal. Check your mixer input and level.";
    t.app->finish_analysis(failed);
    process_events();
    EXPECT_TRUE(page()->findChild<QFrame*>("analyzer_use_for_track")->isHidden());
    EXPECT_FALSE(t.app->states().analyzer.analysis_bpm);

    // A page built anew shows "—" although the last tempo is kept: no control.
    analysed(124.0);
    t.app->show_library();
    t.app->show_analyzer();
    process_events();
    EXPECT_TRUE(t.app->states().analyzer.analysis_bpm);
    EXPECT_EQ(page()->findChild<QLabel*>("analyzer_value")->text(), QString::fromUtf8("—"));
    EXPECT_TRUE(page()->findChild<QFrame*>("analyzer_use_for_track")->isHidden());
    page()->open_track_chooser();  // nothing to use on this page
    EXPECT_TRUE(t.app->findChildren<TrackChooserDialog*>().isEmpty());
}

TEST_F(TrackChooserTest, TracksWithoutATempoComeFirstAndTheSearchKeepsTheLibrarysRules)
{
    const auto fast = insert("Sam Fast", "Fast", 128.0);
    const auto slow = insert("Sam Slow", "Slow", 90.0);
    const auto null_b = insert("Bea", "No tempo", StoredBpm{});
    const auto null_a = insert("abe", "No tempo", StoredBpm{});
    const auto empty = insert("Sam Empty", "Empty text", "");
    const auto word = insert("Zed", "Word", "fast");
    const auto numeric_text = insert("Sam Text", "Numeric text", " 100 ");  // the column's affinity makes it 100.0
    const auto blanks = insert("Blank", "Blanks", "   ");

    analysed(124.0);
    QPointer<TrackChooserDialog> dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(chooser_query(dialog)->hasFocus() || !dialog->isActiveWindow());

    // Without a tempo, in library order (texts bytewise, then NULLs by artist without
    // regard to case); then the rest in library order.
    EXPECT_EQ(listed(dialog), (std::vector<std::int64_t>{empty, blanks, word, null_a, null_b, slow, numeric_text, fast}));
    EXPECT_EQ(chooser_label(dialog, "chooser_count")->text(), "8 / 8");
    auto cell = [&](std::int64_t id, int column) { return chooser_model(dialog)->cell_value(chooser_model(dialog)->row_of(id), column); };
    EXPECT_EQ(cell(null_a, TrackChooserModel::ColBpm), QString::fromUtf8("—"));
    EXPECT_EQ(cell(empty, TrackChooserModel::ColBpm), QString::fromUtf8("—"));
    EXPECT_EQ(cell(word, TrackChooserModel::ColBpm), "fast");
    EXPECT_EQ(cell(fast, TrackChooserModel::ColBpm), "128");
    EXPECT_EQ(cell(fast, TrackChooserModel::ColArtist), "Sam Fast");
    EXPECT_EQ(cell(fast, TrackChooserModel::ColTitle), "Fast");
    EXPECT_EQ(cell(fast, TrackChooserModel::ColAlbum), "Album");
    EXPECT_EQ(cell(fast, TrackChooserModel::ColPosition), "A1");

    const struct {
        const char* search;
        std::vector<std::int64_t> ids;
    } searches[] = {
        {"  SAM ", {empty, slow, numeric_text, fast}},  // trimmed, ASCII case folded, order kept
        {"fast", {word, fast}},                        // a text tempo is searched as text
        {"128.0", {fast}},                             // a number as the engine's text of it
        {"_", {empty, blanks, word, null_a, null_b, slow, numeric_text, fast}},  // wildcard, as in the library
        {"no such track", {}},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(s.search);
        chooser_query(dialog)->setText(QString::fromUtf8(s.search));
        process_events();
        EXPECT_EQ(listed(dialog), s.ids);
    }
    EXPECT_EQ(chooser_label(dialog, "chooser_count")->text(), "0 / 8");
}

TEST_F(TrackChooserTest, TheFormOpensWithTheChosenTempoAndOnlySaveStoresIt)
{
    const auto id = insert("Sam", "Groove", 90.0);
    const auto other = insert("Other", "Track", StoredBpm{});

    analysed(174.0, 86.9);  // the engine names half-time as also likely: a hint only
    QPointer<TrackChooserDialog> dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->reading, tempo_choice::Measured);
    EXPECT_EQ(dialog->chosen_tempo_text(), "174.0");
    EXPECT_EQ(reading_segment(dialog, tempo_choice::Measured)->palette().color(QPalette::Window), palette_for("dark").RED);
    EXPECT_EQ(reading_segment(dialog, tempo_choice::Half)->palette().color(QPalette::Window), palette_for("dark").FIELD);
    EXPECT_EQ(chooser_label(dialog, "chooser_reason")->text(),
              "The measured tempo. The analysis found half-time also likely: pick it if the record calls for it.");

    // Nothing to open before a track is chosen.
    EXPECT_FALSE(chooser_button(dialog, "chooser_open")->isEnabled());
    press(chooser_button(dialog, "chooser_open"));
    EXPECT_EQ(t.app->section(), "analyzer");
    ASSERT_FALSE(dialog.isNull());

    // Any reading can be picked; the chosen track stays chosen while a search lists it.
    QTest::mouseClick(reading_segment(dialog, tempo_choice::Half), Qt::LeftButton);
    EXPECT_EQ(dialog->reading, tempo_choice::Half);
    EXPECT_EQ(dialog->chosen_tempo_text(), "87.0");
    EXPECT_EQ(reading_segment(dialog, tempo_choice::Measured)->palette().color(QPalette::Window), palette_for("dark").FIELD);
    QTest::mouseClick(reading_segment(dialog, tempo_choice::Measured), Qt::LeftButton);
    EXPECT_EQ(dialog->reading, tempo_choice::Measured);
    EXPECT_EQ(reading_segment(dialog, tempo_choice::Half)->palette().color(QPalette::Window), palette_for("dark").FIELD);
    pick(dialog, id);
    EXPECT_TRUE(chooser_button(dialog, "chooser_open")->isEnabled());
    chooser_query(dialog)->setText("sam");
    process_events();
    EXPECT_EQ(dialog->chosen_track(), id);
    chooser_query(dialog)->setText("other");
    process_events();
    EXPECT_FALSE(dialog->chosen_track());
    EXPECT_FALSE(chooser_button(dialog, "chooser_open")->isEnabled());
    chooser_query(dialog)->clear();
    process_events();
    pick(dialog, id);

    // Return in the list opens the form on the track, as editing it from the library.
    QTest::keyClick(chooser_list(dialog), Qt::Key_Return);
    process_events();
    EXPECT_TRUE(dialog.isNull());
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(t.app->states().track_form.edit_id, id);
    EXPECT_EQ(form()->entries.at("artist")->text(), "Sam");
    EXPECT_EQ(form()->entries.at("bpm")->text(), "174.0");
    EXPECT_EQ(t.app->states().track_form.rpm_var, "45");
    EXPECT_EQ(stored_bpm(id), "90.0");  // not stored yet

    // "Back to Library" keeps the stored tempo.
    form()->cancel_form();
    process_events();
    EXPECT_EQ(stored_bpm(id), "90.0");

    // Again, with double-time and Save: stored through the form's own checks.
    t.app->show_analyzer();
    process_events();
    analysed(174.0, 86.9);
    dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(reading_segment(dialog, tempo_choice::Double), Qt::LeftButton);
    pick(dialog, id);
    const QModelIndex cell = chooser_model(dialog)->index(chooser_model(dialog)->row_of(id), 0);
    // A double click is a press and release, then the second press as a double click.
    const QPoint at = chooser_list(dialog)->visualRect(cell).center();
    QTest::mouseClick(chooser_list(dialog)->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(chooser_list(dialog)->viewport(), Qt::LeftButton, {}, at);
    process_events();
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(form()->entries.at("bpm")->text(), "348.0");
    form()->save_track();
    process_events();
    EXPECT_TRUE(t.dialogs->calls.empty());
    EXPECT_EQ(stored_bpm(id), "348.0");
    EXPECT_EQ(stored_bpm(other), "NULL");

    // A reading beyond what the form accepts is refused by its own validation.
    t.app->show_analyzer();
    process_events();
    analysed(250.0);
    dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(reading_segment(dialog, tempo_choice::Double), Qt::LeftButton);
    pick(dialog, other);
    press(chooser_button(dialog, "chooser_open"));
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(form()->entries.at("bpm")->text(), "500.0");
    form()->save_track();
    process_events();
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].title, "Invalid BPM");
    EXPECT_EQ(t.dialogs->calls[0].text, "BPM must be greater than 0 and no more than 400.");
    EXPECT_EQ(form()->entries.at("bpm")->text(), "500.0");  // what was there stays
    EXPECT_EQ(stored_bpm(other), "NULL");
}

TEST_F(TrackChooserTest, CancelAndAVanishedTrackChangeNothing)
{
    const auto id = insert("Sam", "Groove", 90.0);
    page()->analyzer_genre = "House";  // typical 118-130: only the double of 62.0
    analysed(62.0);
    QPointer<TrackChooserDialog> dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->reading, tempo_choice::Double);
    EXPECT_EQ(chooser_label(dialog, "chooser_reason")->text(), "Suggested by the typical range of the chosen genre.");

    pick(dialog, id);
    press(chooser_button(dialog, "chooser_cancel"));
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(t.app->section(), "analyzer");
    EXPECT_EQ(stored_bpm(id), "90.0");

    // The track was deleted after the chooser read the library.
    dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    pick(dialog, id);
    t.app->services().collection().tracks().remove(id);
    press(chooser_button(dialog, "chooser_open"));
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(t.app->section(), "analyzer");
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].text, "This track is no longer in the library. Choose another one.");
    EXPECT_FALSE(dialog->chosen_track());
    EXPECT_FALSE(chooser_button(dialog, "chooser_open")->isEnabled());
}

TEST_F(TrackChooserTest, OneChooserAtATimeOfferingTheResultAndGenreShownNow)
{
    auto visible = [&] {
        QList<TrackChooserDialog*> open;
        for (TrackChooserDialog* d : t.app->findChildren<TrackChooserDialog*>())
            if (d->isVisible())
                open << d;
        return open;
    };
    analysed(128.0);
    QPointer<TrackChooserDialog> first = open_chooser();
    ASSERT_NE(first, nullptr);
    chooser_query(first)->setText("sam");
    press(page()->findChild<QFrame*>("analyzer_use_for_track"));  // again: the same chooser, as the user left it
    ASSERT_EQ(visible().size(), 1);
    EXPECT_EQ(visible().first(), first.data());
    EXPECT_EQ(chooser_query(first)->text(), "sam");

    // A new result closes it; the next one offers the new result.
    analysed(130.0);
    EXPECT_TRUE(visible().isEmpty());
    QPointer<TrackChooserDialog> second = open_chooser();
    ASSERT_EQ(visible().size(), 1);
    EXPECT_EQ(second->chosen_tempo_text(), "130.0");

    // Another genre chosen since: the chooser is replaced by one that weighs it.
    analysed(62.0);
    QPointer<TrackChooserDialog> third = open_chooser();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->reading, tempo_choice::Measured);
    page()->analyzer_genre = "House";  // typical 118-130: only the double of 62.0
    press(page()->findChild<QFrame*>("analyzer_use_for_track"));
    ASSERT_EQ(visible().size(), 1);
    EXPECT_NE(visible().first(), third.data());
    EXPECT_EQ(visible().first()->reading, tempo_choice::Double);
}

TEST_F(TrackChooserTest, AfterThePageWasRebuiltTheChooserWorksOnThePageShownNow)
{
    const auto id = insert("Sam", "Groove", StoredBpm{});
    analysed(124.0);
    QPointer<AnalyzerPage> first = page();
    QPointer<TrackChooserDialog> dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);

    // Away and back: the page it came from is gone; the chooser still opens the form.
    t.app->show_settings();
    process_events();
    t.app->show_analyzer();
    process_events();
    ASSERT_TRUE(first.isNull());
    ASSERT_FALSE(dialog.isNull());
    pick(dialog, id);
    press(chooser_button(dialog, "chooser_open"));
    EXPECT_TRUE(dialog.isNull());
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(form()->entries.at("bpm")->text(), "124.0");
    form()->cancel_form();
    process_events();

    // A language switch rebuilds the interface and closes the chooser with every other
    // secondary window; the rebuilt page offers the control after its own analysis.
    t.app->show_analyzer();
    process_events();
    analysed(124.0);
    dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    t.app->services().translator().set_language("hu");
    t.app->rebuild_interface("analyzer");
    process_events();
    EXPECT_TRUE(dialog.isNull());
    ASSERT_NE(page(), nullptr);
    EXPECT_TRUE(page()->findChild<QFrame*>("analyzer_use_for_track")->isHidden());
    analysed(62.0, 124.0);
    ASSERT_FALSE(page()->findChild<QFrame*>("analyzer_use_for_track")->isHidden());
    EXPECT_EQ(dynamic_cast<ActionButton*>(page()->findChild<QFrame*>("analyzer_use_for_track"))->label()->text(),
              QString::fromUtf8("Használd egy számhoz…"));
    dialog = open_chooser();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Használd egy számhoz…"));
    EXPECT_EQ(dialog->reading, tempo_choice::Measured);
    EXPECT_EQ(chooser_label(dialog, "chooser_reason")->text(),
              QString::fromUtf8("Ez a mért tempó. Az elemzés a dupláját is valószínűnek találta: ha a lemezhez az "
                                "illik, válaszd azt."));
    QTest::mouseClick(reading_segment(dialog, tempo_choice::Double), Qt::LeftButton);
    pick(dialog, id);
    press(chooser_button(dialog, "chooser_open"));
    ASSERT_NE(form(), nullptr);
    EXPECT_EQ(t.app->states().track_form.edit_id, id);
    EXPECT_EQ(form()->entries.at("bpm")->text(), "124.0");
    EXPECT_EQ(stored_bpm(id), "NULL");
}
