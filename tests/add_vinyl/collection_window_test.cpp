// Importing the whole Discogs collection through the collection window, against a
// real HTTPS server on loopback that serves a small collection of real release
// documents. The pace is kept by a clock that jumps to every deadline, so nothing
// waits for real; the server holds a request (stall) wherever a test needs the run
// to stand still at a known point.

#include "add_vinyl/add_vinyl_support.h"
#include "app/collection_import.h"
#include "app/i18n/localized_label.h"
#include "app/i18n/ui_text.h"
#include "app/palette.h"
#include "discogs/collection_store.h"
#include "discogs/release_lookup.h"
#include "pages/add_vinyl/collection_rows_model.h"
#include "pages/add_vinyl/collection_texts.h"
#include "pages/add_vinyl/collection_window.h"
#include "pages/library/library_model.h"
#include "pages/library/library_page.h"
#include "store/kept_listing.h"
#include "support/discogs_collection_fixture.h"
#include "support/jumping_clock.h"
#include "support/tls_server.h"

#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTableView>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using Json = nlohmann::ordered_json;
using Phase = CollectionImport::Phase;

namespace {

// The collection window's widgets, by object name.
QLabel* label_of(const QWidget* window, const char* name)
{
    return window->findChild<QLabel*>(name);
}
QFrame* button_of(const QWidget* window, const char* name)
{
    return window->findChild<QFrame*>(name);
}

// One listing row as Discogs sends it.
Json listed(const Json& id, const std::string& artist, const std::string& title)
{
    return Json{{"id", id},
                {"instance_id", 1},
                {"folder_id", 1},
                {"basic_information",
                 {{"id", id},
                  {"title", title},
                  {"year", 1999},
                  {"artists", Json::array({{{"name", artist}}})},
                  {"formats", Json::array({{{"name", "Vinyl"}, {"qty", "1"}, {"descriptions", {"LP", "Album"}}}})},
                  {"labels", Json::array({{{"name", "Label"}, {"catno", "CAT-" + id.dump()}}})}}}};
}

// The tracks of one release with their stored release, in insertion order.
std::vector<std::string> stored_release(SQLite::Database& db, std::int64_t release_id)
{
    SQLite::Statement q(db, "SELECT t.artist, t.title, t.album, t.bpm IS NULL, t.side, t.genre, t.rpm, t.notes, "
                            "m.release_json FROM tracks t JOIN discogs_track_metadata m ON m.track_id = t.id "
                            "WHERE m.release_id = ? ORDER BY t.id");
    q.bind(1, release_id);
    std::vector<std::string> rows;
    while (q.executeStep()) {
        std::string row;
        for (int c = 0; c < 9; ++c)
            row += q.getColumn(c).getString() + "|";
        rows.push_back(row);
    }
    return rows;
}

class CollectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.env.ca_bundle_path = ca.cert_file();
        t.env.connect_to["api.discogs.com:443"] = api.address();
        t.env.collection_pace_waiter = clock;
        api.respond("/oauth/identity", 200, R"({"id": 7, "username": "crate_digger"})");
        api.respond("/users/crate_digger/collection/folders", 200,
                    R"({"folders": [{"id": 0, "name": "All", "count": 6}, {"id": 1, "name": "Uncategorized", "count": 6}]})");
        for (const char* id : {"1", "249504", "10507194", "8604223"})
            api.respond(std::string("/releases/") + id, 200, fixture(std::string("release_") + id + ".json"));
        start();
    }
    void start()
    {
        app = &t.start();
        app->services().discogs().token()->set("tok");
    }
    // Serves `rows` as the whole collection, on one page.
    void serve_collection(const Json& rows)
    {
        const Json page{{"pagination", {{"page", 1}, {"pages", 1}, {"per_page", 100}, {"items", rows.size()}}},
                        {"releases", rows}};
        api.respond("/users/crate_digger/collection/folders/0/releases", 200, page.dump());
    }
    // The usual collection: four real releases, one of them listed twice, and a row
    // whose id is no number.
    void serve_usual_collection()
    {
        serve_collection(Json::array({listed(1, "The Persuader", "Stockholm"),
                                      listed(249504, "Rick Astley", "Never Gonna Give You Up"),
                                      listed(10507194, "Artist", "Album"), listed(8604223, "Pink Floyd", "Ummagumma"),
                                      listed(1, "The Persuader", "Stockholm"), listed("12x", "Odd", "Row")}));
    }
    CollectionImport& run() { return app->collection_import(); }
    // The rows as the open collection window's table shows them.
    QAbstractItemModel* rows()
    {
        CollectionWindow* window = app->collection_window();
        EXPECT_NE(window, nullptr) << "the collection window is open";
        return window ? window->findChild<QTableView*>("collection_table")->model() : nullptr;
    }
    CollectionWindow* open()
    {
        app->show_collection_import();
        process_events();
        return app->collection_window();
    }
    bool listed_ok()
    {
        return wait_until([&] { return run().phase() == Phase::Listed; });
    }
    // `ms` bounds the wait only so that a broken run fails instead of hanging.
    bool ended(int ms = 15000)
    {
        return wait_until([&] { return run().phase() == Phase::Finished || run().phase() == Phase::Stopped; }, ms);
    }
    QString status(int row)
    {
        QAbstractItemModel* model = rows();
        return model->data(model->index(row, CollectionRowsModel::Status), Qt::DisplayRole).toString();
    }
    QString caption(QFrame* button) { return static_cast<ActionButton*>(button)->label()->text(); }
    int release_requests(const std::string& id)
    {
        int n = 0;
        for (const RecordedRequest& r : api.requests())
            n += r.path == "/releases/" + id;
        return n;
    }
    bool requested(const std::string& id)
    {
        return wait_until([&] { return release_requests(id) > 0; });
    }
    int tracks_linked_to(std::int64_t release_id)
    {
        SQLite::Statement q(*app->services().collection().connection_for_tests(),
                            "SELECT COUNT(*) FROM discogs_track_metadata WHERE release_id = ?");
        q.bind(1, release_id);
        q.executeStep();
        return q.getColumn(0).getInt();
    }

    TestCa ca;
    TlsServer api{ca, {"api.discogs.com"}};
    std::shared_ptr<JumpingClock> clock = std::make_shared<JumpingClock>();
    TestApp t;
    VinylApp* app = nullptr;
};

