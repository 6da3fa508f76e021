// The window's side of software updates: the start-up and manual checks, the offer
// and status panels, and the "Update" button, against a real HTTPS update site on
// loopback.

#include "app/action_button.h"
#include "app/i18n/localized_label.h"
#include "app/update_controller.h"
#include "app/vinyl_app.h"
#include "platform/url_opener.h"
#include "support/test_app.h"
#include "support/update_keys.h"
#include "support/tls_server.h"
#include "updates/update_manifest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <QTest>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

const char* const MANIFEST_PATH = "/morvel-updates/version.json";
const char* const DOWNLOAD_PAGE = "https://updates.morvel.app/download?from=app";

// A null widget fails the test here, but the assertion returns only from press, so the calling
// test goes on. Events are handled before returning, so callers can look at the panels straight
// after a press.
void press(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    process_events();
}

std::string manifest_json(const std::string& version, const nlohmann::json& notes = nullptr)
{
    // Leaving out `notes` passes a JSON null, and the document then has no "release_notes" key at
    // all, rather than one holding null.
    nlohmann::json doc = {{"version", version}, {"download_url", DOWNLOAD_PAGE}};
    if (!notes.is_null())
        doc["release_notes"] = notes;
    return doc.dump();
}

class UpdatePanels : public ::testing::Test {
protected:
    // Both host names are in the server's certificate and both are mapped to its loopback address,
    // so the application asks for its real HTTPS addresses while the test's own CA vouches for the
    // answers. The environment is only filled in here; a test can still change it until it builds
    // the application.
    UpdatePanels() : site(ca, {"updates.morvel.app", "www.updates.morvel.app"})
    {
        // Every check is the test's own; the one that runs by itself has a test of its own.
        t.env.start_up_update_check = false;
        t.env.ca_bundle_path = ca.cert_file();
        t.env.connect_to = {{"updates.morvel.app:443", site.address()}, {"www.updates.morvel.app:443", site.address()}};
        t.env.url_opener = opener;
    }
    void serve(const std::string& body, int status = 200) { site.respond(MANIFEST_PATH, status, body); }
    VinylApp& app() { return *t.app; }
    // Looked up afresh on each call, because panels come and go during a test. Null means that no
    // panel is shown.
    QWidget* toast() { return app().updates().update_toast(); }
    // A missing panel or label gives an empty string, so a comparison with the expected text fails
    // instead of dereferencing null.
    QString toast_text(const char* name)
    {
        auto* label = toast() ? toast()->findChild<LocalizedLabel*>(name) : nullptr;
        return label ? label->text() : QString();
    }
    // Runs one check and waits until it has answered.
    void check(bool manual)
    {
        // The check runs asynchronously: the wait keeps going until the busy flag drops, and the
        // events handled afterwards let the outcome reach the panels and dialogs before the test
        // looks at them.
        app().updates().check_updates(manual);
        ASSERT_TRUE(wait_until([&] { return !app().updates().update_check_busy(); }));
        process_events();
    }

    // The order of these members matters. The CA must exist before the server that takes its
    // certificate from it, and the application in `t`, declared last, is destroyed first, while
    // the server it talks to is still there.
    TestCa ca;
    TlsServer site;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    TestApp t;
};

// The rows of `image` that hold anything but `background`, counted as runs: the
// lines of text drawn.
int text_lines(const QImage& image, const QColor& background)
{
    int lines = 0;
    bool in_line = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        // The scan of a row stops at its first pixel that differs from the background; one is
        // enough to count the row as text.
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = image.pixel(x, y) != background.rgb();
        // Only a row with ink that follows a row without adds to the count. Rows blank, ink, ink,
        // blank, ink therefore count as two lines.
        lines += ink && !in_line;
        in_line = ink;
    }
    return lines;
}

}  // namespace

