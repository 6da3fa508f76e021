#pragma once
// How far the library listing read at start-up on a worker has come, for the page that
// waits for it: whether the worker still checks the snapshot the last run kept (quick)
// or reads every track (the snapshot was refused or missing), and how many tracks of how
// many it has read. Written by the worker, read on the event thread; the event thread may
// also ask the worker to give up.

#include <algorithm>
#include <atomic>
#include <cstdint>

class ListingProgress {
public:
    enum Phase : int { Checking, Reading, Done };

    // ---- The worker
    void reading_in_full(std::int64_t total_tracks)
    {
        total_.store(std::max<std::int64_t>(total_tracks, 0));
        set_phase(Reading);
    }
    void tracks_read(std::int64_t count) { done_.store(count, std::memory_order_relaxed); }
    void finish() { set_phase(Done); }
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

    // ---- The event thread
    Phase phase() const { return static_cast<Phase>(phase_.load()); }
    // Waits while the worker checks the snapshot.
    void wait_past_check() const
    {
        while (phase_.load() == Checking)
            phase_.wait(Checking);
    }
    // The tracks a read in full reads (0 before it has begun).
    std::int64_t total() const { return total_.load(); }
    // The share read in full so far, 0 to 99 while it runs, 100 once it is done.
    int percent() const
    {
        if (phase() == Done)
            return 100;
        const std::int64_t total = total_.load(), done = done_.load(std::memory_order_relaxed);
        if (total <= 0)
            return 0;
        return static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 99));
    }
    // The worker stops at its next batch of tracks (LibraryCollection::load then throws).
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }

private:
    void set_phase(Phase phase)
    {
        phase_.store(phase);
        phase_.notify_all();
    }

    std::atomic<int> phase_{Checking};
    std::atomic<std::int64_t> total_{0};
    std::atomic<std::int64_t> done_{0};
    std::atomic<bool> cancelled_{false};
};
