// Closing the window while background work waits on something that never comes: a
// Discogs server that does not answer, an update site that does not answer, an audio
// device that gives no frames. The close stops every job, each ends on its own well
// before anything it waits for would have let it go, and what the jobs still hand back
// reaches no page.

#include "analysis/audio_fixture.h"
#include "app/update_controller.h"
#include "discogs/discogs_client.h"
#include "app/vinyl_app.h"
#include "pages/add_vinyl/add_vinyl_page.h"
#include "pages/analyzer/analyzer_page.h"
#include "support/test_app.h"
#include "support/tls_server.h"
#include "support/update_keys.h"
#include "support/virtual_audio.h"

#include "analysis/signals.h"

#include <QLineEdit>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

bool has(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

class CloseTest : public ::testing::Test {
protected:
    CloseTest()
    {
        // Neither server ever answers these; the clients would wait twenty and thirty seconds.
        api.stall("/releases/5");
        updates.stall("/packages/1.0.3.zip");
        // A signed offer of a newer version, answered at once.
        const std::string package_url = "https://updates.morvel.app/packages/1.0.3.zip";
        const std::string digest(64, 'a');
        const std::string payload =
            R"({"package_url":")" + package_url + R"(","sha256":")" + digest + R"(","version":"1.0.3"})";
        const nlohmann::json offer = {{"version", "1.0.3"},
                                      {"download_url", "https://updates.morvel.app/download?from=app"},
                                      {"package_url", package_url},
                                      {"sha256", digest},
                                      {"signature", keys.sign_b64(payload)}};
        updates.respond("/morvel-updates/version.json", 200, offer.dump());
        // Every device holds its streams: no frame ever comes, and a read would wait two minutes.
        auto devices = virtual_audio::standard_devices(folder.path(), test_signals::click_track(120.0, 2.0, 11025));
        for (auto& d : devices)
            d.gate = gate.file();
        virtual_audio::install(virtual_audio::write_config(folder.path() / "asound.conf", devices));
        gate.close();
    }
    ~CloseTest() override
    {
        gate.open();
        api.release_stalled();
        updates.release_stalled();
    }
    std::unique_ptr<TestApp> make_app()
    {
        auto t = std::make_unique<TestApp>();
        t->env.start_up_update_check = false;
        t->env.ca_bundle_path = ca.cert_file();
        t->env.connect_to = {{"api.discogs.com:443", api.address()},
                             {"updates.morvel.app:443", updates.address()},
                             {"www.updates.morvel.app:443", updates.address()}};
        t->env.audio_backend = backend;
        // A packaged application that installs signed updates.
        const auto bundle = t->home.path() / "Applications" / "Morvel Vinyl Library.app";
        std::filesystem::create_directories(bundle / "Contents" / "MacOS");
        std::ofstream(bundle / "Contents" / "MacOS" / "Morvel Vinyl Library") << "old";
        t->env.is_macos = true;
        t->env.is_packaged_app = true;
        t->env.executable_path = bundle / "Contents" / "MacOS" / "Morvel Vinyl Library";
        t->env.public_update_key_b64 = keys.public_b64();
        return t;
    }

    KeyPair keys;
    TestCa ca;
    TlsServer api{ca, {"api.discogs.com"}};
    TlsServer updates{ca, {"updates.morvel.app", "www.updates.morvel.app"}};
    TempDir folder;
    virtual_audio::Gate gate{folder.path() / "gate"};
    std::shared_ptr<CountingBackend> backend = std::make_shared<CountingBackend>(make_portaudio_backend(700ms, 2min));
};

}  // namespace

TEST_F(CloseTest, EveryKindOfJobEndsAtTheCloseAndHandsNothingToTheGoneWindow)
{
    struct Case {
        const char* job;
        std::function<void(VinylApp&)> start;
        std::function<bool(VinylApp&)> waiting;  // the job waits where the test holds it
    };
    const auto running = [](VinylApp& app, const char* name) { return has(app.services().jobs().running_names(), name); };
    const Case cases[] = {
        {"morvel-lookup",
         [](VinylApp& app) {
             app.services().discogs().token()->set("tok");
             app.show_add_vinyl();
             process_events();
             auto* page = app.page<AddVinylPage>();
             page->findChild<QLineEdit*>("release_entry")->setText("5");
             QTest::mouseClick(page->findChild<QFrame*>("vinyl_search"), Qt::LeftButton);
         },
         [&](VinylApp& app) { return api.request_count() > 0 && running(app, "morvel-lookup"); }},
        {"morvel-update-installer",
         [](VinylApp& app) {
             app.updates().check_updates(true);
             ASSERT_TRUE(wait_until([&] { return app.updates().update_toast() != nullptr; }));
             QTest::mouseClick(app.updates().update_toast()->findChild<QFrame*>("update_install"), Qt::LeftButton);
         },
         [&](VinylApp& app) { return updates.request_count() > 1 && running(app, "morvel-update-installer"); }},
        {"morvel-meter", [](VinylApp& app) { app.show_analyzer(); },
         // Its stream is open: the read waits for frames.
         [&](VinylApp& app) { return running(app, "morvel-meter") && backend->open_now > 0; }},
        {"morvel-analysis",
         [](VinylApp& app) {
             app.show_analyzer();
             process_events();
             QTest::mouseClick(app.page<AnalyzerPage>()->findChild<QFrame*>("analyzer_start"), Qt::LeftButton);
         },
         // The meter it took the device over from has ended, the recording has begun.
         [&](VinylApp& app) {
             return running(app, "morvel-analysis") && !running(app, "morvel-meter") && !backend->records().empty();
         }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TestApp> t = make_app();
        VinylApp& app = t->start();
        c.start(app);
        ASSERT_TRUE(wait_until([&] { return c.waiting(app); })) << c.job;
        const std::size_t dialogs_before = t->dialogs->calls.size();

        app.close();
        // The holds stay in place: a job that ends did so because it was stopped.
        EXPECT_TRUE(app.services().jobs().wait(20s)) << c.job;
        for (const std::string& name : app.services().jobs().running_names())
            ADD_FAILURE() << c.job << ": still running: " << name;

        // What the job posted finds no window (the sanitizer run sees any use of it).
        t->app.reset();
        process_events();
        EXPECT_EQ(t->dialogs->calls.size(), dialogs_before) << c.job;
    }
}
