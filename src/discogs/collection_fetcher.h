#pragma once
// The worker of a collection run: fetches the given releases one after another as a
// job of the BackgroundJobs facility, at the API's pace. Widget-free.
//
// Callbacks run on the job's thread, one at a time, in this order per release:
// `started`, then one of `fetched` / `failed`; each is handed the job's context, whose
// `post` takes a step to the event thread. Pause takes effect before the next
// request; stop (the fetcher's own, or the facility's stop_all) wakes every wait of
// the run and ends it (`finished` is still called unless the run was stopped).
// Destroying the fetcher stops it without waiting for a request in flight, and no
// callback runs after that request.
// Threads: every member from one thread (the event thread in the program).
// Throws: nothing; failures reach the callbacks.

#include "discogs/collection_pacing.h"
#include "platform/background_jobs.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

class CollectionFetcher {
public:
    struct Callbacks {
        std::function<void(const JobContext& job, const std::string& release_id)> started;
        std::function<void(const JobContext& job, const std::string& release_id, nlohmann::ordered_json release)>
            fetched;
        // One release failed (HTTP 404/500, a malformed answer, a 429 after three
        // retries ...); the run goes on with the next. `reason` is the lookup's short one.
        std::function<void(const JobContext& job, const std::string& release_id, const std::string& reason)> failed;
        // A network failure (transport or time-out): the run pauses itself; resume()
        // requests the same release again.
        std::function<void(const JobContext& job, const std::string& release_id, const std::string& message)>
            paused;
        // 401 or 403: the run ends; `message` is the lookup's short reason.
        std::function<void(const JobContext& job, const std::string& message)> refused;
        std::function<void(const JobContext& job)> finished;
    };

    // What the job posts goes to `receiver` (may be null: nothing posted runs).
    CollectionFetcher(BackgroundJobs& jobs, QObject* receiver, std::shared_ptr<PacedDiscogs> api,
                      std::vector<std::string> release_ids, Callbacks callbacks);
    ~CollectionFetcher();  // stops; never blocks on the network
    CollectionFetcher(const CollectionFetcher&) = delete;
    CollectionFetcher& operator=(const CollectionFetcher&) = delete;

    // At most `releases` fetched releases may wait for stored() before the next
    // request goes out (0, the default: no limit). Keeps the event thread's queue short
    // when the network is faster than the store.
    void hold_ahead(int releases);
    // The caller has dealt with one fetched release.
    void stored();

    void start();
    void pause();
    void resume();
    void stop();
    bool paused() const;

private:
    struct Run;  // what the job keeps alive
    BackgroundJobs& jobs_;
    QObject* receiver_;
    std::shared_ptr<Run> run_;
};
