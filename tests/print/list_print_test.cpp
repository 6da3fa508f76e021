// Printed lists on a real collection: a record's tracks gathered for paper, a crate and a
// bag's pull list from the Crates page, the library's listing as the page shows it (the
// search applied), Hungarian heads kept whole, and the print dialog's outputs.

#include "app/action_button.h"
#include "app/i18n/localized_label.h"
#include "app/list_print_dialog.h"
#include "app/print_lists.h"
#include "app/print_records.h"
#include "pages/crates/crates_page.h"
#include "pages/library/library_model.h"
#include "pages/library/library_page.h"
#include "print/pdf_text.h"
#include "store/crate_store.h"
#include "support/test_app.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace {

class ListPrintTest : public ::testing::Test {
protected:
    TestApp t;

    AppServices& services() { return t.app->services(); }
    std::int64_t insert(const QString& artist, const QString& album, const QString& side, const QString& title,
                        std::optional<double> bpm, std::optional<int> key, const QString& location)
    {
        Track track;
        track.artist = artist;
        track.album = album;
        track.side = side;
        track.title = title;
        track.bpm = bpm;
        track.key = key;
        track.location = location;
        track.rpm = QStringLiteral("33⅓");
        return services().collection().tracks().insert(track);
    }
    std::string key_of(std::int64_t track_id)
    {
        for (const CrateRecord& r : services().collection().crates().records(crate_))
            for (std::int64_t id : r.track_ids)
                if (id == track_id)
                    return r.key;
        return {};
    }
    ListPrintDialog* open_dialog()
    {
        process_events();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<ListPrintDialog*>(w); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
    static ActionButton* button(QWidget* parent, const QString& text)
    {
        // ActionButton has no meta-object of its own: find the frames, then ask.
        for (QFrame* frame : parent->findChildren<QFrame*>())
            if (auto* b = dynamic_cast<ActionButton*>(frame); b && b->label()->text() == text)
                return b;
        return nullptr;
    }
    static void click(ActionButton* b)
    {
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        process_events();
    }
    QString path_in_home(const char* name) { return QString::fromStdString((t.home.path() / name).string()); }

    std::int64_t crate_ = 0;
};

QStringList lines_of(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            out << line.simplified();
    return out;
}

}  // namespace

TEST_F(ListPrintTest, PrintRecordsGathersTracksInPositionOrderWithLocationsKeysAndRelease)
{
    t.start();
    const auto a10 = insert("Solar", "Wind", "A10", "Late", 124.5, 9, "Shelf 10");
    const auto a2 = insert("Solar", "Wind", "A2", "Early", 128, std::nullopt, "Shelf 2");
    const auto none = insert("Solar", "Wind", "", "Hidden", std::nullopt, 0, "");
    const auto b1 = insert("Solar", "Wind", "B1", "Flip", 90, 21, "Shelf 2");
    const auto single = insert("Other", "Disc", "A1", "Only", 100, std::nullopt, "");
    const auto gone = insert("Gone", "Away", "A1", "Lost", 100, std::nullopt, "");
    services().collection().tracks().link_release(single, ReleaseLink{777, "{\"id\": 777}"});
    services().collection().tracks().remove(gone);

    const auto records = records_of_tracks(services(), {b1, gone, single, a10});
    ASSERT_EQ(records.size(), 2u);  // the gone track passed over, Solar's record once
    const auto printed = print_records(services(), {records[0], records[1], {gone}});
    ASSERT_EQ(printed.size(), 2u);  // a record with no track left is left out
    const print::PrintRecord& solar = printed[0];
    EXPECT_EQ(solar.artist, "Solar");
    EXPECT_EQ(solar.location, "Shelf 2");
    EXPECT_TRUE(solar.mixed_locations);
    EXPECT_FALSE(solar.release_id.has_value());
    QStringList order, tempos, keys;
    for (const auto& track : solar.tracks) {
        order << track.title;
        tempos << track.tempo;
        keys << track.key;
    }
    EXPECT_EQ(order, (QStringList{"Early", "Late", "Flip", "Hidden"}));  // A2 before A10, no position last
    EXPECT_EQ(tempos, (QStringList{"128", "124.5", "90", ""}));
    EXPECT_EQ(keys, (QStringList{"", services().key_name(9), services().key_name(21), services().key_name(0)}));
    EXPECT_EQ(printed[1].release_id, std::optional<std::int64_t>(777));
    EXPECT_FALSE(printed[1].mixed_locations);
    (void)a2;
    (void)none;
}

