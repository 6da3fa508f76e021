// The mix finder window ("Find mixes…"): its entry points, the list it ranks, the
// settings that re-rank it and are remembered, the search and genre, opening a record,
// and the records it cannot match. Real SQLite file, real widgets.

#include "analysis/analysis_run.h"
#include "analysis/bpm_engine.h"
#include "app/action_button.h"
#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "pages/analyzer/analyzer_page.h"
#include "pages/details/track_details_window.h"
#include "pages/library/library_page.h"
#include "pages/mix_finder/mix_finder_window.h"
#include "store/kept_listing.h"
#include "store/track_store.h"
#include "support/test_app.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

namespace {

// Keys by code (musical_key.h): 7 A minor (8A), 8 E minor (9A), 19 C major (8B), 2 D# minor (3A).
constexpr int A_MINOR = 7, E_MINOR = 8, C_MAJOR = 19, FAR_KEY = 2;

class MixFinderTest : public ::testing::Test {
protected:
    void SetUp() override { t.start(); }

    SQLite::Database& db() { return *t.app->services().collection().connection_for_tests(); }
    std::int64_t insert(const char* artist, const char* title, std::optional<double> bpm, std::optional<int> key,
                        const char* genre = "House", const char* location = "")
    {
        SQLite::Statement q(db(), "INSERT INTO tracks (artist, title, album, bpm, side, genre, rpm, notes, location) "
                                  "VALUES (?, ?, 'Album', ?, 'A1', ?, '33', '', ?)");
        q.bind(1, artist);
        q.bind(2, title);
        if (bpm)
            q.bind(3, *bpm);
        else
            q.bind(3);
        q.bind(4, genre);
        q.bind(5, location);
        q.exec();
        const std::int64_t id = db().getLastInsertRowid();
        if (key)
            t.app->services().collection().tracks().set_key(id, *key);
        return id;
    }

    // The current record at 128 BPM in A minor, and one record for each place of the list.
    void fill()
    {
        current = insert("Current", "Playing Now", 128.0, A_MINOR);
        same = insert("Same", "Same Key", 128.0, A_MINOR, "House", "Crate 4, slot 12");
        step = insert("Step", "One Up", 127.0, E_MINOR);
        half = insert("Half", "Half Time", 64.0, C_MAJOR);
        far = insert("Far", "Far Key", 128.0, FAR_KEY);
        keyless = insert("Keyless", "No Key", 128.0, std::nullopt);
        keyless_edge = insert("Edge", "No Key Either", 120.0, std::nullopt);
        out = insert("Out", "Too Slow", 112.0, A_MINOR);
        none = insert("None", "No Tempo", std::nullopt, A_MINOR);
        acid = insert("Acid", "Acid Line", 126.0, A_MINOR, "Techno");
    }

