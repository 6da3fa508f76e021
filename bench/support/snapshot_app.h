#pragma once
// The environment of a snapshot tool that renders the whole application: a private
// home, silent dialogs, an update host that leads nowhere (the start-up check finds
// nothing), and the language and theme of "--language=" and "--theme=".

#include "app/app_environment.h"
#include "library/silent_dialogs.h"
#include "support/snapshot_tool.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <memory>

namespace snapshot_tool {

inline AppEnvironment app_environment(const QTemporaryDir& home, int argc, char** argv)
{
    AppEnvironment env;
    env.home_dir = home.path().toStdString();
    env.dialogs = std::make_shared<SilentDialogs>();
    env.update_host = "updates.invalid";
    const auto data_dir = env.resolved_data_dir();
    std::filesystem::create_directories(data_dir);
    std::ofstream(data_dir / "settings.json") << "{\"language\": \"" << option(argc, argv, "language", "en")
                                              << "\", \"theme\": \"" << option(argc, argv, "theme", "dark") << "\"}";
    return env;
}

}  // namespace snapshot_tool
