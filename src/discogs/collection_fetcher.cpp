#include "discogs/collection_fetcher.h"

#include "discogs/release_lookup.h"
#include "net/https_client.h"

#include <QObject>

#include <condition_variable>
#include <mutex>

using Json = nlohmann::ordered_json;

struct CollectionFetcher::Run {
    std::shared_ptr<PacedDiscogs> api;
    std::vector<std::string> ids;
    Callbacks callbacks;
    StopToken stop;

    // The run's state, under `mutex`; `wake` is notified whenever a wait may end.
    std::mutex mutex;
    std::condition_variable wake;
    bool paused = false;
    bool started = false;
    int hold_ahead = 0;  // 0: no limit
    int unstored = 0;    // fetched releases the caller has not confirmed yet

    // Held while a callback runs; `abandoned` is set under it when the fetcher goes.
    std::mutex callback_mutex;
    bool abandoned = false;

    bool stopped() const { return stop.stop_requested(); }

    void notify()
    {
        { std::lock_guard lock(mutex); }
        wake.notify_all();
    }

    template <typename F>
    void emit(F&& call)
    {
        std::lock_guard lock(callback_mutex);
        if (!abandoned)
            call();
    }

    // Waits until `ready` holds or the run is stopped; false when stopped. Not a matter
    // of time: resume() or stored() ends the wait, through the run's clock.
    template <typename Ready>
    bool wait_for(Ready ready)
    {
        std::unique_lock lock(mutex);
        const auto done = [&] { return stopped() || ready(); };
        while (!done())
            api->waiter().wait_until(lock, wake, PaceTime::max(), done);
        return !stopped();
    }

    void run(const JobContext& job)
    {
        // A stop, whoever asks for it, ends every wait of the run: the pace's and ours.
        const StopCallback on_stop(job.stop(), [this] {
            api->stop();
            notify();
        });
        for (const std::string& id : ids) {
            for (;;) {
                if (!wait_for([this] { return hold_ahead <= 0 || unstored < hold_ahead; })
                    || !wait_for([this] { return !paused; }))
                    return;
                emit([&] {
                    if (callbacks.started)
                        callbacks.started(job, id);
                });
                try {
                    Json release = api->get("/releases/" + id);
                    {
                        std::lock_guard lock(mutex);
                        if (stopped())
                            return;
                        ++unstored;
                    }
                    emit([&] {
                        if (callbacks.fetched)
                            callbacks.fetched(job, id, std::move(release));
                    });
                    break;
                } catch (const ImportStopped&) {
                    return;
                } catch (const RequestFailure& failure) {
                    if (stopped())
                        return;
                    const auto kind = failure.kind();
                    if (kind == RequestFailure::Kind::HttpStatus
                        && (failure.status() == 401 || failure.status() == 403)) {
                        const std::string message = lookup_failure_reason(failure);
                        emit([&] {
                            if (callbacks.refused)
                                callbacks.refused(job, message);
                        });
                        return;
                    }
                    if (kind == RequestFailure::Kind::Transport || kind == RequestFailure::Kind::Timeout) {
                        {
                            std::lock_guard lock(mutex);
                            paused = true;
                        }
                        const std::string message = failure.what();
                        emit([&] {
                            if (callbacks.paused)
                                callbacks.paused(job, id, message);
                        });
                        continue;  // the same release once resumed
                    }
                    const std::string reason = lookup_failure_reason(failure);
                    emit([&] {
                        if (callbacks.failed)
                            callbacks.failed(job, id, reason);
                    });
                    break;
                } catch (const std::exception& e) {
                    if (stopped())
                        return;
                    const std::string reason = e.what();
                    emit([&] {
                        if (callbacks.failed)
                            callbacks.failed(job, id, reason);
                    });
                    break;
                }
            }
        }
        if (stopped())
            return;
        emit([&] {
            if (callbacks.finished)
                callbacks.finished(job);
        });
    }
};

CollectionFetcher::CollectionFetcher(BackgroundJobs& jobs, QObject* receiver, std::shared_ptr<PacedDiscogs> api,
                                     std::vector<std::string> release_ids, Callbacks callbacks)
    : jobs_(jobs), receiver_(receiver), run_(std::make_shared<Run>())
{
    run_->api = std::move(api);
    run_->ids = std::move(release_ids);
    run_->callbacks = std::move(callbacks);
}

CollectionFetcher::~CollectionFetcher()
{
    stop();
    std::lock_guard lock(run_->callback_mutex);
    run_->abandoned = true;
}

void CollectionFetcher::start()
{
    {
        std::lock_guard lock(run_->mutex);
        if (run_->started || run_->stopped())
            return;
        run_->started = true;
    }
    jobs_.start(receiver_, "morvel-import", run_->stop, [run = run_](const JobContext& job) { run->run(job); });
}

void CollectionFetcher::hold_ahead(int releases)
{
    std::lock_guard lock(run_->mutex);
    run_->hold_ahead = releases;
}

void CollectionFetcher::stored()
{
    {
        std::lock_guard lock(run_->mutex);
        if (run_->unstored > 0)
            --run_->unstored;
    }
    run_->wake.notify_all();
}

void CollectionFetcher::pause()
{
    std::lock_guard lock(run_->mutex);
    run_->paused = true;
}

void CollectionFetcher::resume()
{
    {
        std::lock_guard lock(run_->mutex);
        run_->paused = false;
    }
    run_->wake.notify_all();
}

void CollectionFetcher::stop()
{
    // The job's stop callback wakes its waits; a run never started has none.
    run_->stop.request_stop();
    run_->api->stop();
}

bool CollectionFetcher::paused() const
{
    std::lock_guard lock(run_->mutex);
    return run_->paused;
}