// Saves release `id` through the album form of a fresh window (another home).
std::vector<std::string> saved_through_album_form(TestCa& ca, TlsServer& api, std::int64_t id)
{
    TestApp form;
    form.env.ca_bundle_path = ca.cert_file();
    form.env.connect_to["api.discogs.com:443"] = api.address();
    VinylApp& app = form.start();
    app.services().discogs().token()->set("tok");
    app.show_add_vinyl();
    process_events();
    AddVinylPage* page = vinyl_page(app);
    page_entry(page, "release_entry")->setText(QString::number(id));
    press(page->findChild<QFrame*>("vinyl_search"));
    EXPECT_TRUE(wait_until([&] { return page_label(page, "discogs_status")->text().startsWith("Imported"); }));
    press(page->findChild<QFrame*>("vinyl_save"));
    return stored_release(*app.services().collection().connection_for_tests(), id);
}

}  // namespace

TEST_F(CollectionTest, ListsWithStatusesImportsWhatTheAlbumFormStoresAndTheLibraryShowsIt)
{
    serve_usual_collection();
    api.respond("/releases/10507194", 500, "{}");  // one release fails; the run goes on
    // Rick Astley is in the library already, saved through the album form.
    {
        AddVinylPage* page = (app->show_add_vinyl(), process_events(), vinyl_page(*app));
        page_entry(page, "release_entry")->setText("249504");
        press(page->findChild<QFrame*>("vinyl_search"));
        ASSERT_TRUE(wait_until([&] { return page_label(page, "discogs_status")->text().startsWith("Imported"); }));
        press(page->findChild<QFrame*>("vinyl_save"));
    }
    ASSERT_EQ(tracks_linked_to(249504), 2);
    app->show_add_vinyl();
    process_events();
    press(vinyl_page(*app)->findChild<QFrame*>("vinyl_import_collection"));
    CollectionWindow* window = app->collection_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(1050, 600));
    EXPECT_EQ(window->minimumSize(), QSize(760, 430));
    EXPECT_FALSE(window->isModal());
    ASSERT_TRUE(listed_ok());
    process_events();

    const QStringList expected = {"new", "in library", "new", "new", "listed twice",
                                  "failed: release id is not a number"};
    for (int row = 0; row < expected.size(); ++row)
        EXPECT_EQ(status(row), expected[row]) << row;
    EXPECT_EQ(rows()->data(rows()->index(3, CollectionRowsModel::Label), Qt::DisplayRole).toString(),
              "Label / CAT-8604223");
    EXPECT_TRUE(label_of(window, "collection_summary")
                    ->text()
                    .startsWith(QString::fromUtf8("Releases: 6  ·  new: 3  ·  in library: 1")))
        << label_of(window, "collection_summary")->text().toStdString();
    EXPECT_FALSE(window->findChild<QComboBox*>("collection_folder")->isVisibleTo(window));  // only Discogs' own folders
    EXPECT_TRUE(button_of(window, "collection_import")->isVisibleTo(window));
    EXPECT_EQ(caption(button_of(window, "collection_import")), "Import 3 new releases");
    EXPECT_FALSE(button_of(window, "collection_pause")->isVisibleTo(window));

    app->show_library();  // the library is shown while the import runs
    process_events();
    press(button_of(window, "collection_import"));
    ASSERT_TRUE(ended());
    process_events();
    EXPECT_EQ(run().phase(), Phase::Finished);
    EXPECT_EQ(status(0), "imported 6 tracks");
    EXPECT_EQ(status(1), "in library");
    EXPECT_EQ(status(2), "failed: HTTP 500");
    EXPECT_EQ(status(3), "imported 6 tracks");
    EXPECT_EQ(release_requests("249504"), 1);  // the album form's lookup only
    EXPECT_TRUE(label_of(window, "collection_progress_line")->text().startsWith(
        QString::fromUtf8("Import finished. Imported: 2 (tracks: 12)")))
        << label_of(window, "collection_progress_line")->text().toStdString();
    EXPECT_TRUE(
        label_of(window, "collection_progress_line")->text().endsWith(QString::fromUtf8("skipped: 2  ·  failed: 2")))
        << label_of(window, "collection_progress_line")->text().toStdString();
    EXPECT_TRUE(label_of(window, "collection_current")->text().contains("HTTP 500: 1"));

    // Stored exactly as the album form stores the same document.
    const std::vector<std::string> by_form = saved_through_album_form(ca, api, 8604223);
    ASSERT_FALSE(by_form.empty());
    EXPECT_EQ(stored_release(*app->services().collection().connection_for_tests(), 8604223), by_form);

    // The library page shown during the run lists the new tracks.
    auto* library = app->page<LibraryPage>();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(app->services().collection().connection_for_tests()->execAndGet("SELECT COUNT(*) FROM tracks").getInt(),
              14);
    auto* listed_model = library->findChild<LibraryModel*>("library_model");
    ASSERT_TRUE(listed_model);
    EXPECT_EQ(listed_model->total(), 14);
}

