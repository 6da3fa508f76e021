// The Add Vinyl page's Discogs lookups against a real HTTPS server on loopback that
// serves real Discogs documents.

#include "add_vinyl/add_vinyl_support.h"
#include "app/form_widgets.h"
#include "app/i18n/localized_label.h"
#include "app/palette.h"
#include "discogs/release_lookup.h"
#include "pages/add_vinyl/pressing_dialog.h"
#include "support/tls_server.h"

#include <QListWidget>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using Kind = ScriptedDialogs::Kind;

namespace {

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.env.ca_bundle_path = ca.cert_file();
        t.env.connect_to = {{"api.discogs.com:443", api.address()}};
        app = &t.start();
        app->services().discogs().token()->set("tok");
        app->show_add_vinyl();
        process_events();
        page = vinyl_page(*app);
        ASSERT_NE(page, nullptr);
    }
    void search(const QString& text)
    {
        page_entry(page, "release_entry")->setText(text);
        press(page->findChild<QFrame*>("vinyl_search"));
    }
    PressingDialog* dialog() { return app->findChild<PressingDialog*>(); }
    QString status() { return page_label(page, "discogs_status")->text(); }
    QColor status_colour() { return page_label(page, "discogs_status")->palette().color(QPalette::WindowText); }
    bool wait_status(const QString& prefix)
    {
        return wait_until([&] { return status().startsWith(prefix); });
    }
    QString artist() { return meta_field(page, "artist")->text(); }

    // The order of these members matters: the server is built from the CA, and since members are
    // destroyed in reverse order, the program goes before the server it talks to.
    TestCa ca;
    TlsServer api{ca, {"api.discogs.com"}};
    TestApp t;
    VinylApp* app = nullptr;
    AddVinylPage* page = nullptr;
};

}  // namespace

TEST_F(LookupTest, CatalogNumberIsTriedAsTypedThenCompactAndThePickedPressingFillsTheForm)
{
    api.on_get("/database/search", [](const httplib::Request& request, httplib::Response& response) {
        const bool compact = request.get_param_value("catno") == "YRT21";
        response.set_content(compact ? R"({"results": [{"id": 249504, "catno": "PB 41447", "year": "1987",
            "country": "UK", "title": "Rick Astley - Never Gonna Give You Up", "label": ["RCA"],
            "format": ["Vinyl", "7\"", "45 RPM"]}, {"id": 1, "catno": "SK001"}]})"
                                     : R"({"results": []})",
                             "application/json");
    });
    api.respond("/releases/249504", 200, fixture("release_249504.json"));
    meta_field(page, "artist")->setText("typed by hand");  // not a draft: overwritten without a question
    search("YRT 21");
    EXPECT_EQ(status(), QString::fromUtf8("Searching Discogs…"));
    ASSERT_TRUE(wait_until([&] { return dialog() != nullptr; }));

    const auto requests = api.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/database/search?catno=YRT+21&type=release&format=Vinyl&per_page=50");
    EXPECT_EQ(requests[1].target, "/database/search?catno=YRT21&type=release&format=Vinyl&per_page=50");
    EXPECT_EQ(status(), "Found 2 possible releases. Select the correct pressing.");

    PressingDialog* pressing = dialog();
    EXPECT_EQ(pressing->windowTitle(), "Select Discogs pressing");
    EXPECT_EQ(pressing->size(), QSize(1050, 600));
    EXPECT_EQ(pressing->minimumSize(), QSize(760, 430));
    EXPECT_FALSE(pressing->isModal());
    ASSERT_EQ(pressing_list(pressing)->count(), 2);
    EXPECT_EQ(pressing_list(pressing)->currentRow(), 0);
    EXPECT_EQ(pressing_list(pressing)->item(0)->text().toStdString(),
              pressing_row(nlohmann::ordered_json::parse(R"({"catno": "PB 41447", "year": "1987", "country": "UK",
                  "title": "Rick Astley - Never Gonna Give You Up", "label": ["RCA"],
                  "format": ["Vinyl", "7\"", "45 RPM"]})")));
    EXPECT_TRUE(pressing_list(pressing)->font().fixedPitch());

    QTest::keyClick(pressing_list(pressing), Qt::Key_Return);
    ASSERT_TRUE(wait_status("Imported"));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(api.requests().back().target, "/releases/249504");
    EXPECT_EQ(status(), "Imported 2 tracks from Discogs release 249504. Fill in BPM and verify positions and RPM "
                        "before saving.");
    EXPECT_EQ(status_colour(), palette_for("dark").TEXT);
    EXPECT_EQ(artist(), "Rick Astley");
    EXPECT_EQ(meta_field(page, "album")->text(), "Never Gonna Give You Up");
    EXPECT_EQ(meta_field(page, "genre")->text(), "Electronic, Pop");
    EXPECT_EQ(page->speed(), "45");
    ASSERT_EQ(track_rows(page).size(), 2u);
    EXPECT_EQ(track_rows(page)[1].fields.at("title")->text(), "Never Gonna Give You Up (Instrumental)");
    EXPECT_EQ(track_rows(page)[1].fields.at("side")->text(), "B");
    EXPECT_EQ(track_rows(page)[1].fields.at("bpm")->text(), "");
    EXPECT_EQ(app->focusWidget(), track_rows(page)[0].fields.at("title"));
    EXPECT_EQ(page->findChildren<QWidget*>("vinyl_track_header").size(), 1);
    EXPECT_TRUE(page->findChild<QWidget*>("discogs_extra_panel")->isVisibleTo(page));
    EXPECT_TRUE(page_label(page, "discogs_extra_label")->text().startsWith("DISCOGS RELEASE INFORMATION\nRelease ID: 249504"))
        << page_label(page, "discogs_extra_label")->text().toStdString();

    // Saved: both tracks carry the release as received.
    track_rows(page)[0].fields.at("bpm")->setText("113");
    press(page->findChild<QFrame*>("vinyl_save"));
    SQLite::Database& db = *app->services().collection().connection_for_tests();
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM tracks WHERE rpm = '45'").getInt(), 2);
    SQLite::Statement rows(db, "SELECT release_id, release_json FROM discogs_track_metadata");
    int n = 0;
    std::string stored = fixture("release_249504.stored.json");
    while (!stored.empty() && (stored.back() == '\n'))
        stored.pop_back();
    while (rows.executeStep()) {
        ++n;
        EXPECT_EQ(rows.getColumn(0).getInt64(), 249504);
        EXPECT_EQ(rows.getColumn(1).getString(), stored);
    }
    EXPECT_EQ(n, 2);
}

