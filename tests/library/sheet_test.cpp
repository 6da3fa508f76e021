// The collection as a spreadsheet on a real database: the export's round trip byte for
// byte with hostile cells, the release columns from a stored document, a Discogs
// collection export queued for the collection import, the hostile files each refused
// with its reason and nothing stored, and the preview window and the entry points
// driven as a user drives them.

#include "app/collection_import.h"
#include "app/collection_sheet.h"
#include "app/i18n/ui_text.h"
#include "app/sheet_export.h"
#include "pages/crates/crates_page.h"
#include "pages/library/library_page.h"
#include "pages/library/sheet_import_window.h"
#include "discogs/discogs_client.h"
#include "discogs/release_sheet.h"
#include "store/csv.h"
#include "store/transfer.h"
#include "support/test_app.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

using sheet::Problem;
using sheet::RowStatus;

std::string read_bytes(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

class SheetTest : public ::testing::Test {
protected:
    TestApp t;
    void SetUp() override { t.start(); }

    TrackStore tracks() { return t.app->services().collection().tracks(); }
    CrateStore crates() { return t.app->services().collection().crates(); }
    QString path(const char* name) { return QString::fromStdString((t.home / name).string()); }
    QString write(const char* name, const std::string& bytes)
    {
        const QString file = path(name);
        std::ofstream(file.toStdString(), std::ios::binary) << bytes;
        return file;
    }
    std::vector<std::int64_t> all_ids()
    {
        std::vector<std::int64_t> ids;
        for (const Track& track : tracks().all_tracks())
            ids.push_back(track.id);
        return ids;
    }
    static Track track(const char* artist, const char* album, const char* side, const char* title)
    {
        Track out;
        out.artist = QString::fromUtf8(artist);
        out.album = QString::fromUtf8(album);
        out.side = QString::fromUtf8(side);
        out.title = QString::fromUtf8(title);
        return out;
    }
    // A library whose cells a spreadsheet would trip on.
    void fill_hostile_library()
    {
        Track a = track("Ádám, Éva & \"Co\"", "Twelve\ninches", "A1", "=HYPERLINK(\"x\")");
        a.bpm = 99.25;
        a.key = 7;  // A minor
        a.rpm = QString::fromUtf8("33⅓");
        a.location = QStringLiteral("Shelf B / 3");
        a.genre = QStringLiteral("-Minimal");
        a.notes = QStringLiteral("'quoted note\r\nsecond line, with comma");
        Track b = track("Ádám, Éva & \"Co\"", "Twelve\ninches", "B1", "@mention");
        b.bpm = 1.0 / 3.0 * 360;  // 120.00000000000001: every digit must come back
        b.key = 13;
        b.rpm = QStringLiteral("45");
        b.location = QStringLiteral("+1 top");
        Track c = track("Solo", "", "", "''double apostrophe");
        c.notes = QStringLiteral("\ttabbed");
        const auto ids = tracks().insert_album({a, b}, std::nullopt);
        const std::int64_t single = tracks().insert(c);
        const std::int64_t gig = crates().create(QStringLiteral("Gig, Friday"));
        const std::int64_t home = crates().create(QStringLiteral("=Home"));
        crates().add_records_of_tracks(gig, {ids[0], single});
        crates().add_records_of_tracks(home, {ids[1]});
        // A track listed twice in the library is exported, and comes back, twice.
        tracks().insert(c);
    }
};

// Every field of a track but its id, for comparing two libraries.
std::vector<std::string> fields_of(const std::vector<Track>& all)
{
    std::vector<std::string> out;
    for (const Track& t : all)
        out.push_back((t.artist + '|' + t.title + '|' + t.album + '|' + t.side + '|' + t.genre + '|' + t.rpm + '|'
                       + t.notes + '|' + t.location + '|').toStdString()
                      + (t.bpm ? sheet::bpm_cell(t.bpm) : "none") + '|' + (t.key ? std::to_string(*t.key) : "none"));
    return out;
}

TEST_F(SheetTest, OwnExportComesBackByteForByteWithEveryFieldKeyLocationAndCrate)
{
    fill_hostile_library();
    const QString first = path("first.csv");
    EXPECT_EQ(sheet::export_tracks(tracks(), crates(), all_ids(), first), 4);
    const std::string bytes = read_bytes(first);
    // A spreadsheet shows the formula-like cells as text.
    EXPECT_NE(bytes.find("\"'=HYPERLINK(\"\"x\"\")\""), std::string::npos);
    EXPECT_NE(bytes.find(",'@mention,"), std::string::npos);
    EXPECT_NE(bytes.find(",A minor,"), std::string::npos);
    EXPECT_EQ(bytes.rfind("Catalog#,Artist,Title,Label,Format,Released,release_id,Position,Track Title,BPM,Key,RPM,"
                          "Location,Genre,Note,Crates\r\n",
                          0),
              0u);

    TestApp other;
    other.start();
    const TrackStore other_tracks = other.app->services().collection().tracks();
    const sheet::Preview preview = sheet::preview_file(first, other_tracks);
    ASSERT_TRUE(preview.file_problem.empty()) << sheet::english_template(preview.file_problem.code);
    EXPECT_EQ(preview.layout, sheet::Layout::Own);
    EXPECT_EQ(preview.fresh, 4);
    EXPECT_TRUE(other_tracks.all_tracks().empty());  // the preview stores nothing
    EXPECT_EQ(sheet::store_new_rows(preview, other_tracks).size(), 4u);
    EXPECT_EQ(fields_of(other_tracks.all_tracks()), fields_of(tracks().all_tracks()));

    // The crates were made by name, with the same records in them.
    const CrateStore other_crates = other.app->services().collection().crates();
    const auto made = other_crates.crates();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].name, QStringLiteral("Gig, Friday"));
    EXPECT_EQ(made[1].name, QStringLiteral("=Home"));
    EXPECT_EQ(other_crates.records(made[0].id).size(), 2u);
    EXPECT_EQ(other_crates.records(made[1].id).size(), 1u);

    std::vector<std::int64_t> other_ids;
    for (const Track& track : other_tracks.all_tracks())
        other_ids.push_back(track.id);
    const QString second = QString::fromStdString((other.home / "second.csv").string());
    sheet::export_tracks(other_tracks, other_crates, other_ids, second);
    EXPECT_EQ(read_bytes(second), bytes);

    // The same file again: every row is in the library now, and nothing is added.
    const sheet::Preview again = sheet::preview_file(first, other_tracks);
    EXPECT_EQ(again.fresh, 0);
    EXPECT_EQ(again.in_library, 4);

    // Rows equal in every field count against the tracks one by one: with one of the two
    // equal tracks deleted, one row is in the library and the other is new again.
    other_tracks.remove(other_ids.back());
    const sheet::Preview one_gone = sheet::preview_file(first, other_tracks);
    EXPECT_EQ(one_gone.fresh, 1);
    EXPECT_EQ(one_gone.in_library, 3);
}

