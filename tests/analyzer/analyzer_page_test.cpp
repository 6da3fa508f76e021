// The analyzer page over the real PortAudio layer, capturing from virtual ALSA devices
// that play WAV files the tests write (tests/support/virtual_audio.h).

#include "analysis/analysis_run.h"
#include "analysis/audio_input.h"
#include "analysis/bpm_engine.h"
#include "analyzer/chooser_support.h"
#include "app/action_button.h"
#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "pages/analyzer/analyzer_page.h"
#include "pages/analyzer/track_chooser_dialog.h"
#include "pages/track_form/track_form_page.h"
#include "support/test_app.h"
#include "support/virtual_audio.h"

#include "analysis/chords.h"
#include "analysis/signals.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

namespace {

// Reads the text colour from the label's palette, the WindowText role, so a test can compare the
// state of a line with the colors constants (MUTED, TEXT, RED) without rendering anything.
QColor colour_of(const QWidget* label)
{
    return label->palette().color(QPalette::WindowText);
}

// A paced device at 40 times real time: a 20-second recording takes half a second and
// the meter reads about a hundred blocks a second.
constexpr int SPEED = 40;

class AnalyzerPageTest : public ::testing::Test {
protected:
    // Devices in this order, all behind `gate`; PortAudio reads the configuration when
    // the page lists them.
    void use_devices(std::vector<virtual_audio::Device> devices)
    {
        for (auto& d : devices) {
            d.pace = true;
            d.speed = SPEED;
            d.loop = true;
            d.gate = gate.file();
        }
        virtual_audio::install(virtual_audio::write_config(folder.path() / "asound.conf", devices));
    }
    // "Mono test mic" and "Traktor Z2 test" (music on 3-4 only).
    void standard(const std::vector<float>& music)
    {
        use_devices(virtual_audio::standard_devices(folder.path(), music));
    }
    AnalyzerPage* open_page()
    {
        t.env.audio_backend = backend;
        if (!t.app)
            t.start();
        t.app->show_analyzer();
        process_events();
        return t.app->page<AnalyzerPage>();
    }
    AnalyzerPage* page() { return t.app->page<AnalyzerPage>(); }
    void start() { QTest::mouseClick(page()->findChild<QFrame*>("analyzer_start"), Qt::LeftButton); }
    bool finished() { return !t.app->states().analyzer.analysis_busy; }

    TempDir folder;
    // Closed before a click on "Start Analysis", it holds the recording (and leaves the
    // running meter alone) until the test opens it. A held read waits for the test.
    virtual_audio::Gate gate{folder.path() / "gate"};
    std::shared_ptr<AudioBackend> backend =
        make_portaudio_backend(std::chrono::milliseconds(700), std::chrono::minutes(2));
    TestApp t;
};

// At 120 BPM the clicks fall half a second apart, so the default 25 seconds hold about 50 of them.
// The default outlasts the 20 seconds the page records. Tests that never get as far as recording
// pass 2 or 4 seconds to keep their files small.
std::vector<float> music_120(double seconds = 25.0)
{
    return test_signals::click_track(120.0, seconds, 11025);
}

}  // namespace

TEST_F(AnalyzerPageTest, TheMixerIsPreferredAndNextInputCycles)
{
    standard(music_120(2.0));
    AnalyzerPage* p = open_page();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->findChild<QLineEdit*>("audio_device")->text(), "Traktor Z2 test (4 ch)");
    QStringList seen{p->findChild<QLineEdit*>("audio_device")->text()};
    for (std::size_t i = 0; i < p->audio_devices.size(); ++i) {
        QTest::mouseClick(p->findChild<QFrame*>("analyzer_next_input"), Qt::LeftButton);
        process_events();
        seen << p->findChild<QLineEdit*>("audio_device")->text();
    }
    EXPECT_TRUE(seen.contains("Mono test mic (1 ch)"));
    EXPECT_EQ(seen.last(), "Traktor Z2 test (4 ch)");  // round the list and back
}