    MixFinderWindow* window() { return dynamic_cast<MixFinderWindow*>(t.app->mix_finder_window()); }
    QTableView* list() { return window()->findChild<QTableView*>("mix_list"); }
    MixFinderModel* model() { return dynamic_cast<MixFinderModel*>(list()->model()); }
    QString label(const char* name) { return window()->findChild<LocalizedLabel*>(name)->text(); }
    template <class T>
    T* part(const char* name)
    {
        return window()->findChild<T*>(name);
    }
    // The listed ids, 0 for the caption row.
    std::vector<std::int64_t> listed()
    {
        std::vector<std::int64_t> ids;
        for (int row = 0; row < model()->rowCount(); ++row)
            ids.push_back(model()->track_id(row).value_or(0));
        return ids;
    }
    QString cell(std::int64_t id, int column) { return model()->cell_value(model()->row_of(id), column); }
    QColor colour(std::int64_t id, int column)
    {
        return model()->data(model()->index(model()->row_of(id), column), Qt::ForegroundRole).value<QColor>();
    }
    static void press(QWidget* button)
    {
        auto* action = dynamic_cast<ActionButton*>(button);
        ASSERT_NE(action, nullptr);
        QTest::mouseClick(action->label(), Qt::LeftButton);
        process_events();
    }
    void type_range(const QString& text)
    {
        auto* field = part<QComboBox>("mix_range");
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        process_events();
    }
    void choose_rule(int index)
    {
        auto* field = part<QComboBox>("mix_rule");
        field->setCurrentIndex(index);
        Q_EMIT field->activated(index);
        process_events();
    }
    std::string display_file()
    {
        std::ifstream in(t.data_dir() / "display.json", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A successful analysis on the analyzer page, as its thread posts it.
    void analysed(double bpm, double pitch, std::optional<int> key_code)
    {
        t.app->show_analyzer();
        process_events();
        AnalysisOutcome outcome;
        outcome.value = bpm;
        outcome.deck = "1-2";
        outcome.pitch_percent = pitch;
        outcome.details = bpm_engine::TempoResult(bpm, "Enhanced estimator", 0.9, "verify by ear", std::nullopt);
        if (key_code) {
            key_engine::KeyEstimate estimate;
            estimate.key = musical_key::MusicalKey::from_code(*key_code);
            estimate.confidence = 0.9;
            outcome.key = estimate;
        }
        t.app->finish_analysis(outcome);
        process_events();
    }

    TestApp t;
    std::int64_t current = 0, same = 0, step = 0, half = 0, far = 0, keyless = 0, keyless_edge = 0, out = 0,
                 none = 0, acid = 0;
};

}  // namespace

TEST_F(MixFinderTest, OpensFromEachEntryPointOneWindowAtATime)
{
    fill();
    // The library's row menu.
    t.app->show_library();
    process_events();
    t.app->page<LibraryPage>()->show_context_menu(QPoint(100, 100), current);
    process_events();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QString::fromUtf8("Find mixes…"))
            entry = a;
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    process_events();
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_FALSE(window()->isModal());
    EXPECT_EQ(window()->parentWidget(), t.app.get());
    EXPECT_EQ(window()->size(), QSize(1050, 600));
    EXPECT_EQ(label("mix_current_title"), QString::fromUtf8("Current — Playing Now"));
    EXPECT_EQ(label("mix_current_values"), QString::fromUtf8("At 0 %: 128.0 BPM, A minor · as played at 0.0 %: 128.0 BPM, A minor"));
    EXPECT_EQ(window()->subject().track_id, current);
    const QPointer<MixFinderWindow> first = window();

    // The details window: the same record raises the open window.
    t.app->show_track_details(current);
    process_events();
    auto details = t.app->findChildren<TrackDetailsWindow*>();
    ASSERT_EQ(details.size(), 1);
    press(details.first()->findChild<QFrame*>("details_find_mixes"));
    EXPECT_EQ(window(), first.data());
    // ... another record replaces it.
    details.first()->close();
    t.app->show_track_details(same);
    process_events();
    details = t.app->findChildren<TrackDetailsWindow*>();
    press(details.last()->findChild<QFrame*>("details_find_mixes"));
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->subject().track_id, same);
    EXPECT_EQ(label("mix_current_title"), QString::fromUtf8("Same — Same Key"));

    // The analyzer: the record just measured at its pitch, as heard 130.56 BPM at +2 %.
    analysed(130.56, 2.0, A_MINOR);
    QFrame* button = t.app->page<AnalyzerPage>()->findChild<QFrame*>("analyzer_find_mixes");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isHidden());
    press(button);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(t.app->findChildren<MixFinderWindow*>().size(), 1);
    EXPECT_FALSE(window()->subject().track_id);
    EXPECT_EQ(label("mix_current_title"), "The record just measured");
    EXPECT_DOUBLE_EQ(window()->pitch(), 2.0);
    EXPECT_DOUBLE_EQ(part<QDoubleSpinBox>("mix_pitch")->value(), 2.0);
    ASSERT_TRUE(window()->subject().bpm);
    EXPECT_NEAR(*window()->subject().bpm, 128.0, 1e-9);
    EXPECT_EQ(label("mix_current_values"),
              QString::fromUtf8("At 0 %: 128.0 BPM, A minor · as played at +2.0 %: 130.6 BPM, A minor"));
    // Every record of the library with a tempo is a candidate.
    EXPECT_EQ(model()->listed(), 9u);

    // A failed analysis hides the button; a rebuild closes the window.
    AnalysisOutcome failed;
    failed.error = "no tempo was measured";
    t.app->finish_analysis(failed);
    process_events();
    EXPECT_TRUE(t.app->page<AnalyzerPage>()->findChild<QFrame*>("analyzer_find_mixes")->isHidden());
    t.app->rebuild_interface("library");
    process_events();
    EXPECT_EQ(t.app->mix_finder_window(), nullptr);
    EXPECT_TRUE(t.app->findChildren<MixFinderWindow*>().isEmpty());
}

