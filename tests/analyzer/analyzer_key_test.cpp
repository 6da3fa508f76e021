// The analyzer's pitch field and the key in its result, and the key the chooser hands to
// the track form. Real widgets and a real SQLite file; the analysis outcome is delivered
// as its thread posts it (VinylApp::finish_analysis).

#include "analysis/analysis_run.h"
#include "analysis/bpm_engine.h"
#include "analysis/key_engine.h"
#include "analysis/musical_key.h"
#include "analyzer/chooser_support.h"
#include "app/action_button.h"
#include "pages/analyzer/analyzer_page.h"
#include "pages/analyzer/key_confidence_bar.h"
#include "pages/analyzer/track_chooser_dialog.h"
#include "pages/track_form/track_form_page.h"
#include "store/track_store.h"
#include "support/test_app.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using musical_key::Mode;
using musical_key::MusicalKey;

MusicalKey key_of(const char* name)
{
    return *musical_key::parse(name);
}

// The engine's estimate of a key as heard, with its runner-up.
key_engine::KeyEstimate heard(const char* key, const char* runner_up, double confidence, double tuning = 0.0)
{
    key_engine::KeyEstimate e;
    e.key = key_of(key);
    e.runner_up = key_of(runner_up);
    e.confidence = confidence;
    e.tuning_cents = tuning;
    return e;
}

key_engine::KeyEstimate no_key(key_engine::NoKey reason)
{
    key_engine::KeyEstimate e;
    e.no_key = reason;
    return e;
}

class AnalyzerKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.start();
        show();
    }
    void show()
    {
        t.app->show_analyzer();
        process_events();
        ASSERT_NE(page(), nullptr);
    }

    AnalyzerPage* page() { return t.app->page<AnalyzerPage>(); }
    QDoubleSpinBox* pitch() { return page()->findChild<QDoubleSpinBox*>("analyzer_pitch"); }
    QString text(const char* name) { return page()->findChild<QLabel*>(name)->text(); }
    bool shown(const char* name) { return !page()->findChild<QWidget*>(name)->isHidden(); }

    // An outcome as the analysis thread posts it: the tempo and key as heard at `pitch`.
    void analysed(double bpm, std::optional<key_engine::KeyEstimate> key, double pitch_percent)
    {
        AnalysisOutcome outcome;
        outcome.value = bpm;
        outcome.deck = "1-2";
        outcome.details = bpm_engine::TempoResult(bpm, "Enhanced estimator", 0.9, "verify by ear");
        outcome.key = std::move(key);
        outcome.pitch_percent = pitch_percent;
        t.app->finish_analysis(outcome);
        process_events();
    }

    SQLite::Database& db() { return *t.app->services().collection().connection_for_tests(); }

    TestApp t;
};

}  // namespace