TEST_F(AnalyzerPageTest, TheMeterShowsTheActivePair)
{
    standard(music_120(4.0));
    AnalyzerPage* p = open_page();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(wait_until([&] { return p->findChild<QLabel*>("meter_caption")->text().contains("Active input"); }))
        << p->findChild<QLabel*>("meter_caption")->text().toStdString();
    EXPECT_EQ(p->findChild<QLabel*>("meter_caption")->text(), QString::fromUtf8("INPUT SIGNAL · Active input: 3-4"));
    EXPECT_EQ(colour_of(p->findChild<QLabel*>("meter_caption")), palette_for("dark").MUTED);
    EXPECT_EQ(t.app->states().analyzer.detected_deck, QString("3-4"));
    EXPECT_EQ(p->findChild<QLabel*>("meter_value_1-2")->text(), "Silent");
    EXPECT_EQ(p->findChild<QLabel*>("meter_value_5-6")->text(), "Silent");
    EXPECT_TRUE(p->findChild<QLabel*>("meter_value_3-4")->text().endsWith(" dB"));
    EXPECT_GT(p->findChild<MeterCanvas*>("meter_canvas_3-4")->row().red_end, 0.0);

    // Leaving the page stops the meter; its later updates change nothing.
    auto flag = t.app->services().meter_stop();
    t.app->show_library();
    process_events();
    EXPECT_TRUE(flag.stop_requested());
}

TEST_F(AnalyzerPageTest, AOneChannelDeviceHasNoPairs)
{
    standard(music_120(2.0));
    AnalyzerPage* p = open_page();
    ASSERT_NE(p, nullptr);
    while (p->findChild<QLineEdit*>("audio_device")->text() != "Mono test mic (1 ch)") {
        p->next_audio_device();
        process_events();
    }
    EXPECT_EQ(p->findChild<QLabel*>("meter_caption")->text(), QString::fromUtf8("INPUT SIGNAL · No stereo input pairs available"));
    EXPECT_EQ(colour_of(p->findChild<QLabel*>("meter_caption")), palette_for("dark").RED);

    // "1-2" is missing on this device; with Auto there is no pair at all.
    p->findChild<SegmentedOptions*>("analyzer_deck")->choose("1-2");
    start();
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].title, "Channel unavailable");
    EXPECT_EQ(t.dialogs->calls[0].text,
              "Input pair 1-2 is unavailable on this device. Choose Auto or an available pair.");
    p->findChild<SegmentedOptions*>("analyzer_deck")->choose("Auto");
    start();
    ASSERT_EQ(t.dialogs->calls.size(), 2u);
    EXPECT_EQ(t.dialogs->calls[1].text, "This interface has no stereo input pair.");
    EXPECT_FALSE(t.app->states().analyzer.analysis_busy);
}

TEST_F(AnalyzerPageTest, AutoAnalysesThePairWithTheMusic)
{
    standard(music_120());
    AnalyzerPage* p = open_page();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->findChild<QLineEdit*>("audio_device")->text(), "Traktor Z2 test (4 ch)");
    start();
    EXPECT_TRUE(t.app->states().analyzer.analysis_busy);
    EXPECT_EQ(p->findChild<QLabel*>("analyzer_status")->text(), QString::fromUtf8("Recording 20 seconds from Traktor Z2 test (Auto)…"));
    EXPECT_EQ(p->findChild<QLabel*>("analyzer_value")->text(), QString::fromUtf8("…"));
    start();  // a second click while recording does nothing
    ASSERT_TRUE(wait_until([&] { return finished(); }));
    process_events();
    EXPECT_TRUE(t.dialogs->calls.empty());
    EXPECT_EQ(p->findChild<QLabel*>("analyzer_status")->text(),
              QString::fromUtf8("Input 3-4 · Original estimator · Demo estimate; verify independently."));
    EXPECT_EQ(colour_of(p->findChild<QLabel*>("analyzer_status")), palette_for("dark").TEXT);
    ASSERT_TRUE(t.app->states().analyzer.analysis_bpm.has_value());
    EXPECT_NEAR(*t.app->states().analyzer.analysis_bpm, 120.0, 1.5);
    EXPECT_EQ(p->findChild<QLabel*>("analyzer_value")->text(), QString::number(*t.app->states().analyzer.analysis_bpm, 'f', 1));
    EXPECT_EQ(p->findChild<QLabel*>("engine_label")->text(), "Last analysis: Original estimator");
    EXPECT_TRUE(p->findChild<QLabel*>("genre_verdict")->text().startsWith("UNKNOWN · "));
    // The meter is back on the device.
    EXPECT_FALSE(t.app->services().meter_stop().stop_requested());
}

