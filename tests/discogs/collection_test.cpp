// Collection import without widgets: the pace kept from the rate-limit headers (a
// fake clock), the collection paths, the listing and the fetcher against a real
// loopback HTTPS server, and what one release puts into a real SQLite file.

#include "discogs/collection_fetcher.h"
#include "discogs/collection_listing.h"
#include "discogs/collection_pacing.h"
#include "discogs/collection_store.h"
#include "platform/background_jobs.h"
#include "discogs/release_lookup.h"
#include "discogs/release_text.h"
#include "store/database.h"
#include "support/discogs_collection_fixture.h"
#include "support/temp_dir.h"
#include "support/tls_server.h"
#include "discogs/discogs_fixtures.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <gtest/gtest.h>

#include <deque>

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// ---- Pacing --------------------------------------------------------------------------

// The document error `call` throws (a failure of the test when it throws none).
DiscogsDocumentError document_error_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const DiscogsDocumentError& e) {
        return e;
    }
    ADD_FAILURE() << "no document error";
    return DiscogsDocumentError(CollectionProblem::message("none"));
}

RateLimitHeaders limits(std::optional<int> limit, std::optional<int> used, std::optional<int> remaining)
{
    // Arguments go in the order limit, used, remaining; a nullopt stands for a header the answer
    // did not carry.
    return RateLimitHeaders{limit, used, remaining};
}

TEST(RatePacer, SpacingFollowsTheAllowanceTheHeadersGive)
{
    const PaceTime t0{};
    struct Case {
        const char* name;
        std::optional<RateLimitHeaders> headers;  // of the answer to the first request
        std::chrono::milliseconds wait;           // before the second request
        int allowance;
    };
    const std::vector<Case> cases = {
        {"no headers", std::nullopt, 1000ms, 60},
        {"headers at the default", limits(60, 1, 59), 1000ms, 60},
        {"lowered limit", limits(30, 1, 29), 2000ms, 30},
        {"a higher limit never raises it", limits(240, 1, 239), 1000ms, 60},
        {"zero limit ignored", limits(0, 1, 59), 1000ms, 60},
        {"nothing remaining: until our send leaves the window", limits(60, 60, 0), 60000ms, 60},
        {"used without remaining", limits(25, 25, std::nullopt), 60000ms, 25},
    };
    for (const Case& c : cases) {
        RatePacer pacer;
        EXPECT_EQ(pacer.next_request_time(t0), t0) << c.name;
        pacer.request_sent(t0);
        if (c.headers)
            pacer.response_received(t0 + 200ms, *c.headers);
        EXPECT_EQ(pacer.next_request_time(t0 + 300ms), t0 + c.wait) << c.name;
        EXPECT_EQ(pacer.next_request_time(t0 + 70s), t0 + 70s) << c.name << ": never before now";
        EXPECT_EQ(pacer.allowance(), c.allowance) << c.name;
    }

    // Nothing remaining while none of our sends is in the server's window (others
    // filled it): a whole window after that answer.
    RatePacer others;
    others.request_sent(t0);
    others.response_received(t0 + 70s, limits(60, 60, 0));
    EXPECT_EQ(others.next_request_time(t0 + 70s), t0 + 130s);

    RatePacer off(false);
    off.request_sent(t0);
    off.response_received(t0, limits(60, 60, 0));
    EXPECT_EQ(off.next_request_time(t0), t0);
    EXPECT_EQ(off.retry_time(t0, 30s), t0);
    EXPECT_EQ(off.estimate(1000, t0), 0s);
}

// A server that counts the requests that reached it in a moving window of 60 s, as
// Discogs does: each answer tells the limit and what is left of it, and a request
// beyond the limit is answered 429. `others` requests of another program using the
// same token reached it just before the run began.
struct MovingWindowServer {
    int limit = 60;
    std::deque<PaceTime> window;
    int refused = 0;
    int most = 0;  // the most requests its window ever held

    // The headers of the answer to a request that reaches it at `at`; none for a 429.
    std::optional<RateLimitHeaders> request(PaceTime at)
    {
        while (!window.empty() && window.front() + RatePacer::WINDOW <= at)
            window.pop_front();
        if (static_cast<int>(window.size()) >= limit) {
            ++refused;
            return std::nullopt;
        }
        window.push_back(at);
        most = std::max(most, static_cast<int>(window.size()));
        const int used = static_cast<int>(window.size());
        return RateLimitHeaders{limit, used, limit - used};
    }
};

struct PacedRun {
    std::vector<PaceTime> sent;
    // After each answer: the pacer's estimate for the requests still to send, and the
    // time they then took (until the last was sent, plus one spacing).
    std::vector<std::pair<PaceClock::duration, PaceClock::duration>> estimates;
    MovingWindowServer server;
};

// `requests` requests through one pacer, each reaching the server 100 ms after it was
// sent and answered 50 to 450 ms later; a 429 is sent again at the pacer's retry time.
PacedRun run_against(MovingWindowServer server, int others, int requests)
{
    const PaceTime t0 = PaceTime{} + 1h;
    PacedRun run;
    run.server = std::move(server);
    for (int i = 0; i < others; ++i)
        run.server.request(t0 - 500ms);
    RatePacer pacer;
    PaceTime now = t0;
    std::vector<PaceTime> answered;
    for (int i = 0; i < requests; ++i) {
        for (int attempt = 0;; ++attempt) {
            const PaceTime at = pacer.next_request_time(now);
            pacer.request_sent(at);
            const auto headers = run.server.request(at + 100ms);
            now = at + 100ms + std::chrono::milliseconds(50 + (i * 37) % 400);
            if (headers) {
                pacer.response_received(now, *headers);
                run.sent.push_back(at);
                break;
            }
            pacer.response_received(now, limits(run.server.limit, run.server.limit, 0));
            now = pacer.retry_time(now, std::nullopt);
            if (attempt == 3)
                return run;
        }
        answered.push_back(now);
        run.estimates.push_back({pacer.estimate(requests - i - 1, now), {}});
    }
    const auto spacing = std::chrono::duration_cast<PaceClock::duration>(RatePacer::WINDOW) / run.server.limit;
    for (std::size_t i = 0; i + 1 < run.sent.size(); ++i)
        run.estimates[i].second = run.sent.back() - answered[i] + spacing;
    return run;
}