TEST_F(SheetTest, ImportingIntoExistingCratesAddsOnlyMissingRecords)
{
    Track kept = track("Kept", "Album", "A1", "One");
    const std::int64_t id = tracks().insert(kept);
    const std::int64_t gig = crates().create(QStringLiteral("Gig"));
    crates().add_records_of_tracks(gig, {id});
    std::string file;
    csv::append_row(file, {std::begin(sheet::EXPORT_COLUMNS), std::end(sheet::EXPORT_COLUMNS)});
    // A2 belongs to the record already in "gig" (named in another case); B1 to a new record.
    csv::append_row(file, {"", "Kept", "Album", "", "", "", "", "A2", "Two", "", "", "", "", "", "", "gig\nNew one"});
    csv::append_row(file, {"", "Other", "LP", "", "", "", "", "B1", "Three", "", "", "", "", "", "", "GIG"});
    const sheet::Preview preview = sheet::preview_file(write("crates.csv", file), tracks());
    ASSERT_EQ(preview.fresh, 2);
    sheet::store_new_rows(preview, tracks());
    const auto all = crates().crates();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].name, QStringLiteral("New one"));
    std::vector<QString> in_gig;
    for (const CrateRecord& r : crates().records(gig))
        in_gig.push_back(r.artist);
    EXPECT_EQ(in_gig, (std::vector<QString>{QStringLiteral("Kept"), QStringLiteral("Other")}));
}

TEST_F(SheetTest, ReleaseColumnsComeFromTheStoredDocument)
{
    const std::string document = read_bytes(QStringLiteral(MORVEL_TEST_FIXTURES "/discogs/release_249504.stored.json"));
    ASSERT_FALSE(document.empty());
    Track a = track("Rick Astley", "Never Gonna Give You Up", "A", "Never Gonna Give You Up");
    const auto ids = tracks().insert_album({a}, ReleaseLink{249504, document});
    const std::string text = sheet::export_text(tracks(), crates(), ids).value();
    QByteArray data = QByteArray::fromStdString(text);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    csv::Reader reader(buffer);
    csv::Record head, row;
    ASSERT_TRUE(reader.next(head));
    ASSERT_TRUE(reader.next(row));
    const auto cell = [&](const char* name) {
        for (std::size_t i = 0; i < head.cells.size(); ++i)
            if (head.cells[i] == name)
                return row.cells[i];
        return std::string("?");
    };
    EXPECT_EQ(cell("release_id"), "249504");
    EXPECT_EQ(cell("Label"), "RCA");
    EXPECT_EQ(cell("Catalog#"), "PB 41447");
    EXPECT_EQ(cell("Format"), "Vinyl, 7\", 45 RPM, Single");
    EXPECT_EQ(cell("Released"), "1987");
}