TEST_F(UpdatePanels, ANewerVersionIsOfferedInThePanel)
{
    // The notes are 300 characters long so that the cut to 170 shows below.
    serve(manifest_json("1.0.3", std::string(300, 'n')));
    t.start();
    check(true);
    ASSERT_NE(toast(), nullptr);
    EXPECT_TRUE(t.dialogs->calls.empty());
    EXPECT_EQ(toast_text("update_title"), "Update available");
    EXPECT_EQ(toast_text("update_version"), "Version 1.0.3 is available. Your version: 1.0.2.");
    EXPECT_EQ(toast_text("update_notes"), QString(170, 'n'));
    // 334 wide, its top right corner 18 in from the right edge and 55 down.
    EXPECT_EQ(toast()->width(), 334);
    // QRect::right() is left + width - 1, so one is added to get the true edge.
    EXPECT_EQ(toast()->geometry().right() + 1, app().width() - 18);
    EXPECT_EQ(toast()->y(), 55);
    // Widening the window by 100 must move the panel along with it: its distance from the right
    // edge stays 18.
    app().resize(app().width() + 100, app().height());
    process_events();
    EXPECT_EQ(toast()->geometry().right() + 1, app().width() - 18);

    const auto requests = site.requests();
    // One check makes exactly one request. The assertion also guards the indexing of `requests`
    // below.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("User-Agent"), "MorvelVinylLibrary/1.0.2");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
}

TEST_F(UpdatePanels, AWordWiderThanTheNotesBreaksInsideThem)
{
    // The panel shows the first 170 characters of a 200-character word: all of them,
    // on as many lines of at most 302 pixels as they take.
    serve(manifest_json("1.0.3", std::string(200, 'm')));
    t.start();
    check(true);
    ASSERT_NE(toast(), nullptr);
    auto* notes = toast()->findChild<LocalizedLabel*>("update_notes");
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->text(), QString(170, 'm'));
    EXPECT_EQ(notes->width(), 302);
    EXPECT_TRUE(toast()->rect().contains(notes->geometry()));
    // The button has to start below the last line of the notes, so notes that take more lines must
    // push it down instead of running under it.
    EXPECT_GT(toast()->findChild<QFrame*>("update_install")->y(), notes->geometry().bottom());

    const QFontMetricsF metrics(notes->font());
    int per_line = 0;
    // Finds the largest number of 'm' characters whose measured width still fits in 302 pixels,
    // using the label's own font, so the expected line count follows whatever font the machine
    // has.
    while (metrics.horizontalAdvance(QString(per_line + 1, 'm')) <= 302)
        ++per_line;
    // Guards the division on the next line against zero.
    ASSERT_GT(per_line, 0);
    // Division rounded up: with 30 characters to a line, (170 + 29) / 30 gives 6, five full lines
    // and one of 20.
    const int lines = (170 + per_line - 1) / per_line;
    // If everything fitted on one line, the test would say nothing about breaking a word.
    ASSERT_GT(lines, 1);
    // Counts the lines in the rendered picture of the label, so text that is cut off or runs out
    // of the label is noticed even when its geometry looks right.
    EXPECT_EQ(text_lines(notes->grab().toImage(), notes->palette().color(QPalette::Window)), lines);
}

TEST_F(UpdatePanels, ClosedPanelsComeBackOnlyOnRequest)
{
    serve(manifest_json("1.0.3"));
    t.start();
    check(false);  // the start-up check finds it
    ASSERT_NE(toast(), nullptr);
    press(toast()->findChild<LocalizedLabel*>("update_close"));
    EXPECT_EQ(toast(), nullptr);

    check(false);  // seen this session: an automatic check stays quiet
    EXPECT_EQ(toast(), nullptr);

    check(true);  // a manual check always answers
    ASSERT_NE(toast(), nullptr);
    press(toast()->findChild<QFrame*>("update_not_now"));
    EXPECT_EQ(toast(), nullptr);
    EXPECT_TRUE(t.dialogs->calls.empty());
}

TEST_F(UpdatePanels, ManualChecksAnswerAutomaticOnesStayQuiet)
{
    // The first three versions are not newer than 1.0.2: equal, equal with a trailing zero part,
    // and older. The others count as failures: a version with a suffix, a download address without
    // HTTPS, a body that is not JSON, and a good manifest sent with status 500.
    const struct {
        const char* body;
        int status;
        const char* manual_answer;
    } cases[] = {
        {R"({"version": "1.0.2", "download_url": "https://updates.morvel.app/d"})", 200,
         "You are using the latest version."},
        {R"({"version": "1.0.2.0", "download_url": "https://updates.morvel.app/d"})", 200,
         "You are using the latest version."},
        {R"({"version": "0.9", "download_url": "https://updates.morvel.app/d"})", 200,
         "You are using the latest version."},
        {R"({"version": "1.0.3-beta", "download_url": "https://updates.morvel.app/d"})", 200,
         "Could not check for updates. Try again later."},
        {R"({"version": "1.0.3", "download_url": "http://updates.morvel.app/d"})", 200,
         "Could not check for updates. Try again later."},
        {R"(not json)", 200, "Could not check for updates. Try again later."},
        {R"({"version": "1.0.3", "download_url": "https://updates.morvel.app/d"})", 500,
         "Could not check for updates. Try again later."},
    };
    t.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        serve(c.body, c.status);
        // Cleared before the automatic check, so the single call expected after the manual one
        // shows that only the manual check spoke. One application serves all the cases.
        t.dialogs->calls.clear();
        check(false);
        EXPECT_TRUE(t.dialogs->calls.empty());
        check(true);
        ASSERT_EQ(t.dialogs->calls.size(), 1u);
        EXPECT_EQ(t.dialogs->calls[0].kind, ScriptedDialogs::Kind::Info);
        EXPECT_EQ(t.dialogs->calls[0].title, "Software Updates");
        EXPECT_EQ(t.dialogs->calls[0].text, c.manual_answer);
        EXPECT_EQ(toast(), nullptr);
    }
}