struct WindowCase {
    const char* name;
    int limit;
    int others;
    PaceClock::duration at_most;  // from the first send to the last
};
const std::vector<WindowCase> WINDOW_CASES = {
    // 600 a second apart.
    {"only the run's requests", 60, 0, 600s},
    // The others hold half the window for its first minute: 30, then 570 a second apart.
    {"others hold half of the first window", 60, 30, 630s},
    // Lowered by the headers: 2.4 s apart.
    {"a lowered limit", 25, 0, 1440s},
};

// The pace against a moving window: the allowance and never more, from the first
// minute to the last, however the answers' time varies.
TEST(RatePacer, KeepsAMovingWindowServerAtItsAllowance)
{
    for (const WindowCase& c : WINDOW_CASES) {
        MovingWindowServer server;
        server.limit = c.limit;
        const PacedRun run = run_against(server, c.others, 600);
        ASSERT_EQ(run.sent.size(), 600u) << c.name;
        EXPECT_EQ(run.server.refused, 0) << c.name;
        EXPECT_EQ(run.server.most, c.limit) << c.name << ": the window is used to the full";
        const auto span = run.sent.back() - run.sent.front();
        EXPECT_LE(span, c.at_most) << c.name;
        EXPECT_GE(span, c.at_most - 5s) << c.name << ": never faster than the allowance";
    }
}

// The time-left estimate at every step of the same runs is the time the rest then took,
// waits for a full window included.
TEST(RatePacer, EstimateIsTheTimeTheRestTakes)
{
    for (const WindowCase& c : WINDOW_CASES) {
        MovingWindowServer server;
        server.limit = c.limit;
        const PacedRun run = run_against(server, c.others, 600);
        ASSERT_EQ(run.sent.size(), 600u) << c.name;
        for (std::size_t i = 0; i + 1 < run.estimates.size(); ++i) {
            const auto [estimate, took] = run.estimates[i];
            ASSERT_GE(estimate, took - 1s) << c.name << ", after answer " << i;
            ASSERT_LE(estimate, took + 1s) << c.name << ", after answer " << i;
        }
    }
}

// A long simulated run with answers whose headers come and go, and an allowance that
// drops in the middle: no moving window ever holds more sends than allowed, and
// the pace does not fall far below the allowance either.
TEST(RatePacer, NeverMoreThanTheAllowanceInAnyMovingWindow)
{
    RatePacer pacer;
    const PaceTime t0{};
    PaceTime now = t0;
    std::vector<PaceTime> sent;
    std::vector<int> allowed_at;  // the allowance in force when each was sent
    // Each round asks for the next slot, sends exactly then and receives the answer 50 to 449 ms
    // later. That is shorter than the spacing at either allowance, so the pacer and not the answer
    // time sets the rhythm.
    for (int i = 0; i < 600; ++i) {
        now = pacer.next_request_time(now);
        pacer.request_sent(now);
        sent.push_back(now);
        // Taken before the answer is processed, so a send is judged by the allowance that applied
        // when it went out and not by a lower one its own answer announces.
        allowed_at.push_back(pacer.allowance());
        const auto answered = now + std::chrono::milliseconds(50 + (i * 37) % 400);
        // Every third answer has no headers, and the last known allowance must survive that. The
        // drop to 40 therefore arrives with answer 301, since 300 is divisible by 3 and carries
        // none.
        if (i % 3 == 0)
            pacer.response_received(answered, {});  // no headers
        else
            pacer.response_received(answered, limits(i < 300 ? 60 : 40, std::nullopt, std::nullopt));
        now = answered;
    }
    for (std::size_t end = 0; end < sent.size(); ++end) {
        std::size_t in_window = 0;
        // Counts the sends less than one window older than send number end, that send included.
        // The comparison is strict: at one a second, the send at 0 s no longer counts at 60 s,
        // which leaves 60 in the window and not 61.
        for (std::size_t k = 0; k <= end; ++k)
            in_window += sent[k] + RatePacer::WINDOW > sent[end];
        ASSERT_LE(in_window, static_cast<std::size_t>(allowed_at[end])) << "request " << end;
    }
    // 300 at 60 a minute and 300 at 40 a minute: about 5 + 7.5 minutes, not much more.
    EXPECT_LT(sent.back() - t0, 13min);
    // The lower bound catches a pacer that goes too fast, the upper one a pacer that wastes
    // allowance. The expected length is 300 × 1 s + 300 × 1.5 s = 750 s, or 12.5 minutes.
    EXPECT_GT(sent.back() - t0, 12min);
}

// The server's Retry-After decides when there is one, and zero means at once. Without it the pacer
// falls back on its own record of sends: the oldest of the ten went out at t0 and leaves the
// window at t0 + 60 s, 50 s after now.
TEST(RatePacer, RetryAfterATooManyRequestsAnswer)
{
    const PaceTime t0{};
    RatePacer pacer;
    for (int i = 0; i < 10; ++i)
        pacer.request_sent(t0 + std::chrono::seconds(i));
    const PaceTime now = t0 + 10s;
    EXPECT_EQ(pacer.retry_time(now, 7s), now + 7s) << "Retry-After wins";
    EXPECT_EQ(pacer.retry_time(now, 0s), now);
    EXPECT_EQ(pacer.retry_time(now, std::nullopt), t0 + 60s) << "until the oldest send leaves the window";
    RatePacer fresh;
    EXPECT_EQ(fresh.retry_time(now, std::nullopt), now + 60s) << "none of ours in the window: a whole window";
}

