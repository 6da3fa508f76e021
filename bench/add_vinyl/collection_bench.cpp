// Importing a whole Discogs collection from a loopback HTTPS server standing in for
// the API, pacing off: the fetches alone (the network time), the whole import through
// the application (fetch on the worker, one transaction per release on the event
// thread), and storing the same documents with no network at all. Prints medians of
// each, the time per release beyond the network, the longest stall of the event loop
// during the import, the library page built on the imported tracks against the plain
// SQL listing of the same file, the pace kept against a server that counts a moving
// window (simulated clock), and, with pacing on, the CPU used while the import waits
// for the API's allowance.
//
// With --window the collection window is open during the import, as when the user
// starts it there: its table rows and progress lines follow every release.
//
//   QT_QPA_PLATFORM=offscreen collection_bench [--releases=1000] [--runs=3] [--paced=4] [--window]

#include "app/app_environment.h"
#include "app/collection_import.h"
#include "pages/add_vinyl/collection_texts.h"
#include "app/vinyl_app.h"
#include "discogs/collection_fetcher.h"
#include "discogs/collection_listing.h"
#include "discogs/collection_store.h"
#include "platform/background_jobs.h"
#include "pages/library/library_model.h"
#include "pages/library/library_page.h"
#include "store/database.h"
#include "support/discogs_collection_fixture.h"
#include "support/snapshot_app.h"
#include "support/tls_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using namespace snapshot_tool;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double cpu_ms()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
           usage.ru_stime.tv_usec / 1e3;
}

struct Api {
    TestCa ca;
    TlsServer server{ca, {"api.discogs.com"}};
};

DiscogsSession session_for(const Api& api)
{
    DiscogsHosts hosts{"api.discogs.com", {"i.discogs.com", "img.discogs.com", "api-img.discogs.com"}};
    HttpsTransport transport{api.ca.cert_file(), {{"api.discogs.com:443", api.server.address()}}, AbortFlag{}};
    DiscogsSession session;
    session.token = std::make_shared<DiscogsToken>();
    session.token->set("bench");
    session.clients = std::make_shared<const DiscogsClients>(hosts, transport);
    return session;
}

// The pacer against a server that counts the requests of a moving 60 s window, on a
// simulated clock (each request reaches it 100 ms after it was sent and is answered
// 50 to 450 ms later; `others` requests of another program reached it just before):
// the pace achieved, the server's 429 answers, and the largest difference between the
// time-left estimate after an answer and the time the rest then took.
void pace_against_moving_window(int requests, int others)
{
    using namespace std::chrono_literals;
    const PaceTime t0 = PaceTime{} + 1h;
    std::deque<PaceTime> window;
    const auto reach = [&](PaceTime at) {
        while (!window.empty() && window.front() + RatePacer::WINDOW <= at)
            window.pop_front();
        if (window.size() >= static_cast<std::size_t>(RatePacer::DEFAULT_LIMIT))
            return std::optional<RateLimitHeaders>();
        window.push_back(at);
        const int used = static_cast<int>(window.size());
        return std::optional<RateLimitHeaders>(RateLimitHeaders{RatePacer::DEFAULT_LIMIT, used, RatePacer::DEFAULT_LIMIT - used});
    };
    for (int i = 0; i < others; ++i)
        reach(t0 - 500ms);
    RatePacer pacer;
    PaceTime now = t0;
    std::vector<PaceTime> sent, answered;
    std::vector<PaceClock::duration> estimates;
    int refused = 0;
    while (static_cast<int>(sent.size()) < requests && refused < 1000) {
        const PaceTime at = pacer.next_request_time(now);
        pacer.request_sent(at);
        const auto headers = reach(at + 100ms);
        now = at + 100ms + std::chrono::milliseconds(50 + (static_cast<int>(sent.size()) * 37) % 400);
        if (!headers) {
            ++refused;
            pacer.response_received(now, RateLimitHeaders{RatePacer::DEFAULT_LIMIT, RatePacer::DEFAULT_LIMIT, 0});
            now = pacer.retry_time(now, std::nullopt);
            continue;
        }
        pacer.response_received(now, *headers);
        sent.push_back(at);
        answered.push_back(now);
        estimates.push_back(pacer.estimate(requests - static_cast<int>(sent.size()), now));
    }
    const auto spacing = std::chrono::duration_cast<PaceClock::duration>(RatePacer::WINDOW) / RatePacer::DEFAULT_LIMIT;
    double worst = 0;
    for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
        const auto took = sent.back() - answered[i] + spacing;
        worst = std::max(worst, std::abs(std::chrono::duration<double>(estimates[i] - took).count()));
    }
    const double minutes = std::chrono::duration<double>(sent.back() - sent.front()).count() / 60;
    std::printf("  moving-window server, %d requests, %2d of others first: %5.1f a minute (allowance %d), "
                "%d refused, time-left estimate off by %.1f s at most\n",
                requests, others, minutes > 0 ? (sent.size() - 1) / minutes : 0.0, RatePacer::DEFAULT_LIMIT, refused,
                worst);
}

