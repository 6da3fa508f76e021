#include "discogs/collection_pacing.h"

#include "net/url.h"

#include <algorithm>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

bool equals_ignoring_case(const std::string& a, const char* b)
{
    return ascii_lower(a) == ascii_lower(b);
}

std::optional<int> header_number(const HttpHeaders& headers, const char* name, int high)
{
    for (const auto& [key, value] : headers) {
        if (!equals_ignoring_case(key, name))
            continue;
        const std::string text = trim_blanks(value);
        if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const long number = std::strtol(text.c_str(), nullptr, 10);
        if (number > high)
            return std::nullopt;
        return static_cast<int>(number);
    }
    return std::nullopt;
}

}  // namespace

// ---- Pacing ----------------------------------------------------------------------------

RateLimitHeaders read_rate_limit_headers(const HttpHeaders& headers)
{
    constexpr int HIGH = 1000000;
    RateLimitHeaders out;
    out.limit = header_number(headers, "X-Discogs-Ratelimit", HIGH);
    out.used = header_number(headers, "X-Discogs-Ratelimit-Used", HIGH);
    out.remaining = header_number(headers, "X-Discogs-Ratelimit-Remaining", HIGH);
    return out;
}

std::optional<std::chrono::seconds> read_retry_after(const HttpHeaders& headers)
{
    // A day at most: anything longer is not a pause a user waits through.
    if (const auto seconds = header_number(headers, "Retry-After", 86400))
        return std::chrono::seconds(*seconds);
    return std::nullopt;
}

int RatePacer::allowance() const
{
    if (header_limit_ && *header_limit_ > 0)
        return std::min(DEFAULT_LIMIT, *header_limit_);
    return DEFAULT_LIMIT;
}

PaceTime RatePacer::next_request_time(PaceTime now) const
{
    if (!enabled_)
        return now;
    const int allowed = allowance();
    PaceTime at = now;
    // Evenly spread: one request every WINDOW / allowance.
    if (!sent_.empty())
        at = std::max(at, sent_.back() + std::chrono::duration_cast<PaceClock::duration>(WINDOW) / allowed);
    // Never more than the allowance within one window of our own sends.
    if (sent_.size() >= static_cast<std::size_t>(allowed))
        at = std::max(at, sent_[sent_.size() - static_cast<std::size_t>(allowed)] + WINDOW);
    return std::max(at, room_at_server(now));
}

PaceTime RatePacer::room_at_server(PaceTime now) const
{
    if (!header_remaining_ || *header_remaining_ > 0)
        return now;
    // The server's window was full at its last answer. Our oldest send in that window
    // frees a place when it leaves; with none of ours in it, the whole window has
    // passed once WINDOW has after that answer.
    for (const PaceTime sent : sent_)
        if (sent + WINDOW > last_response_)
            return sent + WINDOW;
    return last_response_ + WINDOW;
}

void RatePacer::request_sent(PaceTime at)
{
    sent_.push_back(at);
    while (!sent_.empty() && sent_.front() + WINDOW <= at)
        sent_.pop_front();
    // A lowered allowance never needs more history than the default window holds.
    while (sent_.size() > static_cast<std::size_t>(DEFAULT_LIMIT))
        sent_.pop_front();
}

int RatePacer::own_in_window(PaceTime at) const
{
    return static_cast<int>(
        std::count_if(sent_.begin(), sent_.end(), [at](PaceTime s) { return s <= at && s + WINDOW > at; }));
}

void RatePacer::response_received(PaceTime at, const RateLimitHeaders& headers)
{
    last_response_ = at;
    if (headers.limit && *headers.limit > 0)
        header_limit_ = headers.limit;
    if (headers.remaining)
        header_remaining_ = headers.remaining;
    else if (headers.used && header_limit_)
        header_remaining_ = std::max(0, *header_limit_ - *headers.used);
    else
        header_remaining_.reset();

    // What the server counts beyond our own sends belongs to others. Those it counted
    // at an earlier answer have left its window a window after that answer; new ones
    // may stay a window after this one.
    if (!header_remaining_) {
        others_ = 0;
        return;
    }
    const int limit = header_limit_ && *header_limit_ > 0 ? *header_limit_ : DEFAULT_LIMIT;
    const int others = std::max(0, limit - *header_remaining_ - own_in_window(at));
    if (others > others_ || at >= others_leave_)
        others_leave_ = at + WINDOW;
    others_ = others;
}