TEST_F(ListPrintTest, ACrateInItsOrderAndABagInPullOrderWithUnplacedRecordsLastAndFlagged)
{
    t.start();
    const auto far = insert("Far", "Shelf", "A1", "Far one", 120, 9, "B10");
    insert("Far", "Shelf", "A2", "Far two", 122, std::nullopt, "B10");
    const auto loose = insert("Loose", "Nowhere", "A1", "Loose one", 126, std::nullopt, "");
    const auto near = insert("Near", "Shelf", "A1", "Near one", 118, std::nullopt, "B2");
    const auto first = insert("First", "Shelf", "B1", "First one", 100, std::nullopt, "A1");
    CrateStore crates = services().collection().crates();
    crate_ = crates.create("Friday");
    crates.add_records_of_tracks(crate_, {far, loose, near, first});

    const auto content = crate_list_content(services(), crate_, QDate(2027, 1, 2));
    ASSERT_NE(content, nullptr);
    const auto body_of = [](const print::ListContent& c) {
        QStringList rows;
        for (const auto& block : c.blocks)
            rows << block.lines.front()[1] + (block.flagged ? "!" : "");
        return rows;
    };
    EXPECT_EQ(body_of(*content), (QStringList{"Far", "Loose", "Near", "First"}));  // crate order, no flag
    EXPECT_TRUE(content->note.isEmpty());

    crates.set_bag_date(crate_, QDate(2027, 1, 9));
    t.app->show_crates();
    process_events();
    auto* page = t.app->page<CratesPage>();
    ASSERT_NE(page, nullptr);
    page->choose_crate(crate_);
    click(button(page, "Print list…"));
    ListPrintDialog* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    t.dialogs->file_answers = {path_in_home("bag")};
    click(button(dialog, "Save as PDF…"));
    ASSERT_TRUE(wait_for_jobs(*t.app));  // written on a background job
    ASSERT_EQ(t.dialogs->calls.size(), 1u);
    EXPECT_EQ(t.dialogs->calls[0].kind, ScriptedDialogs::Kind::SaveFile);
    EXPECT_EQ(open_dialog(), nullptr);  // a saved file closes the dialog

    const QString text = pdf_text(path_in_home("bag.pdf"));
    const QStringList lines = lines_of(text);
    ASSERT_GE(lines.size(), 9) << text.toStdString();
    EXPECT_EQ(lines[0], "Friday " + QDate::currentDate().toString("yyyy-MM-dd"));
    EXPECT_EQ(lines[1], "4 records Pull list for the gig on 2027-01-09");
    EXPECT_EQ(lines[2], QString::fromUtf8("✓ # Artist Album Location Position Track title BPM Key"));
    EXPECT_EQ(lines[3], "1 First Shelf A1 B1 First one 100");
    EXPECT_EQ(lines[4], "2 Near Shelf B2 A1 Near one 118");
    EXPECT_EQ(lines[5], "3 Far Shelf B10 A1 Far one 120 " + services().key_name(9));
    EXPECT_EQ(lines[6], "A2 Far two 122");
    EXPECT_EQ(lines[7], "4 Loose Nowhere no location A1 Loose one 126");
    EXPECT_EQ(lines[8], "Page 1 of 1");
    const auto bag = crate_list_content(services(), crate_, QDate(2027, 1, 2));
    EXPECT_EQ(body_of(*bag), (QStringList{"First", "Near", "Far", "Loose!"}));
}