TEST_F(MixFinderTest, ListsCompatibleFirstOutOfRangeDimmedAfterACaptionAndKeylessAfterKeyed)
{
    fill();
    t.app->show_mix_finder(current);
    process_events();
    ASSERT_NE(window(), nullptr);
    // Strict, ±8 %, the current deck at 0 %: same key (by |pitch|), +1, relative, no match;
    // then tempo-only; the caption; what the fader cannot reach. The record without a
    // tempo and the current one are not listed.
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{same, acid, step, half, far, keyless, keyless_edge, 0, out}));
    using M = MixFinderModel;
    EXPECT_EQ(cell(same, M::ColArtist), "Same");
    EXPECT_EQ(cell(same, M::ColPitch), QString::fromUtf8("0.0 %"));
    EXPECT_EQ(cell(same, M::ColKey), "A minor");
    EXPECT_EQ(cell(same, M::ColSoundsIn), "A minor");
    EXPECT_EQ(cell(same, M::ColRelation), "same key");
    EXPECT_EQ(cell(same, M::ColLocation), "Crate 4, slot 12");
    EXPECT_EQ(cell(step, M::ColLocation), QString::fromUtf8("—"));
    EXPECT_EQ(cell(acid, M::ColPitch), QString::fromUtf8("+1.6 %"));
    EXPECT_EQ(cell(step, M::ColRelation), "+1");
    EXPECT_EQ(cell(step, M::ColSoundsIn), "E minor");
    EXPECT_EQ(cell(half, M::ColPitch), QString::fromUtf8("0.0 % · half tempo"));
    EXPECT_EQ(cell(half, M::ColRelation), "relative");
    EXPECT_EQ(cell(far, M::ColRelation), "no match");
    EXPECT_EQ(cell(keyless, M::ColRelation), "tempo only");
    EXPECT_EQ(cell(keyless, M::ColSoundsIn), QString::fromUtf8("—"));
    EXPECT_EQ(cell(keyless_edge, M::ColPitch), QString::fromUtf8("+6.7 %"));
    EXPECT_EQ(cell(out, M::ColPitch), QString::fromUtf8("+14.3 %"));
    EXPECT_EQ(model()->cell_value(7, M::ColArtist), "Out of the deck's range");
    // Compatible rows stand out; out-of-range rows are dimmed.
    const Palette& p = t.app->services().palette();
    EXPECT_EQ(colour(same, M::ColRelation), p.RED);
    EXPECT_EQ(colour(half, M::ColRelation), p.RED);
    EXPECT_EQ(colour(far, M::ColRelation), p.MUTED);
    EXPECT_EQ(colour(far, M::ColArtist), p.TEXT);
    EXPECT_EQ(colour(out, M::ColArtist), p.MUTED);
    EXPECT_EQ(colour(out, M::ColRelation), p.MUTED);
    EXPECT_EQ(label("mix_count"), QString::fromUtf8("4 compatible · 7 in the deck's range · 8 of 8 listed"));
    EXPECT_TRUE(part<LocalizedLabel>("mix_note")->isHidden());
}

