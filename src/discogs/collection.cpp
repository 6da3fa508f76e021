#include "discogs/collection.h"

#include "discogs/join.h"
#include "discogs/json_member.h"
#include "discogs/release_lookup.h"
#include "discogs/release_text.h"
#include "net/url.h"

#include <QString>

#include <algorithm>
#include <cstdlib>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// ---- Small readers ----------------------------------------------------------------

using discogs_json::member;

// A missing member and one of another type both read as "", so callers cannot tell them apart.
std::string text_member(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// A whole number member within [low, high]; nothing otherwise.
std::optional<std::int64_t> integer_member(const Json& object, const char* key, std::int64_t low, std::int64_t high)
{
    const Json* value = member(object, key);
    if (!value)
        return std::nullopt;
    std::int64_t number = 0;
    // The JSON library also reports unsigned numbers as integers, so they are tested first. The
    // comparison is made unsigned because a value such as 2^63 would turn negative in the cast;
    // this needs a `high` that is not negative.
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(high))
            return std::nullopt;
        number = static_cast<std::int64_t>(n);
    } else if (value->is_number_integer()) {
        number = value->get<std::int64_t>();
    } else {
        // Fractions and texts are refused, even 3.0 or "3".
        return std::nullopt;
    }
    if (number < low || number > high)
        return std::nullopt;
    return number;
}

const char* const ID_NOT_A_NUMBER = "release id is not a number";
const char* const ID_OUT_OF_RANGE = "release id is out of range";

// A release id as the library keys it: a number from 1 to INT64_MAX, or a text of
// its digits, as that number's decimal digits ("007" is release 7). `problem` says
// why there is none.
struct ReleaseNumber {
    std::string digits;
    const char* problem = nullptr;
};

ReleaseNumber release_number(const Json* value)
{
    if (!value)
        return {{}, ID_NOT_A_NUMBER};
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n == 0 || n > static_cast<std::uint64_t>(INT64_MAX))
            return {{}, ID_OUT_OF_RANGE};
        return {std::to_string(n)};
    }
    if (value->is_number_integer()) {
        const auto n = value->get<std::int64_t>();
        if (n <= 0)
            return {{}, ID_OUT_OF_RANGE};
        return {std::to_string(n)};
    }
    if (!value->is_string())
        return {{}, ID_NOT_A_NUMBER};
    const std::string& text = value->get_ref<const std::string&>();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return {{}, ID_NOT_A_NUMBER};
    const std::size_t first = text.find_first_not_of('0');
    if (first == std::string::npos)
        return {{}, ID_OUT_OF_RANGE};  // zero
    std::string digits = text.substr(first);
    static const std::string HIGHEST = std::to_string(INT64_MAX);
    if (digits.size() > HIGHEST.size() || (digits.size() == HIGHEST.size() && digits > HIGHEST))
        return {{}, ID_OUT_OF_RANGE};
    return {std::move(digits)};
}

// Counts the bytes that do not have the continuation form 10xxxxxx, which gives code points: "33⅓"
// is 5 bytes but 3 characters.
std::size_t character_count(const std::string& utf8)
{
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// A text of exactly COLLECTION_MAX_TEXT characters still passes.
bool too_long(const std::string& utf8)
{
    // Bytes bound characters from above: most texts need no count.
    return utf8.size() > static_cast<std::size_t>(COLLECTION_MAX_TEXT)
           && character_count(utf8) > static_cast<std::size_t>(COLLECTION_MAX_TEXT);
}

// `what` opens the message, so it brings its own article, as in "a title".
std::string too_long_reason(const char* what)
{
    return std::string(what) + " is longer than " + std::to_string(COLLECTION_MAX_TEXT) + " characters";
}

// The album form's trimming (the text fields are read back trimmed when saved).
QString form_text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).trimmed();
}

bool equals_ignoring_case(const std::string& a, const char* b)
{
    return ascii_lower(a) == ascii_lower(b);
}

// The first header of that name decides: when its value is malformed or above `high` the result is
// empty, and later headers of the same name are not tried.
std::optional<int> header_number(const HttpHeaders& headers, const char* name, int high)
{
    for (const auto& [key, value] : headers) {
        if (!equals_ignoring_case(key, name))
            continue;
        const std::string text = trim_blanks(value);
        // Nine digits fit even a 32-bit long, so strtol cannot overflow. Signs, fractions and
        // dates fail the digit test.
        if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const long number = std::strtol(text.c_str(), nullptr, 10);
        if (number > high)
            return std::nullopt;
        return static_cast<int>(number);
    }
    return std::nullopt;
}