// The stored document is scanned for the members the columns read; whatever the scan
// finds must be what reading the whole document gives.
TEST(ReleaseSheet, ScannedMembersGiveWhatTheWholeDocumentGives)
{
    const std::vector<std::string> documents = {
        read_bytes(QStringLiteral(MORVEL_TEST_FIXTURES "/discogs/release_249504.stored.json")),
        read_bytes(QStringLiteral(MORVEL_TEST_FIXTURES "/discogs/release_10507194.stored.json")),
        R"j({"notes": "a } and a \" and {[", "title": "T", "year": 1999, "labels": [{"name": "L, \"x\"", "catno": "C-1"}]})j",
        R"j( { "tracklist" : [ {"title": "}"} ] , "title" : "Spaced" , "artists": [{"name": "A (2)"}] } )j",
        R"j({"titl\u0065": "escaped name", "title": "plain"})j",
        R"j({"title": "first", "title": "second"})j",
        R"j({"formats": [{"name": "Vinyl", "qty": "2", "descriptions": ["LP", 7]}], "released": "2001-02-03"})j",
        R"j({"title": "cut)j",
        R"j({"title": "T"} trailing)j",
        R"j([1, 2])j",
        "",
    };
    for (const std::string& document : documents) {
        ReleaseSheetFields whole;
        try {
            whole = release_sheet_fields(parse_discogs_json(document));
        } catch (const std::exception&) {
        }
        const ReleaseSheetFields scanned = release_sheet_fields(document);
        EXPECT_EQ(scanned.title, whole.title) << document.substr(0, 80);
        EXPECT_EQ(scanned.artist, whole.artist) << document.substr(0, 80);
        EXPECT_EQ(scanned.label, whole.label) << document.substr(0, 80);
        EXPECT_EQ(scanned.catalog, whole.catalog) << document.substr(0, 80);
        EXPECT_EQ(scanned.format, whole.format) << document.substr(0, 80);
        EXPECT_EQ(scanned.released, whole.released) << document.substr(0, 80);
    }
}

// A Discogs collection export of `rows` releases, ids 1000 + i, with a further
// "Collection …" column.
std::string discogs_export(int rows)
{
    std::string out;
    csv::append_row(out, {"Catalog#", "Artist", "Title", "Label", "Format", "Rating", "Released", "release_id",
                          "CollectionFolder", "Date Added", "Collection Media Condition",
                          "Collection Sleeve Condition", "Collection Notes", "Collection Shelf"});
    for (int i = 0; i < rows; ++i)
        csv::append_row(out, {"CAT-" + std::to_string(i), "Artist " + std::to_string(i), "Album, part " + std::to_string(i),
                              "Label", "Vinyl, LP", "", "1999", std::to_string(1000 + i), "Uncategorized",
                              "2020-01-02 10:11:12", "Near Mint (NM or M-)", "", "notes \"quoted\"", "A/3"});
    return out;
}

TEST_F(SheetTest, DiscogsExportQueuesExactlyItsIdsMarkingThoseInTheLibrary)
{
    for (const std::int64_t linked : {1003, 1100, 1249})
        tracks().insert_album({track("Linked", "Album", "A1", "Track")}, ReleaseLink{linked, "{}"});
    const QString file = write("discogs.csv", discogs_export(250));
    t.dialogs->file_answers.push_back(file);
    open_sheet_import(t.app->services(), *t.app);
    ASSERT_TRUE(wait_for_jobs(*t.app));
    SheetImportWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = dynamic_cast<SheetImportWindow*>(w))
                window = found;
    ASSERT_NE(window, nullptr);
    const sheet::Preview& preview = window->preview();
    EXPECT_EQ(preview.layout, sheet::Layout::Discogs);
    EXPECT_EQ(preview.total, 250);
    EXPECT_EQ(preview.fresh, 247);
    EXPECT_EQ(preview.in_library, 3);
    EXPECT_EQ(window->findChild<QLabel*>("sheet_import_summary")->text().toStdString(),
              "250 rows: 247 new, 3 already in your library, 0 refused.");
    auto* confirm = window->findChild<QFrame*>("sheet_import_confirm");
    ASSERT_TRUE(confirm->isEnabled());
    QTest::mouseClick(confirm, Qt::LeftButton);
    process_events();

    const CollectionImport& run = t.app->collection_import();
    EXPECT_EQ(run.phase(), CollectionImport::Phase::Listed);
    ASSERT_EQ(run.rows().size(), 250u);
    int in_library = 0;
    for (int i = 0; i < 250; ++i) {
        const auto& row = run.rows()[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.item.release_id, std::to_string(1000 + i));
        in_library += row.status == CollectionImport::RowStatus::InLibrary;
    }
    EXPECT_EQ(in_library, 3);
    EXPECT_EQ(run.counts().fresh, 247);
    EXPECT_EQ(tracks().all_tracks().size(), 3u);  // nothing fetched, nothing stored yet
}

