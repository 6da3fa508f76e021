#include "platform/background_jobs.h"

#include "platform/thread_name.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <exception>

StopToken::StopToken() : state_(std::make_shared<State>()) {}

void StopToken::request_stop() const
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->stopped.exchange(true, std::memory_order_acq_rel)) {
            for (const auto& [id, action] : state_->callbacks)
                (*action)();
        }
        state_->callbacks.clear();
    }
    state_->wake.notify_all();
}

StopCallback::StopCallback(const StopToken& token, std::function<void()> action)
    : state_(token.state_), action_(std::move(action))
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->stopped.load(std::memory_order_acquire)) {
            id_ = ++state_->next_callback;
            state_->callbacks.emplace_back(id_, &action_);
            return;
        }
    }
    action_();
}

StopCallback::~StopCallback()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto& list = state_->callbacks;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& entry) { return entry.first == id_; }),
               list.end());
}

bool StopToken::sleep_for(std::chrono::steady_clock::duration duration) const
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    return !state_->wake.wait_for(lock, duration, [this] { return state_->stopped.load(std::memory_order_acquire); });
}

std::shared_ptr<const std::atomic<bool>> StopToken::flag() const
{
    // Aliasing: the flag keeps the whole state alive.
    return std::shared_ptr<const std::atomic<bool>>(state_, &state_->stopped);
}

void JobContext::post(std::function<void()> step) const
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || !step)
        return;
    // The receiver is only read on the event thread; here it is copied, which is safe
    // from any thread. Posting to the application object keeps the order of a job's
    // steps and never touches a receiver that may be going away.
    QMetaObject::invokeMethod(
        application,
        [receiver = receiver_, step = std::move(step)] {
            if (receiver)
                step();
        },
        Qt::QueuedConnection);
}

BackgroundJobs::BackgroundJobs() : pool_(std::make_unique<QThreadPool>())
{
    // Every job starts at once: a long one never holds a short one back.
    pool_->setMaxThreadCount(1024);
}

BackgroundJobs::~BackgroundJobs()
{
    stop_all();
    pool_->waitForDone();
}

StopToken BackgroundJobs::start(QObject* receiver, std::string name, Job job)
{
    StopToken stop;
    start(receiver, std::move(name), stop, std::move(job));
    return stop;
}

void BackgroundJobs::start(QObject* receiver, std::string name, StopToken stop, Job job)
{
    std::uint64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = ++next_id_;
        running_.push_back(Entry{id, name, stop});
    }
    JobContext context(stop, QPointer<QObject>(receiver));
    pool_->start([this, id, name = std::move(name), context = std::move(context), job = std::move(job)] {
        name_current_thread(name);
        try {
            job(context);
        } catch (const std::exception&) {
            // A job reports its own failures through post; one that escapes ends the job.
        } catch (...) {
        }
        name_current_thread("morvel-idle");
        finished(id);
    });
}

void BackgroundJobs::finished(std::uint64_t id)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_.erase(std::remove_if(running_.begin(), running_.end(), [id](const Entry& e) { return e.id == id; }),
                       running_.end());
    }
    idle_.notify_all();
}

void BackgroundJobs::stop_all()
{
    std::vector<StopToken> tokens;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry& entry : running_)
            tokens.push_back(entry.stop);
    }
    for (const StopToken& token : tokens)
        token.request_stop();
}

bool BackgroundJobs::wait(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, bound, [this] { return running_.empty(); });
}

std::size_t BackgroundJobs::running() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_.size();
}

std::vector<std::string> BackgroundJobs::running_names() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    names.reserve(running_.size());
    for (const Entry& entry : running_)
        names.push_back(entry.name);
    return names;
}