TEST(RatePacer, EstimateAtTheCurrentAllowance)
{
    const PaceTime t0 = PaceTime{} + 1h;
    RatePacer pacer;
    EXPECT_EQ(pacer.estimate(0, t0), 0s);
    EXPECT_EQ(pacer.estimate(1, t0), 1s);
    EXPECT_EQ(pacer.estimate(250, t0), 250s);
    EXPECT_EQ(pacer.estimate(2, t0, t0 + 120s), 122s) << "a retry waited for first";
    EXPECT_EQ(pacer.estimate(100'000, t0), 100'000s);
    EXPECT_GT(pacer.estimate(INT64_MAX, t0), 100'000s) << "no overflow";
    pacer.request_sent(t0 - 3s);
    pacer.response_received(t0 - 2s, limits(25, 1, 24));
    EXPECT_EQ(pacer.estimate(250, t0), 600s);
    EXPECT_EQ(pacer.estimate(1, t0), 3s) << "rounded up";
}

// A value that is not a plain whole number must read as absent, not as zero: a remaining count of
// zero would make the pacer wait a whole window.
TEST(RateLimitHeaderReading, WholeNumbersUnderAnyCaseOfName)
{
    struct Case {
        HttpHeaders headers;
        std::optional<int> limit, used, remaining;
        std::optional<int> retry_after;
    };
    // Surrounding spaces are accepted. A sign, a fraction, an empty value, a hexadecimal form and
    // a number too large for int are refused, each without disturbing the other headers.
    // Retry-After is read in its seconds form, so an HTTP date gives nothing, and neither does
    // 86401, one second more than a day.
    const std::vector<Case> cases = {
        {{{"X-Discogs-Ratelimit", "60"}, {"X-Discogs-Ratelimit-Used", "3"}, {"X-Discogs-Ratelimit-Remaining", "57"}},
         60, 3, 57, std::nullopt},
        {{{"x-discogs-ratelimit", " 25 "}, {"X-DISCOGS-RATELIMIT-REMAINING", "0"}, {"retry-after", "12"}},
         25, std::nullopt, 0, 12},
        {{{"X-Discogs-Ratelimit", "-1"}, {"X-Discogs-Ratelimit-Used", "1.5"}, {"X-Discogs-Ratelimit-Remaining", ""}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {{{"X-Discogs-Ratelimit", "99999999999999"}, {"X-Discogs-Ratelimit-Used", "0x10"},
          {"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}},
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {{{"Retry-After", "86401"}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {{}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const RateLimitHeaders read = read_rate_limit_headers(cases[i].headers);
        EXPECT_EQ(read.limit, cases[i].limit) << i;
        EXPECT_EQ(read.used, cases[i].used) << i;
        EXPECT_EQ(read.remaining, cases[i].remaining) << i;
        const auto retry = read_retry_after(cases[i].headers);
        // Turns the optional duration into an optional int so that it can be compared with the
        // table; an absent value stays absent and does not become 0.
        EXPECT_EQ(retry ? std::optional<int>(static_cast<int>(retry->count())) : std::nullopt, cases[i].retry_after)
            << i;
    }
}

// The user name becomes a path segment, so the check has to refuse whatever could change the
// path's shape: slashes, percent escapes, query and fragment marks, and the names "." and "..".
// Dots inside a longer name such as "...x" remain allowed. Folder ids are digits only, and
// matching is case-sensitive.
TEST(CollectionPaths, TheCollectionPathsAndNothingNear)
{
    for (const char* path : {"/oauth/identity", "/users/a/collection/folders", "/users/Crate.Digger_77-x/collection/folders",
                             "/users/a/collection/folders/0/releases", "/users/a/collection/folders/123/releases",
                             "/users/...x/collection/folders", "/releases/1", "/database/search"})
        EXPECT_TRUE(is_allowed_discogs_path(path)) << path;
    const std::string long_name(101, 'a');
    for (const std::string& path : std::vector<std::string>{
             "/oauth/identity/", "/oauth/identityx", "/users/a/b/collection/folders", "/users/../collection/folders",
             "/users/./collection/folders", "/users//collection/folders", "/users/a%2F/collection/folders/0/releases",
             "/users/a/collection/folders/0/releases/x", "/users/a/collection/folders/x/releases",
             "/users/a/collection/folders//releases", "/users/a/collection/folders/0", "/users/a/collection/folders/",
             "/users/a/collection/folders/0/releases?page=2", "/users/a#/collection/folders", "/users/a?/collection/folders",
             "/users/ä/collection/folders", "/users/a b/collection/folders", "/users/a/collection", "/users/a/wants",
             "/users/" + long_name + "/collection/folders", "/users/a/collection/folders/-1/releases",
             "/USERS/a/collection/folders"})
        EXPECT_FALSE(is_allowed_discogs_path(path)) << path;
    // Together with the refused name of 101 characters above, this fixes the longest accepted user
    // name at exactly 100.
    EXPECT_TRUE(is_allowed_discogs_path("/users/" + std::string(100, 'a') + "/collection/folders"));
}

// ---- Loopback server ---------------------------------------------------------------------

// Virtual time: every wait jumps to its deadline at once and is recorded; an endless
// wait (a paused run) blocks until woken.
class FakeWaiter : public PaceWaiter {
public:
    // Time stands still between waits, because only wait_until moves it. Differences between
    // recorded deadlines are therefore exact and do not depend on how fast the machine or the
    // loopback server is.
    PaceTime now() const override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // Called with the caller's lock held, like a condition variable's own wait. The result tells
    // whether the wake condition holds, as opposed to the deadline having been reached.
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, PaceTime deadline,
                    const std::function<bool()>& wake) override
    {
        if (deadline == PaceTime::max()) {
            {
                // The inner scope gives up mutex_ before blocking; otherwise now() and
                // wait_for_endless_waits would hang for as long as the run is paused. The caller's
                // lock stays held until cv.wait releases it, so a change made under that lock
                // after the count went up cannot fall between the count and the wait.
                std::lock_guard own(mutex_);
                ++endless_waits_;
            }
            endless_cv_.notify_all();
            cv.wait(lock, wake);
            return true;
        }
        std::lock_guard own(mutex_);
        // Deadlines are kept as spans from the zero point where the fake clock starts, so a test
        // can compare them directly with values such as 4 s. The clock then moves to the deadline
        // but never backwards, should that already be past.
        deadlines_.push_back(deadline - PaceTime{});
        now_ = std::max(now_, deadline);
        // No time really passes, so the wake condition is looked at once. It runs with mutex_ held
        // and must not call back into this waiter.
        return wake();
    }
    std::vector<PaceClock::duration> deadlines() const
    {
        std::lock_guard lock(mutex_);
        return deadlines_;
    }
    // Blocks until the run has entered `n` endless waits.
    void wait_for_endless_waits(int n)
    {
        std::unique_lock lock(mutex_);
        endless_cv_.wait(lock, [&] { return endless_waits_ >= n; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable endless_cv_;
    PaceTime now_{};
    std::vector<PaceClock::duration> deadlines_;
    int endless_waits_ = 0;
};

// What the fetcher's callbacks said, in order, and a way to wait for a line.
class EventLog {
public:
    void add(std::string line)
    {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        }
        cv_.notify_all();
    }
    void wait_for(const std::string& line)
    {
        std::unique_lock lock(mutex_);
        // Searches the whole history, so a line logged before the call satisfies it at once. There
        // is no time limit: waiting for a line that never comes blocks the test.
        cv_.wait(lock, [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
};

// Told when the run's callbacks are destroyed: the worker has let go of everything.
struct EndSignal {
    EventLog* log;
    // Logged from the destructor, so the line appears when the last copy of the callback holding
    // this object is gone, whether the run finished, was refused or was stopped.
    ~EndSignal() { log->add("gone"); }
};

class CollectionServerTest : public ::testing::Test {
protected:
    TestCa ca;
    TlsServer api{ca, {"api.discogs.com"}};
    std::shared_ptr<FakeWaiter> waiter = std::make_shared<FakeWaiter>();
    EventLog log;
    bool made_callbacks_ = false;
    // Last, so that it goes first: its end waits for every run still going.
    BackgroundJobs jobs;

    // A session whose API host is `server` (the fixture's own when none is given).
    DiscogsSession session(std::chrono::milliseconds timeout = 10s, const TlsServer* server = nullptr)
    {
        DiscogsSession s;
        s.token = std::make_shared<DiscogsToken>();
        s.token->set("tok-123");
        // The client keeps using the real API host name, while the transport sends that host and
        // port to the loopback address. The same time-out is given for both duration arguments, so
        // a short value lets a stalled answer end quickly.
        s.clients = std::make_shared<DiscogsClients>(
            DiscogsHosts{"api.discogs.com", IMAGE_HOSTS},
            test_transport(ca, {{"api.discogs.com:443", (server ? *server : api).address()}}), timeout, timeout);
        return s;
    }

    std::shared_ptr<PacedDiscogs> paced(bool pacing = true, std::chrono::milliseconds timeout = 10s)
    {
        return std::make_shared<PacedDiscogs>(session(timeout), RatePacer(pacing), waiter);
    }

    // A run's thread may outlive the test's last look at it: the log it writes to stays
    // until the thread has let go of the callbacks.
    void TearDown() override
    {
        if (made_callbacks_)
            log.wait_for("gone");
    }

    CollectionFetcher::Callbacks callbacks()
    {
        made_callbacks_ = true;
        std::shared_ptr<EndSignal> end(new EndSignal{&log});
        CollectionFetcher::Callbacks c;
        c.started = [this, end](const JobContext&, const std::string& id) { log.add("started " + id); };
        c.fetched = [this](const JobContext&, const std::string& id, Json release) {
            log.add("fetched " + id + (release_id_text(release) == id ? "" : " (another id)"));
        };
        c.failed = [this](const JobContext&, const std::string& id, const std::string& reason) {
            log.add("failed " + id + ": " + reason);
        };
        c.paused = [this](const JobContext&, const std::string& id, const std::string&) { log.add("paused " + id); };
        c.refused = [this](const JobContext&, const std::string& message) { log.add("refused: " + message); };
        c.finished = [this](const JobContext&) { log.add("finished"); };
        return c;
    }
};

TEST_F(CollectionServerTest, ListsEveryPageWithIdentityAndFolders)
{
    CollectionFixtureOptions options;
    options.listed_twice = "1000010";
    options.id_not_a_number = true;
    DiscogsCollectionFixture fixture(options);
    fixture.install(api);
    auto discogs = paced();

    const std::string user = fetch_identity(*discogs);
    EXPECT_EQ(user, "crate.digger_77");
    const auto folders = fetch_folders(*discogs, user);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].id, 0);
    EXPECT_EQ(folders[0].name, "All");
    EXPECT_EQ(folders[1].name, "Uncategorized");
    EXPECT_EQ(folders[1].count, 250);

    std::vector<std::pair<int, int>> pages_told;
    const auto items = fetch_collection(*discogs, user, 0, [&](int page, int pages) { pages_told.push_back({page, pages}); });
    EXPECT_EQ(pages_told, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    ASSERT_EQ(items.size(), 252u);
    for (std::size_t i = 0; i < 250; ++i) {
        ASSERT_EQ(items[i].release_id, fixture.release_ids()[i]);
        ASSERT_EQ(items[i].problem.english(), "") << i;
    }
    EXPECT_EQ(items[250].release_id, "1000010");
    EXPECT_EQ(items[250].problem.english(), "listed twice");
    EXPECT_EQ(items[251].release_id, "");
    EXPECT_EQ(items[251].problem.english(), "release id is not a number");

    // Row texts: the album form's artist rule, the year, formats and labels.
    const Json first = fixture.release(fixture.release_ids()[0]);
    EXPECT_EQ(items[0].artist, release_artist(first));
    EXPECT_EQ(items[0].artist, "Kraftwerk, Boards Of Canada");
    EXPECT_EQ(items[0].title, first["title"].get<std::string>());
    EXPECT_EQ(items[0].year, "1978");
    EXPECT_EQ(items[0].format, "Vinyl, LP, 33 ⅓ RPM, Album");
    EXPECT_EQ(items[0].label, "Warp Records / CAT 100");
    EXPECT_EQ(items[2].format, "2× Vinyl, LP, 33 ⅓ RPM, Album");
    EXPECT_EQ(items[2].artist, "Moderat") << "the namesake number goes";
    EXPECT_EQ(items[0].folder_id, 1);

    // Requests: identity, folders, then per_page before page, with the token.
    const auto requests = api.requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].target, "/oauth/identity");
    EXPECT_EQ(requests[1].target, "/users/crate.digger_77/collection/folders");
    EXPECT_EQ(requests[2].target, "/users/crate.digger_77/collection/folders/0/releases?per_page=100&page=1");
    EXPECT_EQ(requests[4].target, "/users/crate.digger_77/collection/folders/0/releases?per_page=100&page=3");
    EXPECT_EQ(requests[4].header("Authorization"), "Discogs token=tok-123");
    // Paced from the headers: one a second.
    const auto deadlines = waiter->deadlines();
    ASSERT_EQ(deadlines.size(), 4u);
    EXPECT_EQ(deadlines.back(), PaceClock::duration(4s));
}

// A listed id is a release number from 1 to INT64_MAX, as a number or a text of
// digits, kept as that number's digits: "007" is release 7 and the same release as 7.
TEST(CollectionListing, ReleaseIdsAreNumbersWithoutLeadingZeros)
{
    struct Case {
        Json id;
        std::string release_id;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {7, "7", ""},
        {"007", "7", ""},
        {"0000000000000000000000042", "42", ""},
        {9223372036854775807LL, "9223372036854775807", ""},
        {"9223372036854775807", "9223372036854775807", ""},
        {9223372036854775808ULL, "", "release id is out of range"},
        {"9223372036854775808", "", "release id is out of range"},
        {"99999999999999999999999", "", "release id is out of range"},
        {0, "", "release id is out of range"},
        {"000", "", "release id is out of range"},
        {-5, "", "release id is out of range"},
        {"12x", "", "release id is not a number"},
        {"-5", "", "release id is not a number"},
        {" 7", "", "release id is not a number"},
        {"", "", "release id is not a number"},
        {7.5, "", "release id is not a number"},
        {nullptr, "", "release id is not a number"},
    };
    Json page = {{"releases", Json::array()}};
    for (const Case& c : cases)
        page["releases"].push_back({{"id", c.id}, {"basic_information", {{"title", "T"}}}});
    // Without an id of its own the row takes the release's; a bad id of its own is its problem.
    page["releases"].push_back({{"basic_information", {{"id", "0099"}}}});
    page["releases"].push_back({{"id", "x"}, {"basic_information", {{"id", 98}}}});
    page["releases"].push_back({{"id", 0}, {"basic_information", {{"id", "x"}}}});
    page["releases"].push_back({{"id", 7}});
    std::vector<CollectionItem> items = collection_page_items(page);
    ASSERT_EQ(items.size(), cases.size() + 4);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(items[i].release_id, cases[i].release_id) << cases[i].id.dump();
        EXPECT_EQ(items[i].problem.english(), cases[i].problem) << cases[i].id.dump();
    }
    EXPECT_EQ(items[cases.size()].release_id, "99");
    EXPECT_EQ(items[cases.size() + 1].release_id, "98");
    EXPECT_EQ(items[cases.size() + 2].problem.english(), "release id is out of range");

    mark_repeated_releases(items);
    EXPECT_EQ(items[0].problem.english(), "");
    EXPECT_EQ(items[1].problem.english(), "listed twice") << "\"007\" after 7";
    EXPECT_TRUE(items[1].listed_twice);
    EXPECT_EQ(items.back().problem.english(), "listed twice");
    EXPECT_EQ(items[4].problem.english(), "listed twice");
}

TEST_F(CollectionServerTest, HostileListingsEndWithAReasonNamingThePage)
{
    struct Case {
        const char* name;
        std::function<void(TlsServer&)> serve;
        std::string reason;
    };
    const std::string path = "/users/u/collection/folders/0/releases";
    const auto page = [](int n, std::int64_t pages, std::int64_t items, int rows) {
        Json out = {{"pagination", {{"page", n}, {"pages", pages}, {"per_page", 100}, {"items", items}}}};
        out["releases"] = Json::array();
        for (int i = 0; i < rows; ++i)
            out["releases"].push_back(Json{{"id", 100 * n + i + 1}, {"basic_information", Json::object()}});
        return out;
    };
    const auto paged = [&](std::function<Json(int)> by_page) {
        return [&, by_page](TlsServer& server) {
            server.on_get(path, [by_page](const httplib::Request& r, httplib::Response& response) {
                response.set_content(by_page(std::atoi(r.get_param_value("page").c_str())).dump(), "application/json");
            });
        };
    };
    const std::vector<Case> cases = {
        {"page 2 announces another page count",
         paged([&](int n) { return page(n, n == 2 ? 4 : 3, 250, n == 3 ? 50 : 100); }),
         "Discogs sent collection page 2 contradicting page 1"},
        {"page count that does not fit the items", paged([&](int n) { return page(n, 1, 250, 100); }),
         "Discogs sent collection page 1 with a page count that does not match 250 releases"},
        {"an empty page before the last", paged([&](int n) { return page(n, 3, 250, n == 2 ? 0 : 100); }),
         "Discogs sent collection page 2 empty before the last page"},
        {"more rows than announced", paged([&](int n) { return page(n, 2, 150, 100); }),
         "Discogs sent more releases than announced on collection page 2"},
        {"no pagination", [&](TlsServer& s) { s.respond(path, 200, R"({"releases": []})"); },
         "Discogs sent collection page 1 without its page count"},
        {"releases not a list", [&](TlsServer& s) { s.respond(path, 200, R"({"pagination": {"pages": 1, "items": 1}, "releases": 7})"); },
         "Discogs sent a malformed collection page"},
        {"absurd size", paged([&](int n) { return page(n, 5000, 500000, 100); }),
         "The collection is too large to list (500000 releases)"},
        // The largest numbers JSON can carry here: refused before any arithmetic on them.
        {"items at INT64_MAX", paged([&](int n) { return page(n, 1, INT64_MAX, 100); }),
         "The collection is too large to list (9223372036854775807 releases)"},
        {"pages at INT64_MAX", paged([&](int n) { return page(n, INT64_MAX, 250, 100); }),
         "Discogs sent collection page 1 with a page count that does not match 250 releases"},
    };
    for (const Case& c : cases) {
        TlsServer server(ca, {"api.discogs.com"});
        c.serve(server);
        PacedDiscogs discogs(session(10s, &server), RatePacer(false), waiter);
        const DiscogsDocumentError f = document_error_of([&] { fetch_collection(discogs, "u", 0); });
        EXPECT_EQ(std::string(f.what()), c.reason) << c.name;
    }

    // An empty collection is one page and no rows; a bad identity is refused.
    TlsServer server(ca, {"api.discogs.com"});
    server.respond(path, 200, page(1, 0, 0, 0).dump());
    server.respond("/oauth/identity", 200, R"({"id": 1, "username": "../admin"})");
    PacedDiscogs discogs(session(10s, &server), RatePacer(false), waiter);
    EXPECT_TRUE(fetch_collection(discogs, "u", 0).empty());
    EXPECT_EQ(document_error_of([&] { fetch_identity(discogs); }).problem().code, CollectionProblemCode::NoTokenUser);
    EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(CollectionServerTest, FetcherRetriesRateLimitsReportsFailuresAndFinishes)
{
    CollectionFixtureOptions options;
    options.releases = 6;
    options.retry_after = 5;
    DiscogsCollectionFixture probe(options);
    const auto& ids = probe.release_ids();
    options.rate_limited_once = {ids[1]};
    options.rate_limited_always = {ids[2]};
    options.failing = {ids[3]};
    options.other_id = {ids[4]};
    DiscogsCollectionFixture fixture(options);
    fixture.install(api);

    {
        CollectionFetcher fetcher(jobs, nullptr, paced(), ids, callbacks());
        fetcher.start();
        log.wait_for("finished");
    }
    log.wait_for("gone");
    const std::vector<std::string> expected = {
        "started " + ids[0], "fetched " + ids[0],
        "started " + ids[1], "fetched " + ids[1],
        "started " + ids[2], "failed " + ids[2] + ": Rate limit reached; retry later",
        "started " + ids[3], "failed " + ids[3] + ": HTTP 500",
        "started " + ids[4], "fetched " + ids[4] + " (another id)",  // refused when stored
        "started " + ids[5], "fetched " + ids[5],
        "finished", "gone"};
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(fixture.requests_for(ids[1]), 2);
    EXPECT_EQ(fixture.requests_for(ids[2]), 1 + RatePacer::MAX_RETRIES_AFTER_429);
    EXPECT_EQ(fixture.requests_for(ids[3]), 1) << "other failures are not retried";

    // Each 429 waited its Retry-After; the other requests went a second apart.
    const auto deadlines = waiter->deadlines();
    int retry_waits = 0;
    for (std::size_t i = 1; i < deadlines.size(); ++i)
        retry_waits += deadlines[i] - deadlines[i - 1] == PaceClock::duration(5s);
    EXPECT_EQ(retry_waits, 4);
    EXPECT_EQ(deadlines.size(), api.request_count() - 1) << "one wait before each request after the first";
}

TEST_F(CollectionServerTest, UnauthorizedEndsTheRunWithTheLookupMessage)
{
    CollectionFixtureOptions options;
    options.releases = 5;
    options.unauthorized_from = 2;
    DiscogsCollectionFixture fixture(options);
    fixture.install(api);
    const auto& ids = fixture.release_ids();
    {
        CollectionFetcher fetcher(jobs, nullptr, paced(false), ids, callbacks());
        fetcher.start();
        log.wait_for("refused: Invalid token");
    }
    log.wait_for("gone");
    const std::vector<std::string> expected = {"started " + ids[0], "fetched " + ids[0], "started " + ids[1],
                                               "fetched " + ids[1], "started " + ids[2], "refused: Invalid token",
                                               "gone"};
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(api.request_count(), 3u);
}

TEST_F(CollectionServerTest, NetworkFailurePausesAndResumeAsksForTheSameRelease)
{
    CollectionFixtureOptions options;
    options.releases = 3;
    DiscogsCollectionFixture fixture(options);
    fixture.install(api);
    const auto& ids = fixture.release_ids();
    api.stall("/releases/" + ids[1]);  // the server says nothing: the client's read time-out ends it

    CollectionFetcher fetcher(jobs, nullptr, paced(false, 2s), ids, callbacks());
    fetcher.start();
    log.wait_for("paused " + ids[1]);
    waiter->wait_for_endless_waits(1);
    EXPECT_TRUE(fetcher.paused());
    api.release_stalled();
    EXPECT_EQ(log.lines().back(), "paused " + ids[1]);

    fetcher.resume();
    log.wait_for("finished");
    const std::vector<std::string> expected = {"started " + ids[0], "fetched " + ids[0], "started " + ids[1],
                                               "paused " + ids[1],  "started " + ids[1], "fetched " + ids[1],
                                               "started " + ids[2], "fetched " + ids[2], "finished"};
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(fixture.requests_for(ids[1]), 2);
}

TEST_F(CollectionServerTest, PauseHoldsTheNextRequestAndStopEndsTheRunWithoutFinishing)
{
    CollectionFixtureOptions options;
    options.releases = 4;
    DiscogsCollectionFixture fixture(options);
    fixture.install(api);
    const auto& ids = fixture.release_ids();

    std::unique_ptr<CollectionFetcher> fetcher;
    CollectionFetcher* self = nullptr;
    {
        CollectionFetcher::Callbacks c = callbacks();
        auto fetched = c.fetched;
        c.fetched = [&, fetched](const JobContext& job, const std::string& id, Json release) {
            fetched(job, id, std::move(release));
            if (id == ids[0])
                self->pause();  // the release being fetched ends; the next waits
        };
        fetcher = std::make_unique<CollectionFetcher>(jobs, nullptr, paced(false), ids, c);
        self = fetcher.get();
    }
    fetcher->start();
    waiter->wait_for_endless_waits(1);
    EXPECT_EQ(api.request_count(), 1u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"started " + ids[0], "fetched " + ids[0]}));

    fetcher->stop();
    fetcher.reset();
    log.wait_for("gone");
    EXPECT_EQ(api.request_count(), 1u);
    EXPECT_EQ(log.lines().back(), "gone") << "no finished after a stop";
}

// Held ahead by one: the next request waits until the caller has stored the release
// before it, however fast the network is.
TEST_F(CollectionServerTest, HoldAheadWaitsForTheCallerToStoreEachRelease)
{
    CollectionFixtureOptions options;
    options.releases = 3;
    DiscogsCollectionFixture fixture(options);
    fixture.install(api);
    const auto& ids = fixture.release_ids();

    CollectionFetcher fetcher(jobs, nullptr, paced(false), ids, callbacks());
    fetcher.hold_ahead(1);
    fetcher.start();
    waiter->wait_for_endless_waits(1);
    EXPECT_EQ(api.request_count(), 1u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"started " + ids[0], "fetched " + ids[0]}));

    fetcher.stored();
    waiter->wait_for_endless_waits(2);
    EXPECT_EQ(api.request_count(), 2u);
    EXPECT_EQ(log.lines().back(), "fetched " + ids[1]);

    fetcher.stored();
    log.wait_for("finished");
    EXPECT_EQ(api.request_count(), 3u);
}

// The real clock, telling the log of every wait longer than half an hour.
class Watched : public PaceWaiter {
public:
    explicit Watched(EventLog& log) : real_(real_pace_waiter()), log_(log) {}
    PaceTime now() const override { return real_->now(); }
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, PaceTime deadline,
                    const std::function<bool()>& wake) override
    {
        if (deadline - real_->now() > 30min)
            log_.add("long wait");
        return real_->wait_until(lock, cv, deadline, wake);
    }

private:
    std::shared_ptr<PaceWaiter> real_;
    EventLog& log_;
};

// The real clock: a 429 asking for an hour's wait is cut short by stop, which wakes
// the waiting worker (no polling, no waiting out the hour).
TEST_F(CollectionServerTest, StopWakesARealWait)
{
    CollectionFixtureOptions options;
    options.releases = 2;
    options.retry_after = 3600;
    DiscogsCollectionFixture probe(options);
    options.rate_limited_always = {probe.release_ids()[0]};
    DiscogsCollectionFixture fixture(options);
    fixture.install(api);

    auto discogs = std::make_shared<PacedDiscogs>(session(), RatePacer(true), std::make_shared<Watched>(log));
    auto fetcher = std::make_unique<CollectionFetcher>(jobs, nullptr, discogs, fixture.release_ids(), callbacks());
    fetcher->start();
    log.wait_for("long wait");
    // The time left counts the wait: the retry in an hour, then the next release.
    EXPECT_GE(discogs->estimate(2), 3590s);
    EXPECT_LE(discogs->estimate(2), 3602s);
    fetcher.reset();  // stops
    discogs.reset();
    log.wait_for("gone");
    EXPECT_EQ(fixture.requests_for(fixture.release_ids()[0]), 1);
    EXPECT_EQ(fixture.requests_for(fixture.release_ids()[1]), 0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"started " + fixture.release_ids()[0], "long wait", "gone"}));
}

// The window's close stops every job of the facility: a run waiting out a 429's hour
// and a run paused by the user both end at once, their fetchers still there.
TEST_F(CollectionServerTest, TheFacilitysStopEndsThePaceWaitAndThePause)
{
    CollectionFixtureOptions options;
    options.releases = 2;
    options.retry_after = 3600;
    DiscogsCollectionFixture probe(options);
    options.rate_limited_always = {probe.release_ids()[0]};
    DiscogsCollectionFixture fixture(options);
    fixture.install(api);

    EventLog paused_log;
    CollectionFetcher waiting(jobs, nullptr,
                              std::make_shared<PacedDiscogs>(session(), RatePacer(true), std::make_shared<Watched>(log)),
                              fixture.release_ids(), callbacks());
    CollectionFetcher paused(
        jobs, nullptr, std::make_shared<PacedDiscogs>(session(), RatePacer(true), std::make_shared<Watched>(paused_log)),
        fixture.release_ids(), {});
    paused.pause();
    paused.start();
    waiting.start();
    log.wait_for("long wait");
    paused_log.wait_for("long wait");  // the pause's wait has no end of its own
    EXPECT_EQ(jobs.running(), 2u);

    jobs.stop_all();
    ASSERT_TRUE(jobs.wait(10s)) << "every wait of both runs ends at the stop";
    EXPECT_EQ(fixture.requests_for(fixture.release_ids()[0]), 1);
    EXPECT_EQ(fixture.requests_for(fixture.release_ids()[1]), 0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"started " + fixture.release_ids()[0], "long wait"}))
        << "a stopped run says nothing more";
}

// ---- One release into a real database ---------------------------------------------------

class CollectionStoreTest : public ::testing::Test {
protected:
    // Declaration order matters: members are destroyed in reverse, so the store goes first, then
    // the connection it points to, and the directory holding the file last.
    TempDir dir;
    std::unique_ptr<SQLite::Database> db = database_connect(dir.path() / "library.db");
    TrackStore store{db.get()};

    // Runs a query that yields a single number and returns its first column. The query must
    // produce a row, as count(*) does even on an empty table.
    int rows(const std::string& sql)
    {
        SQLite::Statement q(*db, sql);
        q.executeStep();
        return q.getColumn(0).getInt();
    }
};

TEST_F(CollectionStoreTest, StoresWhatTheAlbumFormStores)
{
    // Index 8: tracks with surrounding spaces and a no-break space, headings, an index
    // entry's sub-tracks absent; index 1: a 45; index 3: no speed named.
    for (const int index : {8, 1, 3, 14}) {
        const long long id = 5000 + index;
        const Json release = DiscogsCollectionFixture::make_release(id, index);
        const std::vector<ReleaseTrack> usable = usable_tracks(release);
        const StoredRelease stored = store_collection_release(store, release, std::to_string(id));
        ASSERT_EQ(stored.outcome, StoredRelease::Outcome::Imported);
        ASSERT_EQ(stored.tracks, static_cast<int>(usable.size()));

        SQLite::Statement q(*db, "SELECT t.id, t.artist, t.title, t.album, t.bpm IS NULL, t.side, t.genre, t.rpm, "
                                 "t.notes, typeof(t.notes), m.release_id, m.release_json, t.location FROM tracks t JOIN "
                                 "discogs_track_metadata m ON m.track_id = t.id WHERE m.release_id = ? ORDER BY t.id");
        q.bind(1, static_cast<int64_t>(id));
        std::size_t n = 0;
        while (q.executeStep()) {
            ASSERT_LT(n, usable.size());
            EXPECT_EQ(q.getColumn(1).getString(), QString::fromStdString(release_artist(release)).trimmed().toStdString());
            EXPECT_EQ(q.getColumn(2).getString(), usable[n].title);
            EXPECT_EQ(q.getColumn(3).getString(), release["title"].get<std::string>());
            EXPECT_EQ(q.getColumn(4).getInt(), 1) << "BPM null";
            EXPECT_EQ(q.getColumn(5).getString(), usable[n].position);
            EXPECT_EQ(q.getColumn(6).getString(), release_genre(release));
            EXPECT_EQ(q.getColumn(7).getString(), index == 1 ? "45" : "33⅓");
            EXPECT_EQ(q.getColumn(8).getString(), "");
            EXPECT_EQ(q.getColumn(9).getString(), "text") << "an empty note is stored as empty text";
            EXPECT_EQ(q.getColumn(10).getInt64(), id);
            EXPECT_EQ(q.getColumn(11).getString(), release_json(release));
            EXPECT_EQ(Json::parse(q.getColumn(11).getString()), release);
            EXPECT_EQ(q.getColumn(12).getString(), "") << "no location: the user tells where the record sits";
            ++n;
        }
        EXPECT_EQ(n, usable.size());
    }
    // Index 8's padded title came out trimmed, the no-break space included.
    const Json padded = DiscogsCollectionFixture::make_release(5008, 8);
    EXPECT_EQ(padded["tracklist"][1]["title"].get<std::string>().substr(0, 2), "  ");
    EXPECT_EQ(rows("SELECT count(*) FROM tracks WHERE title LIKE ' %' OR title LIKE '% ' OR title LIKE '%' || char(160)"), 0);
    EXPECT_EQ(store.linked_release_ids(), (std::set<std::int64_t>{5008, 5001, 5003, 5014}));
}

TEST_F(CollectionStoreTest, RefusedDocumentsStoreNothing)
{
    DiscogsCollectionFixture fixture;
    const auto& ids = fixture.release_ids();
    CollectionFixtureOptions options;
    options.huge_title = {ids[0]};
    options.other_id = {ids[1]};
    options.without_tracks = {ids[2]};
    DiscogsCollectionFixture hostile(options);

    struct Case {
        std::string id;
        std::string reason;
    };
    for (const Case& c : std::vector<Case>{{ids[0], "a title is longer than 32767 characters"},
                                          {ids[1], "Discogs sent another release"}}) {
        const DiscogsDocumentError f =
            document_error_of([&] { store_collection_release(store, hostile.release(c.id), c.id); });
        EXPECT_EQ(std::string(f.what()), c.reason);
    }
    EXPECT_EQ(store_collection_release(store, hostile.release(ids[2]), ids[2]).outcome,
              StoredRelease::Outcome::NoUsableTracks);
    Json track_title = fixture.release(ids[3]);
    for (auto& entry : track_title["tracklist"]) {
        if (entry["type_"] == "track") {
            entry["title"] = std::string(32768, 'y');
            break;
        }
    }
    EXPECT_EQ(std::string(document_error_of([&] { store_collection_release(store, track_title, ids[3]); }).what()),
              "a title is longer than 32767 characters");
    Json exactly = fixture.release(ids[3]);
    exactly["title"] = std::string(32767 - 1, 'z') + "é";  // 32767 characters, more bytes
    EXPECT_EQ(store_collection_release(store, exactly, ids[3]).outcome, StoredRelease::Outcome::Imported);
    Json no_artist = fixture.release(ids[4]);
    no_artist["artists"] = Json::array();
    EXPECT_EQ(std::string(document_error_of([&] { store_collection_release(store, no_artist, ids[4]); }).what()),
              "the release names no artist");
    EXPECT_EQ(rows("SELECT count(DISTINCT release_id) FROM discogs_track_metadata"), 1);
}

TEST_F(CollectionStoreTest, OneTransactionPerReleaseAndNeverTwice)
{
    const Json release = DiscogsCollectionFixture::make_release(777, 5);
    const int usable = static_cast<int>(usable_tracks(release).size());
    // More than three tracks are needed so that the failure provoked at the third falls in the
    // middle of the release, with rows before it to roll back and others still to come.
    ASSERT_GT(usable, 3);

    // A database failure at the third track's release row: nothing of the release stays.
    db->exec("CREATE TRIGGER fail_third BEFORE INSERT ON discogs_track_metadata "
             "WHEN (SELECT count(*) FROM discogs_track_metadata WHERE release_id = 777) = 2 "
             "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    EXPECT_THROW(store_collection_release(store, release, "777"), std::runtime_error);
    // The tracks table must be empty too, which shows that track rows and release rows share one
    // transaction.
    EXPECT_EQ(rows("SELECT count(*) FROM tracks"), 0);
    EXPECT_EQ(rows("SELECT count(*) FROM discogs_track_metadata"), 0);
    db->exec("DROP TRIGGER fail_third");

    EXPECT_EQ(store_collection_release(store, release, "777").tracks, usable);
    // Storing the same release again is not an error: it reports the release as present with zero
    // tracks added, and the row count below stays the same.
    const StoredRelease again = store_collection_release(store, release, "777");
    EXPECT_EQ(again.outcome, StoredRelease::Outcome::AlreadyInLibrary);
    EXPECT_EQ(again.tracks, 0);
    EXPECT_EQ(rows("SELECT count(*) FROM tracks"), usable);

    // A release linked by hand to a single track counts as in the library too.
    Track mine;
    mine.artist = QString::fromUtf8("A");
    mine.title = QString::fromUtf8("B");
    mine.bpm = 120.0;
    const std::int64_t own = store.insert(mine);
    store.link_release(own, ReleaseLink{888, "{\"id\": 888}"});
    // The lookup goes by release id alone. Although only one hand-made track is linked to 888,
    // none of the release's own tracks are added.
    EXPECT_EQ(store_collection_release(store, DiscogsCollectionFixture::make_release(888, 6), "888").outcome,
              StoredRelease::Outcome::AlreadyInLibrary);
    EXPECT_EQ(store.linked_release_ids(), (std::set<std::int64_t>{777, 888}));
}

}  // namespace