TEST_F(MixFinderTest, PitchRangeAndRuleReRankAtOnceAndAreRememberedAcrossARestart)
{
    fill();
    t.app->show_mix_finder(current);
    process_events();
    using M = MixFinderModel;
    // The current deck at +2 %: the record at 120 needs +8.8 % and leaves the range.
    part<QDoubleSpinBox>("mix_pitch")->setValue(2.0);
    process_events();
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{same, acid, step, half, far, keyless, 0, out, keyless_edge}));
    EXPECT_EQ(cell(same, M::ColPitch), QString::fromUtf8("+2.0 %"));
    EXPECT_EQ(cell(same, M::ColRelation), "same key");  // both moved alike
    part<QDoubleSpinBox>("mix_pitch")->setValue(0.0);
    process_events();

    // ±16 %: the record at 112 comes in range, two steps up (B minor), not compatible under Strict.
    type_range("16");
    EXPECT_EQ(part<QComboBox>("mix_range")->currentText(), QString::fromUtf8("±16 %"));
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{same, acid, step, half, out, far, keyless, keyless_edge}));
    EXPECT_EQ(cell(out, M::ColRelation), "+2");
    EXPECT_EQ(cell(out, M::ColSoundsIn), "B minor");
    EXPECT_EQ(colour(out, M::ColRelation), t.app->services().palette().MUTED);
    // Wide counts it.
    choose_rule(1);
    EXPECT_EQ(label("mix_rule_note"), "Wide: also relative ±1 and ±2");
    EXPECT_EQ(colour(out, M::ColRelation), t.app->services().palette().RED);
    EXPECT_EQ(model()->listed_compatible(), 5u);
    EXPECT_NE(display_file().find("\"mix_range\": 16"), std::string::npos) << display_file();
    EXPECT_NE(display_file().find("\"mix_rule\": \"wide\""), std::string::npos) << display_file();

    // A typed range: refused unless a number above 0; beyond 50 % taken as 50.
    const struct {
        const char* typed;
        const char* shown;
        bool refused;
    } ranges[] = {
        {"0", "±16 %", true},      {"-5", "±16 %", true},   {"eight", "±16 %", true},
        {"", "±16 %", true},       {"1e9", "±50 %", false}, {"6,5 %", "±6.5 %", false},
        {"nan", "±6.5 %", true},   {"±8 %", "±8 %", false},
    };
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.typed);
        type_range(QString::fromUtf8(r.typed));
        EXPECT_EQ(part<QComboBox>("mix_range")->currentText(), QString::fromUtf8(r.shown));
        EXPECT_EQ(part<LocalizedLabel>("mix_range_note")->isHidden(), !r.refused);
    }
    EXPECT_DOUBLE_EQ(window()->range(), 8.0);
    type_range("16");

    // A save failure says so; the choice applies all the same.
    std::filesystem::remove(t.data_dir() / "display.json");
    std::filesystem::create_directories(t.data_dir() / "display.json" / "inside");
    choose_rule(0);
    ASSERT_NE(t.dialogs->last(), nullptr);
    EXPECT_TRUE(t.dialogs->last()->text.startsWith("Could not save the display choices: ")) << t.dialogs->last()->text.toStdString();
    EXPECT_EQ(window()->rule(), mix::Rule::Strict);
    EXPECT_EQ(model()->listed_compatible(), 4u);
    std::filesystem::remove_all(t.data_dir() / "display.json");
    choose_rule(1);

    // Remembered across a restart.
    t.app.reset();
    process_events();
    t.start();
    t.app->show_mix_finder(current);
    process_events();
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(part<QComboBox>("mix_range")->currentText(), QString::fromUtf8("±16 %"));
    EXPECT_EQ(part<QComboBox>("mix_rule")->currentIndex(), 1);
    EXPECT_EQ(model()->listed_compatible(), 5u);
}

TEST_F(MixFinderTest, SearchAndGenreNarrowTheList)
{
    fill();
    t.app->show_mix_finder(current);
    process_events();
    QTest::keyClicks(part<QLineEdit>("mix_query"), "acid");
    process_events();
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{acid}));
    // The library's rules: a LIKE pattern over the searched fields.
    part<QLineEdit>("mix_query")->setText("T_o S%");
    process_events();
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{0, out}));
    EXPECT_EQ(label("mix_count"), QString::fromUtf8("0 compatible · 0 in the deck's range · 1 of 8 listed"));
    part<QLineEdit>("mix_query")->clear();

    auto* genre = part<QComboBox>("mix_genre");
    ASSERT_EQ(genre->count(), 3);
    EXPECT_EQ(genre->itemText(0), "All genres");
    EXPECT_EQ(genre->itemText(1), "House");
    EXPECT_EQ(genre->itemText(2), "Techno");
    genre->setCurrentIndex(2);
    Q_EMIT genre->activated(2);
    process_events();
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{acid}));
    part<QLineEdit>("mix_query")->setText("same");
    process_events();
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(label("mix_note"), "No record matches the search and the genre.");
    genre->setCurrentIndex(0);
    Q_EMIT genre->activated(0);
    process_events();
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{same}));
}

