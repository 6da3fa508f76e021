// Renders each of the five pages of an empty collection and the help window of each to
// PNG files, for looking at every page and help text in each theme and language.
//
//   QT_QPA_PLATFORM=offscreen pages_snapshot --out=DIR [--theme=light] [--language=hu]
//       [--width=1170] [--height=760]
//
// Writes DIR/page_<name>.png and DIR/help_<name>.png for library, add, vinyl, analyzer
// and settings.

#include "app/app_environment.h"
#include "app/vinyl_app.h"
#include "support/snapshot_app.h"
#include "support/snapshot_tool.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <string>

using snapshot_tool::option;

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);

    const std::filesystem::path out = snapshot_tool::output_dir(argc, argv);

    QTemporaryDir home;
    const AppEnvironment env = snapshot_tool::app_environment(home, argc, argv);
    VinylApp app(env);
    app.resize(std::atoi(option(argc, argv, "width", "1170").c_str()),
               std::atoi(option(argc, argv, "height", "760").c_str()));
    app.show();
    snapshot_tool::settle();

    for (const char* page : {"library", "add", "vinyl", "analyzer", "settings"}) {
        const std::string name = page;
        if (name == "library")
            app.show_library();
        else if (name == "add")
            app.show_add();
        else if (name == "vinyl")
            app.show_add_vinyl();
        else if (name == "analyzer")
            app.show_analyzer();
        else
            app.show_settings();
        snapshot_tool::settle(300);
        if (!snapshot_tool::save_png(app, (out / ("page_" + name + ".png")).string()))
            return 1;

        app.show_help(QString::fromLatin1(page));
        snapshot_tool::settle();
        QWidget* help = app.findChild<QWidget*>("help_window");
        if (!help) {
            std::fprintf(stderr, "no help window for %s\n", page);
            return 1;
        }
        if (!snapshot_tool::save_png(*help, (out / ("help_" + name + ".png")).string()))
            return 1;
        help->close();
        snapshot_tool::settle();
    }
    return 0;
}