// What the rows read, counted as the summaries count: "failed: …" rows are failures;
// "in library", "no usable tracks" and "listed twice" are skipped.
struct RowTally {
    int fresh = 0, in_library = 0, imported = 0, tracks = 0, skipped = 0, failed = 0;
    bool operator==(const RowTally&) const = default;
};
std::ostream& operator<<(std::ostream& out, const RowTally& t)
{
    return out << "new " << t.fresh << ", in library " << t.in_library << ", imported " << t.imported << " ("
               << t.tracks << " tracks), skipped " << t.skipped << ", failed " << t.failed;
}

TEST_F(CollectionTest, TheSummariesCountWhatTheRowsRead)
{
    // Every kind of outcome: imported (one listed as "0001"), in library, a 500, listed
    // twice, an id that is no number, an id out of range and a release without tracks.
    Json headings = Json::parse(fixture("release_1.json"));
    headings["id"] = 4242;
    headings["tracklist"] = Json::array({{{"type_", "heading"}, {"position", ""}, {"title", "Side A"}}});
    api.respond("/releases/4242", 200, headings.dump());
    api.respond("/releases/10507194", 500, "{}");
    serve_collection(Json::array({listed("0001", "The Persuader", "Stockholm"),
                                  listed(249504, "Rick Astley", "Never Gonna Give You Up"),
                                  listed(10507194, "Artist", "Album"), listed(8604223, "Pink Floyd", "Ummagumma"),
                                  listed(1, "The Persuader", "Stockholm"), listed("12x", "Odd", "Row"),
                                  listed("99999999999999999999", "Big", "Number"), listed(4242, "Only", "Headings")}));
    store_collection_release(app->services().collection().tracks(), Json::parse(fixture("release_249504.json")),
                             "249504");

    CollectionWindow* window = open();
    ASSERT_TRUE(listed_ok());
    process_events();
    const auto rows_read = [&] {
        RowTally t;
        static const QRegularExpression imported(QStringLiteral(R"(^imported (\d+) tracks?$)"));
        for (int row = 0; row < rows()->rowCount(); ++row) {
            const QString text = status(row);
            if (text == "new")
                ++t.fresh;
            else if (const auto m = imported.match(text); m.hasMatch())
                ++t.imported, t.tracks += m.captured(1).toInt();
            else if (text.startsWith("failed: "))
                ++t.failed;
            else if (text == "in library" || text == "no usable tracks" || text == "listed twice")
                ++t.skipped, t.in_library += text == "in library";
            else
                ADD_FAILURE() << "row " << row << " reads " << text.toStdString();
        }
        return t;
    };
    // The summary line before a run, and the line and the reasons at the end of one.
    const auto listed_summary = [&] {
        static const QRegularExpression line(QString::fromUtf8(R"(^Releases: (\d+)  ·  new: (\d+)  ·  in library: (\d+)  ·  )"));
        const auto m = line.match(label_of(window, "collection_summary")->text());
        EXPECT_TRUE(m.hasMatch()) << label_of(window, "collection_summary")->text().toStdString();
        EXPECT_EQ(m.captured(1).toInt(), rows()->rowCount());
        RowTally t = rows_read();
        t.fresh = m.captured(2).toInt();
        t.in_library = m.captured(3).toInt();
        return t;
    };
    const auto ended_summary = [&] {
        static const QRegularExpression line(QString::fromUtf8(
            R"(Imported: (\d+) \(tracks: (\d+)\)  ·  skipped: (\d+)  ·  failed: (\d+)(?:  ·  still new: (\d+))?$)"));
        const QString text = label_of(window, "collection_progress_line")->text();
        const auto m = line.match(text);
        EXPECT_TRUE(m.hasMatch()) << text.toStdString();
        RowTally t = rows_read();
        t.imported = m.captured(1).toInt();
        t.tracks = m.captured(2).toInt();
        t.skipped = m.captured(3).toInt();
        t.failed = m.captured(4).toInt();
        t.fresh = m.captured(5).toInt();  // absent once finished: none is new
        int by_reason = 0;
        static const QRegularExpression count(QStringLiteral(R"(: (\d+)(?=  ·  |$))"));
        for (auto it = count.globalMatch(label_of(window, "collection_current")->text()); it.hasNext();)
            by_reason += it.next().captured(1).toInt();
        EXPECT_EQ(by_reason, t.failed) << label_of(window, "collection_current")->text().toStdString();
        return t;
    };
    EXPECT_EQ(listed_summary(), rows_read());
    EXPECT_EQ(rows_read(), (RowTally{.fresh = 4, .in_library = 1, .skipped = 2, .failed = 2}));

    // Stopped while the fourth release is on its way: it stays new. Its row reads
    // "importing…" once everything posted before its request has been delivered.
    api.stall("/releases/8604223");
    press(button_of(window, "collection_import"));
    ASSERT_TRUE(wait_until([&] { return status(3) == QString::fromUtf8("importing…"); }));
    press(button_of(window, "collection_stop"));
    api.release_stalled();
    process_events();
    ASSERT_EQ(run().phase(), Phase::Stopped);
    EXPECT_EQ(ended_summary(), rows_read());
    EXPECT_EQ(rows_read(), (RowTally{.fresh = 2, .in_library = 1, .imported = 1, .tracks = 6, .skipped = 2, .failed = 3}));

    // The next run takes the rest; the summary counts every row's state, this run's and the last's.
    press(button_of(window, "collection_import"));
    ASSERT_TRUE(ended());
    process_events();
    ASSERT_EQ(run().phase(), Phase::Finished);
    EXPECT_EQ(ended_summary(), rows_read());
    EXPECT_EQ(rows_read(), (RowTally{.in_library = 1, .imported = 2, .tracks = 12, .skipped = 3, .failed = 3}));
    EXPECT_EQ(status(6), "failed: release id is out of range");
}