TEST_F(MixFinderTest, DoubleClickOpensTheDetailsAndARecordGoneSinceIsRefused)
{
    fill();
    t.app->show_mix_finder(current);
    process_events();
    const int row = model()->row_of(step);
    const QRect cell_rect = list()->visualRect(model()->index(row, 0));
    // A double click is a press and release, then the second press as a double click.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell_rect.center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, cell_rect.center());
    process_events();
    auto details = t.app->findChildren<TrackDetailsWindow*>();
    ASSERT_EQ(details.size(), 1);
    EXPECT_EQ(details.first()->findChild<LocalizedLabel*>("details_title")->text(), "One Up");
    details.first()->close();
    process_events();

    // Deleted while the window is open: Return on its row says so and opens nothing.
    t.app->services().collection().tracks().remove(same);
    list()->setCurrentIndex(model()->index(model()->row_of(same), 0));
    QTest::keyClick(list(), Qt::Key_Return);
    process_events();
    EXPECT_TRUE(t.app->findChildren<TrackDetailsWindow*>().isEmpty());
    ASSERT_NE(t.dialogs->last(), nullptr);
    EXPECT_EQ(t.dialogs->last()->text, "This record is no longer in the library.");
    // The caption row opens nothing.
    const std::size_t calls = t.dialogs->calls.size();
    window()->open_candidate(*model()->separator_row());
    EXPECT_EQ(t.dialogs->calls.size(), calls);

    // With the database closed: an error, no window; the open finder stays as it is.
    t.app->services().collection().close();
    window()->open_candidate(model()->row_of(step));
    EXPECT_EQ(t.dialogs->last()->kind, ScriptedDialogs::Kind::Error);
    EXPECT_TRUE(t.app->findChildren<TrackDetailsWindow*>().isEmpty());
    const QPointer<MixFinderWindow> open = window();
    for (std::function<void()> entry : std::vector<std::function<void()>>{
             [&] { t.app->show_mix_finder(acid); }, [&] { t.app->show_mix_finder_for_measured(120.0, 7, 0.0); }}) {
        const std::size_t before = t.dialogs->calls.size();
        entry();
        process_events();
        ASSERT_EQ(t.dialogs->calls.size(), before + 1);
        EXPECT_EQ(t.dialogs->last()->kind, ScriptedDialogs::Kind::Error);
        ASSERT_FALSE(open.isNull());
        EXPECT_EQ(window(), open.data());
        EXPECT_TRUE(open->isVisible());
    }
}

TEST_F(MixFinderTest, FollowsTheLibraryWhenItComesToTheFront)
{
    fill();
    t.app->show_mix_finder(current);
    process_events();
    auto* genre = part<QComboBox>("mix_genre");
    genre->setCurrentIndex(1);  // House
    Q_EMIT genre->activated(1);
    process_events();
    ASSERT_EQ(model()->row_of(same), 0);

    // Written meanwhile: one record deleted, one slowed out of the range, one added.
    TrackStore store = t.app->services().collection().tracks();
    store.remove(same);
    Track slowed = *store.track(step);
    slowed.bpm = 100.0;
    ASSERT_TRUE(store.update(slowed));
    const std::int64_t added = insert("Added", "New Arrival", 128.0, A_MINOR, "House");
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window(), &activate);
    process_events();
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{added, half, far, keyless, keyless_edge, 0, out, step}));
    EXPECT_EQ(genre->currentText(), "House");
    EXPECT_EQ(label("mix_count"), QString::fromUtf8("2 compatible · 5 in the deck's range · 7 of 8 listed"));
}