PaceTime RatePacer::retry_time(PaceTime now, std::optional<std::chrono::seconds> retry_after) const
{
    if (!enabled_)
        return now;
    if (retry_after)
        return now + *retry_after;
    // The server's window is full: wait until our oldest send in it has left it, or a
    // whole window when none of ours is in it.
    PaceTime at = now + WINDOW;
    if (!sent_.empty() && sent_.front() + WINDOW > now)
        at = sent_.front() + WINDOW;
    return std::max(at, next_request_time(now));
}

std::chrono::seconds RatePacer::estimate(std::int64_t requests, PaceTime now, PaceTime not_before) const
{
    if (!enabled_ || requests <= 0)
        return 0s;
    // Far beyond any collection, and small enough that no duration below overflows.
    requests = std::min<std::int64_t>(requests, 100'000'000);
    const int allowed = allowance();
    const auto spacing = std::chrono::duration_cast<PaceClock::duration>(WINDOW) / allowed;
    const int limit = header_limit_ && *header_limit_ > 0 ? *header_limit_ : DEFAULT_LIMIT;

    // The pacer's own rules on a copy, told after each send what the server would
    // answer: our sends in its window, and the others' until they leave it.
    RatePacer future = *this;
    PaceTime at = std::max(now, not_before);
    std::int64_t done = 0;
    for (; done < requests; ++done) {
        // Once the others have left and the window holds only sends spread by these
        // rules, every further request goes one spacing after the one before.
        if (done >= 2 * allowed && at >= others_leave_)
            break;
        at = future.next_request_time(at);
        future.request_sent(at);
        if (header_remaining_) {
            const int used = future.own_in_window(at) + (at < others_leave_ ? others_ : 0);
            future.response_received(at, RateLimitHeaders{limit, std::nullopt, std::max(0, limit - used)});
        }
    }
    const PaceClock::duration total = at - now + (requests - done) * spacing + spacing;
    return std::chrono::ceil<std::chrono::seconds>(total);
}

namespace {

class RealPaceWaiter : public PaceWaiter {
public:
    PaceTime now() const override { return PaceClock::now(); }
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, PaceTime deadline,
                    const std::function<bool()>& wake) override
    {
        if (deadline == PaceTime::max()) {
            cv.wait(lock, wake);
            return true;
        }
        return cv.wait_until(lock, deadline, wake);
    }
};

}  // namespace

std::shared_ptr<PaceWaiter> real_pace_waiter()
{
    return std::make_shared<RealPaceWaiter>();
}

// ---- Requests at the API's pace --------------------------------------------------------

PacedDiscogs::PacedDiscogs(DiscogsSession session, RatePacer pacer, std::shared_ptr<PaceWaiter> waiter)
    : session_(std::move(session)), pacer_(std::move(pacer)), waiter_(std::move(waiter))
{
    if (!waiter_)
        waiter_ = real_pace_waiter();
}

nlohmann::ordered_json PacedDiscogs::get(std::string_view path, const DiscogsQuery& params)
{
    const auto wait_for = [this](std::unique_lock<std::mutex>& lock, PaceTime deadline) {
        while (!stopped_ && waiter_->now() < deadline)
            waiter_->wait_until(lock, cv_, deadline, [this] { return stopped_; });
        if (stopped_)
            throw ImportStopped{};
    };

    for (int retries = 0;; ++retries) {
        {
            std::unique_lock lock(mutex_);
            retry_at_.reset();
            // The allowance may change while waiting (it does not here: one thread sends).
            wait_for(lock, pacer_.next_request_time(waiter_->now()));
            pacer_.request_sent(waiter_->now());
        }
        try {
            DiscogsAnswer answer = discogs_request_with_headers(session_, path, params);
            std::lock_guard lock(mutex_);
            pacer_.response_received(waiter_->now(), read_rate_limit_headers(answer.headers));
            return std::move(answer.json);
        } catch (const RequestFailure& failure) {
            if (failure.kind() != RequestFailure::Kind::HttpStatus)
                throw;
            std::unique_lock lock(mutex_);
            pacer_.response_received(waiter_->now(), read_rate_limit_headers(failure.headers()));
            if (failure.status() != 429 || retries >= RatePacer::MAX_RETRIES_AFTER_429)
                throw;
            retry_at_ = pacer_.retry_time(waiter_->now(), read_retry_after(failure.headers()));
            wait_for(lock, *retry_at_);
        }
    }
}

void PacedDiscogs::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    cv_.notify_all();
}

bool PacedDiscogs::stopped() const
{
    std::lock_guard lock(mutex_);
    return stopped_;
}

std::chrono::seconds PacedDiscogs::estimate(std::int64_t requests) const
{
    std::lock_guard lock(mutex_);
    return pacer_.estimate(requests, waiter_->now(), retry_at_.value_or(PaceTime{}));
}