// A listing's text id is that release's number: "0001" is release 1, fetched as
// /releases/1, shown in the library afterwards, and the same release as a later 1.
TEST_F(CollectionTest, AListedIdWithLeadingZerosIsThatRelease)
{
    serve_collection(Json::array({listed("0001", "The Persuader", "Stockholm"), listed(1, "The Persuader", "Stockholm"),
                                  listed(-3, "Negative", "Id")}));
    CollectionWindow* window = open();
    ASSERT_TRUE(listed_ok());
    process_events();
    EXPECT_EQ(status(1), "listed twice");
    EXPECT_EQ(status(2), "failed: release id is out of range");
    press(button_of(window, "collection_import"));
    ASSERT_TRUE(ended());
    process_events();
    EXPECT_EQ(status(0), "imported 6 tracks");
    EXPECT_EQ(release_requests("1"), 1);
    EXPECT_EQ(tracks_linked_to(1), 6);

    press(button_of(window, "collection_reload"));
    ASSERT_TRUE(listed_ok());
    process_events();
    EXPECT_EQ(status(0), "in library");
    EXPECT_FALSE(button_of(window, "collection_import")->isVisibleTo(window)) << "nothing new";
}

TEST_F(CollectionTest, PauseHoldsTheRunStopAndQuittingEndItAndTheNextRunImportsOnlyWhatIsStillNew)
{
    serve_usual_collection();
    CollectionWindow* window = open();
    ASSERT_TRUE(listed_ok());
    process_events();

    // Paused while the second release is on its way: that one is stored, the next waits.
    api.stall("/releases/249504");
    press(button_of(window, "collection_import"));
    ASSERT_TRUE(requested("249504"));
    EXPECT_EQ(caption(button_of(window, "collection_pause")), "Pause");
    press(button_of(window, "collection_pause"));
    EXPECT_EQ(run().phase(), Phase::Paused);
    EXPECT_EQ(caption(button_of(window, "collection_pause")), "Resume");
    api.release_stalled();
    ASSERT_TRUE(wait_until([&] { return status(1) == "imported 2 tracks"; }));
    EXPECT_EQ(run().phase(), Phase::Paused);
    EXPECT_EQ(status(2), "new");
    EXPECT_EQ(release_requests("10507194"), 0);

    // Stopped: what is left stays new and is offered again.
    press(button_of(window, "collection_stop"));
    EXPECT_EQ(run().phase(), Phase::Stopped);
    EXPECT_FALSE(button_of(window, "collection_pause")->isVisibleTo(window));
    EXPECT_EQ(caption(button_of(window, "collection_import")), "Import 2 new releases");
    EXPECT_TRUE(label_of(window, "collection_progress_line")->text().endsWith(QString::fromUtf8("still new: 2")))
        << label_of(window, "collection_progress_line")->text().toStdString();

    // Continued, then the program quits while the last release is on its way.
    api.stall("/releases/8604223");
    press(button_of(window, "collection_import"));
    ASSERT_TRUE(requested("8604223"));
    ASSERT_TRUE(wait_until([&] { return status(2) == "imported 2 tracks"; }));
    app->close();
    process_events();
    api.release_stalled();
    t.app.reset();
    process_events();
    {
        SQLite::Database db((t.data_dir() / "vinyl.db").string());
        EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM discogs_track_metadata WHERE release_id = 8604223").getInt(), 0);
    }

    // The next start lists what is in the library by now and imports only the rest.
    start();
    window = open();
    ASSERT_TRUE(listed_ok());
    process_events();
    EXPECT_EQ(status(0), "in library");
    EXPECT_EQ(status(3), "new");
    EXPECT_EQ(caption(button_of(window, "collection_import")), "Import 1 new release");
    press(button_of(window, "collection_import"));
    ASSERT_TRUE(ended());
    EXPECT_EQ(status(3), "imported 6 tracks");
    for (const char* id : {"1", "249504", "10507194"})
        EXPECT_EQ(release_requests(id), 1) << id;
    EXPECT_EQ(release_requests("8604223"), 2);  // the one cut short by quitting, then once more
    EXPECT_EQ(tracks_linked_to(1), 6);
    EXPECT_EQ(tracks_linked_to(249504), 2);
    EXPECT_EQ(tracks_linked_to(10507194), 2);
    EXPECT_EQ(tracks_linked_to(8604223), 6);
}