// Every line the page composes during a run is a whole Hungarian sentence in Hungarian.
TEST_F(AnalyzerPageTest, InHungarianTheRunsStatusesAreHungarian)
{
    standard(music_120());
    t.write_settings(R"({"language": "hu", "theme": "dark"})");
    AnalyzerPage* p = open_page();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->findChild<QLabel*>("analyzer_status")->text(),
              QString::fromUtf8("Kész · Csatlakoztasd a keverőpultot vagy a hangkártyát, és válaszd ki a bemeneti "
                                "eszközét."));
    EXPECT_EQ(p->findChild<QLabel*>("genre_range")->text(), QString::fromUtf8("Ismeretlen / egyéb  ·  Nincs rögzített tartomány"));
    start();
    EXPECT_EQ(p->findChild<QLabel*>("analyzer_status")->text(),
              QString::fromUtf8("Felvétel 20 másodpercig innen: Traktor Z2 test (Automatikus)…"));
    ASSERT_TRUE(wait_until([&] { return finished(); }));
    process_events();
    EXPECT_EQ(p->findChild<QLabel*>("analyzer_status")->text(),
              QString::fromUtf8("Bemenet 3-4 · Original becslő · Demóbecslés; ellenőrizd más módszerrel is."));
    EXPECT_EQ(p->findChild<QLabel*>("engine_label")->text(), QString::fromUtf8("Legutóbbi elemzés: Original becslő"));
    EXPECT_EQ(p->findChild<QLabel*>("genre_verdict")->text(),
              QString::fromUtf8("ISMERETLEN · %1 BPM · Nincs műfaji megkötés. Vesd össze a hanggal és a pontos "
                                "felvétellel.")
                  .arg(p->findChild<QLabel*>("analyzer_value")->text()));

    // A silent pair: the failure is one Hungarian sentence with the pair and its level.
    p->findChild<SegmentedOptions*>("analyzer_deck")->choose("1-2");
    start();
    ASSERT_TRUE(wait_until([&] { return finished(); }));
    process_events();
    EXPECT_EQ(p->findChild<QLabel*>("analyzer_status")->text(),
              QString::fromUtf8("Sikertelen elemzés: Nincs használható jel a(z) 1-2 bemeneten (-200.0 dB). Próbáld "
                                "az Automatikus beállítást vagy egy másik bemenetet."));
}

TEST_F(AnalyzerPageTest, TheEnhancedEngineIsOfferedAndUsed)
{
    standard(music_120());
    AnalyzerPage* p = open_page();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->findChild<SegmentedOptions*>("analyzer_engine")->segment("Enhanced"), nullptr);
    QTest::mouseClick(p->findChild<SegmentedOptions*>("analyzer_engine")->segment("Enhanced"), Qt::LeftButton);
    EXPECT_EQ(t.app->states().analyzer.bpm_engine_choice, "Enhanced");
    start();
    ASSERT_TRUE(wait_until([&] { return finished(); }));
    process_events();
    EXPECT_TRUE(p->findChild<QLabel*>("analyzer_status")->text().startsWith(QString::fromUtf8("Input 3-4 · Enhanced estimator · ")))
        << p->findChild<QLabel*>("analyzer_status")->text().toStdString();
    EXPECT_NEAR(t.app->states().analyzer.analysis_bpm.value_or(0.0), 120.0, 1.5);
    EXPECT_TRUE(p->findChild<QLabel*>("engine_label")->text().startsWith(QString::fromUtf8("Last analysis: Enhanced estimator · Beat confidence ")));
    // The choice outlives the page.
    t.app->show_analyzer();
    process_events();
    EXPECT_EQ(t.app->page<AnalyzerPage>()->findChild<SegmentedOptions*>("analyzer_engine")->value(), "Enhanced");
}

