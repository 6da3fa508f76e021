// The library page over the kept listing, with real widgets and a real database file:
// the listing read at start-up is shown before the first paint and reused on every
// return while nothing is written; after each kind of change the page lists what a
// fresh read of the file lists.

#include "analysis/analysis_run.h"
#include "app/i18n/localized_label.h"
#include "library/track_rows.h"
#include "pages/analyzer/analyzer_page.h"
#include "pages/analyzer/track_chooser_dialog.h"
#include "pages/library/library_model.h"
#include "support/library_parts.h"
#include "pages/library/library_page.h"
#include "pages/settings/settings_page.h"
#include "pages/track_form/track_form_page.h"
#include "pages/library/library_view.h"
#include "store/database.h"
#include "store/kept_listing.h"
#include "store/listing_snapshot.h"
#include "store/track_store.h"
#include "support/made_track.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <QDialog>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTableView>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

class KeptListingPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SQLite::Transaction tx(*db);
        for (int i = 0; i < 40; ++i)
            insert_track(*db, {i % 2 ? "Odd" : "even", "Title", 90.0 + i % 7});
        insert_track(*db, {"No tempo", "Title", std::nullopt});
        tx.commit();
    }

    VinylApp& app() { return *t.app; }
    KeptListing& kept() { return t.app->services().collection().listing(); }
    LibraryModel* model() { return library_model_of(t.app->page<LibraryPage>()); }

    // The track ids the page lists, top to bottom.
    std::vector<std::int64_t> listed()
    {
        std::vector<std::int64_t> ids;
        for (int row = 0; row < model()->rowCount(); ++row)
            ids.push_back(*model()->track_id(row));
        return ids;
    }
    // The ids a fresh read of the file lists, in library order.
    std::vector<std::int64_t> fresh()
    {
        SQLite::Database other(db_path().string(), SQLite::OPEN_READONLY);
        const auto collection = LibraryCollection::load(other.getHandle());
        std::vector<std::int64_t> ids;
        for (int row : collection->library_order())
            ids.push_back(collection->id(row));
        return ids;
    }
    std::filesystem::path db_path() { return t.data_dir() / "vinyl.db"; }

    TestApp t;
    std::unique_ptr<SQLite::Database> db = database_connect(t.data_dir() / "vinyl.db");
};

}  // namespace

TEST_F(KeptListingPageTest, StartUpListsBeforeTheFirstPaintAndReturnsReuseTheListing)
{
    t.app = std::make_unique<VinylApp>(t.env);
    t.app->show();
    // Shown, no event handled yet: the worker's listing is already in the table.
    ASSERT_NE(app().page<LibraryPage>(), nullptr);
    EXPECT_EQ(model()->rowCount(), 41);
    EXPECT_EQ(app().page<LibraryPage>()->findChild<LocalizedLabel*>("library_count")->text().left(7), "41 / 41");
    EXPECT_EQ(kept().full_reads(), 1);
    process_events();
    EXPECT_EQ(listed(), fresh());

    // Away and back, through every page and the analyzer's track chooser.
    app().states().library.search_var.set("odd");
    for (const std::function<void()>& away : std::vector<std::function<void()>>{
             [&] { app().show_settings(); },
             [&] { app().show_add(false); },
             [&] { app().show_add_vinyl(); },
             [&] {
                 app().show_analyzer();
                 AnalysisOutcome outcome;
                 outcome.value = 95.0;
                 outcome.deck = "1-2";
                 app().finish_analysis(outcome);
                 app().page<AnalyzerPage>()->open_track_chooser();
                 const auto choosers = app().findChildren<TrackChooserDialog*>();
                 ASSERT_FALSE(choosers.isEmpty());
                 EXPECT_EQ(choosers.last()->findChild<QTableView*>("chooser_tracks")->model()->rowCount(), 41);
                 choosers.last()->close();
             }}) {
        away();
        process_events();
        app().show_library();
        process_events();
        EXPECT_EQ(model()->rowCount(), 20);  // the search outlived the visit
    }
    EXPECT_EQ(kept().full_reads(), 1);
    EXPECT_EQ(kept().partial_reads(), 0);
    app().states().library.search_var.set("");
    EXPECT_EQ(listed(), fresh());
}