TEST_F(AnalyzerKeyTest, PitchFieldRangeStepDefaultAndKeptAcrossVisits)
{
    ASSERT_NE(pitch(), nullptr);
    EXPECT_EQ(pitch()->minimum(), -16.0);
    EXPECT_EQ(pitch()->maximum(), 16.0);
    EXPECT_EQ(pitch()->singleStep(), 0.1);
    EXPECT_EQ(pitch()->decimals(), 1);
    EXPECT_EQ(pitch()->value(), 0.0);
    EXPECT_EQ(pitch()->text(), "0.0 %");
    EXPECT_EQ(text("analyzer_pitch_hint"),
              "The turntable's pitch fader setting while recording. Tempo and key are given at 0 %.");

    // Typed with a decimal comma, stepped by a tenth, held at the ends.
    pitch()->selectAll();
    QTest::keyClicks(pitch(), "5,9");
    QTest::keyClick(pitch(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(pitch()->value(), 5.9);
    QTest::keyClick(pitch(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(pitch()->value(), 6.0);
    EXPECT_EQ(pitch()->text(), "+6.0 %");
    EXPECT_DOUBLE_EQ(t.app->states().analyzer.analyzer_pitch, 6.0);
    pitch()->setValue(40.0);
    EXPECT_EQ(pitch()->value(), 16.0);
    pitch()->setValue(-3.5);
    EXPECT_EQ(pitch()->text(), "-3.5 %");

    // Another page and back, and a rebuild in Hungarian: the setting stays.
    t.app->show_library();
    process_events();
    show();
    EXPECT_EQ(pitch()->value(), -3.5);
    t.app->services().translator().set_language("hu");
    t.app->rebuild_interface("analyzer");
    process_events();
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(pitch()->value(), -3.5);
    EXPECT_EQ(text("analyzer_pitch_hint"),
              QString::fromUtf8("A lemezjátszó pitch-csúszkájának állása a felvétel alatt. A tempó és a hangnem 0 %-ra "
                                "számolva."));
}

// The pitch field and its hint share the controls row with the channels and the length; in
// the longer Hungarian words too, the row needs no more than the window's usual width, so
// the panel never reaches past the page.
TEST_F(AnalyzerKeyTest, TheControlsRowFitsTheUsualWindowInBothLanguages)
{
    for (const char* language : {"en", "hu"}) {
        SCOPED_TRACE(language);
        t.app->services().translator().set_language(language);
        t.app->rebuild_interface("analyzer");
        process_events();
        ASSERT_NE(page(), nullptr);
        auto* scroller = page()->findChild<QScrollArea*>();
        ASSERT_NE(scroller, nullptr);
        ASSERT_NE(scroller->widget(), nullptr);
        EXPECT_LE(scroller->widget()->minimumSizeHint().width(), scroller->viewport()->width());
    }
}

// The engine's caution names the other likely octave; with the pitch off zero it is given at
// 0 % like the result and the chooser's readings.
TEST_F(AnalyzerKeyTest, TheCautionNamesTheOtherOctaveAtZeroPitch)
{
    for (const double pitch : {0.0, 6.0}) {
        SCOPED_TRACE(pitch);
        AnalysisOutcome outcome;
        outcome.value = 174.9;
        outcome.deck = "1-2";
        outcome.details = bpm_engine::TempoResult(174.9, "Enhanced estimator", 0.9,
                                                  "Half-time 87.5 BPM is also likely; verify by ear.", 87.45);
        outcome.pitch_percent = pitch;
        t.app->finish_analysis(outcome);
        process_events();
        const QString half = pitch == 0.0 ? "87.5" : "82.5";  // 87.45 / 1.06
        EXPECT_EQ(text("analyzer_status"), "Input 1-2 · Enhanced estimator · Half-time " + half +
                                               " BPM is also likely; verify by ear.");
        ASSERT_TRUE(t.app->states().analyzer.analysis_alternative);
        EXPECT_NEAR(*t.app->states().analyzer.analysis_alternative, 87.45 / (1 + pitch / 100), 1e-9);
    }
}

// At 0 % the result is as heard; at +6 % the record sounds about a semitone higher and 6 %
// faster: the result gives both at 0 % and, beside them, the values as heard.
TEST_F(AnalyzerKeyTest, ResultGivesTempoAndKeyAtZeroPitchAndAsHeard)
{
    analysed(128.0, heard("A minor", "C major", 0.82), 0.0);
    EXPECT_EQ(text("analyzer_value"), "128.0");
    EXPECT_EQ(text("analyzer_key"), "A minor");
    EXPECT_EQ(text("analyzer_key_confidence"), "Certain");
    EXPECT_DOUBLE_EQ(page()->findChild<KeyConfidenceBar*>("analyzer_key_bar")->value(), 0.82);
    EXPECT_EQ(text("analyzer_key_runner_up"), "Runner-up: C major");
    EXPECT_FALSE(shown("analyzer_pitch_note"));
    EXPECT_FALSE(shown("analyzer_key_note"));
    EXPECT_EQ(t.app->states().analyzer.analysis_bpm, 128.0);
    EXPECT_EQ(page()->key_at_zero(), key_of("A minor").code());
    // The tempo's own texts are as they were.
    EXPECT_EQ(text("analyzer_status"), "Input 1-2 · Enhanced estimator · verify by ear");

    // Heard at +6 %: 135.68 BPM in Bb minor (a semitone up, 0.99 of a semitone in fact).
    analysed(128.0 * 1.06, heard("Bb minor", "Db major", 0.55, 4.0), 6.0);
    EXPECT_EQ(text("analyzer_value"), "128.0");
    EXPECT_NEAR(*t.app->states().analyzer.analysis_bpm, 128.0, 1e-9);
    EXPECT_EQ(text("analyzer_key"), "A minor");
    EXPECT_EQ(text("analyzer_key_confidence"), "Likely");
    EXPECT_EQ(text("analyzer_key_runner_up"), "Runner-up: C major");
    ASSERT_TRUE(shown("analyzer_pitch_note"));
    EXPECT_EQ(text("analyzer_pitch_note"), QString::fromUtf8("At 0 % pitch · as heard at +6.0 %: 135.7 BPM, Bb minor"));
    EXPECT_FALSE(shown("analyzer_key_note"));
    EXPECT_EQ(page()->key_at_zero(), key_of("A minor").code());
    // The genre check judges the record's own tempo.
    EXPECT_TRUE(text("genre_verdict").contains("128.0 BPM")) << text("genre_verdict").toStdString();

    // At -8 %, 1.44 semitones lower: the key at 0 % is a semitone up, wrapping round the octave.
    analysed(120.0 * 0.92, heard("B major", "G# minor", 0.2), -8.0);
    EXPECT_EQ(text("analyzer_value"), "120.0");
    EXPECT_EQ(text("analyzer_key"), "C major");
    EXPECT_EQ(text("analyzer_key_confidence"), "Uncertain");
    EXPECT_EQ(text("analyzer_key_runner_up"), "Runner-up: A minor");
    EXPECT_EQ(text("analyzer_pitch_note"), QString::fromUtf8("At 0 % pitch · as heard at -8.0 %: 110.4 BPM, B major"));

    // In the user's notation and language.
    t.app->services().translator().set_display({musical_key::Notation::Wheel, false});
    show();
    analysed(128.0 * 1.06, heard("Bb minor", "Db major", 0.55), 6.0);
    EXPECT_EQ(text("analyzer_key"), "8A");
    EXPECT_EQ(text("analyzer_key_runner_up"), "Runner-up: 8B");
    EXPECT_EQ(text("analyzer_pitch_note"), QString::fromUtf8("At 0 % pitch · as heard at +6.0 %: 135.7 BPM, 3A"));
    t.app->services().translator().set_display({musical_key::Notation::Classical, false});
    t.app->services().translator().set_language("hu");
    t.app->rebuild_interface("analyzer");
    process_events();
    analysed(128.0 * 1.06, heard("Bb minor", "Db major", 0.55), 6.0);
    EXPECT_EQ(text("analyzer_key"), "a-moll");
    EXPECT_EQ(text("analyzer_key_confidence"), QString::fromUtf8("Valószínű"));
    EXPECT_EQ(text("analyzer_key_runner_up"), QString::fromUtf8("Második jelölt: C-dúr"));
    EXPECT_EQ(text("analyzer_pitch_note"),
              QString::fromUtf8("0 %-os pitch-állásra számolva · ahogy +6.0 %-on szólt: 135.7 BPM, b-moll"));

    // A failure forgets the key with the tempo.
    AnalysisOutcome failed;
    failed.error = "Not enough rhythmic information";
    t.app->finish_analysis(failed);
    process_events();
    EXPECT_EQ(text("analyzer_key"), QString::fromUtf8("—"));
    EXPECT_FALSE(shown("analyzer_key_confidence_row"));
    EXPECT_FALSE(shown("analyzer_pitch_note"));
    EXPECT_FALSE(t.app->states().analyzer.analysis_key.has_value());
    EXPECT_EQ(page()->key_at_zero(), std::nullopt);
}

TEST_F(AnalyzerKeyTest, AShiftNearHalfASemitoneNamesBothKeys)
{
    // +2.9 % is 0.497 semitones up: A minor as heard is A minor or G# minor at 0 %.
    analysed(124.0, heard("A minor", "C major", 0.9), 2.9);
    EXPECT_EQ(text("analyzer_key"), "A minor");
    ASSERT_TRUE(shown("analyzer_key_note"));
    EXPECT_EQ(text("analyzer_key_note"),
              "The key at 0 % may be A minor or G# minor: the shift lies near half a semitone. Check it by ear.");
    // Measured 45 cents sharp with the fader at 0: as near the next key up.
    analysed(124.0, heard("A minor", "C major", 0.9, 45.0), 0.0);
    EXPECT_EQ(text("analyzer_key"), "A minor");
    EXPECT_EQ(text("analyzer_key_note"),
              "The key at 0 % may be A minor or Bb minor: the shift lies near half a semitone. Check it by ear.");
    // A whole semitone away from the edge: no such line.
    analysed(124.0, heard("A minor", "C major", 0.9), 1.0);
    EXPECT_FALSE(shown("analyzer_key_note"));
}

TEST_F(AnalyzerKeyTest, ANoKeyOutcomeShowsWhyAndNeverAKey)
{
    const struct {
        key_engine::NoKey reason;
        const char* english;
        const char* hungarian;
    } cases[] = {
        {key_engine::NoKey::NoSignal, "No key: no usable audio signal.", "Nincs hangnem: nincs használható hangjel."},
        {key_engine::NoKey::NoTonalContent, "No key: the recording has no clear tonal content.",
         "Nincs hangnem: a felvételnek nincs egyértelmű tonális tartalma."},
    };
    for (const char* language : {"en", "hu"}) {
        t.app->services().translator().set_language(language);
        t.app->rebuild_interface("analyzer");
        process_events();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.english);
            analysed(124.0 * 1.04, no_key(c.reason), 4.0);
            EXPECT_EQ(text("analyzer_value"), "124.0");  // the tempo stands
            EXPECT_EQ(text("analyzer_key"), QString::fromUtf8("—"));
            EXPECT_FALSE(shown("analyzer_key_confidence_row"));
            ASSERT_TRUE(shown("analyzer_key_note"));
            EXPECT_EQ(text("analyzer_key_note"), QString::fromUtf8(QString(language) == "en" ? c.english : c.hungarian));
            EXPECT_TRUE(shown("analyzer_use_for_track"));
            EXPECT_EQ(page()->key_at_zero(), std::nullopt);
        }
    }
    t.app->services().translator().set_language("en");
    t.app->rebuild_interface("analyzer");
    process_events();
    analysed(124.0 * 1.04, no_key(key_engine::NoKey::NoTonalContent), 4.0);
    EXPECT_EQ(text("analyzer_pitch_note"), QString::fromUtf8("At 0 % pitch · as heard at +4.0 %: 129.0 BPM"));
}

// The chooser offers the key at 0 % beside the tempo readings, checked; the form gets both,
// not yet saved. Unchecked, or without a key, the form keeps the track's own key.
TEST_F(AnalyzerKeyTest, TheChooserPutsTempoAndKeyIntoTheForm)
{
    auto tracks = t.app->services().collection().tracks();
    Track stored;
    stored.artist = "Sam";
    stored.title = "Groove";
    stored.rpm = "45";
    stored.key = key_of("8B").code();
    const std::int64_t id = tracks.insert(stored);
    auto open_chooser = [&]() -> QPointer<TrackChooserDialog> {
        auto* button = dynamic_cast<ActionButton*>(page()->findChild<QFrame*>("analyzer_use_for_track"));
        QTest::mouseClick(button->label(), Qt::LeftButton);
        process_events();
        auto dialogs = t.app->findChildren<TrackChooserDialog*>();
        return dialogs.isEmpty() ? nullptr : dialogs.last();
    };
    auto open_form = [&](TrackChooserDialog* chooser) {
        chooser_list(chooser)->selectRow(chooser_model(chooser)->row_of(id));
        process_events();
        chooser->open_in_form();
        process_events();
        return t.app->page<TrackFormPage>();
    };

    // Heard at +6 %: 128.0 BPM and A minor at 0 %.
    analysed(128.0 * 1.06, heard("Bb minor", "Db major", 0.55), 6.0);
    QPointer<TrackChooserDialog> chooser = open_chooser();
    ASSERT_NE(chooser, nullptr);
    auto* key = chooser->findChild<QCheckBox*>("chooser_key");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->text(), "Key: A minor");
    EXPECT_TRUE(key->isChecked());
    EXPECT_EQ(chooser->chosen_tempo_text(), "128.0");
    TrackFormPage* form = open_form(chooser);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->entries.at("bpm")->text(), "128.0");
    EXPECT_EQ(form->key_entry()->text(), "A minor");
    EXPECT_EQ(tracks.key(id), key_of("8B").code());  // nothing saved yet
    QTest::mouseClick(form->findChild<QFrame*>("form_save"), Qt::LeftButton);
    process_events();
    EXPECT_EQ(tracks.key(id), key_of("A minor").code());
    EXPECT_EQ(tracks.track(id)->bpm, 128.0);

    // Unchecked: the tempo goes in, the stored key stays in the field.
    t.app->show_analyzer();
    process_events();
    analysed(124.0, heard("F# minor", "A major", 0.9), 0.0);
    chooser = open_chooser();
    ASSERT_NE(chooser, nullptr);
    chooser->findChild<QCheckBox*>("chooser_key")->setChecked(false);
    EXPECT_EQ(chooser->chosen_key(), std::nullopt);
    form = open_form(chooser);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->entries.at("bpm")->text(), "124.0");
    EXPECT_EQ(form->key_entry()->text(), "A minor");

    // Without a key there is nothing to check.
    t.app->show_analyzer();
    process_events();
    analysed(126.0, no_key(key_engine::NoKey::NoTonalContent), 0.0);
    chooser = open_chooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->findChild<QCheckBox*>("chooser_key"), nullptr);
    form = open_form(chooser);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->entries.at("bpm")->text(), "126.0");
    EXPECT_EQ(form->key_entry()->text(), "A minor");
}
