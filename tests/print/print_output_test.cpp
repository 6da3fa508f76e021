// A document goes out on a background job: the event loop runs while its pages are
// written, the progress tells the page, Cancel stops between pages and leaves no file
// (an earlier file as it was), completion writes every page; leaving the page or
// closing the window mid-write stops it cleanly. The test holds the job at a page of
// its choosing, so nothing depends on how fast the machine is.

#include "app/action_button.h"
#include "app/i18n/localized_label.h"
#include "app/list_print_dialog.h"
#include "app/print_output.h"
#include "pages/crates/crates_page.h"
#include "print/print_document.h"
#include "store/crate_store.h"
#include "support/shared_gate.h"
#include "support/test_app.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Pages that paint their number; page `hold` waits until the test lets it go.
class HeldDocument : public print::PrintDocument {
public:
    HeldDocument(int pages, int hold) : pages_(pages), hold_(hold) {}

    QPageLayout page_layout() const override
    {
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                           QPageLayout::Millimeter);
    }
    int page_count() const override { return pages_; }
    void paint_page(QPainter& painter, int index, const print::PageCanvas& canvas) const override
    {
        if (index == hold_)
            gate_.wait();
        painter.drawText(QPointF(canvas.px(20), canvas.px(20)), QStringLiteral("page-%1").arg(index + 1));
    }
    QString title() const override { return QStringLiteral("Held"); }

    void let_go() const { gate_.open(); }

private:
    int pages_;
    int hold_;
    SharedGate gate_;
};

QDialog* progress_dialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("output_progress") && w->isVisible())
            return static_cast<QDialog*>(w);
    return nullptr;
}

QString progress_line()
{
    QDialog* dialog = progress_dialog();
    auto* line = dialog ? dialog->findChild<QLabel*>("output_progress_line") : nullptr;
    return line ? line->text() : QString();
}

int pdf_pages(const std::filesystem::path& pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {QString::fromStdString(pdf.string())});
    info.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

std::string contents_of(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::size_t files_in(const std::filesystem::path& folder)
{
    std::size_t n = 0;
    if (std::filesystem::exists(folder))
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
            ++n;
    return n;
}

class PrintOutputTest : public ::testing::Test {
protected:
    TestApp t;
    std::filesystem::path out() const { return t.home.path() / "out"; }
};

}  // namespace

TEST_F(PrintOutputTest, ALongDocumentIsWrittenWhileTheWindowRunsAndCancelStopsBetweenPages)
{
    struct Case {
        const char* name;
        PrintTarget target;
        bool earlier_file;
        bool cancel;
    };
    const Case cases[] = {
        {"pdf cancelled, none before", PrintTarget::PdfFile, false, true},
        {"pdf cancelled, an earlier file kept", PrintTarget::PdfFile, true, true},
        {"pdf completed over an earlier file", PrintTarget::PdfFile, true, false},
        {"print job cancelled", PrintTarget::Printer, false, true},
        {"print job completed", PrintTarget::Printer, false, false},
    };
    t.start();
    std::filesystem::create_directories(out());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(out());
        std::filesystem::create_directories(out());
        const auto pdf = out() / "list.pdf";
        if (c.earlier_file)
            std::ofstream(pdf) << "earlier";
        t.printing->jobs.clear();
        t.printing->withdrawn = 0;
        t.dialogs->file_answers = {QString::fromStdString(pdf.string())};

        auto document = std::make_shared<const HeldDocument>(3000, 1199);
        std::optional<bool> done;
        ASSERT_TRUE(send_document(t.app->services(), t.app.get(), document, c.target, "list.pdf",
                                  [&done](bool sent) { done = sent; }));
        // The job waits at page 1,200; the event loop runs meanwhile and the progress shows.
        ASSERT_TRUE(wait_until([] { return progress_line() == QString::fromUtf8("Writing page 1,200 of 3,000…"); }))
            << progress_line().toStdString();
        EXPECT_FALSE(done.has_value());
        if (c.cancel) {
            auto* cancel = dynamic_cast<ActionButton*>(progress_dialog()->findChild<QFrame*>("output_progress_cancel"));
            ASSERT_NE(cancel, nullptr);
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        document->let_go();
        ASSERT_TRUE(wait_for_jobs(*t.app));
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(*done, !c.cancel);
        EXPECT_EQ(progress_dialog(), nullptr);
        if (c.target == PrintTarget::PdfFile) {
            if (c.cancel) {
                EXPECT_EQ(std::filesystem::exists(pdf), c.earlier_file);
                if (c.earlier_file) {
                    EXPECT_EQ(contents_of(pdf), "earlier");
                }
                EXPECT_EQ(files_in(out()), c.earlier_file ? 1u : 0u);  // no temporary file left
            } else {
                EXPECT_EQ(pdf_pages(pdf), 3000);
                EXPECT_EQ(files_in(out()), 1u);
            }
        } else {
            EXPECT_EQ(t.printing->withdrawn, c.cancel ? 1 : 0);
            ASSERT_EQ(t.printing->jobs.size(), c.cancel ? 0u : 1u);
            if (!c.cancel) {
                EXPECT_EQ(t.printing->jobs[0].pages, 3000);
            }
        }
        for (const auto& call : t.dialogs->calls)  // nothing failed, nothing to tell
            EXPECT_TRUE(call.kind != ScriptedDialogs::Kind::Error && call.kind != ScriptedDialogs::Kind::Warning)
                << call.text.toStdString();
    }
}

