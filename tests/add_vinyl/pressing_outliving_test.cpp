// The pressing dialog outlives the Add Vinyl page it was opened from: the pressing
// picked in it is loaded into the Add Vinyl page shown when it is picked, and the
// release arriving later goes to the page shown when it arrives.

#include "add_vinyl/add_vinyl_support.h"
#include "app/i18n/localized_label.h"
#include "discogs/discogs_client.h"
#include "pages/add_vinyl/pressing_dialog.h"
#include "support/tls_server.h"

#include <QListWidget>
#include <QPointer>

#include <gtest/gtest.h>


using Kind = ScriptedDialogs::Kind;

namespace {

// The one hit has the catalogue number that open_pressings() types, and its id is the one in
// RELEASE and RELEASE_PATH; the three must change together.
const char* const SEARCH = R"({"results": [{"id": 249504, "catno": "PB 41447", "year": "1987", "country": "UK",
    "title": "Rick Astley - Never Gonna Give You Up", "label": ["RCA"], "format": ["Vinyl", "7\"", "45 RPM"]}]})";
const char* const RELEASE = R"({"id": 249504, "title": "Never Gonna Give You Up",
    "artists": [{"name": "Rick Astley"}], "genres": ["Pop"],
    "formats": [{"name": "Vinyl", "descriptions": ["7\"", "45 RPM"]}],
    "tracklist": [{"position": "A", "title": "Never Gonna Give You Up"}, {"position": "B", "title": "Instrumental"}]})";
const char* const RELEASE_PATH = "/releases/249504";

class PressingOutliving : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.env.ca_bundle_path = ca.cert_file();
        t.env.connect_to = {{"api.discogs.com:443", api.address()}};
        app = &t.start();
        app->services().discogs().token()->set("tok");
        api.respond("/database/search", 200, SEARCH);
        api.respond(RELEASE_PATH, 200, RELEASE);
        app->show_add_vinyl();
        process_events();
    }
    AddVinylPage* page() { return vinyl_page(*app); }
    QPointer<PressingDialog> open_pressings()
    {
        page_entry(page(), "release_entry")->setText("PB 41447");
        press(page()->findChild<QFrame*>("vinyl_search"));
        if (!wait_until([&] { return app->findChild<PressingDialog*>() != nullptr; }))
            return nullptr;
        return app->findChild<PressingDialog*>();
    }
    void leave_and_come_back()
    {
        app->show_library();
        process_events();
        app->show_add_vinyl();
        process_events();
    }
    size_t release_requests()
    {
        size_t n = 0;
        for (const RecordedRequest& request : api.requests())
            n += request.path == RELEASE_PATH;
        return n;
    }
    QString status() { return page_label(page(), "discogs_status")->text(); }

    // Declaration order matters: the server is built from ca, and destruction runs backwards, so
    // the app in t goes before the server it talks to.
    TestCa ca;
    TlsServer api{ca, {"api.discogs.com"}};
    TestApp t;
    VinylApp* app = nullptr;
};

}  // namespace

TEST_F(PressingOutliving, APressingPickedAfterComingBackIsImportedIntoThePageShownWhenItArrives)
{
    QPointer<PressingDialog> dialog = open_pressings();
    ASSERT_NE(dialog, nullptr);
    leave_and_come_back();
    ASSERT_FALSE(dialog.isNull());

    // Picked on the second visit; the release is held back until a third visit.
    api.stall(RELEASE_PATH);
    press(dialog->findChild<QFrame*>("pressing_import"));
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(status(), QString::fromUtf8("Loading selected release 249504…"));
    leave_and_come_back();
    EXPECT_EQ(meta_field(page(), "artist")->text(), "");
    api.release_stalled();

    ASSERT_TRUE(wait_until([&] { return status().startsWith("Imported"); })) << status().toStdString();
    EXPECT_EQ(status(), "Imported 2 tracks from Discogs release 249504. Fill in BPM and verify positions and RPM "
                        "before saving.");
    EXPECT_EQ(release_requests(), 1u);
    EXPECT_EQ(meta_field(page(), "artist")->text(), "Rick Astley");
    EXPECT_EQ(page()->speed(), "45");
    ASSERT_EQ(track_rows(page()).size(), 2u);
    EXPECT_EQ(track_rows(page())[1].fields.at("title")->text(), "Instrumental");
    ASSERT_NE(app->states().add_vinyl.pending_discogs_release, nullptr);
    EXPECT_EQ(app->states().add_vinyl.pending_discogs_release->at("id"), 249504);
}

TEST_F(PressingOutliving, APickWhileAnotherPageIsShownIsExplainedAndTheDialogStaysForLater)
{
    QPointer<PressingDialog> dialog = open_pressings();
    ASSERT_NE(dialog, nullptr);
    app->show_library();
    process_events();

    const struct {
        const char* language;
        const char* text;
    } cases[] = {
        {"en", "Releases are imported into the Add Vinyl page. Open Add Vinyl, then press “Import Selected Release” "
               "again."},
        {"hu", "A kiadások a Lemez hozzáadása oldalra kerülnek. Nyisd meg a Lemez hozzáadása oldalt, majd nyomd meg "
               "újra a „Kiválasztott kiadás importálása” gombot."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        app->services().translator().set_language(c.language);
        t.dialogs->calls.clear();
        QTest::keyClick(pressing_list(dialog), Qt::Key_Return);
        process_events();
        ASSERT_EQ(t.dialogs->calls.size(), 1u);
        EXPECT_EQ(t.dialogs->calls[0].kind, Kind::Info);
        EXPECT_EQ(t.dialogs->calls[0].title, "Discogs");
        EXPECT_EQ(t.dialogs->calls[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(t.dialogs->calls[0].owner, dialog.data());
        ASSERT_FALSE(dialog.isNull());
        EXPECT_EQ(app->section(), "library");
    }
    app->services().translator().set_language("en");
    EXPECT_EQ(release_requests(), 0u);
    EXPECT_EQ(app->states().add_vinyl.pending_discogs_release, nullptr);

    // Back on Add Vinyl, the same dialog imports.
    app->show_add_vinyl();
    process_events();
    press(dialog->findChild<QFrame*>("pressing_import"));
    EXPECT_TRUE(dialog.isNull());
    ASSERT_TRUE(wait_until([&] { return status().startsWith("Imported"); })) << status().toStdString();
    EXPECT_EQ(meta_field(page(), "album")->text(), "Never Gonna Give You Up");
    EXPECT_EQ(release_requests(), 1u);
}