TEST_F(LookupTest, IdsAndReleaseUrlsAreFetchedAndOtherDiscogsAddressesRefused)
{
    api.respond("/releases/1", 200, fixture("release_1.json"));
    api.respond("/releases/8604223", 200, fixture("release_8604223.json"));

    search("  1 ");
    ASSERT_TRUE(wait_status("Imported 6 tracks from Discogs release 1."));
    EXPECT_EQ(page->speed(), QString::fromUtf8("33⅓"));
    EXPECT_EQ(track_rows(page)[0].fields.at("title")->text(), QString::fromUtf8("Östermalm"));

    // Headings and index entries are not tracks; no speed in the formats keeps the last one.
    page->set_speed("45");
    t.dialogs->yes_no_answers.push_back(true);  // the rows now hold a draft
    search("https://www.discogs.com/fr/release/8604223-Pink-Floyd-Ummagumma");
    ASSERT_TRUE(wait_status("Imported 6 tracks from Discogs release 8604223."));
    EXPECT_EQ(t.dialogs->calls.back().title, "Replace Draft?");
    EXPECT_EQ(t.dialogs->calls.back().icon, QuestionIcon::Question);
    EXPECT_EQ(page->speed(), "45");
    EXPECT_EQ(track_rows(page)[4].fields.at("side")->text(), "C2");

    const std::size_t before = api.request_count();
    for (const char* address : {"https://www.discogs.com/master/42-Something", "discogs.com/search/?q=yrt21",
                                "https://www.discogs.com/a/b/release/1"}) {
        SCOPED_TRACE(address);
        t.dialogs->calls.clear();
        search(address);
        ASSERT_EQ(t.dialogs->calls.size(), 1u);
        EXPECT_EQ(t.dialogs->calls[0].kind, Kind::Warning);
        EXPECT_EQ(t.dialogs->calls[0].title, "Discogs URL");
        EXPECT_EQ(t.dialogs->calls[0].text, "Use a specific /release/ URL, not a master or search URL.");
    }
    t.dialogs->calls.clear();
    search("   ");
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].text, "Enter a release ID, URL or catalog number.");
    process_events();
    EXPECT_EQ(api.request_count(), before);
}

