#pragma once
// The pace of a collection run: the API's rate-limit headers, the pacer that decides
// when the next request may go out, the clock it waits by, and the client every request
// of a run goes through. Widget-free.
// Threads: RatePacer is a plain value; PacedDiscogs may be called from any thread (one
// request at a time). Throws: see PacedDiscogs::get.

#include "discogs/discogs_client.h"
#include "net/https_client.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

// ---- Pacing -------------------------------------------------------------------------

using PaceClock = std::chrono::steady_clock;
using PaceTime = PaceClock::time_point;

// The rate-limit headers of one answer; a header that is absent or not a whole
// number in range is left out.
struct RateLimitHeaders {
    std::optional<int> limit;      // X-Discogs-Ratelimit
    std::optional<int> used;       // X-Discogs-Ratelimit-Used
    std::optional<int> remaining;  // X-Discogs-Ratelimit-Remaining
};
// Header names compared without regard to case.
RateLimitHeaders read_rate_limit_headers(const HttpHeaders& headers);
// Retry-After in seconds (delta-seconds form only; anything else: nothing).
std::optional<std::chrono::seconds> read_retry_after(const HttpHeaders& headers);

// Decides when the next request may go out. Authenticated clients may make 60
// requests in any moving window of 60 s; the headers may lower that allowance (never
// raise it) and tell how much of it is used. Requests are spread evenly over the
// window, and the pacer never lets more than the allowance go out within one window
// of its own sends, whether or not the answers carried headers. When an answer says
// nothing is left, the next request waits until the oldest of our sends in the
// server's window has left it (other programs using the same token may hold the
// rest). A pure function of what it was told and the times given to it.
class RatePacer {
public:
    static constexpr int DEFAULT_LIMIT = 60;
    static constexpr std::chrono::seconds WINDOW{60};
    static constexpr int MAX_RETRIES_AFTER_429 = 3;

    // `enabled` false: no waiting at all (tests and benchmarks only).
    explicit RatePacer(bool enabled = true) : enabled_(enabled) {}

    bool enabled() const { return enabled_; }
    // The earliest time the next request may be sent; never before `now`.
    PaceTime next_request_time(PaceTime now) const;
    void request_sent(PaceTime at);
    void response_received(PaceTime at, const RateLimitHeaders& headers);
    // After a 429 at `now`: when to send that request again - Retry-After when
    // given, else once the window has room again.
    PaceTime retry_time(PaceTime now, std::optional<std::chrono::seconds> retry_after) const;
    // The time from `now` until `requests` further requests have gone out (the last
    // one included, at one spacing of the allowance), with every wait the pacer will
    // make for them: a window already full, nothing left at the server (whose other
    // requests leave its window within WINDOW of its last answer), a lowered
    // allowance. Nothing is waited before `not_before` (a 429's retry time).
    std::chrono::seconds estimate(std::int64_t requests, PaceTime now, PaceTime not_before = {}) const;
    // Requests allowed per window now (60 unless the headers said less).
    int allowance() const;

private:
    // The earliest time a request may go out by the rule for an answer that said
    // nothing is left; `now` when the last answer did not say so.
    PaceTime room_at_server(PaceTime now) const;
    // Our sends within the window that ends at `at`.
    int own_in_window(PaceTime at) const;

    bool enabled_;
    std::optional<int> header_limit_;
    std::optional<int> header_remaining_;
    PaceTime last_response_{};
    std::deque<PaceTime> sent_;  // own sends within the last window
    // Requests of others (another program with the same token) in the server's window
    // at the last answer, and when all of them have left it at the latest.
    int others_ = 0;
    PaceTime others_leave_{};
};

// The clock the import waits by. The real one is the steady clock and a condition
// variable; tests give one that holds virtual time and jumps to each deadline.
class PaceWaiter {
public:
    virtual ~PaceWaiter() = default;
    virtual PaceTime now() const = 0;
    // Waits under `lock` until `deadline` or until `wake()` is true, whichever comes
    // first; `cv` is notified whenever `wake()` may have become true. Returns wake().
    virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, PaceTime deadline,
                            const std::function<bool()>& wake) = 0;
};
std::shared_ptr<PaceWaiter> real_pace_waiter();

// ---- Requests at the API's pace ------------------------------------------------------

// Thrown out of a paced request when the run was stopped while it waited.
struct ImportStopped {};

// Every request of one collection run goes through one of these: the token, the
// allow-list, the TLS configuration and the size caps of discogs_request, the pace
// of the pacer, and a 429 answered by waiting and sending again, at most
// RatePacer::MAX_RETRIES_AFTER_429 times (then the 429 failure is thrown). Any other
// failure is thrown at once (RequestFailure). Blocking; one thread at a time.
class PacedDiscogs {
public:
    PacedDiscogs(DiscogsSession session, RatePacer pacer, std::shared_ptr<PaceWaiter> waiter);

    nlohmann::ordered_json get(std::string_view path, const DiscogsQuery& params = {});
    // Wakes a waiting request and makes it (and every later one) throw ImportStopped.
    void stop();
    bool stopped() const;
    // The pacer's view, for estimates (thread-safe copies).
    std::chrono::seconds estimate(std::int64_t requests) const;

    // The clock this client waits by, for the other waits of the same run.
    PaceWaiter& waiter() { return *waiter_; }

private:
    DiscogsSession session_;
    RatePacer pacer_;
    std::shared_ptr<PaceWaiter> waiter_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stopped_ = false;
    // While a request waits to be sent again after a 429: when it goes out.
    std::optional<PaceTime> retry_at_;
};