TEST_F(CollectionTest, ClosingTheWindowAndSwitchingTheLanguageLeaveTheRunRunning)
{
    serve_usual_collection();
    CollectionWindow* window = open();
    ASSERT_TRUE(listed_ok());
    process_events();
    api.stall("/releases/10507194");
    press(button_of(window, "collection_import"));
    ASSERT_TRUE(requested("10507194"));
    process_events();

    press(button_of(window, "collection_close"));
    EXPECT_EQ(app->collection_window(), nullptr);
    app->services().translator().set_language("hu");
    app->rebuild_interface("settings");
    process_events();
    EXPECT_EQ(run().phase(), Phase::Importing);

    window = open();
    ASSERT_NE(window, nullptr);
    app->show_collection_import();  // a second press raises the same window
    process_events();
    EXPECT_EQ(app->findChildren<CollectionWindow*>().size(), 1u);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Discogs-gyűjtemény importálása"));
    EXPECT_TRUE(button_of(window, "collection_pause")->isVisibleTo(window));
    EXPECT_EQ(caption(button_of(window, "collection_pause")), QString::fromUtf8("Szünet"));
    EXPECT_FALSE(button_of(window, "collection_import")->isVisibleTo(window));
    EXPECT_EQ(rows()->headerData(CollectionRowsModel::Title, Qt::Horizontal, Qt::DisplayRole).toString(),
              QString::fromUtf8("Cím"));
    EXPECT_TRUE(label_of(window, "collection_progress_line")->text().startsWith(QString::fromUtf8("2 / 4 kiadás")))
        << label_of(window, "collection_progress_line")->text().toStdString();
    EXPECT_EQ(label_of(window, "collection_current")->text(), QString::fromUtf8("Importálás: Artist – Album"));
    EXPECT_EQ(status(0), QString::fromUtf8("6 szám importálva"));

    api.release_stalled();
    ASSERT_TRUE(ended());
    process_events();
    EXPECT_EQ(run().phase(), Phase::Finished);
    EXPECT_TRUE(label_of(window, "collection_progress_line")
                    ->text()
                    .startsWith(QString::fromUtf8("Az importálás kész. Importálva: 4")))
        << label_of(window, "collection_progress_line")->text().toStdString();
    EXPECT_EQ(tracks_linked_to(10507194), 2);
}