TEST_F(LookupTest, FailuresShowTheirReasonAndLeaveTheFormAsItWas)
{
    const struct {
        const char* id;
        int status;
        const char* body;
        const char* reason;
    } cases[] = {
        {"401", 401, "{}", "Invalid token"},
        {"403", 403, "{}", "Discogs denied access"},
        {"404", 404, "{}", "Release not found"},
        {"429", 429, "{}", "Rate limit reached; retry later"},
        {"502", 502, "{}", "HTTP 502"},
    };
    meta_field(page, "artist")->setText("Mine");
    fill_row(page, 0, "My title", "128");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        api.respond(std::string("/releases/") + c.id, c.status, c.body);
        search(c.id);
        ASSERT_TRUE(wait_status("Discogs import failed: "));
        EXPECT_EQ(status(), QString("Discogs import failed: ") + c.reason);
        EXPECT_EQ(status_colour(), palette_for("dark").RED);
        EXPECT_EQ(artist(), "Mine");
        EXPECT_EQ(track_rows(page)[0].fields.at("title")->text(), "My title");
        EXPECT_EQ(app->states().add_vinyl.pending_discogs_release, nullptr);
        page_label(page, "discogs_status")->setText("");
    }
    // A body that is not JSON, and a release holding only headings.
    api.respond("/releases/7", 200, "<html>maintenance</html>", "text/html");
    search("7");
    ASSERT_TRUE(wait_status("Discogs import failed: "));
    page_label(page, "discogs_status")->setText("");
    api.respond("/releases/8", 200, R"({"id": 8, "tracklist": [{"type_": "heading", "title": "Side A"},
        {"type_": "track", "title": "   "}]})");
    search("8");
    ASSERT_TRUE(wait_status("Discogs import failed: "));
    EXPECT_EQ(status(), "Discogs import failed: No usable tracks in release.");
    EXPECT_EQ(track_rows(page)[0].fields.at("title")->text(), "My title");
    // A document that lists more tracks than any record holds is refused whole.
    nlohmann::ordered_json huge = {{"id", 9}, {"tracklist", nlohmann::ordered_json::array()}};
    for (int i = 0; i < 1001; ++i)
        huge["tracklist"].push_back({{"title", "t" + std::to_string(i)}});
    api.respond("/releases/9", 200, huge.dump());
    page_label(page, "discogs_status")->setText("");
    search("9");
    ASSERT_TRUE(wait_status("Discogs import failed: "));
    EXPECT_EQ(status(), "Discogs import failed: The release lists 1001 tracks; at most 1000 can be imported.");
    EXPECT_EQ(track_rows(page).size(), 2u);
    // A release arriving over a draft asks first; "No" keeps everything.
    api.respond("/releases/1", 200, fixture("release_1.json"));
    search("1");
    ASSERT_TRUE(wait_status("Import cancelled"));
    EXPECT_EQ(status(), "Import cancelled; draft unchanged.");
    EXPECT_EQ(status_colour(), palette_for("dark").MUTED);
    EXPECT_EQ(t.dialogs->calls.back().text, "Replace the current unsaved vinyl form with Discogs data?");
    EXPECT_EQ(artist(), "Mine");
    EXPECT_EQ(track_rows(page)[0].fields.at("bpm")->text(), "128");
    EXPECT_EQ(app->states().add_vinyl.pending_discogs_release, nullptr);
}

TEST_F(LookupTest, BarcodeIsNormalisedAndEvenOneResultOpensThePressingDialog)
{
    for (const char* bad : {"1234567890", "12345678901", "123456789012345", "50123941447A7", ""}) {
        SCOPED_TRACE(bad);
        t.dialogs->calls.clear();
        page_entry(page, "barcode_entry")->setText(bad);
        press(page->findChild<QFrame*>("vinyl_find_barcode"));
        ASSERT_EQ(t.dialogs->calls.size(), 1u);
        EXPECT_EQ(t.dialogs->calls[0].title, "BARCODE LOOKUP");
        EXPECT_EQ(t.dialogs->calls[0].text, "Enter a valid numeric EAN/UPC barcode (8, 12, 13 or 14 digits).");
    }
    EXPECT_EQ(api.request_count(), 0u);

    api.on_get("/database/search", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.get_param_value("barcode") == "5012394144777"
                                 ? R"({"results": [{"id": 249504, "catno": "PB 41447"}]})"
                                 : R"({"results": []})",
                             "application/json");
    });
    page_entry(page, "barcode_entry")->setText(" 5 012394-144777 ");
    QTest::keyClick(page_entry(page, "barcode_entry"), Qt::Key_Return);
    EXPECT_EQ(page_label(page, "barcode_status")->text(), QString::fromUtf8("Searching Discogs for barcode 5012394144777…"));
    ASSERT_TRUE(wait_until([&] { return dialog() != nullptr; }));
    EXPECT_EQ(api.requests().back().target,
              "/database/search?barcode=5012394144777&type=release&format=Vinyl&per_page=50");
    EXPECT_EQ(page_label(page, "barcode_status")->text(), "Select the exact pressing from the results.");
    EXPECT_EQ(pressing_list(dialog())->count(), 1);
    press(dialog()->findChild<QFrame*>("pressing_cancel"));
    process_events();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(artist(), "");

    page_entry(page, "barcode_entry")->setText("12345670");
    page->search_barcode();
    ASSERT_TRUE(wait_until([&] { return page_label(page, "barcode_status")->text().startsWith("No vinyl"); }));
    EXPECT_EQ(page_label(page, "barcode_status")->text(), "No vinyl releases found for this barcode. Try the catalog number instead.");
    EXPECT_EQ(page_label(page, "barcode_status")->palette().color(QPalette::WindowText), palette_for("dark").RED);
}