TEST_F(AnalyzerPageTest, ASilentPairFailsWithItsLevel)
{
    standard(music_120());
    AnalyzerPage* p = open_page();
    ASSERT_NE(p, nullptr);
    t.app->states().analyzer.analysis_bpm = 128.0;  // an earlier result is forgotten by a failure
    p->findChild<SegmentedOptions*>("analyzer_deck")->choose("1-2");
    start();
    ASSERT_TRUE(wait_until([&] { return finished(); }));
    process_events();
    EXPECT_EQ(p->findChild<QLabel*>("analyzer_status")->text(),
              "Analysis failed: No usable signal on input 1-2 (-200.0 dB). Try Auto or another input.");
    EXPECT_EQ(colour_of(p->findChild<QLabel*>("analyzer_status")), palette_for("dark").RED);
    EXPECT_EQ(p->findChild<QLabel*>("analyzer_value")->text(), QString::fromUtf8("—"));
    EXPECT_FALSE(t.app->states().analyzer.analysis_bpm.has_value());
    EXPECT_EQ(p->findChild<QLabel*>("genre_verdict")->text(), "Run analysis to check the selected genre range.");
    EXPECT_FALSE(t.app->services().meter_stop().stop_requested());
}

TEST_F(AnalyzerPageTest, APairTheDeviceLacksIsRefusedBeforeRecording)
{
    standard(music_120(2.0));
    AnalyzerPage* p = open_page();
    ASSERT_NE(p, nullptr);
    p->findChild<SegmentedOptions*>("analyzer_deck")->choose("7-8");
    start();
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].kind, ScriptedDialogs::Kind::Error);
    EXPECT_EQ(t.dialogs->calls[0].text,
              "Input pair 7-8 is unavailable on this device. Choose Auto or an available pair.");
    EXPECT_FALSE(t.app->states().analyzer.analysis_busy);
}

TEST_F(AnalyzerPageTest, EssentiaMissingIsAWarning)
{
    if (bpm_engine::advanced_engine_available())
        GTEST_SKIP() << "this build includes Essentia";
    standard(music_120(2.0));
    t.write_settings(R"({"language": "hu", "theme": "dark"})");
    AnalyzerPage* p = open_page();
    ASSERT_NE(p, nullptr);
    QTest::mouseClick(p->findChild<SegmentedOptions*>("analyzer_engine")->segment("Essentia"), Qt::LeftButton);
    start();
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].kind, ScriptedDialogs::Kind::Warning);
    EXPECT_EQ(t.dialogs->calls[0].title, QString::fromUtf8("BPM-elemző"));
    EXPECT_EQ(t.dialogs->calls[0].text,
              QString::fromUtf8("Az Essentia ebben az alkalmazásverzióban nem érhető el. Válaszd az Original módszert."));
    EXPECT_FALSE(t.app->states().analyzer.analysis_busy);
    EXPECT_EQ(p->findChild<LocalizedLabel*>("engine_label")->text(),
              QString::fromUtf8("Fent válaszd ki az Original, az Enhanced vagy az Essentia módszert. Az eredmények becslések."));
}

TEST_F(AnalyzerPageTest, AnOutcomeAfterLeavingThePageIsDropped)
{
    standard(music_120());
    AnalyzerPage* p = open_page();
    ASSERT_NE(p, nullptr);
    gate.close();
    start();
    t.app->show_library();
    process_events();
    gate.open();  // the recording ends only now
    ASSERT_TRUE(wait_until([&] { return finished(); }));
    process_events();
    EXPECT_FALSE(t.app->states().analyzer.analysis_bpm.has_value());  // nothing shown, nothing kept
    EXPECT_TRUE(t.app->services().meter_stop().stop_requested());              // and no meter started
}

TEST_F(AnalyzerPageTest, ReturningBeforeTheOutcomeShowsItOnTheNewPage)
{
    standard(music_120());
    AnalyzerPage* p = open_page();
    ASSERT_NE(p, nullptr);
    gate.close();
    start();
    t.app->show_library();
    t.app->show_analyzer();
    process_events();
    AnalyzerPage* again = page();
    ASSERT_NE(again, p);
    EXPECT_TRUE(t.app->states().analyzer.analysis_busy);
    EXPECT_TRUE(t.app->services().meter_stop().stop_requested());  // no meter while the recording runs
    gate.open();  // the recording ends only now
    ASSERT_TRUE(wait_until([&] { return finished(); }));
    process_events();
    EXPECT_TRUE(again->findChild<QLabel*>("analyzer_status")->text().startsWith(QString::fromUtf8("Input 3-4 · Original estimator")));
    EXPECT_FALSE(t.app->services().meter_stop().stop_requested());
}

