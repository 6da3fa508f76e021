// collection_import_child DIR RELEASES: imports a generated loopback collection of
// RELEASES releases into DIR/library.db as the application does - the fetcher (pacing
// off) on its own thread, each fetched release handed to the main thread, which
// stores it in one transaction - skipping the releases the library already links.
// Prints "ready" once set up, "stored <id> <tracks>" per release stored (flushed at
// once) and "done" at the end. Used by the kill campaign, which SIGKILLs it midway.

#include "discogs/collection_fetcher.h"
#include "discogs/collection_listing.h"
#include "discogs/collection_store.h"
#include "platform/background_jobs.h"
#include "store/database.h"
#include "support/discogs_collection_fixture.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <variant>

using Json = nlohmann::ordered_json;

namespace {

// The main thread's queue of what the worker handed over.
struct Handover {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::pair<std::string, Json>> fetched;
    bool ended = false;
    std::string problem;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: collection_import_child DIR RELEASES\n");
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        CollectionFixtureOptions options;
        options.releases = std::stoi(argv[2]);
        options.rate_limit_headers = false;
        DiscogsCollectionFixture fixture(options);
        TestCa ca;
        TlsServer server(ca, {"api.discogs.com"});
        fixture.install(server);

        auto db = database_connect(dir / "library.db");
        const TrackStore store(db.get());
        const std::set<std::int64_t> linked = store.linked_release_ids();
        std::vector<std::string> remaining;
        for (const std::string& id : fixture.release_ids()) {
            if (!linked.count(std::stoll(id)))
                remaining.push_back(id);
        }

        DiscogsSession session;
        session.token = std::make_shared<DiscogsToken>();
        session.token->set("child-token");
        session.clients = std::make_shared<DiscogsClients>(
            DiscogsHosts{"api.discogs.com", {"i.discogs.com", "img.discogs.com", "api-img.discogs.com"}},
            test_transport(ca, {{"api.discogs.com:443", server.address()}}));
        auto api = std::make_shared<PacedDiscogs>(session, RatePacer(false), real_pace_waiter());

        auto handover = std::make_shared<Handover>();
        const auto end_with = [handover](std::string problem) {
            std::lock_guard lock(handover->mutex);
            handover->ended = true;
            handover->problem = std::move(problem);
            handover->cv.notify_all();
        };
        CollectionFetcher::Callbacks callbacks;
        callbacks.fetched = [handover](const JobContext&, const std::string& id, Json release) {
            std::lock_guard lock(handover->mutex);
            handover->fetched.emplace_back(id, std::move(release));
            handover->cv.notify_all();
        };
        callbacks.failed = [end_with](const JobContext&, const std::string& id, const std::string& reason) {
            end_with("release " + id + " failed: " + reason);
        };
        callbacks.paused = [end_with](const JobContext&, const std::string& id, const std::string& message) {
            end_with("paused at " + id + ": " + message);
        };
        callbacks.refused = [end_with](const JobContext&, const std::string& message) {
            end_with("refused: " + message);
        };
        callbacks.finished = [end_with](const JobContext&) { end_with(""); };

        BackgroundJobs jobs;
        CollectionFetcher fetcher(jobs, nullptr, api, remaining, callbacks);
        std::printf("ready\n");
        std::fflush(stdout);
        fetcher.start();
        for (;;) {
            std::unique_lock lock(handover->mutex);
            handover->cv.wait(lock, [&] { return !handover->fetched.empty() || handover->ended; });
            if (handover->fetched.empty())
                break;
            auto [id, release] = std::move(handover->fetched.front());
            handover->fetched.pop_front();
            lock.unlock();
            const StoredRelease stored = store_collection_release(store, release, id);
            if (stored.outcome != StoredRelease::Outcome::Imported) {
                std::fprintf(stderr, "release %s was not imported\n", id.c_str());
                return 1;
            }
            std::printf("stored %s %d\n", id.c_str(), stored.tracks);
            std::fflush(stdout);
        }
        if (!handover->problem.empty()) {
            std::fprintf(stderr, "%s\n", handover->problem.c_str());
            return 1;
        }
        std::printf("done\n");
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "collection_import_child: %s\n", e.what());
        return 1;
    }
}
