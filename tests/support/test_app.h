#pragma once
// Builds a VinylApp for a test: a temporary home with its own data directory,
// scripted dialogs, and no network peers unless the test maps them.

#include "app/app_environment.h"
#include "app/vinyl_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include "platform/url_opener.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TestApp {
    TempDir home;
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    AppEnvironment env;
    std::unique_ptr<VinylApp> app;

    TestApp();                        // environment only; call start() to build the window
    VinylApp& start();                // builds (and shows) the VinylApp
    std::filesystem::path data_dir() const { return env.resolved_data_dir(); }
    void write_settings(const std::string& text) const;
};

// Lets deferred deletions and queued calls run.
void process_events();

// Lets the event loop run until `done` holds or `ms` milliseconds pass.
bool wait_until(const std::function<bool()>& done, int ms = 15000);

// Whether every visible wrapped label inside `widget` is as tall as its text needs at
// the width it is drawn at and lies inside its parent, so that its last line shows.
::testing::AssertionResult wrapped_labels_show_every_line(const QWidget* widget);

// A browser that only notes the addresses it is asked to open.
class RecordingOpener : public UrlOpener {
public:
    std::vector<std::string> opened;
    bool open_url(const std::string& url) override
    {
        opened.push_back(url);
        return true;
    }
};
