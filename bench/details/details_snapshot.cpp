// Renders the details window of a track with a personal note and a linked release
// whose tracklist has headings, long and short titles, to a PNG, for looking at the
// window in each theme and language.
//
//   QT_QPA_PLATFORM=offscreen details_snapshot --out=details.png [--theme=light] [--language=hu]
//       [--note=609] (characters of note, ending in "LASTWORD") [--width=880] [--height=740]
//       [--scroll=N] (pixels the body is scrolled down)

#include "app/app_environment.h"
#include "app/vinyl_app.h"
#include "library/silent_dialogs.h"
#include "pages/details/track_details_window.h"
#include "support/snapshot_app.h"
#include "support/snapshot_tool.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <string>

using snapshot_tool::option;

namespace {

// `length` characters of words, ending in "LASTWORD".
QString note_of(int length)
{
    const QString end = " LASTWORD";
    QString note;
    const QStringList words = {"crate", "nine,", "warm-up", "set;", "plays", "well", "after", "the", "break", "and",
                               "before", "midnight."};
    for (int i = 0; note.size() + end.size() < length; ++i)
        note += (note.isEmpty() ? "" : " ") + words[i % words.size()];
    return (note.left(std::max<qsizetype>(0, length - end.size())) + end).right(length).trimmed();
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);

    QTemporaryDir home;
    const AppEnvironment env = snapshot_tool::app_environment(home, argc, argv);

    VinylApp app(env);
    snapshot_tool::show_window(app);

    Track track;
    track.artist = "Artist Name";
    track.title = "Second Track";
    track.album = "The Album";
    track.bpm = 124.0;
    track.side = "a2";
    track.genre = "House";
    track.rpm = "33⅓";
    track.notes = note_of(std::atoi(option(argc, argv, "note", "609").c_str()));
    const std::int64_t id = app.services().collection().tracks().insert(track);
    nlohmann::ordered_json release = {
        {"id", 42},
        {"title", "The Album"},
        {"year", 1999},
        {"country", "HU"},
        {"genres", {"Electronic"}},
        {"styles", {"House", "Deep House"}},
        {"tracklist",
         {{{"type_", "heading"}, {"position", ""}, {"title", "Side A"}},
          {{"position", "A1"}, {"title", "Short"}, {"duration", "4:05"}},
          {{"position", "A2"}, {"title", "Second Track"}, {"duration", "6:30"}},
          {{"position", "A3"},
           {"title", "A much longer title (Extended Club Mix featuring Somebody Else and a Remix by Another Name "
                     "Again)"},
           {"duration", "11:02"}},
          {{"type_", "heading"}, {"position", ""}, {"title", "Side B"}},
          {{"position", "B1"}, {"title", "Tiny"}},
          {{"position", "B2"}, {"title", "Closing"}, {"duration", "3:33"}}}},
    };
    app.services().collection().tracks().link_release(id, {42, release.dump()});

    app.show_track_details(id);
    snapshot_tool::settle();
    auto* window = app.findChildren<TrackDetailsWindow*>().value(0);
    if (!window)
        return 1;
    window->resize(std::atoi(option(argc, argv, "width", "880").c_str()),
                   std::atoi(option(argc, argv, "height", "740").c_str()));
    snapshot_tool::settle();
    window->findChild<QScrollArea*>("details_canvas")->verticalScrollBar()->setValue(std::atoi(option(argc, argv, "scroll", "0").c_str()));
    snapshot_tool::settle();
    return snapshot_tool::save_png(*window, option(argc, argv, "out", "details.png")) ? 0 : 1;
}
