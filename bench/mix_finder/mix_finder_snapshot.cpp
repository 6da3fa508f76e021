// Renders the mix finder window over a small varied library to PNG files, for looking
// at it in each theme and language: opened for a stored record (a mixed list: compatible,
// between keys, no match, half tempo, tempo only, out of the deck's range), and opened from
// the analyzer after a measurement at +2 % (the analyzer page with its button, and the window).
//
//   QT_QPA_PLATFORM=offscreen mix_finder_snapshot --out=DIR [--theme=light] [--language=hu]

#include "analysis/analysis_run.h"
#include "analysis/bpm_engine.h"
#include "app/action_button.h"
#include "app/app_environment.h"
#include "app/vinyl_app.h"
#include "pages/analyzer/analyzer_page.h"
#include "pages/mix_finder/mix_finder_window.h"
#include "store/track_store.h"
#include "support/snapshot_app.h"
#include "support/snapshot_tool.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdlib>
#include <string>

using snapshot_tool::option;

namespace {

struct Row {
    const char* artist;
    const char* title;
    const char* album;
    const char* side;
    double bpm;  // 0: none
    int key;     // -1: none
    const char* genre;
    const char* location;
};

const Row ROWS[] = {
    {"Lena Voss", "Afterglow", "Night Transit", "A1", 124.0, 7, "Deep House", "Crate 3 · slot 14"},
    {"Marco Ferri", "Low Sun", "Low Sun EP", "B2", 124.5, 7, "Deep House", ""},
    {"Kasa Ono", "Paper Lanterns", "Drift", "A2", 123.0, 8, "House", "Crate 1 · slot 2"},
    {"The Lowlands", "Nine Bridges", "Nine Bridges", "B1", 125.0, 6, "House", ""},
    {"Aiko Brandt", "Glasshouse (Dub)", "Glasshouse", "A1", 62.0, 19, "Downtempo", "Shelf B"},
    {"Rio Almada", "Second Wind", "Solstice", "C1", 126.0, 20, "Tech House", ""},
    {"Dune Theory", "Parallel", "Parallel / Drift", "A", 120.0, 9, "Tech House", ""},
    {"Nadia Kern", "Ember Walk", "Ember", "B", 127.5, 7, "Deep House", ""},
    {"Okon", "Red Clay", "Red Clay", "A1", 128.0, 2, "Afro House", ""},
    {"Sal Moretti", "Untitled 4", "White Label", "B1", 124.0, -1, "House", "Crate 2"},
    {"Petra Lind", "Slow Motion", "Sleepers", "A2", 248.0, 18, "Drum & Bass", ""},
    {"Kofi Mensah", "Harmattan", "Harmattan", "A", 140.0, 7, "Techno", ""},
    {"Vera Olsen", "Longest Night", "Longest Night", "B", 108.0, 7, "Downtempo", ""},
    {"Jun Ito", "Coastline", "Coastline", "A1", 0.0, 7, "House", ""},
};

ActionButton* button(QWidget* root, const char* name)
{
    return dynamic_cast<ActionButton*>(root->findChild<QFrame*>(name));
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    const std::string out = option(argc, argv, "out", ".");
    const std::string suffix = snapshot_tool::file_suffix(argc, argv);

    QTemporaryDir home;
    const AppEnvironment env = snapshot_tool::app_environment(home, argc, argv);
    VinylApp app(env);
    snapshot_tool::show_window(app);

    TrackStore store = app.services().collection().tracks();
    std::int64_t current = 0;
    {
        Track playing;
        playing.artist = "Lena Voss";
        playing.title = "Night Transit";
        playing.album = "Night Transit";
        playing.bpm = 124.0;
        playing.side = "A2";
        playing.genre = "Deep House";
        playing.rpm = "33⅓";
        playing.key = 7;
        current = store.insert(playing);
    }
    for (const Row& r : ROWS) {
        Track t;
        t.artist = r.artist;
        t.title = r.title;
        t.album = r.album;
        t.side = r.side;
        if (r.bpm > 0)
            t.bpm = r.bpm;
        if (r.key >= 0)
            t.key = r.key;
        t.genre = r.genre;
        t.rpm = "33⅓";
        const std::int64_t id = store.insert(t);
        if (*r.location) {
            SQLite::Statement q(*app.services().collection().connection_for_tests(),
                                "UPDATE tracks SET location = ? WHERE id = ?");
            q.bind(1, r.location);
            q.bind(2, static_cast<int64_t>(id));
            q.exec();
        }
    }
    app.reload_library();
    snapshot_tool::settle();

    app.show_mix_finder(current);
    snapshot_tool::settle(100);
    if (auto* window = app.mix_finder_window()) {
        dynamic_cast<MixFinderWindow*>(window)->set_pitch(1.0);
        snapshot_tool::settle(100);
        if (!snapshot_tool::save_png(*window, out + "/mix-finder" + suffix + ".png"))
            return 1;
        // The end of the list: the caption and the records out of the deck's range.
        if (auto* list = window->findChild<QTableView*>("mix_list")) {
            list->scrollToBottom();
            snapshot_tool::settle(50);
            if (!snapshot_tool::save_png(*window, out + "/mix-finder-end" + suffix + ".png"))
                return 1;
        }
        window->close();
    }
    snapshot_tool::settle();

    // From the analyzer: 126.5 BPM as heard at +2 %, in A minor.
    app.show_analyzer();
    snapshot_tool::settle();
    AnalysisOutcome outcome;
    outcome.value = 126.5;
    outcome.deck = "1-2";
    outcome.pitch_percent = 2.0;
    outcome.details = bpm_engine::TempoResult(126.5, "Enhanced estimator", 0.9, "verify by ear", std::nullopt);
    key_engine::KeyEstimate key;
    key.key = musical_key::MusicalKey::from_code(7);
    key.runner_up = musical_key::MusicalKey::from_code(19);
    key.confidence = 0.82;
    outcome.key = key;
    app.finish_analysis(outcome);
    snapshot_tool::settle(100);
    if (!snapshot_tool::save_png(app, out + "/analyzer" + suffix + ".png"))
        return 1;
    // The button pressed as the pointer presses it.
    if (ActionButton* find = button(app.page<AnalyzerPage>(), "analyzer_find_mixes")) {
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, find->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(find, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, find->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(find, &release);
    }
    snapshot_tool::settle(100);
    if (auto* window = app.mix_finder_window())
        if (!snapshot_tool::save_png(*window, out + "/mix-finder-analyzer" + suffix + ".png"))
            return 1;
    return 0;
}