TEST_F(KeptListingPageTest, AfterEveryKindOfChangeTheLibraryListsWhatAFreshReadLists)
{
    t.start();
    const std::int64_t first = fresh().front();
    const auto other_file = t.home.path() / "other.db";
    {
        auto other = database_connect(other_file);
        insert_track(*other, {"Imported", "One", 100.0});
        insert_track(*other, {"Imported", "Two", std::nullopt});
    }
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"insert", [&] { app().services().collection().tracks().insert(make_track("aaa", "New", 80.0)); }},
        {"edit",
         [&] {
             Track track = *app().services().collection().tracks().track(first);
             track.bpm = 300.0;
             app().services().collection().tracks().update(track);
         }},
        {"album",
         [&] {
             app().services().collection().tracks().insert_album(
                 {make_track("Album", "A1", 91.5), make_track("Album", "A2", std::nullopt)}, ReleaseLink{42, "{}"});
         }},
        {"collection album",
         [&] {
             app().services().collection().tracks().insert_album_unless_linked({make_track("Coll", "C1", 92.5)},
                                                                               ReleaseLink{43, "{}"});
         }},
        {"link release",
         [&] {
             app().services().collection().tracks().link_release(first, ReleaseLink{44, "{}"});
         }},
        {"delete from the row menu",
         [&] {
             t.dialogs->yes_no_answers = {true};
             app().page<LibraryPage>()->delete_by_id(first);
         }},
        {"failed write",
         [&] {
             db->exec("CREATE TRIGGER refuse BEFORE INSERT ON tracks WHEN NEW.title = 'bad' "
                      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
             EXPECT_THROW(app().services().collection().tracks().insert_album(
                              {make_track("X", "fine", 1.0), make_track("X", "bad", 2.0)}, std::nullopt),
                          std::exception);
         }},
        {"another program",
         [&] {
             insert_track(*db, {"Elsewhere", "Outside", 93.0});
         }},
        {"import of a collection file",
         [&] {
             app().show_settings();
             t.dialogs->file_answers = {QString::fromStdString(other_file.string())};
             t.dialogs->yes_no_answers = {true};
             app().page<SettingsPage>()->import_database();
         }},
        {"write after the import",
         [&] { app().services().collection().tracks().insert(make_track("After", "Import", 1.0)); }},
        {"reset",
         [&] {
             app().show_settings();
             t.dialogs->yes_no_answers = {true};
             t.dialogs->text_answers = {QString("RESET")};
             app().page<SettingsPage>()->reset_database();
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        app().show_settings();
        process_events();
        app().show_library();  // the listing kept from before the change
        process_events();
        c.change();
        process_events();
        app().show_library();
        process_events();
        EXPECT_EQ(listed(), fresh());
        // "n / m tracks": both counts, the deleted tracks gone from the second too.
        const QString count = app().page<LibraryPage>()->findChild<LocalizedLabel*>("library_count")->text();
        EXPECT_EQ(count.section(' ', 0, 0).toInt(), static_cast<int>(fresh().size()));
        EXPECT_EQ(count.section(' ', 2, 2).toInt(), static_cast<int>(fresh().size()));
    }
    EXPECT_TRUE(listed().empty());
}

// The library page is kept while the track form is shown and listed into again on the
// way back: the window then shows what a page built anew shows (rows, order, filters,
// search, widths, scroll position, texts), also when its state or the display choices
// changed meanwhile, and a save from the form still updates the kept listing in place.
TEST_F(KeptListingPageTest, TheWayBackFromTheFormShowsWhatAPageBuiltAnewShows)
{
    t.start();
    const auto close_saved = [&] {
        for (QDialog* dialog : app().findChildren<QDialog*>("saved_dialog"))
            dialog->close();
        process_events();
    };
    const auto edit_field = [&](const char* field, const QString& text) {
        app().page<TrackFormPage>()->entries.at(field)->setText(text);
    };
    const struct {
        const char* name;
        std::function<void()> in_the_form;  // the form is shown; ends by leading back
        int in_place;                       // the kept listing's updates in place
    } ways[] = {
        {"cancel", [&] { app().show_library(); }, 0},
        {"save",
         [&] {
             edit_field("title", "Renamed");
             edit_field("bpm", "140");
             app().page<TrackFormPage>()->save_track();
         },
         1},
        {"delete",
         [&] {
             t.dialogs->yes_no_answers = {true};
             app().page<TrackFormPage>()->delete_track();
         },
         1},
        {"state, display choices and window size changed meanwhile",
         [&] {
             LibraryState& state = app().states().library;
             state.search_var.set("odd");
             state.filter_visible = !state.filter_visible;
             state.filter_remix = !state.filter_remix;
             DisplayPreferences display = app().services().translator().display();
             display.library_key_column = !display.library_key_column;
             display.library_location_column = !display.library_location_column;
             app().services().change_display(display, &app(), "Vinyl Library");
             app().resize(app().width() + 120, app().height() + 40);
             process_events();
             app().show_library();
         },
         0},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // A page built anew, with a search, the panel open, a key order, a dragged width,
        // and scrolled down.
        app().show_crates();
        process_events();
        app().show_library();
        process_events();
        const QPointer<LibraryPage> page = app().page<LibraryPage>();
        if (!app().states().library.filter_visible)
            page->toggle_filters();
        if (page->key_column_shown() && !app().states().library.library_key_order)
            page->toggle_key_order();
        page->begin_library_column_drag(0, 300);
        page->drag_library_column(340);
        page->end_library_column_drag();
        page->findChild<LibraryView*>("library_view")->scroll_to(3 * LIBRARY_ROW_HEIGHT);
        process_events();

        const int in_place = kept().in_place_reads();
        app().edit_track(fresh().at(3));
        process_events();
        ASSERT_NE(app().page<TrackFormPage>(), nullptr);
        way.in_the_form();
        process_events();
        close_saved();
        ASSERT_EQ(app().page<LibraryPage>(), page);  // the same page, shown again
        EXPECT_EQ(kept().in_place_reads(), in_place + way.in_place);
        const QImage back = app().grab().toImage();
        const std::vector<std::int64_t> back_rows = listed();

        app().show_crates();
        process_events();
        app().show_library();
        process_events();
        ASSERT_TRUE(page.isNull());  // built anew
        EXPECT_EQ(listed(), back_rows);
        EXPECT_TRUE(app().grab().toImage() == back);
    }
}

TEST_F(KeptListingPageTest, AClosedRunLeavesItsListingAndTheNextStartListsTheFileAsItIs)
{
    const auto snapshot = ListingSnapshot::path_in(t.data_dir());
    const auto close_app = [&] {
        app().close();
        t.app.reset();
    };
    t.start();
    app().services().collection().tracks().insert(make_track("Kept", "Between runs", 101.0));
    app().show_library();
    process_events();
    close_app();
    ASSERT_TRUE(std::filesystem::is_regular_file(snapshot));

    // The file as the run left it: listed as a fresh read lists it.
    t.start();
    process_events();
    EXPECT_EQ(model()->rowCount(), 42);
    EXPECT_EQ(listed(), fresh());
    close_app();

    // What the start lists is the kept listing: one saved with the file's stamp is shown.
    {
        TempDir other;
        auto small = database_connect(other / "vinyl.db");
        insert_track(*small, {"Marker", "Only", 100.0});
        db->exec("BEGIN");
        db->execAndGet("SELECT count(*) FROM sqlite_master");
        const std::string stamp = ListingSnapshot::database_stamp(db->getHandle());
        db->exec("COMMIT");
        ListingSnapshot::save(*LibraryCollection::load(small->getHandle()), stamp, snapshot);
    }
    t.start();
    process_events();
    EXPECT_EQ(model()->rowCount(), 1);
    close_app();

    // Another program changes the file: the next start reads it in full.
    db->exec("UPDATE tracks SET artist = 'Changed elsewhere' WHERE artist = 'Kept'");
    db->exec("DELETE FROM tracks WHERE artist = 'No tempo'");
    t.start();
    process_events();
    EXPECT_EQ(model()->rowCount(), 41);
    EXPECT_EQ(listed(), fresh());
    close_app();

    // A snapshot that cannot be written leaves nothing behind and the next start is whole.
    std::filesystem::remove(snapshot);
    std::filesystem::create_directory(snapshot);
    t.start();
    process_events();
    EXPECT_EQ(listed(), fresh());
    close_app();
    EXPECT_TRUE(std::filesystem::is_directory(snapshot));
}

// ---- Saves and deletes through the store, listed as the page lists them ----------------

namespace {

// Every cell of every listed row and its track id, as a model gives them.
std::vector<QString> model_rows(const LibraryModel& model)
{
    std::vector<QString> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QString line = QString::number(*model.track_id(row));
        for (int column = 0; column < model.columnCount(); ++column)
            line += QLatin1Char('|') + model.cell_value(row, column);
        rows.push_back(line);
    }
    return rows;
}

// The ways the page can list: orders, the location filters, a search, the title filters.
struct Listing {
    const char* name = "";
    bool key_order = false, location_order = false;
    LocationFilter filter = {};
    const char* search = "";
    bool remix = false;
};

// What a model shows of `collection` when set up as `listing` says (the Key and Location
// columns shown).
std::vector<QString> shown(std::shared_ptr<const LibraryCollection> collection, const Listing& listing)
{
    LibraryModel model;
    model.set_columns(true, true);
    model.set_key_names([](std::optional<int> key) { return key ? QString::number(*key) : QString(); });
    model.set_key_order(listing.key_order);
    model.set_location_order(listing.location_order);
    model.set_location_filter(listing.filter);
    model.set_collection(std::move(collection));
    model.apply_filter(QString::fromUtf8(listing.search), listing.remix, false);
    std::vector<QString> rows = model_rows(model);
    rows.push_back(QStringLiteral("total %1").arg(model.total()));
    return rows;
}

}  // namespace