TEST_F(UpdatePanels, NoNetworkAnswersOnlyManualChecks)
{
    // Replaces the fixture's mapping with a loopback port where no server of the test listens, so
    // the connection fails without touching the real network. It has to be set before the
    // application starts.
    t.env.connect_to = {{"updates.morvel.app:443", "127.0.0.1:9"}};
    t.start();
    check(false);
    EXPECT_TRUE(t.dialogs->calls.empty());
    check(true);
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].text, "Could not check for updates. Try again later.");
}

TEST_F(UpdatePanels, ASecondPressWhileCheckingDoesNothing)
{
    // The site answers only once the test lets it.
    serve(manifest_json("1.0.2"));
    site.stall(MANIFEST_PATH);
    t.start();
    app().show_settings();
    process_events();
    auto* button = app().findChild<QFrame*>("settings_check_updates");
    press(button);
    press(button);
    // The answer is still held back, so the check started by the first press must be under way
    // here.
    EXPECT_TRUE(app().updates().update_check_busy());
    site.release_stalled();
    ASSERT_TRUE(wait_until([&] { return !app().updates().update_check_busy(); }));
    process_events();
    // A single request and a single dialog show that the second press was dropped, not queued to
    // run after the first.
    EXPECT_EQ(site.request_count(), 1u);
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].text, "You are using the latest version.");
}

TEST_F(UpdatePanels, TheStartUpCheckRunsByItself)
{
    serve(manifest_json("1.1"));
    // Turns back on what the fixture turned off. The application is then built directly, not
    // through t.start(), so that its state can be seen before any event is handled.
    t.env.start_up_update_check = true;
    // Built, and no event handled yet: nothing has been asked.
    t.app = std::make_unique<VinylApp>(t.env);
    EXPECT_FALSE(app().updates().update_check_busy());
    EXPECT_EQ(site.request_count(), 0u);
    app().show();
    // Waits for the panel itself and not for the busy flag, which is still false before the check
    // has begun and would end the wait at once.
    ASSERT_TRUE(wait_until([&] { return toast() != nullptr; }));
    EXPECT_EQ(toast_text("update_version"), "Version 1.1 is available. Your version: 1.0.2.");
}

TEST_F(UpdatePanels, ALanguageSwitchRemovesThePanel)
{
    serve(manifest_json("1.0.3"));
    t.start();
    check(true);
    ASSERT_NE(toast(), nullptr);
    app().services().translator().set_language("hu");
    app().rebuild_interface("settings");
    process_events();
    EXPECT_EQ(toast(), nullptr);
    check(true);
    ASSERT_NE(toast(), nullptr);
    EXPECT_EQ(toast_text("update_title"), QString::fromUtf8("Frissítés érhető el"));
    EXPECT_EQ(toast_text("update_version"), QString::fromUtf8("Elérhető a(z) 1.0.3 verzió. Jelenlegi verzió: 1.0.2."));
}

TEST_F(UpdatePanels, UpdateOpensTheDownloadPageWhereItCannotInstall)
{
    serve(manifest_json("1.0.3"));
    t.start();  // not a packaged macOS application, no signature
    check(true);
    ASSERT_NE(toast(), nullptr);
    press(toast()->findChild<QFrame*>("update_install"));
    EXPECT_EQ(toast(), nullptr);
    // The page opened is the manifest's download_url, query included. No dialog appears, because
    // opening the page is the normal outcome here, not a failure.
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0], DOWNLOAD_PAGE);
    EXPECT_TRUE(t.dialogs->calls.empty());
    EXPECT_FALSE(app().updates().install_busy());
}

