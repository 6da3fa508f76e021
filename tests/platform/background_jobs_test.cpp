// The facility for work off the event thread: completions reach a living receiver
// only, in order; stop reaches a sleeping job; wait knows what runs.

#include "platform/background_jobs.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Runs the event loop until `done` holds; the jobs below end when the test lets them.
template <class Pred>
bool process_until(Pred done, std::chrono::milliseconds bound = 10s)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace

TEST(BackgroundJobs, StepsReachTheReceiverInOrderAndNothingAfterItIsGone)
{
    BackgroundJobs jobs;
    std::vector<int> seen;
    auto receiver = std::make_unique<QObject>();
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    jobs.start(receiver.get(), "test-steps", [&seen, released](const JobContext& job) {
        for (int i = 0; i < 5; ++i)
            job.post([&seen, i] { seen.push_back(i); });
        released.wait();
        job.post([&seen] { seen.push_back(99); });
    });
    ASSERT_TRUE(process_until([&] { return seen.size() == 5; }));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));

    // The receiver goes before the job's last step: that step is dropped unrun.
    receiver.reset();
    go.set_value();
    ASSERT_TRUE(jobs.wait(10s));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 5u);
}

TEST(BackgroundJobs, StopAllWakesASleepingJobAndWaitSeesItEnd)
{
    BackgroundJobs jobs;
    QObject receiver;
    std::atomic<bool> slept_full{true};
    std::promise<void> sleeping;
    jobs.start(&receiver, "test-sleeper", [&](const JobContext& job) {
        sleeping.set_value();
        slept_full = job.sleep_for(1h);
    });
    sleeping.get_future().wait();
    EXPECT_EQ(jobs.running(), 1u);
    EXPECT_EQ(jobs.running_names(), std::vector<std::string>{"test-sleeper"});
    EXPECT_FALSE(jobs.wait(0ms));

    jobs.stop_all();
    ASSERT_TRUE(jobs.wait(10s));
    EXPECT_FALSE(slept_full);
    EXPECT_EQ(jobs.running(), 0u);
}

// A job waiting on a condition variable of its own: the stop reaches it through a
// StopCallback; one gone before the stop never runs, one made after it runs at once.
TEST(BackgroundJobs, StopCallbackWakesAJobsOwnWait)
{
    BackgroundJobs jobs;
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
    std::promise<void> waiting;
    int gone_ran = 0;
    jobs.start(nullptr, "test-own-wait", [&](const JobContext& job) {
        {
            StopCallback gone(job.stop(), [&] { ++gone_ran; });
        }
        StopCallback wake(job.stop(), [&] {
            std::lock_guard<std::mutex> lock(mutex);
            woken = true;
            cv.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex);
        waiting.set_value();
        cv.wait(lock, [&] { return woken; });
    });
    waiting.get_future().wait();
    jobs.stop_all();
    ASSERT_TRUE(jobs.wait(10s));
    EXPECT_TRUE(woken);
    EXPECT_EQ(gone_ran, 0);

    StopToken stopped;
    stopped.request_stop();
    int late_ran = 0;
    StopCallback late(stopped, [&] { ++late_ran; });
    stopped.request_stop();
    EXPECT_EQ(late_ran, 1) << "at once, and only once";
}

TEST(BackgroundJobs, OneTokenStopsItsOwnJobOnly)
{
    BackgroundJobs jobs;
    QObject receiver;
    std::promise<void> a_started;
    std::promise<void> b_started;
    std::atomic<bool> b_stopped{false};
    StopToken a = jobs.start(&receiver, "test-a", [&](const JobContext& job) {
        a_started.set_value();
        job.sleep_for(1h);
    });
    StopToken b = jobs.start(&receiver, "test-b", [&](const JobContext& job) {
        b_started.set_value();
        job.sleep_for(1h);
        b_stopped = job.stop_requested();
    });
    a_started.get_future().wait();
    b_started.get_future().wait();

    a.request_stop();
    // Stopping a ends a; b runs on until it is stopped too.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (jobs.running() != 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(jobs.running_names(), std::vector<std::string>{"test-b"});
    EXPECT_FALSE(b.stop_requested());
    b.request_stop();
    ASSERT_TRUE(jobs.wait(10s));
    EXPECT_TRUE(b_stopped);
}

TEST(BackgroundJobs, ManyLongJobsRunAtOnce)
{
    // More jobs than cores, each waiting for all the others: a pool that queued any of
    // them would never finish.
    BackgroundJobs jobs;
    QObject receiver;
    constexpr int COUNT = 64;
    std::atomic<int> arrived{0};
    StopToken all;
    for (int i = 0; i < COUNT; ++i)
        jobs.start(&receiver, "test-many", all, [&](const JobContext& job) {
            ++arrived;
            while (arrived.load() < COUNT && !job.stop_requested())
                std::this_thread::sleep_for(1ms);
        });
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (arrived.load() < COUNT && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(arrived.load(), COUNT);
    all.request_stop();
    ASSERT_TRUE(jobs.wait(30s));
}

TEST(BackgroundJobs, AJobThatThrowsStillEnds)
{
    BackgroundJobs jobs;
    jobs.start(nullptr, "test-throws", [](const JobContext&) { throw std::runtime_error("boom"); });
    ASSERT_TRUE(jobs.wait(10s));
    EXPECT_EQ(jobs.running(), 0u);
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