TEST(KeptListingWrites, RandomSavesAndDeletesListWhatAFreshReadListsInEveryOrderAndFilter)
{
    const unsigned seed = 3701;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    TempDir dir;
    auto db = database_connect(dir / "vinyl.db");
    db->exec("PRAGMA synchronous = OFF");
    KeptListing kept;
    TrackStore store(db.get(), &kept);

    const char* const words[] = {"Alpha", "alpha", "Beta", "Remix", "12\" mix", "Ünnep", "Straße", "", " padded ", "x"};
    const char* const places[] = {"", "Shelf 1 / 2", "Shelf 10 / 1", "shelf 2", "Crate 7", " A10 ", "Shelf 1 / 10"};
    auto word = [&] { return QString::fromUtf8(words[pick(10)]); };
    auto place = [&] { return QString::fromUtf8(places[pick(7)]); };
    auto random_track = [&] {
        Track t;
        t.artist = word();
        t.title = word();
        t.album = pick(2) ? QStringLiteral("LP ") + word() : QString();
        if (pick(5))
            t.bpm = 90 + pick(20) + (pick(2) ? 0.5 : 0.0);
        t.side = pick(2) ? QStringLiteral("A%1").arg(pick(3)) : QString();
        t.genre = word();
        t.rpm = pick(2) ? QStringLiteral("33") : QStringLiteral("45");
        t.notes = word();
        if (pick(3))
            t.key = pick(24);
        t.location = place();
        return t;
    };
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 60; ++i)
        ids.push_back(store.insert(random_track()));
    auto some_id = [&] { return ids[static_cast<std::size_t>(pick(static_cast<int>(ids.size())))]; };
    std::int64_t next_release = 1000;

    const std::vector<Listing> listings = {
        {.name = "library order"},
        {.name = "searched", .search = "a"},
        {.name = "key order", .key_order = true},
        {.name = "key order, searched, remixes", .key_order = true, .search = "e", .remix = true},
        {.name = "location order", .location_order = true},
        {.name = "location filter", .location_order = true, .filter = {.prefix = QStringLiteral("shelf 1")}},
        {.name = "without a location", .filter = {.without = true}, .search = "x"},
    };
    // Each step: a write through the store, as the forms and the library's menus make them.
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"insert", [&] { ids.push_back(store.insert(random_track())); }},
        {"update of every field",
         [&] {
             Track t = random_track();
             t.id = some_id();
             store.update(t);
         }},
        {"update of one field",
         [&] {
             Track t = *store.track(some_id());
             switch (pick(9)) {
             case 0: t.artist = word(); break;
             case 1: t.title = word(); break;
             case 2: t.album = word(); break;
             case 3: t.bpm = pick(3) ? std::optional<double>(80 + pick(60)) : std::nullopt; break;
             case 4: t.side = word(); break;
             case 5: t.genre = word(); break;
             case 6: t.notes = word(); break;
             case 7: t.key = pick(2) ? std::optional<int>(pick(24)) : std::nullopt; break;
             default: t.location = place(); break;
             }
             store.update(t);
         }},
        {"delete",
         [&] {
             const std::size_t at = static_cast<std::size_t>(pick(static_cast<int>(ids.size())));
             store.remove(ids[at]);
             ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
         }},
        {"album",
         [&] {
             std::vector<Track> tracks(static_cast<std::size_t>(2 + pick(4)), random_track());
             for (Track& t : tracks)
                 t.title = word(), t.bpm = 100 + pick(10), t.key = pick(2) ? std::optional<int>(pick(24)) : std::nullopt;
             std::optional<ReleaseLink> release;
             if (pick(2))
                 release = ReleaseLink{next_release++, "{}"};
             for (const std::int64_t id : store.insert_album(tracks, release))
                 ids.push_back(id);
         }},
        {"collection album",
         [&] {
             if (const auto added = store.insert_album_unless_linked({random_track(), random_track()},
                                                                     ReleaseLink{next_release++, "{}"}))
                 ids.insert(ids.end(), added->begin(), added->end());
         }},
        {"release link", [&] { store.link_release(some_id(), ReleaseLink{next_release++, "{}"}); }},
        {"key set", [&] { store.set_key(some_id(), pick(24)); }},
        {"key cleared", [&] { store.clear_key(some_id()); }},
        {"location of a record", [&] { store.set_record_location(some_id(), place()); }},
    };

    std::shared_ptr<const LibraryCollection> held;  // as the mix finder holds a listing
    std::vector<QString> held_rows;
    store.load_library();
    for (int step = 0; step < 150; ++step) {
        const auto& [name, write] = writes[static_cast<std::size_t>(pick(static_cast<int>(writes.size())))];
        SCOPED_TRACE(std::to_string(step) + ": " + name);
        if (ids.size() < 5 && std::string(name) == "delete")
            continue;
        // Now and then a window holds the listing across a write: it must not change under it.
        const bool holding = pick(8) == 0;
        if (holding) {
            held = store.load_library();
            held_rows = shown(held, listings.front());
        }
        const int in_place = kept.in_place_reads();
        write();
        const auto listing = store.load_library();
        EXPECT_EQ(kept.in_place_reads(), in_place + (holding ? 0 : 1));
        SQLite::Database other((dir / "vinyl.db").string(), SQLite::OPEN_READONLY);
        const auto fresh = LibraryCollection::load(other.getHandle());
        for (const Listing& l : listings) {
            SCOPED_TRACE(l.name);
            ASSERT_EQ(shown(listing, l), shown(fresh, l));
        }
        if (holding) {
            EXPECT_EQ(shown(held, listings.front()), held_rows);
            held.reset();
        }
    }
    EXPECT_EQ(kept.full_reads(), 1);
}