// Fetches every release with the fetcher alone and waits for the end. Milliseconds.
double fetch_all(const Api& api, const std::vector<std::string>& ids, bool paced, int* fetched_out = nullptr)
{
    auto paced_api = std::make_shared<PacedDiscogs>(session_for(api), RatePacer(paced), real_pace_waiter());
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int fetched = 0;
    CollectionFetcher::Callbacks callbacks;
    callbacks.started = [](const JobContext&, const std::string&) {};
    callbacks.fetched = [&](const JobContext&, const std::string&, nlohmann::ordered_json) {
        std::lock_guard lock(mutex);
        ++fetched;
    };
    callbacks.failed = [](const JobContext&, const std::string& id, const std::string& reason) {
        std::fprintf(stderr, "release %s failed: %s\n", id.c_str(), reason.c_str());
    };
    callbacks.paused = [&](const JobContext&, const std::string& id, const std::string& message) {
        std::fprintf(stderr, "paused at %s: %s\n", id.c_str(), message.c_str());
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    };
    callbacks.refused = [&](const JobContext&, const std::string& message) {
        std::fprintf(stderr, "refused: %s\n", message.c_str());
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    };
    callbacks.finished = [&](const JobContext&) {
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    };
    const auto start = Clock::now();
    BackgroundJobs jobs;
    CollectionFetcher fetcher(jobs, nullptr, paced_api, ids, callbacks);
    fetcher.start();
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
    const double elapsed = ms_since(start);
    if (fetched_out)
        *fetched_out = fetched;
    return elapsed;
}

struct ImportRun {
    double import_ms = 0;
    double longest_stall_ms = 0;
    int imported = 0;
    int tracks = 0;
    double page_build_ms = 0;
    double reference_listing_ms = 0;
    int listed_rows = 0;
};

// The plain ordered listing of every track through the SQLite C API.
double reference_listing(const std::filesystem::path& db_path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    const auto start = Clock::now();
    sqlite3_prepare_v2(db,
                       "SELECT id, artist, title, album, bpm, rpm, side, genre, notes FROM tracks"
                       " ORDER BY bpm IS NULL, bpm, artist COLLATE NOCASE, title COLLATE NOCASE",
                       -1, &stmt, nullptr);
    std::size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 1; c < 9; ++c)
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
    }
    const double elapsed = ms_since(start);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return bytes ? elapsed : 0;
}

// One whole import through the application into a fresh home.
ImportRun import_through_app(const Api& api, int argc, char** argv)
{
    ImportRun run;
    QTemporaryDir home;
    AppEnvironment env = app_environment(home, argc, argv);
    env.ca_bundle_path = api.ca.cert_file();
    env.connect_to = {{"api.discogs.com:443", api.server.address()}};
    env.discogs_api_host = "api.discogs.com";
    env.collection_pacing = false;
    env.start_up_update_check = false;

    VinylApp app(env);
    app.services().discogs().token()->set("bench");
    app.resize(1170, 760);
    app.show();
    settle();
    CollectionImport& import = app.collection_import();
    import.start_listing(0);
    while (import.phase() == CollectionImport::Phase::Listing)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (import.phase() != CollectionImport::Phase::Listed) {
        std::fprintf(stderr, "the listing failed: %s\n", CollectionTexts(app.services()).message(import.message()).toUtf8().constData());
        return run;
    }
    if (flag(argc, argv, "window")) {
        app.show_collection_import();
        settle();
    }

    // A timer that should fire every millisecond: the longest gap between two of its
    // ticks is the longest time the event loop was busy with one thing.
    Clock::time_point last_tick = Clock::now();
    double longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last_tick).count());
        last_tick = now;
    });

    const auto start = Clock::now();
    last_tick = start;
    ticker.start(1);
    import.import_new();
    while (import.running())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    run.import_ms = ms_since(start);
    // The run's last step (the library read again) ends the loop above as it returns:
    // the ticks after it tell how long it held the loop.
    const auto tail_start = Clock::now();
    while (ms_since(tail_start) < 50)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    ticker.stop();
    run.longest_stall_ms = longest;
    run.imported = import.counts().imported;
    run.tracks = import.counts().tracks;

    // The library page on the imported tracks, built and painted.
    std::vector<double> builds;
    for (int i = 0; i < 3; ++i) {
        const auto build_start = Clock::now();
        app.show_library();
        settle();
        app.repaint();
        builds.push_back(ms_since(build_start));
    }
    run.page_build_ms = median(builds);
    if (auto* page = app.page<LibraryPage>())
        run.listed_rows = page->findChild<LibraryModel*>("library_model")->rowCount();
    std::vector<double> listings;
    for (int i = 0; i < 3; ++i)
        listings.push_back(reference_listing(app.services().paths().DB_PATH));
    run.reference_listing_ms = median(listings);
    app.close();
    settle();
    return run;
}