TEST_F(SheetTest, HostileFilesAreRefusedWithTheirReasonAndStoreNothing)
{
    std::string header;
    csv::append_row(header, {std::begin(sheet::EXPORT_COLUMNS), std::end(sheet::EXPORT_COLUMNS)});
    const auto own = [](std::vector<std::string> cells) {
        std::string out;
        cells.resize(16);
        csv::append_row(out, cells);
        return out;
    };
    const std::string good = own({"", "Artist", "Album", "", "", "", "", "A1", "Title", "128", "8A"});
    std::string missing_header = header;
    missing_header.replace(missing_header.find(",BPM"), 4, "");
    struct Case {
        const char* name;
        std::string bytes;
        Problem file;  // None: readable
        std::int64_t line = 0;
    };
    const std::vector<Case> files = {
        {"empty", "", Problem::Empty},
        {"header only", header, Problem::HeaderOnly},
        {"header and blank lines", header + "\r\n\r\n", Problem::HeaderOnly},
        {"unknown header", "Name,Year\r\nx,1\r\n", Problem::UnknownLayout},
        {"missing column", missing_header + good, Problem::MissingColumn},
        {"Latin-1", header + good + "\"\",Caf\xE9,Album,,,,,A1,T,,,,,,,\r\n", Problem::NotUtf8, 3},
        {"UTF-16", std::string("\xFF\xFE" "C\0a\0t\0", 8), Problem::Utf16},
        {"binary junk", header + std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), Problem::Binary, 2},
        {"unclosed quote", header + good + "\"never closed,\r\n", Problem::UnclosedQuote, 3},
    };
    for (const Case& c : files) {
        const sheet::Preview preview = sheet::preview_file(write("hostile.csv", c.bytes), tracks());
        EXPECT_EQ(preview.file_problem.code, c.file) << c.name;
        EXPECT_EQ(preview.file_problem.line, c.line) << c.name;
        EXPECT_EQ(preview.fresh, 0) << c.name;
        EXPECT_TRUE(sheet::store_new_rows(preview, tracks()).empty()) << c.name;
    }
    EXPECT_TRUE(tracks().all_tracks().empty());

    // Rows refused one by one, beside rows that are read; BOM, CRLF, an extra column and a 1 MB cell are fine.
    std::string extra_header = header;
    extra_header.insert(extra_header.size() - 2, ",Extra");
    const auto row17 = [&](std::vector<std::string> cells) {
        cells.resize(17);
        std::string out;
        csv::append_row(out, cells);
        return out;
    };
    const std::string megabyte(1'000'000, 'm');
    const std::string file = "\xEF\xBB\xBF" + extra_header
                             + row17({"", "Big", "Album", "", "", "", "", "A1", megabyte, "", "", "", "", "", "", "", "x"})
                             + row17({"", "A", "B", "", "", "", "", "A2", "bad tempo", "12O"})
                             + row17({"", "A", "B", "", "", "", "", "A3", "bad key", "", "H minor"})
                             + row17({"", "", "", "", "", "", "", "", "", "120"})
                             + "\"\",too,few\r\n"
                             + row17({"", "A", "B", "", "", "", "", "A4", std::string(csv::CELL_LIMIT + 1, 'c')})
                             + row17({"", "A", "B", "", "", "", "", "A5", "\"quoted, with\r\nnewline\""});
    const sheet::Preview preview = sheet::preview_file(write("rows.csv", file), tracks());
    ASSERT_TRUE(preview.file_problem.empty());
    ASSERT_EQ(preview.rows.size(), 7u);
    const std::vector<Problem> expected = {Problem::None, Problem::BadBpm, Problem::BadKey, Problem::NoArtistOrTitle,
                                           Problem::CellCount, Problem::CellTooLong, Problem::None};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(preview.rows[i].problem.code, expected[i]) << i;
        EXPECT_EQ(preview.rows[i].status, expected[i] == Problem::None ? RowStatus::New : RowStatus::Refused) << i;
    }
    EXPECT_EQ(preview.rows[1].line, 3);
    EXPECT_EQ(preview.rows[4].problem.count, 3);
    EXPECT_EQ(preview.rows[4].problem.expected, 17);
    EXPECT_EQ(preview.fresh, 2);
    EXPECT_EQ(preview.refused, 5);
    EXPECT_EQ(sheet::problem_text(t.app->services().translator(), preview.rows[2].problem),
              QStringLiteral("the key \"H minor\" names no key"));
    EXPECT_EQ(sheet::store_new_rows(preview, tracks()).size(), 2u);
    const auto stored = tracks().all_tracks();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].title.size(), 1'000'000);
    EXPECT_EQ(stored[1].title, QStringLiteral("\"quoted, with\r\nnewline\""));
}