// A close takes the window off the screen before it writes the listing for the next
// start (which takes a while with a large collection), and what it writes is trusted by
// that start.
TEST_F(KeptListingPageTest, ACloseHidesTheWindowFirstAndKeepsAListingTheNextStartTrusts)
{
    const auto snapshot = ListingSnapshot::path_in(t.data_dir());
    t.start();
    process_events();
    ASSERT_TRUE(app().isVisible());
    std::filesystem::remove(snapshot);

    struct HideWatch : QObject {
        std::filesystem::path snapshot;
        int hides = 0;
        bool written_while_shown = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Hide && hides++ == 0)
                written_while_shown = std::filesystem::exists(snapshot);
            return QObject::eventFilter(watched, event);
        }
    } watch;
    watch.snapshot = snapshot;
    app().installEventFilter(&watch);
    app().close();
    EXPECT_EQ(watch.hides, 1);
    EXPECT_FALSE(watch.written_while_shown);
    t.app.reset();

    ASSERT_TRUE(std::filesystem::is_regular_file(snapshot));
    db->exec("BEGIN");
    db->execAndGet("SELECT count(*) FROM sqlite_master");
    const std::string stamp = ListingSnapshot::database_stamp(db->getHandle());
    db->exec("COMMIT");
    const auto kept_listing = ListingSnapshot::load(snapshot, stamp);
    ASSERT_NE(kept_listing, nullptr);
    std::vector<std::int64_t> ids;
    for (int row : kept_listing->library_order())
        ids.push_back(kept_listing->id(row));
    EXPECT_EQ(ids, fresh());
}

