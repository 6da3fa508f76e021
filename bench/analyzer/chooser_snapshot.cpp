// Renders the analyzer page after an analysis (with "Use for a track…" beside the
// result) and the track chooser it opens, over a small library with tracks with and
// without a tempo, to PNGs, for looking at both in each theme and language.
//
//   QT_QPA_PLATFORM=offscreen chooser_snapshot --out=DIR [--theme=light] [--language=hu]
//       [--genre=House] [--bpm=62.0] [--alternative=124.0] [--search=TEXT]
//       [--key="A minor" --runner-up="C major" --confidence=0.8 --tuning=0]  (the key as heard)
//       [--no-key=signal|tonal] [--pitch=0.0] (the pitch the analysis was made at)
//       [--width=1170] [--height=760] (the main window; its default size unless given)
//
// --bpm and --key are the values as heard at --pitch.
//
// Writes DIR/analyzer.png (the main window), DIR/chooser.png (the chooser with the
// first track chosen) and DIR/form.png (the track form it opened).

#include "analysis/analysis_run.h"
#include "analysis/musical_key.h"
#include "app/vinyl_app.h"
#include "pages/analyzer/analyzer_page.h"
#include "pages/analyzer/track_chooser_dialog.h"
#include "support/snapshot_app.h"
#include "support/snapshot_tool.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <string>

using snapshot_tool::option;
using snapshot_tool::settle;

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);

    QTemporaryDir home;
    const AppEnvironment env = snapshot_tool::app_environment(home, argc, argv);
    const std::filesystem::path out = option(argc, argv, "out", ".");
    std::filesystem::create_directories(out);

    VinylApp app(env);
    app.resize(std::atoi(option(argc, argv, "width", "1170").c_str()),
               std::atoi(option(argc, argv, "height", "760").c_str()));
    app.show();
    settle();

    struct Row {
        const char* artist;
        const char* title;
        const char* album;
        std::optional<double> bpm;
        const char* side;
    };
    const Row rows[] = {
        {"Larry Heard", "Can You Feel It", "Amnesia", 120.0, "A1"},
        {"Kerri Chandler", "Rain", "Atmosphere EP", std::nullopt, "B2"},
        {"Moodymann", "Shades Of Jae", "Silentintroduction", 118.5, "C1"},
        {"Theo Parrish", "Summertime Is Here (Extended Version With A Title Long Enough To Be Cut)", "First Floor",
         std::nullopt, "A"},
        {"Ron Trent", "Altered States", "Altered States", 124.0, "A1"},
        {"Jovonn", "Garage Shuffle", "Out Of The Dark", std::nullopt, "B1"},
        {"Marshall Jefferson", "Move Your Body", "The House Music Anthem", 122.0, "A"},
        {"Fingers Inc.", "Mystery Of Love", "Another Side", 116.0, "A3"},
    };
    for (const Row& r : rows) {
        Track track;
        track.artist = QString::fromUtf8(r.artist);
        track.title = QString::fromUtf8(r.title);
        track.album = QString::fromUtf8(r.album);
        track.bpm = r.bpm;
        track.side = QString::fromUtf8(r.side);
        track.genre = "House";
        track.rpm = "45";
        app.services().collection().tracks().insert(track);
    }

    app.show_analyzer();
    settle();
    AnalyzerPage* page = app.page<AnalyzerPage>();
    if (!page)
        return 1;
    page->analyzer_genre = QString::fromStdString(option(argc, argv, "genre", "House"));
    page->refresh_genre_status();
    const double bpm = std::atof(option(argc, argv, "bpm", "62.0").c_str());
    const std::string alternative = option(argc, argv, "alternative", "124.0");
    AnalysisOutcome outcome;
    outcome.value = bpm;
    outcome.deck = "1-2";
    outcome.details = bpm_engine::TempoResult(
        bpm, "Enhanced estimator", 0.82, "Check half/double-time and verify by ear.",
        alternative.empty() ? std::nullopt : std::optional<double>(std::atof(alternative.c_str())));
    const double pitch = std::atof(option(argc, argv, "pitch", "0").c_str());
    outcome.pitch_percent = pitch;
    if (auto* field = page->findChild<QDoubleSpinBox*>("analyzer_pitch"))
        field->setValue(pitch);
    const std::string key = option(argc, argv, "key", "");
    const std::string no_key = option(argc, argv, "no-key", "");
    if (!key.empty()) {
        key_engine::KeyEstimate estimate;
        estimate.key = musical_key::parse(key);
        estimate.runner_up = musical_key::parse(option(argc, argv, "runner-up", "C major"));
        estimate.confidence = std::atof(option(argc, argv, "confidence", "0.8").c_str());
        estimate.tuning_cents = std::atof(option(argc, argv, "tuning", "0").c_str());
        if (!estimate.key || !estimate.runner_up)
            return 2;
        outcome.key = estimate;
    } else if (!no_key.empty()) {
        key_engine::KeyEstimate estimate;
        estimate.no_key = no_key == "signal" ? key_engine::NoKey::NoSignal : key_engine::NoKey::NoTonalContent;
        outcome.key = estimate;
    }
    app.finish_analysis(outcome);
    settle();
    if (!snapshot_tool::save_png(app, (out / "analyzer.png").string()))
        return 1;

    page->open_track_chooser();
    settle();
    auto* chooser = app.findChildren<TrackChooserDialog*>().value(0);
    if (!chooser)
        return 1;
    chooser->findChild<QLineEdit*>("chooser_query")->setText(QString::fromStdString(option(argc, argv, "search", "")));
    chooser->findChild<QTableView*>("chooser_tracks")->selectRow(0);
    settle();
    if (!snapshot_tool::save_png(*chooser, (out / "chooser.png").string()))
        return 1;

    chooser->open_in_form();
    settle();
    return snapshot_tool::save_png(app, (out / "form.png").string()) ? 0 : 1;
}