TEST_F(SheetTest, AFileChangedAfterItsPreviewIsRefusedWhole)
{
    std::string file;
    csv::append_row(file, {std::begin(sheet::EXPORT_COLUMNS), std::end(sheet::EXPORT_COLUMNS)});
    std::vector<std::string> row(16);
    row[1] = "Artist";
    row[8] = "Title";
    csv::append_row(file, row);
    const QString name = write("changing.csv", file);
    const sheet::Preview preview = sheet::preview_file(name, tracks());
    ASSERT_EQ(preview.fresh, 1);
    csv::append_row(file, row);
    write("changing.csv", file);
    try {
        sheet::store_new_rows(preview, tracks());
        ADD_FAILURE() << "stored";
    } catch (const sheet::SheetError& e) {
        EXPECT_EQ(e.problem().code, Problem::Changed);
    }
    EXPECT_TRUE(tracks().all_tracks().empty());
}

TEST_F(SheetTest, LibraryMenuExportsTheListingAndImportsThroughThePreviewWindow)
{
    tracks().insert(track("Alpha", "LP", "A1", "Remix one"));
    tracks().insert(track("Beta", "LP", "A1", "Plain"));
    t.app->show_library();
    process_events();
    auto* page = t.app->page<LibraryPage>();
    ASSERT_NE(page, nullptr);
    page->findChild<QLineEdit*>("library_search")->setText(QStringLiteral("Remix"));
    process_events();

    const auto menu_entry = [&](const char* name) {
        QTest::mouseClick(page->findChild<QFrame*>("library_sheet"), Qt::LeftButton);
        process_events();
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("library_sheet_menu") && w->isVisible())
                menu = qobject_cast<QMenu*>(w);
        EXPECT_NE(menu, nullptr);
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String(name))
                action->trigger();
        menu->close();
        process_events();
    };
    const QString out = path("listing.csv");
    t.dialogs->file_answers.push_back(out);
    menu_entry("library_sheet_export");
    ASSERT_TRUE(wait_for_jobs(*t.app));
    const std::string text = read_bytes(out);
    EXPECT_NE(text.find("Remix one"), std::string::npos);
    EXPECT_EQ(text.find("Plain"), std::string::npos);  // the search holds
    ASSERT_NE(t.dialogs->last(), nullptr);
    EXPECT_EQ(t.dialogs->last()->text, QStringLiteral("Tracks written to %1: 1.").arg(out));

    // The exported row is in the library already; a new one beside it is added on confirm.
    std::string file = text;
    csv::append_row(file, {"", "Gamma", "EP", "", "", "", "", "B2", "New", "", "", "", "", "", "", ""});
    t.dialogs->file_answers.push_back(write("import.csv", file));
    menu_entry("library_sheet_import");
    ASSERT_TRUE(wait_for_jobs(*t.app));
    SheetImportWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<SheetImportWindow*>(w); found && found->isVisible())
            window = found;
    ASSERT_NE(window, nullptr);
    auto* table = window->findChild<QTableView*>("sheet_import_table");
    ASSERT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(table->model()->index(0, 4).data().toString(), QStringLiteral("in library"));
    EXPECT_EQ(table->model()->index(1, 4).data().toString(), QStringLiteral("new"));
    EXPECT_EQ(table->model()->index(1, 1).data().toString(), QStringLiteral("Gamma"));
    QPointer<SheetImportWindow> alive(window);
    QTest::mouseClick(window->findChild<QFrame*>("sheet_import_confirm"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_jobs(*t.app));
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
    EXPECT_EQ(tracks().all_tracks().size(), 3u);
    EXPECT_EQ(t.dialogs->last()->text, QStringLiteral("Tracks added to your library: 1."));
}

