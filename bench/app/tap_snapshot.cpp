// Renders the track form and the Add Vinyl page with their "Tap" tempo controls to
// PNG files, after four taps on the form and on one track row, with the keyboard focus
// on a Tap control, for looking at both pages in each theme and language.
//
//   QT_QPA_PLATFORM=offscreen tap_snapshot --out=DIR [--theme=light] [--language=hu] [--small]
//
// Writes DIR/track_form.png and DIR/add_vinyl.png.

#include "app/app_environment.h"
#include "app/tap_button.h"
#include "app/vinyl_app.h"
#include "pages/add_vinyl/add_vinyl_page.h"
#include "pages/track_form/track_form_page.h"
#include "support/snapshot_app.h"
#include "support/snapshot_tool.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

using snapshot_tool::option;

namespace {

// Four presses half a second apart (120 BPM) on the virtual clock.
void tap_four_times(TapButton* tap, TapTempo::Time& now)
{
    for (int i = 0; i < 4; ++i) {
        now += std::chrono::milliseconds(500);
        tap->press();
    }
    now += std::chrono::seconds(10);
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);

    QTemporaryDir home;
    AppEnvironment env = snapshot_tool::app_environment(home, argc, argv);
    auto now = std::make_shared<TapTempo::Time>(TapTempo::Time{} + std::chrono::hours(1));
    env.tap_clock = [now] { return *now; };
    const std::string out = option(argc, argv, "out", ".");

    VinylApp app(env);
    // "--small": the smallest window the application allows.
    if (snapshot_tool::flag(argc, argv, "small"))
        app.resize(app.minimumSize());
    else
        app.resize(1170, 760);
    app.show();
    app.activateWindow();

    app.show_add();
    snapshot_tool::settle();
    auto* form = app.page<TrackFormPage>();
    form->entries.at("artist")->setText("Larry Heard");
    form->entries.at("title")->setText("Can You Feel It");
    form->entries.at("album")->setText("Can You Feel It EP");
    auto* tap = form->findChild<TapButton*>("tap_button");
    tap_four_times(tap, *now);
    tap->setFocus();
    snapshot_tool::settle();
    if (!snapshot_tool::save_png(app, out + "/track_form.png"))
        return 1;

    app.show_add_vinyl();
    snapshot_tool::settle();
    auto* page = app.page<AddVinylPage>();
    page->findChild<QLineEdit*>("vinyl_artist")->setText("Larry Heard");
    page->findChild<QLineEdit*>("vinyl_album")->setText("Sceneries Not Songs");
    page->add_vinyl_track_row();
    const char* titles[] = {"Sceneries", "Pleasure Zone", "Ambience"};
    const QList<QLineEdit*> title_fields = page->findChildren<QLineEdit*>("vinyl_row_title");
    const QList<QLineEdit*> side_fields = page->findChildren<QLineEdit*>("vinyl_row_side");
    const QList<QWidget*> taps = page->findChildren<QWidget*>("tap_button");
    for (qsizetype i = 0; i < title_fields.size(); ++i) {
        title_fields[i]->setText(titles[i]);
        side_fields[i]->setText(QString("A%1").arg(i + 1));
    }
    page->findChildren<QLineEdit*>("vinyl_row_bpm")[1]->setText("118.5");
    tap_four_times(dynamic_cast<TapButton*>(taps[0]), *now);
    taps[2]->setFocus();
    snapshot_tool::settle();
    // The track rows, scrolled into view.
    if (auto* canvas = page->findChild<QScrollArea*>("vinyl_canvas"))
        canvas->ensureWidgetVisible(title_fields.back()->parentWidget(), 0, 80);
    snapshot_tool::settle();
    if (!snapshot_tool::save_png(app, out + "/add_vinyl.png"))
        return 1;
    return 0;
}