// A start whose worker reads every track of a large collection (no usable snapshot): the
// window is not held for it. The count line shows how far the read has come, the table
// what it waits for, a search typed meanwhile does not replace the progress; then the
// library is listed as after any start, with that search applied.
TEST_F(KeptListingPageTest, AReadOfEveryTrackShowsItsProgressUntilTheLibraryIsListed)
{
    t.start();
    process_events();
    std::promise<void> reached, go;
    auto go_signal = go.get_future().share();
    const auto path = db_path();
    kept().read_on_worker(
        [&reached, go_signal, path](ListingProgress& progress) {
            progress.reading_in_full(100000);  // as many as it tells: too many to wait for
            progress.tracks_read(39000);
            reached.set_value();
            go_signal.wait();
            SQLite::Database own(path.string(), SQLite::OPEN_READONLY);
            return LibraryCollection::load(own.getHandle(), &progress);
        },
        app().services().collection().connection_for_tests()->getHandle());
    reached.get_future().wait();
    app().show_library();
    process_events();
    auto* count = app().page<LibraryPage>()->findChild<LocalizedLabel*>("library_count");
    auto* waiting = app().page<LibraryPage>()->findChild<LocalizedLabel*>("library_empty_label");
    EXPECT_EQ(count->text(), QString::fromUtf8("Reading the collection… 39 %"));
    EXPECT_EQ(waiting->text(), QString::fromUtf8("Reading the collection…"));
    EXPECT_TRUE(waiting->isVisible());
    EXPECT_EQ(model()->rowCount(), 0);
    app().states().library.search_var.set("odd");
    EXPECT_EQ(count->text(), QString::fromUtf8("Reading the collection… 39 %"));

    go.set_value();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model()->rowCount() > 0; }, 10000));
    EXPECT_EQ(model()->rowCount(), 20);
    EXPECT_EQ(count->text().left(7), "20 / 41");
    EXPECT_EQ(waiting->text(), QString::fromUtf8("No tracks found. Add your first track!"));
    EXPECT_FALSE(kept().expecting());
    app().states().library.search_var.set("");
    EXPECT_EQ(listed(), fresh());
}
