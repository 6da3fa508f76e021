// Printed lists on a large generated collection, offscreen: the library's whole listing
// (100,000 tracks, one line each, the Key and Location columns shown) and a bag of 500
// records (its pull list, each record with its eight tracks) to a PDF file. Each step is
// timed on its own (gathering the texts, laying out the pages, writing the PDF) and the
// whole is run --runs times; prints the medians and the page counts.
//
// Then, once, the event thread's longest stall while the listing is written: laid out
// and written on the event thread as before, and through send_document (laid out and
// written on a background job, the event loop running meanwhile, a 5 ms timer
// measuring the longest gap between its ticks). With --preview=1, the time Qt's print
// preview takes to paint the whole listing (on the event thread).
//
//   QT_QPA_PLATFORM=offscreen lists_bench [--tracks=100000] [--runs=5] [--preview=1]

#include "crates/shelved_records.h"
#include "app/app_environment.h"
#include "app/app_services.h"
#include "app/print_lists.h"
#include "app/print_output.h"
#include "app/vinyl_app.h"
#include "library/generated_collection.h"
#include "library/silent_dialogs.h"
#include "pages/library/library_page.h"
#include "print/list_document.h"
#include "store/crate_store.h"
#include "store/database.h"
#include "support/measure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using bench_tool::ms_of;
using bench_tool::median;
using bench_tool::option;

using Clock = std::chrono::steady_clock;

// The save dialog answered with one path.
class SavingDialogs : public SilentDialogs {
public:
    QString path;
    std::optional<QString> save_file(QWidget*, const QString&, const QString&, const QString&) override { return path; }
};

// The longest gap between the ticks of a 5 ms timer while `run` holds the event loop.
double longest_stall_ms(const std::function<void()>& run)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticks.start();
    run();
    QCoreApplication::processEvents();
    return static_cast<double>(std::max(longest, clock.elapsed() - last));
}

struct Figures {
    std::vector<double> gather, layout, pdf, total;
    int pages = 0;
    void report(const char* name) const
    {
        std::printf("%-34s gather %7.1f ms, lay out %7.1f ms, PDF %8.1f ms, total %8.1f ms median; %d pages\n", name,
                    median(gather), median(layout), median(pdf), median(total), pages);
    }
};

void run_once(Figures& figures, const std::function<std::shared_ptr<const print::ListContent>()>& gather,
              const QString& path)
{
    std::shared_ptr<const print::ListContent> content;
    std::unique_ptr<print::ListDocument> document;
    const double g = ms_of([&] { content = gather(); });
    const double l = ms_of([&] {
        document = std::make_unique<print::ListDocument>(content, print::Paper::A4);
        (void)document->page_count();  // laid out when first asked
        (void)document->column_left_mm();
    });
    const double p = ms_of([&] { print::write_pdf(*document, path); });
    figures.gather.push_back(g);
    figures.layout.push_back(l);
    figures.pdf.push_back(p);
    figures.total.push_back(g + l + p);
    figures.pages = document->page_count();
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int tracks = option(argc, argv, "--tracks", 100000);
    const int runs = option(argc, argv, "--runs", 5);
    QApplication qapp(argc, argv);

    QTemporaryDir home;
    AppEnvironment env;
    env.home_dir = home.path().toStdString();
    auto dialogs = std::make_shared<SavingDialogs>();
    env.dialogs = dialogs;
    env.start_up_update_check = false;
    std::int64_t bag = 0;
    {
        auto db = database_connect(env.resolved_data_dir() / "vinyl.db");
        generate_collection(*db, {tracks, 36, 0.1, 2000});
        std::mt19937 random(36);
        std::vector<std::string> keys;
        for (const records::Group& g : shelve_records(*db, random))
            keys.push_back(g.key);
        if (keys.size() < 500) {
            std::fprintf(stderr, "too few records for a bag of 500\n");
            return 1;
        }
        std::shuffle(keys.begin(), keys.end(), random);
        CrateStore crates(db.get());
        bag = crates.create("Saturday");
        crates.add_records(bag, {keys.begin(), keys.begin() + 500});
        crates.set_bag_date(bag, QDate(2027, 1, 9));
        std::printf("%d tracks in %zu records\n", tracks, keys.size());
    }

    VinylApp app(env);
    app.resize(1280, 800);
    app.show();
    QCoreApplication::processEvents();
    app.show_library();
    QCoreApplication::processEvents();
    auto* page = app.page<LibraryPage>();
    if (!page) {
        std::fprintf(stderr, "no library page\n");
        return 1;
    }
    page->load_library_tracks();
    page->set_key_column(true);
    page->set_location_column(true);
    QCoreApplication::processEvents();

    const QString pdf = home.filePath(QStringLiteral("list.pdf"));
    Figures library, pull_list;
    for (int run = 0; run < runs; ++run) {
        run_once(library, [&] { return page->listing_print_content(QDate(2027, 1, 2)); }, pdf);
        run_once(pull_list, [&] { return crate_list_content(app.services(), bag, QDate(2027, 1, 2)); }, pdf);
    }
    if (library.pages == 0 || library.gather.empty()) {
        std::fprintf(stderr, "nothing was printed\n");
        return 1;
    }
    library.report("the library's listing, all tracks:");
    pull_list.report("a bag of 500 records, pull order:");

    // The event thread while the listing is written.
    const auto listing = page->listing_print_content(QDate(2027, 1, 2));
    const double before = longest_stall_ms([&] {
        bool ended = false;
        QTimer::singleShot(20, [&] {
            const print::ListDocument document(listing, print::Paper::A4);
            print::write_pdf(document, pdf);
            ended = true;
        });
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });
    dialogs->path = home.filePath(QStringLiteral("sent.pdf"));
    bool written = false;
    const double after = longest_stall_ms([&] {
        bool ended = false;
        QTimer::singleShot(20, [&] {
            send_document(app.services(), &app, std::make_shared<const print::ListDocument>(listing, print::Paper::A4),
                          PrintTarget::PdfFile, QStringLiteral("sent.pdf"), [&](bool sent) {
                              written = sent;
                              ended = true;
                          });
        });
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });
    std::printf("longest event-loop stall while the listing is written: on the event thread %.0f ms, "
                "through send_document %.0f ms (%s)\n",
                before, after, written ? "written" : "NOT written");

    {
        // What the preview's limit costs the event thread: the pages counted, the columns not measured.
        int pages = 0;
        const double ms = ms_of([&] { pages = print::ListDocument(listing, print::Paper::A4).page_count(); });
        std::printf("the listing's pages counted for the preview's limit: %d in %.1f ms\n", pages, ms);
    }
    if (option(argc, argv, "--preview", 0) != 0) {
        const print::ListDocument document(listing, print::Paper::A4);
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageLayout(document.page_layout());
        QPrintPreviewWidget preview(&printer);
        QObject::connect(&preview, &QPrintPreviewWidget::paintRequested,
                         [&document](QPrinter* target) { print::paint_document(document, *target); });
        const double ms = ms_of([&] { preview.updatePreview(); });
        std::printf("the print preview of the listing (%d pages): %.0f ms on the event thread\n",
                    preview.pageCount(), ms);
    }
    return written ? 0 : 1;
}