TEST_F(MixFinderTest, ATrackDeletedInTheLibraryBeforeItOpensIsNotACandidateNorItsGenre)
{
    fill();
    const std::int64_t dub = insert("Dub", "Deep", 128.0, A_MINOR, "Dub");
    t.app->show_library();
    process_events();
    t.app->show_mix_finder(current);
    process_events();
    const std::vector<std::int64_t> before = listed();
    ASSERT_NE(std::find(before.begin(), before.end(), dub), before.end());
    ASSERT_EQ(part<QComboBox>("mix_genre")->count(), 4);
    window()->close();
    process_events();

    // Deleted from the library's row menu: the kept listing keeps the track's row as a gone one.
    const int in_place = t.app->services().collection().listing().in_place_reads();
    t.dialogs->yes_no_answers = {true};
    t.app->page<LibraryPage>()->delete_by_id(dub);
    process_events();
    ASSERT_EQ(t.app->services().collection().listing().in_place_reads(), in_place + 1);

    t.app->show_mix_finder(current);
    process_events();
    std::vector<std::int64_t> expected = before;
    std::erase(expected, dub);
    EXPECT_EQ(listed(), expected);
    auto* genre = part<QComboBox>("mix_genre");
    ASSERT_EQ(genre->count(), 3);  // "Dub" was the deleted track's alone
    EXPECT_EQ(genre->itemText(1), "House");
    EXPECT_EQ(genre->itemText(2), "Techno");
}

TEST_F(MixFinderTest, ARecordWithoutATempoOrAKeyAndAnEmptyLibrarySayWhy)
{
    // An empty library: the record just measured has nothing to meet.
    analysed(128.0, 0.0, A_MINOR);
    press(t.app->page<AnalyzerPage>()->findChild<QFrame*>("analyzer_find_mixes"));
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(label("mix_note"), "No other record of the library has a tempo to match.");

    fill();
    // Without a tempo: nothing is listed, and the window says why.
    t.app->show_mix_finder(none);
    process_events();
    EXPECT_EQ(window()->subject().track_id, none);
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(part<QDoubleSpinBox>("mix_pitch")->isEnabled());
    EXPECT_EQ(label("mix_current_values"), "No tempo stored for this record.");
    EXPECT_EQ(label("mix_note"),
              "This record has no tempo, so no record can be matched to it. Store its tempo first.");

    // Without a key: every record by tempo only, in range first, by |pitch|.
    t.app->show_mix_finder(keyless);
    process_events();
    EXPECT_EQ(label("mix_note"), "The current record has no key: every record is listed by tempo only.");
    EXPECT_EQ(label("mix_current_values"),
              QString::fromUtf8("At 0 %: 128.0 BPM, no key · as played at 0.0 %: 128.0 BPM"));
    const std::vector<std::int64_t> ids = listed();
    ASSERT_EQ(ids.size(), 9u);
    for (std::int64_t id : ids) {
        if (id != 0) {
            EXPECT_EQ(cell(id, MixFinderModel::ColRelation), "tempo only") << id;
        }
    }
    EXPECT_EQ(ids.back(), out);
    EXPECT_EQ(model()->listed_compatible(), 0u);
}

TEST_F(MixFinderTest, LongFieldsAreCutAndTheHungarianTextsShow)
{
    const std::string big(1 << 20, 'x');
    current = insert("Current", "Playing Now", 128.0, A_MINOR);
    const std::int64_t huge = insert(big.c_str(), big.c_str(), 128.0, A_MINOR, big.c_str(), big.c_str());
    t.app->show_mix_finder(current);
    process_events();
    EXPECT_EQ(cell(huge, MixFinderModel::ColArtist).size(), MixFinderModel::MAX_CELL_CHARS);
    EXPECT_EQ(cell(huge, MixFinderModel::ColLocation).size(), MixFinderModel::MAX_CELL_CHARS);
    EXPECT_EQ(part<QComboBox>("mix_genre")->itemText(2).size(), MixFinderModel::MAX_CELL_CHARS);

    t.app->services().translator().set_language("hu");
    t.app->rebuild_interface("library");
    process_events();
    t.app->show_mix_finder(current);
    process_events();
    EXPECT_EQ(window()->windowTitle(), QString::fromUtf8("Keverések keresése…"));
    EXPECT_EQ(cell(huge, MixFinderModel::ColRelation), QString::fromUtf8("azonos hangnem"));
    EXPECT_EQ(label("mix_rule_note"), QString::fromUtf8("Szigorú: azonos hangnem, ±1, párhuzamos"));
    EXPECT_TRUE(labels_are_wide_enough_for_their_text(window()));
}