TEST_F(ListPrintTest, TheLibrarysListingPrintsOnlyTheTracksTheSearchKeepsInTheListingsOrder)
{
    t.start();
    QStringList expected_titles;
    {
        std::vector<Track> tracks;
        for (int i = 0; i < 5000; ++i) {
            Track track;
            track.artist = QStringLiteral("Artist %1").arg(i % 97);
            track.title = i % 61 == 0 ? QStringLiteral("Needle %1").arg(i) : QStringLiteral("Hay %1").arg(i);
            track.album = QStringLiteral("Album %1").arg(i / 10);
            track.bpm = 100 + i % 40;
            track.side = QStringLiteral("A%1").arg(i % 6 + 1);
            track.genre = QStringLiteral("House");
            track.location = QStringLiteral("Shelf %1").arg(i % 13);
            track.key = i % 24;
            if (i % 61 == 0)
                expected_titles << track.title;
            tracks.push_back(track);
        }
        services().collection().tracks().insert_album(tracks, std::nullopt);
    }
    t.app->show_library();
    auto* page = t.app->page<LibraryPage>();
    page->load_library_tracks();
    page->set_location_column(true);
    t.app->states().library.search_var.set("needle");
    process_events();
    auto* model = page->findChild<LibraryModel*>("library_model");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->rowCount(), expected_titles.size());
    const int title_column = model->display_column(ColTitle);
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown << model->cell_value(row, title_column);

    click(button(page, "Print list…"));
    ListPrintDialog* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    click(button(dialog, "Preview…"));
    ASSERT_EQ(t.printing->jobs.size(), 1u);
    EXPECT_TRUE(t.printing->jobs[0].preview);
    EXPECT_NE(open_dialog(), nullptr);  // a preview leaves the dialog open

    const QString text = pdf_text(QString::fromStdString(t.printing->jobs[0].pdf.string()));
    const QStringList lines = lines_of(text);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("%1 of 5000 tracks").arg(expected_titles.size())))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QString::fromUtf8("Search: “needle”")));
    EXPECT_EQ(lines[2], "Artist Track title Album RPM BPM Position Location Genre Note");
    QStringList printed;
    for (const QString& line : lines) {
        const auto at = line.indexOf(QLatin1String("Needle "));
        if (at >= 0)
            printed << line.mid(at).section(QLatin1Char(' '), 0, 1);
    }
    EXPECT_EQ(printed, shown);  // in the listing's order
    QStringList sorted_printed = printed, sorted_expected = expected_titles;
    sorted_printed.sort();
    sorted_expected.sort();
    EXPECT_EQ(sorted_printed, sorted_expected);  // exactly the matches
    EXPECT_FALSE(text.contains(QLatin1String("Hay ")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of %1").arg(t.printing->jobs[0].pages)));
}

TEST_F(ListPrintTest, HungarianHeadsAndColumnTitlesArePrintedWhole)
{
    t.write_settings(R"({"language": "hu", "theme": "light"})");
    t.start();
    ASSERT_EQ(services().language(), "hu");
    // Long cells everywhere, so that every text column gives up room.
    const QString long_text = QString(300, QLatin1Char('w'));
    const auto id = insert(long_text, long_text, "A1", long_text, 128, 9, long_text);
    crate_ = services().collection().crates().create("Péntek");
    services().collection().crates().add_records_of_tracks(crate_, {id});
    services().collection().crates().set_bag_date(crate_, QDate(2027, 1, 9));

    t.app->show_library();
    auto* page = t.app->page<LibraryPage>();
    page->load_library_tracks();
    page->set_key_column(true);
    page->set_location_column(true);
    process_events();

    const std::pair<const char*, std::shared_ptr<const print::ListContent>> lists[] = {
        {"library", page->listing_print_content(QDate(2027, 1, 2))},
        {"bag", crate_list_content(services(), crate_, QDate(2027, 1, 2))},
    };
    for (const auto& [name, content] : lists) {
        SCOPED_TRACE(name);
        const print::ListDocument document(content, print::Paper::A4);
        const QString pdf = path_in_home(name);
        print::write_pdf(document, pdf);
        const std::vector<Word> words = pdf_words(pdf);
        const QString text = pdf_text(pdf);
        EXPECT_TRUE(text.contains("1. oldal (összesen 1)"));
        const std::size_t first = content->tick_boxes ? 1 : 0;
        for (std::size_t c = 0; c < content->columns.size(); ++c) {
            const QString head = content->columns[c].head;
            const double left = document.column_left_mm()[first + c];
            const double right = left + document.column_width_mm()[first + c] - print::ListDocument::GAP_MM;
            // The head's words, in order, on the heads' line and inside the column.
            const QStringList parts = head.split(QLatin1Char(' '));
            std::size_t w = 0;
            while (w < words.size() && !(words[w].text == parts.front() && words[w].x_min >= left - 0.3 &&
                                         words[w].x_min < right))
                ++w;
            ASSERT_LT(w, words.size()) << head.toStdString();
            for (const QString& part : parts) {
                ASSERT_LT(w, words.size());
                EXPECT_EQ(words[w].text, part) << head.toStdString();
                EXPECT_LE(words[w].x_max, right + 0.3) << head.toStdString();
                ++w;
            }
        }
    }
    // The header's texts in Hungarian.
    const QString bag = pdf_text(path_in_home("bag"));
    EXPECT_TRUE(bag.contains("1 lemez"));
    EXPECT_TRUE(bag.contains("Szedőlista a fellépéshez: 2027-01-09"));
    EXPECT_TRUE(pdf_text(path_in_home("library")).contains("A gyűjtemény listája"));
}

TEST_F(ListPrintTest, TheDialogCancelsPreviewsReportsAFailedFileAndKeepsThePaper)
{
    t.start();
    const auto id = insert("Solar", "Wind", "A1", "Early", 128, 9, "Shelf 2");
    crate_ = services().collection().crates().create("Friday");
    services().collection().crates().add_records_of_tracks(crate_, {id});
    t.app->show_crates();
    process_events();
    auto* page = t.app->page<CratesPage>();
    page->choose_crate(crate_);
    click(button(page, "Print list…"));
    ListPrintDialog* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->paper_field()->currentIndex(), 0);  // A4 by default

    // The print dialog cancelled: nothing printed, the dialog stays.
    t.printing->accept_print = false;
    click(button(dialog, "Print…"));
    EXPECT_TRUE(t.printing->jobs.empty());
    ASSERT_EQ(open_dialog(), dialog);

    // A file that cannot be written: the reason shown, the dialog stays.
    t.dialogs->file_answers = {path_in_home("no-such-folder/list.pdf")};
    click(button(dialog, "Save as PDF…"));
    ASSERT_TRUE(wait_for_jobs(*t.app));
    ASSERT_NE(t.dialogs->last(), nullptr);
    EXPECT_EQ(t.dialogs->last()->kind, ScriptedDialogs::Kind::Error);
    EXPECT_TRUE(t.dialogs->last()->text.startsWith("Could not write the PDF file: ")) << t.dialogs->last()->text.toStdString();
    EXPECT_EQ(t.dialogs->last()->owner, dialog);
    ASSERT_EQ(open_dialog(), dialog);

    // Letter: kept in display.json, and the preview is on Letter paper.
    dialog->paper_field()->setCurrentIndex(1);
    EXPECT_EQ(services().translator().display().list_paper, print::Paper::Letter);
    std::ifstream file(t.data_dir() / "display.json");
    const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("\"list_paper\": \"letter\""), std::string::npos) << saved;
    click(button(dialog, "Preview…"));
    ASSERT_EQ(t.printing->jobs.size(), 1u);
    EXPECT_TRUE(t.printing->jobs[0].preview);
    EXPECT_TRUE(run_tool("pdfinfo", {QString::fromStdString(t.printing->jobs[0].pdf.string())})
                    .contains("612 x 792 pts (letter)"));
    ASSERT_EQ(open_dialog(), dialog);

    // Accepted: printed, and the dialog closes.
    t.printing->accept_print = true;
    click(button(dialog, "Print…"));
    ASSERT_TRUE(wait_for_jobs(*t.app));
    ASSERT_EQ(t.printing->jobs.size(), 2u);
    EXPECT_FALSE(t.printing->jobs[1].preview);
    EXPECT_EQ(t.printing->jobs[1].title, "Friday");
    EXPECT_EQ(open_dialog(), nullptr);

    // The next dialog starts on the paper chosen last.
    click(button(page, "Print list…"));
    ASSERT_NE(open_dialog(), nullptr);
    EXPECT_EQ(open_dialog()->paper_field()->currentIndex(), 1);
}

TEST_F(ListPrintTest, PrintListOnTheCratesPageIsEnabledOnlyWithACrate)
{
    t.start();
    t.app->show_crates();
    process_events();
    auto* page = t.app->page<CratesPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->chosen_crate().has_value());
    EXPECT_FALSE(page->print_button()->isEnabled());  // no crate yet: nothing to print
    click(button(page, "Print list…"));
    EXPECT_EQ(open_dialog(), nullptr);

    crate_ = services().collection().crates().create("Friday");
    page->choose_crate(crate_);
    EXPECT_TRUE(page->print_button()->isEnabled());  // an empty crate prints its header

    t.dialogs->yes_no_answers = {true};
    page->delete_crate();
    EXPECT_FALSE(page->chosen_crate().has_value());
    EXPECT_FALSE(page->print_button()->isEnabled());
}