// The reason in a message is words of the language the window shows now, not of the
// one the run ended in.
TEST_F(CollectionTest, AMessagesReasonFollowsTheLanguage)
{
    serve_usual_collection();
    for (const char* id : {"1", "249504", "10507194", "8604223"})
        api.respond(std::string("/releases/") + id, 401, R"({"message": "Invalid consumer token."})");
    CollectionWindow* window = open();
    ASSERT_TRUE(listed_ok());
    process_events();
    press(button_of(window, "collection_import"));
    ASSERT_TRUE(ended());
    process_events();
    EXPECT_EQ(label_of(window, "collection_message")->text(), "Discogs refused the import: Invalid token");

    press(button_of(window, "collection_close"));
    app->services().translator().set_language("hu");
    app->rebuild_interface("settings");
    process_events();
    window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(run().phase(), Phase::Stopped);
    EXPECT_EQ(label_of(window, "collection_message")->text(),
              QString::fromUtf8("A Discogs elutasította az importálást: Érvénytelen token"));
}

TEST_F(CollectionTest, RefusalsStopAndANetworkFailurePausesUntilResume)
{
    serve_usual_collection();
    // The listing itself refused first; Reload List reads it once Discogs lets it.
    auto identity_calls = std::make_shared<std::atomic<int>>(0);
    api.on_get("/oauth/identity", [identity_calls](const httplib::Request&, httplib::Response& response) {
        if ((*identity_calls)++ == 0) {
            response.status = 401;
            response.set_content(R"({"message": "You must authenticate to access this resource."})",
                                 "application/json");
            return;
        }
        response.set_content(R"({"id": 7, "username": "crate_digger"})", "application/json");
    });
    CollectionWindow* window = open();
    ASSERT_TRUE(wait_until([&] { return run().phase() == Phase::ListingFailed; }));
    process_events();
    EXPECT_EQ(label_of(window, "collection_message")->text(),
              "Discogs refused access to your collection: Invalid token");
    EXPECT_EQ(label_of(window, "collection_message")->palette().color(QPalette::WindowText),
              app->services().palette().RED);
    EXPECT_FALSE(button_of(window, "collection_import")->isVisibleTo(window));
    press(button_of(window, "collection_reload"));
    ASSERT_TRUE(listed_ok());
    process_events();

    // The connection to one release breaks once; the run pauses with the message.
    auto broken = std::make_shared<std::atomic<bool>>(true);
    const std::string stockholm = fixture("release_10507194.json");
    api.on_get("/releases/10507194", [broken, stockholm](const httplib::Request&, httplib::Response& response) {
        if (broken->exchange(false)) {
            response.set_content_provider(stockholm.size(), "application/json",
                                          [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        response.set_content(stockholm, "application/json");
    });
    // And the last is refused: the token no longer counts.
    api.respond("/releases/8604223", 401, R"({"message": "Invalid consumer token."})");
    press(button_of(window, "collection_import"));
    ASSERT_TRUE(wait_until([&] { return run().phase() == Phase::Paused; }));
    process_events();
    EXPECT_TRUE(run().network_paused());
    EXPECT_TRUE(label_of(window, "collection_message")->text().startsWith("Network problem: "))
        << label_of(window, "collection_message")->text().toStdString();
    EXPECT_EQ(label_of(window, "collection_message")->palette().color(QPalette::WindowText),
              app->services().palette().RED);
    EXPECT_EQ(caption(button_of(window, "collection_pause")), "Resume");
    EXPECT_EQ(status(1), "imported 2 tracks");
    EXPECT_EQ(status(2), "new");

    press(button_of(window, "collection_pause"));
    ASSERT_TRUE(ended());
    process_events();
    EXPECT_EQ(run().phase(), Phase::Stopped);
    EXPECT_EQ(status(2), "imported 2 tracks");
    EXPECT_EQ(release_requests("10507194"), 2);
    EXPECT_EQ(status(3), "new");
    EXPECT_EQ(label_of(window, "collection_message")->text(), "Discogs refused the import: Invalid token");
    EXPECT_EQ(caption(button_of(window, "collection_import")), "Import 1 new release");
    EXPECT_EQ(tracks_linked_to(8604223), 0);
}

TEST_F(CollectionTest, WithoutATokenTheEntryPointAsksForOneFirst)
{
    app->services().discogs().token()->set("");
    app->show_add_vinyl();
    process_events();
    press(vinyl_page(*app)->findChild<QFrame*>("vinyl_import_collection"));  // the prompt is cancelled
    ASSERT_NE(t.dialogs->last(), nullptr);
    EXPECT_EQ(t.dialogs->last()->kind, ScriptedDialogs::Kind::Text);
    EXPECT_EQ(app->collection_window(), nullptr);
    EXPECT_EQ(api.request_count(), 0u);

    serve_usual_collection();
    t.dialogs->text_answers.push_back(QString("fresh-token"));
    press(vinyl_page(*app)->findChild<QFrame*>("vinyl_import_collection"));
    ASSERT_NE(app->collection_window(), nullptr);
    ASSERT_TRUE(listed_ok());
    EXPECT_EQ(api.requests().front().header("Authorization"), "Discogs token=fresh-token");
}

// The generated collection: 250 releases over three pages with real-looking documents,
// three of them already in the library, rate-limit headers on every answer, one 429,
// one 500 and the hostile documents. Every release ends in the library whole or not at
// all, each exactly once, and the rows say why the others are not there.
TEST_F(CollectionTest, GeneratedCollectionOverThreePagesWithHeadersFailuresAndHostileAnswers)
{
    CollectionFixtureOptions options;
    options.username = "crate_digger";
    DiscogsCollectionFixture probe(options);
    const std::vector<std::string> ids = probe.release_ids();
    options.rate_limited_once = {ids[5]};
    options.failing = {ids[7]};
    options.without_tracks = {ids[9]};
    options.huge_title = {ids[11]};
    options.other_id = {ids[13]};
    options.listed_twice = ids[20];
    options.id_not_a_number = true;
    DiscogsCollectionFixture collection(options);
    TlsServer server(ca, {"api.discogs.com"});  // ends before the collection it serves
    collection.install(server);
    ASSERT_EQ(collection.pages(), 3);
    app->close();
    t.env.connect_to["api.discogs.com:443"] = server.address();
    start();
    for (int i = 0; i < 3; ++i)
        store_collection_release(app->services().collection().tracks(), collection.release(ids[i]), ids[i]);

    CollectionWindow* window = open();
    ASSERT_TRUE(window);
    ASSERT_TRUE(wait_until([&] { return run().phase() == Phase::Listed; }, 600000)) << CollectionTexts(app->services()).message(run().message()).toStdString();
    CollectionImport::Counts before = run().counts();
    EXPECT_EQ(before.releases, 252);  // one release twice, one row whose id is no number
    EXPECT_EQ(before.in_library, 3);
    EXPECT_EQ(before.skipped, 4);     // those three and the release listed twice
    EXPECT_EQ(before.failed, 2);      // the row whose id is no number and the row of the 1 MB title
    EXPECT_EQ(before.fresh, 246);

    run().import_new();
    ASSERT_TRUE(ended(600000));
    EXPECT_EQ(run().phase(), Phase::Finished);
    const CollectionImport::Counts after = run().counts();
    EXPECT_EQ(after.imported, 243);
    EXPECT_EQ(after.skipped, 5);  // and the release without usable tracks
    EXPECT_EQ(after.failed, 4);   // and the 500 and the document of another release
    EXPECT_EQ(collection.requests_for(ids[5]), 2) << "the 429 is asked again once";
    EXPECT_EQ(collection.requests_for(ids[11]), 0) << "a row that cannot be stored is not fetched";
    for (const auto& [id, expected] : std::vector<std::pair<std::string, QString>>{
             {ids[7], "failed: HTTP 500"},
             {ids[9], "no usable tracks"},
             {ids[13], "failed: Discogs sent another release"}}) {
        int row = 0;
        while (row < static_cast<int>(run().rows().size()) && run().rows()[static_cast<std::size_t>(row)].item.release_id != id)
            ++row;
        EXPECT_EQ(status(row), expected) << id;
    }

    // Each release whole, once: its usable tracks, each with the release row.
    SQLite::Database& db = *app->services().collection().connection_for_tests();
    int releases_stored = 0;
    for (const std::string& id : ids) {
        const int stored = tracks_linked_to(std::stoll(id));
        if (!stored)
            continue;
        ++releases_stored;
        EXPECT_EQ(stored, static_cast<int>(usable_tracks(collection.release(id)).size())) << id;
    }
    EXPECT_EQ(releases_stored, 246);
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM tracks t LEFT JOIN discogs_track_metadata m ON m.track_id = t.id "
                            "WHERE m.track_id IS NULL").getInt(),
              0);
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
}

// A long import keeps the kept library listing close behind it: brought up to date
// whenever a step of tracks was stored, never by reading every track, so that the
// library's reload at the end of the run reads only the last few tracks instead of all
// the run stored, on the event thread. The library then lists what a fresh read lists.
TEST_F(CollectionTest, ALongImportKeepsTheLibraryListingAStepBehindAtMost)
{
    CollectionFixtureOptions options;
    options.username = "crate_digger";
    options.releases = 60;
    options.fewest_entries = 8;  // 8 to 16 tracks a release: about three steps in all
    DiscogsCollectionFixture collection(options);
    TlsServer server(ca, {"api.discogs.com"});  // ends before the collection it serves
    collection.install(server);
    app->close();
    t.env.connect_to["api.discogs.com:443"] = server.address();
    start();
    app->show_library();
    process_events();
    const KeptListing& kept = app->services().collection().listing();

    ASSERT_TRUE(open());
    ASSERT_TRUE(listed_ok());
    // After each release: the tracks stored by then, and those the kept listing lacks.
    int listed_at = 0;
    int partial_reads = kept.partial_reads();
    int largest_lag = 0;
    const int full_reads = kept.full_reads();
    QObject::connect(&run(), &CollectionImport::changed, app, [&] {
        if (run().phase() != Phase::Importing)
            return;
        const int stored = run().counts().tracks;
        if (kept.partial_reads() != partial_reads) {
            partial_reads = kept.partial_reads();
            listed_at = stored;
        }
        largest_lag = std::max(largest_lag, stored - listed_at);
    });
    run().import_new();
    ASSERT_TRUE(ended());
    process_events();
    ASSERT_EQ(run().phase(), Phase::Finished);
    const int stored = run().counts().tracks;
    ASSERT_GT(stored, 2 * CollectionImport::LISTING_STEP_TRACKS);
    EXPECT_LT(largest_lag, CollectionImport::LISTING_STEP_TRACKS) << "of " << stored << " tracks stored";
    EXPECT_EQ(kept.full_reads(), full_reads) << "no step reads every track";

    // The library shown lists every track, as a fresh read of the file does.
    const auto ids_in_order = [](const LibraryCollection& listing) {
        std::vector<std::int64_t> ids;
        for (const int row : listing.library_order())
            ids.push_back(listing.id(row));
        return ids;
    };
    auto* model = app->page<LibraryPage>()->findChild<LibraryModel*>("library_model");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->total(), stored);
    SQLite::Database other((t.data_dir() / "vinyl.db").string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(ids_in_order(*app->services().collection().tracks().load_library()),
              ids_in_order(*LibraryCollection::load(other.getHandle())));
}

// Problems reach the window as codes with their values, and a request's or the
// database's sentence as it was said: each is shown in the window's language as a
// whole sentence with its numbers, and a sentence the table does not know (a transport
// message, one merely like a template) is shown as it is.
TEST_F(CollectionTest, ReasonsAreShownInTheWindowsLanguageWithTheirNumbers)
{
    using Code = CollectionProblemCode;
    app->services().translator().set_language("hu");
    const std::vector<std::pair<CollectionProblem, QString>> cases = {
        {CollectionProblem(Code::PageContradicts, {{"page", "2"}}),
         "a Discogs 2. gyűjteményoldala ellentmond az 1. oldalnak"},
        {CollectionProblem(Code::PageCountMismatch, {{"page", "1"}, {"count", "250"}}),
         "a Discogs 1. gyűjteményoldalán az oldalak száma nem illik 250 kiadáshoz"},
        {CollectionProblem(Code::TooManyTracks, {{"count", "1200"}, {"limit", "1000"}}),
         "a kiadás 1200 számot sorol fel; legfeljebb 1000 importálható"},
        {CollectionProblem(Code::AnotherRelease), "a Discogs egy másik kiadást küldött"},
        {CollectionProblem::message("Invalid token"), "Érvénytelen token"},
        {CollectionProblem::message("Discogs sent collection page x contradicting page 1"),
         "Discogs sent collection page x contradicting page 1"},
        {CollectionProblem::message("Couldn't connect to server"), "Couldn't connect to server"},
    };
    for (const auto& [problem, shown] : cases)
        EXPECT_EQ(CollectionTexts(app->services()).problem(problem), shown) << problem.english();
    app->services().translator().set_language("en");
    const CollectionProblem tracks(Code::TooManyTracks, {{"count", "1200"}, {"limit", "1000"}});
    EXPECT_EQ(CollectionTexts(app->services()).problem(tracks), "the release lists 1200 tracks; at most 1000 can be imported");
    EXPECT_EQ(tracks.english(), "the release lists 1200 tracks; at most 1000 can be imported");
}

// Every problem the collection layer can name has its English words and their
// Hungarian form, with the same places to fill.
TEST(CollectionProblems, EveryCodeHasItsEnglishAndHungarianWords)
{
    const QRegularExpression place(QStringLiteral(R"(\{[a-z]+\})"));
    const auto places = [&](const QString& text) {
        QStringList found;
        for (auto it = place.globalMatch(text); it.hasNext();)
            found << it.next().captured();
        found.sort();
        return found;
    };
    for (int n = static_cast<int>(CollectionProblemCode::Message) + 1;
         n <= static_cast<int>(LAST_COLLECTION_PROBLEM); ++n) {
        const QString english = QString::fromUtf8(english_template(static_cast<CollectionProblemCode>(n)));
        ASSERT_FALSE(english.isEmpty()) << n;
        const QString* hungarian = i18n::hu_lookup(english);
        ASSERT_NE(hungarian, nullptr) << english.toStdString();
        EXPECT_EQ(places(*hungarian), places(english)) << english.toStdString();
    }
}