TEST_F(SheetTest, PreviewWindowOfARefusedFileSaysWhyAndCannotStore)
{
    std::string file;
    csv::append_row(file, {std::begin(sheet::EXPORT_COLUMNS), std::end(sheet::EXPORT_COLUMNS)});
    const sheet::Preview preview = sheet::preview_file(write("latin.csv", file + ",Caf\xE9,x\r\n"), tracks());
    auto* window = new SheetImportWindow(t.app->services(), *t.app, preview);
    window->show();
    process_events();
    EXPECT_FALSE(window->findChild<QFrame*>("sheet_import_confirm")->isEnabled());
    EXPECT_FALSE(window->findChild<QTableView*>("sheet_import_table")->isVisible());
    EXPECT_EQ(window->findChild<QLabel*>("sheet_import_message")->text(),
              QStringLiteral("Nothing can be imported from this file: Line 2 is not UTF-8 text (Latin-1, perhaps); "
                             "save the file as UTF-8 and try again."));
    window->close();
}

TEST(SheetProblems, EveryReasonHasHungarianWordsWithTheSamePlaces)
{
    const QRegularExpression place(QStringLiteral("\\{[a-z]+\\}"));
    const auto places = [&](const QString& text) {
        QStringList out;
        for (auto it = place.globalMatch(text); it.hasNext();)
            out << it.next().captured();
        out.sort();
        return out;
    };
    for (int code = static_cast<int>(Problem::CannotOpen); code <= static_cast<int>(Problem::ListedBefore); ++code) {
        const QString english = QString::fromUtf8(sheet::english_template(static_cast<Problem>(code)));
        ASSERT_FALSE(english.isEmpty()) << code;
        const QString* hungarian = i18n::hu_lookup(english);
        ASSERT_NE(hungarian, nullptr) << english.toStdString();
        EXPECT_EQ(places(*hungarian), places(english)) << english.toStdString();
    }
}