// Storing every document with no network: one transaction per release.
double store_all(const std::vector<nlohmann::ordered_json>& documents, const std::vector<std::string>& ids)
{
    QTemporaryDir dir;
    const std::filesystem::path path = dir.filePath("store.db").toStdString();
    auto db = database_connect(path);
    TrackStore store(db.get());
    const auto start = Clock::now();
    for (std::size_t i = 0; i < documents.size(); ++i)
        store_collection_release(store, documents[i], ids[i]);
    return ms_since(start);
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    const int releases = std::stoi(option(argc, argv, "releases", "1000"));
    const int runs = std::max(1, std::stoi(option(argc, argv, "runs", "3")));
    const int paced = std::stoi(option(argc, argv, "paced", "4"));

    Api api;
    CollectionFixtureOptions options;
    options.releases = releases;
    options.fewest_entries = 8;  // about twelve tracks a release, as on a typical LP
    DiscogsCollectionFixture fixture(options);
    fixture.install(api.server);
    const std::vector<std::string>& ids = fixture.release_ids();
    std::vector<nlohmann::ordered_json> documents;
    for (const auto& id : ids)
        documents.push_back(fixture.release(id));

    std::vector<double> network, whole, stored, stalls, builds, listings;
    ImportRun last;
    for (int r = 0; r < runs; ++r) {
        int fetched = 0;
        network.push_back(fetch_all(api, ids, false, &fetched));
        if (fetched != releases)
            std::fprintf(stderr, "only %d of %d releases fetched\n", fetched, releases);
        last = import_through_app(api, argc, argv);
        if (last.imported != releases)
            std::fprintf(stderr, "only %d of %d releases imported\n", last.imported, releases);
        whole.push_back(last.import_ms);
        stalls.push_back(last.longest_stall_ms);
        builds.push_back(last.page_build_ms);
        listings.push_back(last.reference_listing_ms);
        stored.push_back(store_all(documents, ids));
        std::printf("run %d: fetch only %.0f ms, import %.0f ms, store only %.0f ms, longest stall %.1f ms\n", r + 1,
                    network.back(), whole.back(), stored.back(), stalls.back());
    }

    const double net = median(network), all = median(whole), store_ms = median(stored);
    std::printf("\nSummary (medians of %d runs, %d releases, %d tracks, pacing off%s)\n", runs, releases, last.tracks,
                flag(argc, argv, "window") ? ", the collection window open" : "");
    std::printf("  fetch only (network)            %8.0f ms   %6.2f ms per release\n", net, net / releases);
    std::printf("  whole import through the app    %8.0f ms   %6.2f ms per release\n", all, all / releases);
    std::printf("  beyond the network              %8.0f ms   %6.2f ms per release\n", all - net,
                (all - net) / releases);
    std::printf("  storing alone (no network)      %8.0f ms   %6.2f ms per release\n", store_ms, store_ms / releases);
    std::printf("  longest event-loop stall        %8.1f ms   (worst run %.1f ms)\n", median(stalls),
                *std::max_element(stalls.begin(), stalls.end()));
    std::printf("  library page on %d rows        %8.1f ms   reference ordered listing %.1f ms   ratio %.2f\n",
                last.listed_rows, median(builds), median(listings),
                median(listings) > 0 ? median(builds) / median(listings) : 0.0);

    pace_against_moving_window(600, 0);
    pace_against_moving_window(600, 30);

    if (paced > 1) {
        // With the API's pace: the requests wait about a second each; what does waiting cost?
        // A server of its own: the runs above used up the first one's allowance.
        Api fresh;
        CollectionFixtureOptions few_options;
        few_options.releases = paced;
        DiscogsCollectionFixture few_fixture(few_options);
        few_fixture.install(fresh.server);
        const std::vector<std::string>& few = few_fixture.release_ids();
        const double cpu_before = cpu_ms();
        const double wall = fetch_all(fresh, few, true);
        const double cpu = cpu_ms() - cpu_before;
        std::printf("  paced, %d releases               %8.0f ms wall   %6.1f ms CPU (%.2f %% of one core)\n",
                    static_cast<int>(few.size()), wall, cpu, wall > 0 ? 100.0 * cpu / wall : 0.0);
    }
    return 0;
}