TEST_F(AnalyzerPageTest, ANewAnalysisClosesTheChooserOfTheResultItReplaces)
{
    standard(music_120());
    ASSERT_NE(open_page(), nullptr);
    SQLite::Database& db = *t.app->services().collection().connection_for_tests();
    db.exec("INSERT INTO tracks (artist, title, album, bpm, side, genre, rpm, notes) "
            "VALUES ('Sam', 'Groove', 'Album', NULL, 'A1', 'House', '45', '')");
    const std::int64_t id = db.getLastInsertRowid();
    auto press_use = [&] {
        QTest::mouseClick(dynamic_cast<ActionButton*>(page()->findChild<QFrame*>("analyzer_use_for_track"))->label(), Qt::LeftButton);
        process_events();
    };
    auto choosers = [&] {
        QList<TrackChooserDialog*> open;
        for (TrackChooserDialog* d : t.app->findChildren<TrackChooserDialog*>())
            if (d->isVisible())
                open << d;
        return open;
    };

    // An earlier result of 128.0 as its thread posts it, and its chooser.
    AnalysisOutcome earlier;
    earlier.value = 128.0;
    earlier.deck = "3-4";
    t.app->finish_analysis(earlier);
    process_events();
    press_use();
    ASSERT_EQ(choosers().size(), 1);
    QPointer<TrackChooserDialog> stale = choosers().first();
    EXPECT_EQ(stale->choices.values[tempo_choice::Measured], 128.0);

    // Starting the next analysis closes it at once, before anything is recorded.
    gate.close();
    start();
    process_events();
    EXPECT_TRUE(t.app->states().analyzer.analysis_busy);
    EXPECT_TRUE(stale.isNull() || !stale->isVisible());
    EXPECT_TRUE(choosers().isEmpty());
    gate.open();
    ASSERT_TRUE(wait_until([&] { return finished(); }));
    process_events();
    const QString shown = page()->findChild<QLabel*>("analyzer_value")->text();
    ASSERT_NE(shown, "128.0");

    // Pressed twice, "Use for a track…" shows one chooser, with the tempo the page shows,
    // and that is what the form gets.
    press_use();
    press_use();
    ASSERT_EQ(choosers().size(), 1);
    TrackChooserDialog* chooser = choosers().first();
    EXPECT_EQ(chooser->chosen_tempo_text(), shown);
    chooser_list(chooser)->selectRow(chooser_model(chooser)->row_of(id));
    process_events();
    chooser->open_in_form();
    process_events();
    auto* form = t.app->page<TrackFormPage>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->entries.at("bpm")->text(), shown);
    EXPECT_TRUE(choosers().isEmpty());
}

// A record in A minor at 120 BPM played with the fader at +6 %: the run measures both from
// the one recording, and the result takes them back to 0 % with the pitch set when the
// analysis started, whatever the field says by the time the result comes.
TEST_F(AnalyzerPageTest, TheResultUsesThePitchSetWhenTheAnalysisStarted)
{
    using test_chords::triad;
    std::vector<float> music = music_120();
    const auto chords = test_chords::progression({triad(57, true), triad(62, true), triad(64, false), triad(57, true)},
                                                 2.0, 25.0, 11025);
    for (std::size_t i = 0; i < music.size() && i < chords.size(); ++i)
        music[i] += 0.4f * chords[i];
    standard(music);
    AnalyzerPage* p = open_page();
    ASSERT_NE(p, nullptr);
    auto* pitch = p->findChild<QDoubleSpinBox*>("analyzer_pitch");
    pitch->selectAll();
    QTest::keyClicks(pitch, "+6");  // typed, not confirmed: in force at the start all the same
    gate.close();
    start();
    EXPECT_EQ(p->findChild<QLabel*>("analyzer_key")->text(), QString::fromUtf8("…"));
    pitch->setValue(-3.0);  // while recording: for the next analysis
    gate.open();
    ASSERT_TRUE(wait_until([&] { return finished(); }));
    process_events();
    const AnalyzerState& state = t.app->states().analyzer;
    EXPECT_EQ(state.analysis_pitch, 6.0);
    EXPECT_EQ(state.analyzer_pitch, -3.0);
    ASSERT_TRUE(state.analysis_bpm);
    EXPECT_NEAR(*state.analysis_bpm, 120.0 / 1.06, 1.5);
    ASSERT_TRUE(state.analysis_key && state.analysis_key->key);
    EXPECT_EQ(musical_key::name(*state.analysis_key->key), "A minor");  // as heard
    EXPECT_EQ(p->findChild<QLabel*>("analyzer_key")->text(), "G# minor");  // at 0 %
    EXPECT_TRUE(p->findChild<QLabel*>("analyzer_pitch_note")->text().startsWith(
        QString::fromUtf8("At 0 % pitch · as heard at +6.0 %: ")));
    EXPECT_TRUE(p->findChild<QLabel*>("analyzer_pitch_note")->text().endsWith(", A minor"));
}

