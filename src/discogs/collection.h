#pragma once
// Importing the user's whole Discogs collection: who the token belongs to, the
// collection listing page by page, the pace the API allows (from its rate-limit
// headers and a clock), the worker that fetches the new releases one by one, and what
// one release puts into the library. Widget-free: the worker's callbacks run on its
// own thread, and the caller hands them to the event thread, where the store is used.

#include "discogs/discogs_client.h"
#include "net/https_client.h"
#include "store/track_store.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

    std::mutex& mutex() { return mutex_; }
    std::condition_variable& cv() { return cv_; }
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

// ---- The collection listing -----------------------------------------------------------

inline constexpr int COLLECTION_PER_PAGE = 100;
// A collection of more pages than this is refused as implausible (100,000 releases).
inline constexpr int COLLECTION_MAX_PAGES = 1000;
// Texts longer than this (in characters) are refused: the album form's fields hold no more.
inline constexpr int COLLECTION_MAX_TEXT = 32767;
// A release of more usable tracks than this is refused, as the album form refuses it.
inline constexpr std::size_t COLLECTION_MAX_TRACKS = 1000;

struct CollectionFolder {
    std::int64_t id = 0;  // 0 = every release
    std::string name;
    std::int64_t count = 0;
};

// One row of the collection listing (an instance: the same release may be listed
// more than once).
struct CollectionItem {
    // The release number's decimal digits without leading zeros (a listed "007" is 7);
    // empty when the listing's id is no number from 1 to INT64_MAX (see `problem`).
    std::string release_id;
    std::string artist;      // basic_information.artists names, as the album form joins them
    std::string title;
    std::string year;        // "" when absent or 0
    std::string format;      // e.g. "2× Vinyl, LP, Album"
    std::string label;       // "Label / CAT-1" entries joined with ", "
    std::int64_t folder_id = 0;
    // Set when this row cannot be imported: "release id is not a number", "release id
    // is out of range", "listed twice" (a later instance of a release already listed), ...
    std::string problem;
    // The problem is that the release was listed before: nothing is wrong with it.
    bool listed_twice = false;
};

struct CollectionListing {
    std::string username;
    std::vector<CollectionFolder> folders;  // as listed by Discogs (folder 0 first)
    std::int64_t folder_id = 0;
    std::vector<CollectionItem> items;      // in the order listed
};

// "/oauth/identity" -> the user name; an answer without a usable name (letters,
// digits, ".", "_", "-", at most 100) fails with a value RequestFailure.
std::string fetch_identity(PacedDiscogs& api);
// "/users/<name>/collection/folders".
std::vector<CollectionFolder> fetch_folders(PacedDiscogs& api, const std::string& username);
// Every page of "/users/<name>/collection/folders/<id>/releases" (per_page=100,
// page=1..). Page 1's pagination decides the number of pages; a later page that
// contradicts it (another page count or item count, an empty page before the last,
// more rows than announced) ends the listing with a value RequestFailure naming the
// page. `page_read` is told each page as it arrives (1-based, of `pages`).
std::vector<CollectionItem> fetch_collection(PacedDiscogs& api, const std::string& username,
                                             std::int64_t folder_id,
                                             const std::function<void(int page, int pages)>& page_read = {});
// One listing page's rows (for fetch_collection and tests); a malformed page throws
// a value RequestFailure.
std::vector<CollectionItem> collection_page_items(const nlohmann::ordered_json& page);
// Marks every later instance of a release id already listed with "listed twice".
void mark_repeated_releases(std::vector<CollectionItem>& items);

// ---- One release into the library -------------------------------------------------------

// What the album form would store for `release` after importing it with no tempos
// typed and no note: one Track per usable track (artist, album, genre trimmed, speed
// from the formats with "33⅓" as the form's default, BPM null, note empty) and the
// release link with the stored form of the document.
struct CollectionAlbum {
    std::vector<Track> tracks;  // empty: no usable tracks
    ReleaseLink link;
};
// Fails (value RequestFailure with a short reason) when the document's id is not
// `requested_id`, or a text to store is longer than COLLECTION_MAX_TEXT characters.
CollectionAlbum collection_album(const nlohmann::ordered_json& release, const std::string& requested_id);

// Stores one fetched release, on the thread that owns the store, in one transaction:
// nothing when a track already links this release id (checked inside the same
// transaction), nothing when it has no usable tracks, else every track with its
// release row. A database failure rolls back and throws std::runtime_error; an
// unusable document throws a value RequestFailure (collection_album).
struct StoredRelease {
    enum class Outcome { Imported, NoUsableTracks, AlreadyInLibrary };
    Outcome outcome = Outcome::Imported;
    int tracks = 0;  // tracks stored
};
StoredRelease store_collection_release(const TrackStore& store, const nlohmann::ordered_json& release,
                                       const std::string& requested_id);

// ---- The worker ----------------------------------------------------------------------------

// Fetches the given releases one after another on a thread of its own, at the API's
// pace. Callbacks run on the worker thread, one at a time, in this order per release:
// `started`, then one of `fetched` / `failed`. Pause takes effect before the next
// request; stop wakes any wait and ends the run (`finished` is still called unless
// the run was stopped). The thread is detached: destroying the fetcher stops it
// without waiting for a request in flight, and no callback runs after that request.
class CollectionFetcher {
public:
    struct Callbacks {
        std::function<void(const std::string& release_id)> started;
        std::function<void(const std::string& release_id, nlohmann::ordered_json release)> fetched;
        // One release failed (HTTP 404/500, a malformed answer, a 429 after three
        // retries ...); the run goes on with the next.
        std::function<void(const std::string& release_id, const std::string& reason)> failed;
        // A network failure (transport or time-out): the run pauses itself; resume()
        // requests the same release again.
        std::function<void(const std::string& release_id, const std::string& message)> paused;
        // 401 or 403: the run ends; `message` is the lookup's short reason.
        std::function<void(const std::string& message)> refused;
        std::function<void()> finished;
    };

    CollectionFetcher(std::shared_ptr<PacedDiscogs> api, std::vector<std::string> release_ids, Callbacks callbacks);
    ~CollectionFetcher();  // stops; never blocks on the network

    // At most `releases` fetched releases may wait for stored() before the next
    // request goes out (0, the default: no limit). Keeps the event thread's queue short
    // when the network is faster than the store.
    void hold_ahead(int releases);
    // The caller has dealt with one fetched release.
    void stored();

    void start();
    void pause();
    void resume();
    void stop();
    bool paused() const;

private:
    struct Shared;  // what the detached thread keeps alive
    std::shared_ptr<Shared> shared_;
};
