// The Crates page on a large generated collection, offscreen: from the click on a crate of
// 500 records in the crate list to its painted list, and the same for a bag of 500 records
// (its pull list, in shelf order). Each is run --runs times, switching away to a small
// crate in between; prints the medians and the figure each is held to. Then a crate of
// 5,000 records (a whole collection's worth in one crate): the click to its painted list,
// a scroll from its top to its end, painted, and Move down of its first record (the
// store's write and the list read again), as figures beside the others.
//
//   QT_QPA_PLATFORM=offscreen crates_page_bench [--tracks=100000] [--runs=9]
//
// The collection: the library bench's generated tracks in records of eight, nine in ten
// records on a shelf, as crates_bench lays them out.

#include "crates/shelved_records.h"
#include "app/app_environment.h"
#include "app/vinyl_app.h"
#include "library/generated_collection.h"
#include "library/silent_dialogs.h"
#include "pages/crates/crates_page.h"
#include "store/crate_store.h"
#include "store/database.h"
#include "store/records.h"
#include "support/measure.h"

#include <QScrollBar>

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using bench_tool::median;
using bench_tool::option;

using Clock = std::chrono::steady_clock;

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// From the click on row `row` of the crate list to the painted records list.
double click_to_paint(CratesPage* page, int row)
{
    QListWidget* list = page->crate_list();
    const QPoint at = list->visualItemRect(list->item(row)).center();
    const auto start = Clock::now();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    page->records_view()->viewport()->repaint();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int tracks = option(argc, argv, "--tracks", 100000);
    const int runs = option(argc, argv, "--runs", 9);
    QApplication qapp(argc, argv);

    QTemporaryDir home;
    AppEnvironment env;
    env.home_dir = home.path().toStdString();
    env.dialogs = std::make_shared<SilentDialogs>();
    env.start_up_update_check = false;
    {
        auto db = database_connect(env.resolved_data_dir() / "vinyl.db");
        generate_collection(*db, {tracks, 35, 0.1, 2000});
        std::mt19937 random(35);
        std::vector<std::string> keys;
        for (const records::Group& g : shelve_records(*db, random))
            keys.push_back(g.key);
        if (keys.size() < 1005) {
            std::fprintf(stderr, "too few records for two crates of 500\n");
            return 1;
        }
        std::shuffle(keys.begin(), keys.end(), random);
        CrateStore crates(db.get());
        // Named so that the list shows them in this order: the small one, the crate, the bag.
        crates.add_records(crates.create("A few"), {keys.begin(), keys.begin() + 5});
        crates.add_records(crates.create("B crate"), {keys.begin() + 5, keys.begin() + 505});
        const std::int64_t bag = crates.create("C bag");
        crates.add_records(bag, {keys.begin() + 505, keys.begin() + 1005});
        crates.set_bag_date(bag, QDate(2027, 1, 9));
        if (keys.size() >= 6005)
            crates.add_records(crates.create("D big"), {keys.begin() + 1005, keys.begin() + 6005});
        std::printf("%d tracks in %zu records\n", tracks, keys.size());
    }

    VinylApp app(env);
    app.resize(1280, 800);
    app.show();
    settle();
    app.show_crates();
    settle();
    auto* page = app.page<CratesPage>();
    if (!page || page->crate_list()->count() < 3) {
        std::fprintf(stderr, "the Crates page does not list the three crates\n");
        return 1;
    }
    std::vector<double> crate_ms, bag_ms;
    for (int run = 0; run < runs + 1; ++run) {  // the first round warms the caches
        click_to_paint(page, 0);
        const double crate = click_to_paint(page, 1);
        const int crate_rows = page->records_view()->topLevelItemCount();
        click_to_paint(page, 0);
        const double bag = click_to_paint(page, 2);
        if (crate_rows != 500 || page->records_view()->topLevelItemCount() != 500 || !page->showing_bag()) {
            std::fprintf(stderr, "unexpected: %d and %d rows listed\n", crate_rows,
                         page->records_view()->topLevelItemCount());
            return 1;
        }
        if (run > 0) {
            crate_ms.push_back(crate);
            bag_ms.push_back(bag);
        }
        settle();
    }
    std::printf("a crate of 500 records, click to painted list: %6.1f ms median (held to 50 ms)\n", median(crate_ms));
    std::printf("a bag's pull list of 500 records, likewise:     %6.1f ms median (held to 50 ms)\n", median(bag_ms));
    if (page->crate_list()->count() == 4) {
        std::vector<double> big_ms, scroll_ms, move_ms;
        for (int run = 0; run < 4; ++run) {  // the first round warms the caches
            click_to_paint(page, 0);
            const double big = click_to_paint(page, 3);
            if (page->records_view()->topLevelItemCount() != 5000) {
                std::fprintf(stderr, "unexpected: %d rows listed\n", page->records_view()->topLevelItemCount());
                return 1;
            }
            QScrollBar* bar = page->records_view()->verticalScrollBar();
            const auto start = Clock::now();
            for (int step = 0; step <= 20; ++step) {
                bar->setValue(bar->maximum() * step / 20);
                page->records_view()->viewport()->repaint();
            }
            const double scroll = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / 21;
            page->records_view()->setCurrentItem(page->records_view()->topLevelItem(0));
            const auto move_start = Clock::now();
            page->move_selected(1);
            page->records_view()->viewport()->repaint();
            const double move = std::chrono::duration<double, std::milli>(Clock::now() - move_start).count();
            if (run > 0) {
                big_ms.push_back(big);
                scroll_ms.push_back(scroll);
                move_ms.push_back(move);
            }
            settle();
        }
        std::printf("a crate of 5,000 records, click to painted list: %6.1f ms median\n", median(big_ms));
        std::printf("  scrolled to the end in 20 steps, each painted:  %6.2f ms a step, median\n", median(scroll_ms));
        std::printf("  Move down of its first record, painted:          %6.1f ms median\n", median(move_ms));
    } else {
        std::printf("too few records for a crate of 5,000: not measured\n");
    }
    return median(crate_ms) <= 50 && median(bag_ms) <= 50 ? 0 : 2;
}
