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
#include <set>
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

// The threads of this process when it was made. A worker thread posts its completion
// to the event loop and ends, so once every thread started since has ended, all they
// posted is in the queue: a test that waits for that sees what a late completion does,
// without guessing how long the worker takes.
class ThreadWatch {
public:
    ThreadWatch();
    // Lets the event loop run until every thread started since this watch was made has
    // ended (the cover pool's and the image library's pools, which stay, aside), then delivers what they
    // posted. False when that takes more than `ms` milliseconds.
    bool wait_for_new_threads(int ms = 15000) const;

private:
    std::set<std::string> before_;
};

// Whether every visible wrapped label inside `widget` is as tall as its text needs at
// the width it is drawn at and lies inside its parent, so that its last line shows.
::testing::AssertionResult wrapped_labels_show_every_line(const QWidget* widget);

// Whether every visible label inside `widget` is wide enough for each line of its text
// (for a label that wraps, for each word), so that no caption is cut at its edge.
::testing::AssertionResult labels_are_wide_enough_for_their_text(const QWidget* widget);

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
