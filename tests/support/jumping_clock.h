#pragma once
// A clock for the collection import's pacing in tests and tools: virtual time in which
// every wait for a deadline ends at once with the clock moved there, while a wait
// without a deadline (a paused run) waits for its wake-up as the real one does.

#include "discogs/collection_pacing.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class JumpingClock : public PaceWaiter {
public:
    PaceTime now() const override
    {
        std::lock_guard guard(mutex_);
        return now_;
    }
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, PaceTime deadline,
                    const std::function<bool()>& wake) override
    {
        if (wake())
            return true;
        if (deadline > now() + std::chrono::hours(24 * 365)) {
            cv.wait(lock, wake);
            return true;
        }
        {
            std::lock_guard guard(mutex_);
            if (deadline > now_)
                now_ = deadline;
        }
        return wake();
    }

private:
    mutable std::mutex mutex_;
    PaceTime now_ = PaceTime{} + std::chrono::hours(1000);
};