TEST_F(AnalyzerPageTest, ADeviceThatVanishesIsReportedAsStoppedOrDisconnected)
{
    const auto wav = folder.path() / "4ch.wav";
    const auto music = music_120();
    const std::vector<float> silence(music.size(), 0.0f);
    virtual_audio::write_wav(wav, virtual_audio::interleave({silence, silence, music, music}), 4, 11025);
    virtual_audio::Device z2("Vanishing Z2", wav);
    z2.fail_after = 11025 * 5;
    z2.accept_restart = true;  // as behind a sound server, where PortAudio calls it an overflow
    use_devices({z2});
    AnalyzerPage* p = open_page();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->findChild<QLineEdit*>("audio_device")->text(), "Vanishing Z2 (4 ch)");
    // The meter reads the device to its end first; the device then fails every read.
    ASSERT_TRUE(wait_until([&] { return p->findChild<QLabel*>("meter_caption")->text().startsWith("Input meter unavailable: "); }))
        << p->findChild<QLabel*>("meter_caption")->text().toStdString();
    EXPECT_EQ(p->findChild<QLabel*>("meter_caption")->text(), "Input meter unavailable: Vanishing Z2 stopped delivering audio or was disconnected.");
    start();
    ASSERT_TRUE(wait_until([&] { return finished(); }));
    process_events();
    EXPECT_EQ(p->findChild<QLabel*>("analyzer_status")->text(), "Analysis failed: Vanishing Z2 stopped delivering audio or was disconnected.");
    EXPECT_EQ(p->findChild<QLabel*>("analyzer_value")->text(), QString::fromUtf8("—"));
    // The page stays usable: another device list, another try.
    QTest::mouseClick(p->findChild<QFrame*>("analyzer_refresh"), Qt::LeftButton);
    process_events();
    EXPECT_EQ(p->findChild<QLineEdit*>("audio_device")->text(), "Vanishing Z2 (4 ch)");
}

TEST_F(AnalyzerPageTest, WithoutAnAudioLayerThePageExplainsIt)
{
    backend = nullptr;
    AnalyzerPage* p = open_page();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->findChild<QLineEdit*>("audio_device")->text().contains("PortAudio"));
    EXPECT_TRUE(p->findChild<QLabel*>("analyzer_status")->text().startsWith("Audio setup: "));
    EXPECT_EQ(colour_of(p->findChild<QLabel*>("analyzer_status")), palette_for("dark").RED);
    start();
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].title, "BPM Analyzer");
    EXPECT_EQ(t.dialogs->calls[0].text, "Select an available audio input first.");

    // The field is no label: it is translated by the page, like the status.
    t.app->services().translator().set_language("hu");
    t.app->show_analyzer();
    process_events();
    p = page();
    EXPECT_EQ(p->findChild<QLineEdit*>("audio_device")->text(), QString::fromUtf8("A hangbemenet nem érhető el: ehhez a változathoz PortAudio "
                                                         "(libportaudio2) kell ALSA-val, és libsoxr"));
    EXPECT_EQ(p->findChild<QLabel*>("analyzer_status")->text(),
              QString::fromUtf8("Hangbeállítás: ebben a változatban nincs hangbemeneti réteg"));
}