// The name goes into the path unescaped, so callers check it with is_discogs_user_name first.
std::string users_path(const std::string& username)
{
    return "/users/" + username + "/collection/folders";
}

}  // namespace

// ---- Pacing ----------------------------------------------------------------------------

RateLimitHeaders read_rate_limit_headers(const HttpHeaders& headers)
{
    // A larger value counts as absent; it is not capped.
    constexpr int HIGH = 1000000;
    RateLimitHeaders out;
    out.limit = header_number(headers, "X-Discogs-Ratelimit", HIGH);
    out.used = header_number(headers, "X-Discogs-Ratelimit-Used", HIGH);
    out.remaining = header_number(headers, "X-Discogs-Ratelimit-Remaining", HIGH);
    return out;
}

// Only the form in seconds is read. A date gives nothing, and retry_time then works from our own
// sends.
std::optional<std::chrono::seconds> read_retry_after(const HttpHeaders& headers)
{
    // A day at most: anything longer is not a pause a user waits through.
    if (const auto seconds = header_number(headers, "Retry-After", 86400))
        return std::chrono::seconds(*seconds);
    return std::nullopt;
}

// The server's limit can lower the pace but not raise it: if the default were 60, a header of 25
// would give 25 and one of 240 would give 60. A limit of zero is ignored, since callers divide by
// the result.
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
    // Times are appended in sending order, so the expired ones are at the front. A send exactly
    // one window old is dropped, just when next_request_time would let its place be used again.
    // The entry added above stays, so the spacing rule has a last send to measure from.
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

