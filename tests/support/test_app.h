#pragma once
// Builds a VinylApp for a test: a temporary home with its own data directory,
// scripted dialogs, and no network peers unless the test maps them.

#include "app/app_environment.h"
#include "app/vinyl_app.h"
#include "support/scripted_dialogs.h"
#include "support/scripted_printing.h"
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
    std::shared_ptr<ScriptedPrinting> printing = std::make_shared<ScriptedPrinting>();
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

// Lets the event loop run until no background job of `app` runs, then delivers what
// they posted. A job posts its outcome before it ends, so a test that waits for this
// sees what a late outcome does, without guessing how long the job takes. False (and
// the names of the jobs still running on the error stream) after `ms` milliseconds.
bool wait_for_jobs(VinylApp& app, int ms = 15000);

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