TEST_F(PrintOutputTest, LeavingThePageOrClosingTheWindowMidWriteStopsTheJobAndLeavesNoFile)
{
    for (const bool close_window : {false, true}) {
        SCOPED_TRACE(close_window ? "window closed" : "page left");
        TestApp app;
        app.start();
        const std::int64_t crate = app.app->services().collection().crates().create("Friday");
        app.app->show_crates();
        process_events();
        app.app->page<CratesPage>()->choose_crate(crate);
        // The print dialog of the page's list is the output's owner.
        ListPrintDialog* dialog = ListPrintDialog::open(app.app->services(), *app.app, app.app.get(),
                                                        std::make_shared<print::ListContent>(),
                                                        app.app->page<CratesPage>());
        const auto pdf = app.home.path() / "out" / "list.pdf";
        std::filesystem::create_directories(pdf.parent_path());
        app.dialogs->file_answers = {QString::fromStdString(pdf.string())};
        auto document = std::make_shared<const HeldDocument>(50, 19);
        std::optional<bool> done;
        ASSERT_TRUE(send_document(app.app->services(), dialog, document, PrintTarget::PdfFile, "list.pdf",
                                  [&done](bool sent) { done = sent; }));
        ASSERT_TRUE(wait_until([] { return progress_line().startsWith("Writing page 20 of 50"); }));
        if (close_window)
            app.app->close();
        else
            app.app->show_library();
        process_events();
        document->let_go();
        ASSERT_TRUE(wait_for_jobs(*app.app));
        // The page left: its dialog went, and nothing is reported to it. The window
        // closed (kept until the application ends): the stop is reported as such.
        if (close_window)
            EXPECT_EQ(done, std::optional<bool>(false));
        else
            EXPECT_FALSE(done.has_value());
        EXPECT_EQ(progress_dialog(), nullptr);
        EXPECT_EQ(files_in(pdf.parent_path()), 0u);
        app.app.reset();
    }
}

TEST_F(PrintOutputTest, ThePreviewIsOfferedUpToItsPageLimitAndSavingAsPdfBeyond)
{
    t.start();
    for (const int pages : {PREVIEW_PAGE_LIMIT, PREVIEW_PAGE_LIMIT + 1}) {
        SCOPED_TRACE(pages);
        t.printing->jobs.clear();
        t.dialogs->calls.clear();
        const bool shown = send_document(t.app->services(), t.app.get(),
                                         std::make_shared<const HeldDocument>(pages, -1), PrintTarget::Preview, "x.pdf");
        EXPECT_EQ(shown, pages <= PREVIEW_PAGE_LIMIT);
        EXPECT_EQ(t.printing->jobs.size(), pages <= PREVIEW_PAGE_LIMIT ? 1u : 0u);
        if (pages > PREVIEW_PAGE_LIMIT) {
            ASSERT_NE(t.dialogs->last(), nullptr);
            EXPECT_EQ(t.dialogs->last()->kind, ScriptedDialogs::Kind::Info);
            EXPECT_EQ(t.dialogs->last()->text,
                      "This document has 301 pages; the preview shows up to 300. Save it as a PDF file to look "
                      "through it.");
        }
    }
}