// ---- A signed update that fails while it is prepared --------------------------------

TEST_F(UpdatePanels, AFailedPreparationWarnsAndOpensTheDownloadPage)
{
    KeyPair keys;
    // A packaged application in a folder of the test's own.
    const auto applications = t.home.path() / "Applications";
    const auto bundle = applications / "Morvel Vinyl Library.app";
    std::filesystem::create_directories(bundle / "Contents" / "MacOS");
    std::ofstream(bundle / "Contents" / "MacOS" / "Morvel Vinyl Library") << "old";
    t.env.is_macos = true;
    t.env.is_packaged_app = true;
    // The environment describes a packaged macOS application whose executable lies in the bundle
    // made above, and trusts the key made for this test. Together with a signed manifest this
    // leads the "Update" button into the installation, where the previous test ended on the
    // download page.
    t.env.executable_path = bundle / "Contents" / "MacOS" / "Morvel Vinyl Library";
    t.env.public_update_key_b64 = keys.public_b64();

    const std::string package_url = "https://updates.morvel.app/packages/1.0.3.zip";
    const std::string digest(64, 'a');  // not the digest of what is served
    site.respond("/packages/1.0.3.zip", 200, "PK not really a zip", "application/zip");
    // The signature covers exactly these bytes: the keys in alphabetical order, with no spaces.
    // The digest in it is well formed but wrong for the served package, so a valid signature goes
    // with a package that does not match.
    const std::string payload = R"({"package_url":")" + package_url + R"(","sha256":")" + digest +
                                R"(","version":"1.0.3"})";
    nlohmann::json doc = {{"version", "1.0.3"},       {"download_url", DOWNLOAD_PAGE}, {"package_url", package_url},
                          {"sha256", digest},         {"signature", keys.sign_b64(payload)}};
    serve(doc.dump());
    t.start();
    check(true);
    ASSERT_NE(toast(), nullptr);
    press(toast()->findChild<QFrame*>("update_install"));
    EXPECT_TRUE(app().updates().install_busy());
    EXPECT_EQ(toast_text("update_status"), QString::fromUtf8("Downloading and verifying update…"));
    // A second press of a new offer's button does nothing meanwhile.
    app().updates().install_or_open_update(UpdateManifest{});
    ASSERT_TRUE(wait_until([&] { return !app().updates().install_busy(); }));
    process_events();
    EXPECT_EQ(toast(), nullptr);
    // One dialog and one opened page, although installation was asked for twice: the call made
    // while the first was busy added neither.
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].kind, ScriptedDialogs::Kind::Warning);
    EXPECT_EQ(t.dialogs->calls[0].title, "Software Update");
    EXPECT_EQ(t.dialogs->calls[0].text,
              "Automatic installation is unavailable. You can download the update from the website.\n\n"
              "Downloaded update checksum does not match");
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0], DOWNLOAD_PAGE);
    // Nothing is left beside the bundle.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(applications))
        names.push_back(entry.path().filename().string());
    // A download or unpacking folder left behind would show up as a second name in this list.
    EXPECT_EQ(names, std::vector<std::string>{"Morvel Vinyl Library.app"});
}

TEST_F(UpdatePanels, AStartRemovesTheDownloadFolderAnEarlierRunLeft)
{
    const auto applications = t.home.path() / "Applications";
    const auto bundle = applications / "Morvel Vinyl Library.app";
    std::filesystem::create_directories(bundle / "Contents" / "MacOS");
    std::ofstream(bundle / "Contents" / "MacOS" / "Morvel Vinyl Library") << "old";
    t.env.is_macos = true;
    t.env.is_packaged_app = true;
    t.env.executable_path = bundle / "Contents" / "MacOS" / "Morvel Vinyl Library";
    // Quit while the package came in: part of it, and a folder for the bundle.
    const auto left = applications / ".morvel-update-q7Rt2x";
    std::filesystem::create_directories(left / "unpacked");
    std::ofstream(left / "update.zip") << "PK part";
    const auto other = applications / ".morvel-update-notes";
    std::filesystem::create_directories(other);
    std::ofstream(other / "mine.txt") << "not the program's";

    t.start();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(applications))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".morvel-update-notes", "Morvel Vinyl Library.app"}));
    EXPECT_TRUE(std::filesystem::exists(other / "mine.txt"));
}