TEST_F(LookupTest, APressingWithoutAnIdFailsAsAnUnsupportedEndpoint)
{
    api.respond("/database/search", 200, R"({"results": [{"catno": "NOID", "title": "No id here"}]})");
    search("NOID");
    ASSERT_TRUE(wait_until([&] { return dialog() != nullptr; }));
    // Without an id there is no release to ask for. The lookup's own reason appears behind the
    // same prefix as an HTTP failure.
    press(dialog()->findChild<QFrame*>("pressing_import"));
    ASSERT_TRUE(wait_status("Discogs import failed: "));
    EXPECT_EQ(status(), "Discogs import failed: Unsupported Discogs API endpoint");
}

TEST_F(LookupTest, WithoutATokenThePromptComesFirstAndCancellingIt)
{
    app->services().discogs().token()->set("");
    search("1");
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].title, "Discogs API Token");
    process_events();
    EXPECT_EQ(api.request_count(), 0u);
    EXPECT_NE(status(), QString::fromUtf8("Searching Discogs…"));
}

TEST_F(LookupTest, LeavingThePageDropsTheResult)
{
    // The release is answered only once the user has left the page.
    api.respond("/releases/5", 200, fixture("release_1.json"));
    api.stall("/releases/5");
    search("5");
    ASSERT_TRUE(wait_until([&] { return api.request_count() > 0; }));
    app->show_library();
    process_events();
    api.release_stalled();
    ASSERT_TRUE(wait_for_jobs(*app));  // the lookup has ended and its outcome was delivered
    EXPECT_EQ(app->section(), "library");
    EXPECT_EQ(app->states().add_vinyl.pending_discogs_release, nullptr);
    // Back on the page: a fresh form.
    app->show_add_vinyl();
    process_events();
    EXPECT_EQ(meta_field(vinyl_page(*app), "artist")->text(), "");
}

// The statuses the page composes read as whole Hungarian sentences in Hungarian.
TEST_F(LookupTest, InHungarianTheImportStatusesAreHungarian)
{
    app->services().translator().set_language("hu");
    app->show_add_vinyl();
    process_events();
    page = vinyl_page(*app);
    ASSERT_NE(page, nullptr);
    api.on_get("/database/search", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"results": [{"id": 249504, "catno": "PB 41447"}, {"id": 1, "catno": "SK001"}]})",
                             "application/json");
    });
    api.respond("/releases/249504", 200, fixture("release_249504.json"));
    api.respond("/releases/5", 200, R"({"id": 5, "title": "Empty", "artists": [{"name": "Nobody"}], "tracklist": []})");

    search("YRT21");
    EXPECT_EQ(status(), QString::fromUtf8("Keresés a Discogson…"));
    ASSERT_TRUE(wait_until([&] { return dialog() != nullptr; }));
    EXPECT_EQ(status(), QString::fromUtf8("2 lehetséges kiadás található. Válaszd ki a megfelelő préselést."));
    QTest::keyClick(pressing_list(dialog()), Qt::Key_Return);
    ASSERT_TRUE(wait_status(QString::fromUtf8("2 szám")));
    EXPECT_EQ(status(), QString::fromUtf8("2 szám importálva a(z) 249504 Discogs-kiadásból. Mentés előtt töltsd ki a "
                                          "BPM-et, és ellenőrizd a pozíciókat és az RPM-et."));

    // A release without usable tracks: the shared failure prefix and the reason, both Hungarian.
    track_rows(page)[0].fields.at("title")->clear();
    track_rows(page)[1].fields.at("title")->clear();
    track_rows(page)[0].fields.at("side")->clear();
    track_rows(page)[1].fields.at("side")->clear();
    search("5");
    ASSERT_TRUE(wait_status(QString::fromUtf8("Sikertelen")));
    EXPECT_EQ(status(), QString::fromUtf8("Sikertelen Discogs-importálás: A kiadásban nincs használható szám."));

    // The reasons the lookup names itself are Hungarian too.
    api.respond("/releases/7", 404, R"({"message": "Release not found."})");
    search("7");
    const QString not_found = QString::fromUtf8("Sikertelen Discogs-importálás: A kiadás nem található");
    EXPECT_TRUE(wait_until([&] { return status() == not_found; })) << status().toStdString();
}