TEST_F(SheetTest, CratesPageExportsTheBagInPullOrder)
{
    Track far = track("Far", "LP", "A1", "One");
    far.location = QStringLiteral("Shelf 10");
    Track near = track("Near", "EP", "A1", "Two");
    near.location = QStringLiteral("Shelf 2");
    const std::int64_t a = tracks().insert(far);
    const std::int64_t b = tracks().insert(near);
    const std::int64_t bag = crates().create(QStringLiteral("Friday"));
    crates().add_records_of_tracks(bag, {a, b});
    crates().set_bag_date(bag, QDate(2027, 1, 8));
    t.app->show_crates();
    process_events();
    auto* page = t.app->page<CratesPage>();
    ASSERT_NE(page, nullptr);
    page->choose_crate(bag);
    const QString out = path("bag.csv");
    t.dialogs->file_answers.push_back(out);
    QTest::mouseClick(page->findChild<QFrame*>("crate_export_csv"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_jobs(*t.app));
    const std::string text = read_bytes(out);
    ASSERT_NE(text.find("Near"), std::string::npos);
    EXPECT_LT(text.find("Near"), text.find("Far"));
    EXPECT_NE(text.find(",Friday\r\n"), std::string::npos);
}

// Holds a spreadsheet job at each of its steps until the test lets it take one more; a
// stop of the job cuts the wait, so a job that ends while held was stopped.
class StepGate {
public:
    sheet::StepHook hook()
    {
        return [this](const StopToken& stop, std::int64_t done) {
            std::unique_lock lock(mutex_);
            steps_.push_back(done);
            changed_.notify_all();
            StopCallback wake(stop, [this] {
                std::lock_guard held(mutex_);
                changed_.notify_all();
            });
            changed_.wait(lock, [&] { return open_ || permits_ > 0 || stop.stop_requested(); });
            if (permits_ > 0)
                --permits_;
        };
    }
    // Lets the job take `n` more steps.
    void allow(int n)
    {
        std::lock_guard lock(mutex_);
        permits_ += n;
        changed_.notify_all();
    }
    void open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void shut()
    {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    std::size_t reached() const
    {
        std::lock_guard lock(mutex_);
        return steps_.size();
    }
    std::int64_t step(std::size_t i) const
    {
        std::lock_guard lock(mutex_);
        return steps_.at(i);
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::int64_t> steps_;
    int permits_ = 0;
    bool open_ = false;
};

class SheetJobTest : public SheetTest {
protected:
    StepGate gate;
    ~SheetJobTest() override { gate.open(); }

    // A file of this program's layout, every row new, of about `mb` MiB: several steps long.
    QString big_file(const char* name, int mb = 3)
    {
        std::string text;
        csv::append_row(text, {std::begin(sheet::EXPORT_COLUMNS), std::end(sheet::EXPORT_COLUMNS)});
        const std::string note(2000, 'n');
        for (int i = 0; text.size() < static_cast<std::size_t>(mb) << 20; ++i)
            csv::append_row(text, {"", "Artist", "Album", "", "", "", "", "A1", "Title " + std::to_string(i), "120", "",
                                   "45", "", "", note, ""});
        return write(name, text);
    }
    SheetImportWindow* open_held(const QString& file)
    {
        auto* window = new SheetImportWindow(t.app->services(), *t.app, file, gate.hook());
        window->show();
        return window;
    }
    bool held_at(std::size_t steps)
    {
        return wait_until([&] { return gate.reached() >= steps; });
    }
    static QString progress_text(const QWidget* window)
    {
        return window->findChild<QLabel*>("sheet_progress_text")->text();
    }
};

TEST_F(SheetJobTest, PreviewIsReadOnAJobWhileTheWindowShowsHowFarItIs)
{
    const QString file = big_file("big.csv");
    const qint64 size = QFileInfo(file).size();
    QPointer<SheetImportWindow> window = open_held(file);
    ASSERT_TRUE(held_at(1));
    // The window is up and the event loop runs while the job is held.
    process_events();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->reading());
    EXPECT_FALSE(window->findChild<QFrame*>("sheet_import_confirm")->isEnabled());
    EXPECT_FALSE(window->findChild<QTableView*>("sheet_import_table")->isVisible());
    EXPECT_EQ(progress_text(window), QStringLiteral("Reading the file… 0 %"));
    gate.allow(2);
    ASSERT_TRUE(held_at(3));
    process_events();
    // What shows is the step before the one held: the bytes read of the file's size.
    EXPECT_GT(gate.step(1), 0);
    EXPECT_EQ(progress_text(window),
              QStringLiteral("Reading the file… %1 %").arg(gate.step(1) * 100 / size));
    EXPECT_NE(progress_text(window), QStringLiteral("Reading the file… 0 %"));
    EXPECT_FALSE(window->findChild<QFrame*>("sheet_import_confirm")->isEnabled());

    gate.open();
    ASSERT_TRUE(wait_until([&] { return !window->reading(); }));
    EXPECT_FALSE(window->findChild<QWidget*>("sheet_progress")->isVisible());
    EXPECT_TRUE(window->findChild<QTableView*>("sheet_import_table")->isVisible());
    const std::int64_t fresh = window->preview().fresh;
    EXPECT_GT(fresh, 1000);
    EXPECT_EQ(fresh, window->preview().total);
    EXPECT_EQ(window->findChild<QLabel*>("sheet_import_summary")->text(),
              QStringLiteral("%1 rows: %1 new, 0 already in your library, 0 refused.").arg(fresh));
    auto* confirm = window->findChild<QFrame*>("sheet_import_confirm");
    ASSERT_TRUE(confirm->isEnabled());

    // The button reads the file again on a job, then stores every new row at once.
    gate.shut();
    const std::size_t read_steps = gate.reached();
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(held_at(read_steps + 1));
    process_events();
    EXPECT_TRUE(window->reading());
    EXPECT_EQ(progress_text(window), QStringLiteral("Checking the file again… 0 %"));
    EXPECT_FALSE(window->findChild<QFrame*>("sheet_import_confirm")->isEnabled());
    EXPECT_TRUE(tracks().all_tracks().empty());
    gate.open();
    ASSERT_TRUE(wait_for_jobs(*t.app));
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(static_cast<std::int64_t>(tracks().all_tracks().size()), fresh);
    EXPECT_EQ(t.dialogs->last()->text, QStringLiteral("Tracks added to your library: %1.").arg(fresh));
}

TEST_F(SheetJobTest, AFileWrittenToWhileItIsReadIsRefusedWhole)
{
    const QString file = big_file("growing.csv");
    QPointer<SheetImportWindow> window = open_held(file);
    gate.allow(1);
    ASSERT_TRUE(held_at(2));
    {
        std::ofstream out(file.toStdString(), std::ios::binary | std::ios::app);
        std::string row;
        csv::append_row(row, {"", "Late", "Album", "", "", "", "", "B1", "Late row", "", "", "", "", "", "", ""});
        out << row;
    }
    gate.open();
    ASSERT_TRUE(wait_until([&] { return !window->reading(); }));
    EXPECT_EQ(window->preview().file_problem.code, Problem::ChangedWhileRead);
    EXPECT_EQ(window->findChild<QLabel*>("sheet_import_message")->text(),
              QStringLiteral("Nothing can be imported from this file: The file changed while it was read; open it "
                             "again once it is saved."));
    EXPECT_FALSE(window->findChild<QFrame*>("sheet_import_confirm")->isEnabled());
    window->confirm();
    EXPECT_TRUE(tracks().all_tracks().empty());
}

// However the window goes while the file is read, the read stops at its next step (the
// gate is never opened) and nothing is stored.
TEST_F(SheetJobTest, ReadingStopsWhenTheWindowGoesAndStoresNothing)
{
    struct Case {
        const char* name;
        std::function<void(TestApp&, SheetImportWindow*)> end;
    };
    const std::vector<Case> cases = {
        {"Cancel",
         [](TestApp&, SheetImportWindow* w) {
             QTest::mouseClick(w->findChild<QFrame*>("sheet_progress_cancel"), Qt::LeftButton);
         }},
        {"the window closed", [](TestApp&, SheetImportWindow* w) { w->close(); }},
        {"a language change", [](TestApp& app, SheetImportWindow*) {
             app.app->services().translator().set_language("hu");
             app.app->rebuild_interface("library");
         }},
        {"the app closed", [](TestApp& app, SheetImportWindow*) { app.app->close(); }},
    };
    const QString file = big_file("stopped.csv");
    for (const Case& c : cases) {
        TestApp app;
        app.start();
        StepGate held;
        QPointer<SheetImportWindow> window = new SheetImportWindow(app.app->services(), *app.app, file, held.hook());
        window->show();
        held.allow(1);
        ASSERT_TRUE(wait_until([&] { return held.reached() >= 2; })) << c.name;
        c.end(app, window);
        process_events();
        EXPECT_TRUE(app.app->services().jobs().wait(std::chrono::seconds(20))) << c.name;
        EXPECT_EQ(held.reached(), 2u) << c.name;
        const std::filesystem::path database = app.app->services().paths().DB_PATH;
        app.app.reset();
        process_events();
        EXPECT_TRUE(window.isNull()) << c.name;
        const auto db = open_read_only(database);
        EXPECT_TRUE(TrackStore(db.get()).all_tracks().empty()) << c.name;
        held.open();
    }
}

TEST_F(SheetJobTest, ExportIsWrittenOnAJobAndACancelledOneKeepsTheEarlierFile)
{
    std::vector<Track> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(track("Artist", "Album", "A1", ("Title " + std::to_string(i)).c_str()));
    tracks().insert_album(many, std::nullopt);
    const std::vector<std::int64_t> ids = all_ids();
    const QString out = write("earlier.csv", "an earlier export\r\n");

    t.dialogs->file_answers.push_back(out);
    ASSERT_TRUE(export_sheet(t.app->services(), *t.app, ids, QStringLiteral("Library"), gate.hook()));
    gate.allow(1);
    ASSERT_TRUE(held_at(2));
    process_events();
    QPointer<QWidget> window = t.app->findChild<QWidget*>("sheet_export_window");
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(gate.step(1), sheet::STEP_ROWS);
    EXPECT_EQ(progress_text(window), QStringLiteral("Writing the file… 0 %"));
    gate.allow(1);
    ASSERT_TRUE(held_at(3));
    process_events();
    EXPECT_EQ(progress_text(window), QStringLiteral("Writing the file… %1 %").arg(sheet::STEP_ROWS * 100 / 5000));
    const std::size_t told = t.dialogs->calls.size();
    QTest::mouseClick(window->findChild<QFrame*>("sheet_progress_cancel"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_jobs(*t.app));
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(gate.reached(), 3u);
    EXPECT_EQ(read_bytes(out), "an earlier export\r\n");
    for (const auto& entry : std::filesystem::directory_iterator(t.home.path()))
        EXPECT_EQ(entry.path().filename().string().find("earlier.csv."), std::string::npos) << entry.path();
    EXPECT_EQ(t.dialogs->calls.size(), told);

    gate.open();
    t.dialogs->file_answers.push_back(out);
    ASSERT_TRUE(export_sheet(t.app->services(), *t.app, ids, QStringLiteral("Library"), gate.hook()));
    ASSERT_TRUE(wait_for_jobs(*t.app));
    EXPECT_EQ(t.dialogs->last()->text, QStringLiteral("Tracks written to %1: 5000.").arg(out));
    EXPECT_EQ(read_bytes(out), sheet::export_text(tracks(), crates(), ids).value());
}

}  // namespace
