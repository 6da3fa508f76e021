#pragma once
// A gate that a worker thread waits at until the test (or tool) opens it. Copies share
// one gate, so an object copied onto a worker still waits at the one the test holds.

#include <condition_variable>
#include <memory>
#include <mutex>

class SharedGate {
public:
    // Returns once the gate is open (at once when it already is).
    void wait() const
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->wake.wait(lock, [this] { return state_->open; });
    }

    // Opens the gate for good and wakes every waiter.
    void open() const
    {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->open = true;
        }
        state_->wake.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        bool open = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
