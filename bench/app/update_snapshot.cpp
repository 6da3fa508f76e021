// Renders the window with the update offer panel, and with the status panel shown
// while an update is prepared, to PNG files, for looking at both panels in each
// theme and language.
//
//   QT_QPA_PLATFORM=offscreen update_snapshot --out=offer.png [--status=status.png]
//       [--theme=light] [--language=hu] [--version=1.0.3] [--notes=TEXT]

#include "app/app_environment.h"
#include "app/update_controller.h"
#include "app/vinyl_app.h"
#include "library/silent_dialogs.h"
#include "support/snapshot_app.h"
#include "support/snapshot_tool.h"
#include "updates/update_manifest.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using snapshot_tool::option;

namespace {

bool save(QWidget& window, const std::string& path)
{
    snapshot_tool::settle();
    return snapshot_tool::save_png(window, path);
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);

    QTemporaryDir home;
    const AppEnvironment env = snapshot_tool::app_environment(home, argc, argv);

    VinylApp app(env);
    app.resize(1170, 760);
    app.show();
    app.show_settings();
    snapshot_tool::settle();

    UpdateManifest manifest;
    manifest.version = option(argc, argv, "version", "1.0.3");
    manifest.download_url = "https://updates.morvel.app/download";
    manifest.release_notes = option(argc, argv, "notes",
                                    "Faster library search on very large collections.\nTempo estimates you can "
                                    "trust from every build.\nFixes for the Discogs barcode lookup.");
    app.updates().show_update_offer(manifest);
    if (!save(app, option(argc, argv, "out", "offer.png")))
        return 1;
    const std::string status = option(argc, argv, "status", "");
    if (!status.empty()) {
        app.updates().update_status_toast(app.services().tr("Downloading and verifying update…"));
        if (!save(app, status))
            return 1;
    }
    return 0;
}