// Says when to try again after a 429. A Retry-After from the server is taken as it is; without one
// the time is worked out from our own sends.
PaceTime RatePacer::retry_time(PaceTime now, std::optional<std::chrono::seconds> retry_after) const
{
    if (!enabled_)
        return now;
    if (retry_after)
        return now + *retry_after;
    // The server's window is full: wait until our oldest send in it has left it, or a
    // whole window when none of ours is in it.
    PaceTime at = now + WINDOW;
    // With a 60 s window, an oldest send at 10 s and now at 40 s, this gives 70 s instead of 100
    // s.
    if (!sent_.empty() && sent_.front() + WINDOW > now)
        at = sent_.front() + WINDOW;
    // The normal pacing rules still apply and may move the time later, for example when the
    // refused answer also said that nothing remained.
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

// Waits on the real clock. Both waits release the caller's lock while asleep and hold it again on
// return.
class RealPaceWaiter : public PaceWaiter {
public:
    PaceTime now() const override { return PaceClock::now(); }
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, PaceTime deadline,
                    const std::function<bool()>& wake) override
    {
        // The largest time point stands for no deadline, so this branch ends only when wake()
        // holds; the timed wait below can also return false at its deadline.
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
    // A waiter passed in replaces both the clock and the sleeping; null selects the real ones.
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
        // Set under the mutex, so a thread that has just tested the flag cannot fall asleep and
        // miss the notification. Nothing here clears it again: later calls to get() throw.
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

// ---- The collection listing ----------------------------------------------------------------

std::string fetch_identity(PacedDiscogs& api)
{
    const Json identity = api.get("/oauth/identity");
    const std::string name = text_member(identity, "username");
    // fetch_folders and fetch_collection refuse a name that fails this same test, so it is caught
    // before it is handed out.
    if (!is_discogs_user_name(name))
        throw RequestFailure::value("Discogs did not name the token's user");
    return name;
}

std::vector<CollectionFolder> fetch_folders(PacedDiscogs& api, const std::string& username)
{
    if (!is_discogs_user_name(username))
        throw RequestFailure::value(DISCOGS_UNSUPPORTED_ENDPOINT);
    const Json answer = api.get(users_path(username));
    const Json* list = member(answer, "folders");
    if (!list || !list->is_array())
        throw RequestFailure::value("Discogs sent a malformed folder list");
    std::vector<CollectionFolder> folders;
    for (const Json& entry : *list) {
        // Zero is a valid folder id. An entry without a usable id fails the whole list, whereas a
        // missing name becomes "" and a missing count 0.
        const auto id = integer_member(entry, "id", 0, INT64_MAX);
        if (!id)
            throw RequestFailure::value("Discogs sent a malformed folder list");
        CollectionFolder folder;
        folder.id = *id;
        folder.name = text_member(entry, "name");
        if (too_long(folder.name))
            throw RequestFailure::value(too_long_reason("a folder name"));
        folder.count = integer_member(entry, "count", 0, INT64_MAX).value_or(0);
        folders.push_back(std::move(folder));
    }
    return folders;
}

std::vector<CollectionItem> collection_page_items(const nlohmann::ordered_json& page)
{
    const Json* releases = member(page, "releases");
    if (!releases || !releases->is_array())
        throw RequestFailure::value("Discogs sent a malformed collection page");
    std::vector<CollectionItem> items;
    items.reserve(releases->size());
    for (const Json& entry : *releases) {
        if (!entry.is_object())
            throw RequestFailure::value("Discogs sent a malformed collection page");
        static const Json none = Json::object();
        const Json* found = member(entry, "basic_information");
        const Json& info = found && found->is_object() ? *found : none;

        CollectionItem item;
        // The instance's id, else the release's own; the reason is the instance's when it has one.
        const Json* entry_id = member(entry, "id");
        ReleaseNumber id = release_number(entry_id);
        if (id.digits.empty()) {
            ReleaseNumber inner = release_number(member(info, "id"));
            if (!inner.digits.empty() || !entry_id)
                id = std::move(inner);
        }
        item.release_id = std::move(id.digits);
        item.artist = form_text(release_artist(info)).toStdString();
        item.title = text_member(info, "title");
        if (const auto year = integer_member(info, "year", 1, 9999))
            item.year = std::to_string(*year);
        item.folder_id = integer_member(entry, "folder_id", 0, INT64_MAX).value_or(0);

        std::vector<std::string> formats;
        if (const Json* list = member(info, "formats"); list && list->is_array()) {
            for (const Json& format : *list) {
                std::vector<std::string> parts;
                if (const std::string name = text_member(format, "name"); !name.empty())
                    parts.push_back(name);
                if (const Json* descriptions = member(format, "descriptions");
                    descriptions && descriptions->is_array()) {
                    for (const Json& d : *descriptions) {
                        if (d.is_string())
                            parts.push_back(d.get<std::string>());
                    }
                }
                std::string text = join(parts, ", ");
                const std::string qty = text_member(format, "qty");
                if (!qty.empty() && qty != "1")
                    text = qty + "\u00d7 " + text;
                if (!text.empty())
                    formats.push_back(std::move(text));
            }
        }
        item.format = join(formats, " + ");

        std::vector<std::string> labels;
        if (const Json* list = member(info, "labels"); list && list->is_array()) {
            for (const Json& label : *list) {
                std::string text = text_member(label, "name");
                const std::string catno = text_member(label, "catno");
                if (!catno.empty())
                    text += (text.empty() ? "" : " / ") + catno;
                if (!text.empty())
                    labels.push_back(std::move(text));
            }
        }
        item.label = join(labels, ", ");

        if (item.release_id.empty())
            item.problem = id.problem;
        else if (too_long(item.title))
            item.problem = too_long_reason("the title");
        else if (too_long(item.artist) || too_long(item.format) || too_long(item.label))
            item.problem = too_long_reason("a text");
        items.push_back(std::move(item));
    }
    return items;
}

void mark_repeated_releases(std::vector<CollectionItem>& items)
{
    std::set<std::string> seen;
    for (CollectionItem& item : items) {
        if (item.release_id.empty())
            continue;
        if (!seen.insert(item.release_id).second && item.problem.empty()) {
            item.problem = "listed twice";
            item.listed_twice = true;
        }
    }
}

std::vector<CollectionItem> fetch_collection(PacedDiscogs& api, const std::string& username, std::int64_t folder_id,
                                             const std::function<void(int page, int pages)>& page_read)
{
    if (!is_discogs_user_name(username) || folder_id < 0)
        throw RequestFailure::value(DISCOGS_UNSUPPORTED_ENDPOINT);
    const std::string path = users_path(username) + "/" + std::to_string(folder_id) + "/releases";
    std::vector<CollectionItem> items;
    std::int64_t pages = 1;
    std::int64_t total = 0;
    for (std::int64_t page = 1; page <= pages; ++page) {
        const Json answer =
            api.get(path, {{"per_page", std::to_string(COLLECTION_PER_PAGE)}, {"page", std::to_string(page)}});
        const std::string where = "collection page " + std::to_string(page);
        const Json* pagination = member(answer, "pagination");
        const auto said_pages = pagination ? integer_member(*pagination, "pages", 0, INT64_MAX) : std::nullopt;
        const auto said_items = pagination ? integer_member(*pagination, "items", 0, INT64_MAX) : std::nullopt;
        if (!said_pages || !said_items)
            throw RequestFailure::value("Discogs sent " + where + " without its page count");
        std::vector<CollectionItem> rows = collection_page_items(answer);
        if (page == 1) {
            pages = *said_pages;
            total = *said_items;
            // Bounded before any arithmetic on it: both numbers may be anything up to INT64_MAX.
            if (total > std::int64_t{COLLECTION_MAX_PAGES} * COLLECTION_PER_PAGE)
                throw RequestFailure::value("The collection is too large to list (" + std::to_string(total)
                                            + " releases)");
            const std::int64_t needed = (total + COLLECTION_PER_PAGE - 1) / COLLECTION_PER_PAGE;
            if (total == 0 ? pages > 1 : pages != needed)
                throw RequestFailure::value("Discogs sent " + where + " with a page count that does not match "
                                            + std::to_string(total) + " releases");
        } else if (*said_pages != pages || *said_items != total) {
            throw RequestFailure::value("Discogs sent " + where + " contradicting page 1");
        }
        if (rows.empty() && page < pages)
            throw RequestFailure::value("Discogs sent " + where + " empty before the last page");
        if (static_cast<std::int64_t>(items.size() + rows.size()) > total)
            throw RequestFailure::value("Discogs sent more releases than announced on " + where);
        items.insert(items.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        if (page_read)
            page_read(static_cast<int>(page), static_cast<int>(std::max<std::int64_t>(pages, 1)));
    }
    mark_repeated_releases(items);
    return items;
}

// ---- One release into the library --------------------------------------------------------

CollectionAlbum collection_album(const nlohmann::ordered_json& release, const std::string& requested_id)
{
    if (!release.is_object())
        throw RequestFailure::value("Discogs sent no release");
    const std::string id = release_number(member(release, "id")).digits;
    const Json requested = requested_id;
    if (id.empty() || id != release_number(&requested).digits)
        throw RequestFailure::value("Discogs sent another release");

    CollectionAlbum album;
    const std::vector<ReleaseTrack> tracks = usable_tracks(release);
    if (tracks.empty())
        return album;
    if (tracks.size() > COLLECTION_MAX_TRACKS)
        throw RequestFailure::value("the release lists " + std::to_string(tracks.size()) + " tracks; at most "
                                    + std::to_string(COLLECTION_MAX_TRACKS) + " can be imported");

    const std::string artist_text = release_artist(release);
    const std::string album_text = release_album(release);
    const std::string genre_text = release_genre(release);
    if (too_long(artist_text))
        throw RequestFailure::value(too_long_reason("the artist"));
    if (too_long(album_text))
        throw RequestFailure::value(too_long_reason("a title"));
    if (too_long(genre_text))
        throw RequestFailure::value(too_long_reason("the genre"));
    const QString artist = form_text(artist_text);
    if (artist.isEmpty())
        throw RequestFailure::value("the release names no artist");
    const QString album_title = form_text(album_text);
    const QString genre = form_text(genre_text);
    const QString rpm = QString::fromStdString(release_speed(release, "33\u2153"));

    album.tracks.reserve(tracks.size());
    for (const ReleaseTrack& entry : tracks) {
        if (too_long(entry.title))
            throw RequestFailure::value(too_long_reason("a title"));
        if (too_long(entry.position))
            throw RequestFailure::value(too_long_reason("a track position"));
        Track track;
        track.artist = artist;
        track.title = form_text(entry.title);
        track.album = album_title;
        track.side = form_text(entry.position);
        track.genre = genre;
        track.rpm = rpm;
        // No BPM typed (null) and no note: the form stores the empty text.
        track.notes = QString();
        album.tracks.push_back(std::move(track));
    }
    album.link.release_id = std::strtoll(id.c_str(), nullptr, 10);
    album.link.release_json = release_json(release);
    return album;
}

StoredRelease store_collection_release(const TrackStore& store, const nlohmann::ordered_json& release,
                                       const std::string& requested_id)
{
    // A release that fails the checks throws here, before anything is written.
    const CollectionAlbum album = collection_album(release, requested_id);
    StoredRelease stored;
    if (album.tracks.empty()) {
        stored.outcome = StoredRelease::Outcome::NoUsableTracks;
        return stored;
    }
    // Looking for an existing link and inserting are left to one store call, so there is no
    // separate lookup here that could be outdated by the time of the insert.
    const auto ids = store.insert_album_unless_linked(album.tracks, album.link);
    if (!ids) {
        stored.outcome = StoredRelease::Outcome::AlreadyInLibrary;
        return stored;
    }
    stored.outcome = StoredRelease::Outcome::Imported;
    stored.tracks = static_cast<int>(ids->size());
    return stored;
}

// ---- The worker ----------------------------------------------------------------------------

struct CollectionFetcher::Shared {
    // The fetcher and its detached thread each own this state, so it outlives whichever goes
    // first. `api`, `ids` and `callbacks` are set before the thread starts and not reassigned, so
    // they are read without a lock.
    std::shared_ptr<PacedDiscogs> api;
    std::vector<std::string> ids;
    Callbacks callbacks;

    // Under api->mutex().
    bool paused = false;
    // Separate from the flag inside PacedDiscogs: this one ends the waits and reports here, that
    // one ends get().
    bool stopped = false;
    bool started = false;
    int hold_ahead = 0;  // 0: no limit
    int unstored = 0;    // fetched releases the caller has not confirmed yet

    // Held while a callback runs; `abandoned` is set under it when the fetcher goes.
    std::mutex callback_mutex;
    bool abandoned = false;

    // Runs `call` unless the fetcher is gone. It does not hold api->mutex(), so a callback may
    // call stored(), pause(), resume() or stop(). It must not destroy the fetcher, whose
    // destructor locks this same non-recursive mutex.
    template <typename F>
    void emit(F&& call)
    {
        std::lock_guard lock(callback_mutex);
        if (!abandoned)
            call();
    }

    // Waits while paused; false when the run was stopped.
    bool wait_while_paused()
    {
        std::unique_lock lock(api->mutex());
        while (paused && !stopped)
            api->waiter().wait_until(lock, api->cv(), PaceTime::max(), [this] { return !paused || stopped; });
        return !stopped;
    }

    // Waits while the caller has too many fetched releases still to store; false when
    // the run was stopped. Not a matter of time: the caller's stored() ends the wait.
    bool wait_for_caller()
    {
        std::unique_lock lock(api->mutex());
        // With a limit of 2, two unconfirmed releases hold the worker, and one stored() lets it go
        // on.
        const auto ready = [this] { return stopped || hold_ahead <= 0 || unstored < hold_ahead; };
        while (!ready())
            api->waiter().wait_until(lock, api->cv(), PaceTime::max(), ready);
        return !stopped;
    }

    bool is_stopped()
    {
        std::lock_guard lock(api->mutex());
        return stopped;
    }

    // The outer loop moves through the ids, the inner one repeats an id after a lost connection.
    // In the inner loop `break` goes on to the next release, `continue` tries the same one again
    // and `return` ends the run without `finished`.
    void run()
    {
        for (const std::string& id : ids) {
            for (;;) {
                // The pause is tested last, so one requested during the wait for the caller still
                // takes effect before the next request.
                if (!wait_for_caller() || !wait_while_paused())
                    return;
                // Reported for each attempt, so a release tried again after a pause is announced
                // again.
                emit([&] {
                    if (callbacks.started)
                        callbacks.started(id);
                });
                try {
                    Json release = api->get("/releases/" + id);
                    {
                        std::lock_guard lock(api->mutex());
                        // An answer that arrives after a stop is dropped and not counted.
                        if (stopped)
                            return;
                        // Counted before the callback runs, so that a stored() called from within
                        // it finds the release; at zero that call would be ignored and the count
                        // would stay too high.
                        ++unstored;
                    }
                    emit([&] {
                        if (callbacks.fetched)
                            callbacks.fetched(id, std::move(release));
                    });
                    break;
                } catch (const ImportStopped&) {
                    return;
                } catch (const RequestFailure& failure) {
                    // Failures seen after a stop are not reported.
                    if (is_stopped())
                        return;
                    const auto kind = failure.kind();
                    // A refused token or missing permission would probably meet the remaining ids
                    // too, so the whole run ends instead of failing them one by one.
                    if (kind == RequestFailure::Kind::HttpStatus
                        && (failure.status() == 401 || failure.status() == 403)) {
                        const std::string message = lookup_failure_reason(failure);
                        emit([&] {
                            if (callbacks.refused)
                                callbacks.refused(message);
                        });
                        return;
                    }
                    if (kind == RequestFailure::Kind::Transport || kind == RequestFailure::Kind::Timeout) {
                        {
                            std::lock_guard lock(api->mutex());
                            // Set before the callback, so that a resume() made from inside it is
                            // not overwritten.
                            paused = true;
                        }
                        const std::string message = failure.what();
                        emit([&] {
                            if (callbacks.paused)
                                callbacks.paused(id, message);
                        });
                        continue;  // the same release once resumed
                    }
                    // Any other failure, such as a 404 or a 429 left after the retries, costs only
                    // this release.
                    const std::string reason = lookup_failure_reason(failure);
                    emit([&] {
                        if (callbacks.failed)
                            callbacks.failed(id, reason);
                    });
                    break;
                } catch (const std::exception& e) {
                    if (is_stopped())
                        return;
                    const std::string reason = e.what();
                    emit([&] {
                        if (callbacks.failed)
                            callbacks.failed(id, reason);
                    });
                    break;
                }
            }
        }
        // A stop during the last release also suppresses `finished`.
        if (is_stopped())
            return;
        emit([&] {
            if (callbacks.finished)
                callbacks.finished();
        });
    }
};

CollectionFetcher::CollectionFetcher(std::shared_ptr<PacedDiscogs> api, std::vector<std::string> release_ids,
                                     Callbacks callbacks)
    : shared_(std::make_shared<Shared>())
{
    shared_->api = std::move(api);
    shared_->ids = std::move(release_ids);
    shared_->callbacks = std::move(callbacks);
}

CollectionFetcher::~CollectionFetcher()
{
    // The stop wakes a waiting worker, and taking the callback mutex then waits for a callback
    // still running. After that none is called, though the thread itself is not joined and may
    // still be ending a request.
    stop();
    std::lock_guard lock(shared_->callback_mutex);
    shared_->abandoned = true;
}

void CollectionFetcher::start()
{
    {
        std::lock_guard lock(shared_->api->mutex());
        // A fetcher runs once: a second start, or one after stop(), does nothing.
        if (shared_->started || shared_->stopped)
            return;
        shared_->started = true;
    }
    // The thread captures its own shared pointer and not `this`, which may be gone before it ends.
    std::thread([shared = shared_] { shared->run(); }).detach();
}

void CollectionFetcher::hold_ahead(int releases)
{
    std::lock_guard lock(shared_->api->mutex());
    shared_->hold_ahead = releases;
}

void CollectionFetcher::stored()
{
    {
        std::lock_guard lock(shared_->api->mutex());
        // The count does not go below zero, so a surplus call cannot raise the limit for later
        // releases.
        if (shared_->unstored > 0)
            --shared_->unstored;
    }
    shared_->api->cv().notify_all();
}

// A request under way is finished and still delivered; the worker holds before the next one. No
// notification is needed, as a pause ends no wait.
void CollectionFetcher::pause()
{
    std::lock_guard lock(shared_->api->mutex());
    shared_->paused = true;
}

// Lifts a pause whether pause() or a lost connection caused it; after a lost connection the same
// release is tried again.
void CollectionFetcher::resume()
{
    {
        std::lock_guard lock(shared_->api->mutex());
        shared_->paused = false;
    }
    shared_->api->cv().notify_all();
}

void CollectionFetcher::stop()
{
    {
        std::lock_guard lock(shared_->api->mutex());
        // Set before the API is stopped, so the worker already sees a stopped run when get() ends.
        // The lock is released first because api->stop() takes the same mutex; its notification
        // also wakes the waits in Shared.
        shared_->stopped = true;
    }
    shared_->api->stop();
}

// Also true when the worker paused itself after a lost connection.
bool CollectionFetcher::paused() const
{
    std::lock_guard lock(shared_->api->mutex());
    return shared_->paused;
}
