#pragma once
// Work off the event thread, all of it through one owner.
//
// A job is a function that runs on a thread of the facility's own pool. It gets the
// plain values it was started with (captured by the function) and a JobContext: its
// stop token, and `post`, which hands a completion (or a progress step) to the event
// thread. A posted function runs there only while the job's context object still
// exists; when that object is gone by then, it is dropped unrun. Jobs never touch a
// widget or the database; what they post does, on the event thread.
//
// The facility knows what is running: `running()` and `running_names()` for a test or
// a log, `wait(bound)` to wait until nothing runs (or the bound passes). `stop_all()`
// asks every running job to stop; a job ends soon after by checking its token (long
// waits inside a job are cut by the token: a network transfer, a device read, a
// sleep through `JobContext::sleep_for`).
//
// The pool grows to hold every job at once: a job never waits in a queue behind a
// long one (a level meter, a collection run).
//
// Threads: start, stop_all, running, running_names and wait may be called from any
// thread; post from the job's own thread (or any). The destructor asks every job to
// stop and waits for all of them, without a bound: whoever owns the facility waits
// with a bound first (see `wait`) when it must not block.
// Throws: nothing of its own.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QThreadPool;
class StopCallback;

// Asked once, seen by every copy. A default-made token is its own.
class StopToken {
public:
    StopToken();
    bool stop_requested() const { return state_->stopped.load(std::memory_order_acquire); }
    // Sets the flag and wakes every `sleep_for` waiting on this token.
    void request_stop() const;
    // Sleeps for `duration` or until a stop is asked for; true when the full time passed.
    bool sleep_for(std::chrono::steady_clock::duration duration) const;
    // The flag itself, for code that takes a plain atomic (a transfer's abort check).
    std::shared_ptr<const std::atomic<bool>> flag() const;

private:
    friend class StopCallback;
    struct State {
        std::atomic<bool> stopped{false};
        std::mutex mutex;
        std::condition_variable wake;
        // Under `mutex`: what runs once when the stop is asked for.
        std::vector<std::pair<std::uint64_t, const std::function<void()>*>> callbacks;
        std::uint64_t next_callback = 0;
    };
    std::shared_ptr<State> state_;
};

// Runs `action` once when `token` is asked to stop, unless this object is gone by
// then: on the thread that asks, or here at once when the token was stopped before.
// For a wait of the job's own (a condition variable of its own) that a stop must cut.
// The action runs while the token's lock is held: it may lock and notify, but never
// asks for a stop itself nor destroys this object; the destructor waits for an action
// running on another thread.
class StopCallback {
public:
    StopCallback(const StopToken& token, std::function<void()> action);
    ~StopCallback();
    StopCallback(const StopCallback&) = delete;
    StopCallback& operator=(const StopCallback&) = delete;

private:
    std::shared_ptr<StopToken::State> state_;
    std::function<void()> action_;
    std::uint64_t id_ = 0;
};

// What a running job sees of its owner.
class JobContext {
public:
    JobContext(StopToken stop, QPointer<QObject> receiver) : stop_(std::move(stop)), receiver_(std::move(receiver)) {}

    const StopToken& stop() const { return stop_; }
    bool stop_requested() const { return stop_.stop_requested(); }
    bool sleep_for(std::chrono::steady_clock::duration duration) const { return stop_.sleep_for(duration); }

    // Runs `step` on the event thread unless the receiver is gone by then. Steps of one
    // job run in the order they were posted.
    void post(std::function<void()> step) const;

private:
    StopToken stop_;
    QPointer<QObject> receiver_;
};

class BackgroundJobs {
public:
    using Job = std::function<void(const JobContext&)>;

    BackgroundJobs();
    ~BackgroundJobs();
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    // Starts `job` now on a pool thread named `name` (at most 15 bytes are shown by the
    // system). What it posts goes to `receiver`'s thread and is dropped once `receiver`
    // is gone; `receiver` may be null, and then nothing posted runs. The returned token
    // stops this job alone.
    StopToken start(QObject* receiver, std::string name, Job job);
    // The same with a token the caller made (shared by several jobs, or kept before start).
    void start(QObject* receiver, std::string name, StopToken stop, Job job);

    // Asks every running job to stop. Jobs started later are not affected.
    void stop_all();
    // Waits until no job runs or `bound` has passed; true when none runs.
    bool wait(std::chrono::milliseconds bound);

    std::size_t running() const;
    std::vector<std::string> running_names() const;

private:
    struct Entry {
        std::uint64_t id;
        std::string name;
        StopToken stop;
    };
    void finished(std::uint64_t id);

    std::unique_ptr<QThreadPool> pool_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    std::vector<Entry> running_;
    std::uint64_t next_id_ = 0;
};
