/*
 * Generates a made-up Discogs collection and serves it through handlers registered on a TLS test
 * server. Documents are derived arithmetically from a release's index, so a repeated request gets
 * the same content without any of it being stored. The constructor fixes the ids and their
 * indexes; make_release builds the plain document, which release then alters for a single fetch
 * and listing_rows condenses for the paged listing. The options choose which ids misbehave and
 * how. Handlers reply through answer, and the request counters they share are guarded by one
 * mutex.
 */
#include "support/discogs_collection_fixture.h"

#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {

// Page size for both the slicing and the advertised per_page; the links built in page spell out
// the same 100 as text, so they must change together.
constexpr int PER_PAGE = 100;

// Small pools the documents are made from; the index picks from each.
const std::vector<std::string> ARTISTS = {"Kraftwerk", "Björk", "Moderat (2)", "Boards Of Canada", "Ágnes Vető",
                                          "Yellow Magic Orchestra", "Joy Orbison", "Tōru Takemitsu (0)",
                                          "Mr. Fingers", "Róisín Murphy"};
const std::vector<std::string> WORDS = {"Night", "Drive", "Ősz", "Tokyo", "東京", "Silver", "Rain", "Café",
                                        "Echo", "Bassline", "Dub", "Ünnep", "Mirror", "Static"};
const std::vector<std::string> GENRES = {"Electronic", "Jazz", "Rock", "Funk / Soul", "Hip Hop"};
const std::vector<std::string> STYLES = {"Techno", "House", "Ambient", "Deep House", "Breakbeat", "Downtempo"};
const std::vector<std::string> LABELS = {"Warp Records", "R & S Records", "Kompakt", "Hyperdub", "Trax Records"};

// Wraps n around the pool, so a growing index cycles through it. n must not be negative: the
// remainder would be negative too, and the cast would turn it into a huge subscript.
std::string pick(const std::vector<std::string>& pool, long long n)
{
    return pool[static_cast<std::size_t>(n % static_cast<long long>(pool.size()))];
}

// The second word moves three places per index, so neighbouring titles differ in both words. Index
// 5 takes words 5 and 16 % 14 = 2, giving "Silver Ősz (Remastered)".
std::string title_of(int index)
{
    return pick(WORDS, index) + " " + pick(WORDS, index * 3 + 1) + (index % 5 == 0 ? " (Remastered)" : "");
}

bool is_45(int index)
{
    return index % 4 == 1;
}

Json formats_of(int index)
{
    Json format = Json::object();
    // Indexes 2, 8, 14 and so on. They are even, so they never meet the 45 RPM or no-speed cases
    // below, and a two-disc release always names 33 ⅓ RPM.
    const bool double_lp = index % 6 == 2;
    format["name"] = "Vinyl";
    format["qty"] = double_lp ? "2" : "1";
    Json descriptions = Json::array();
    if (is_45(index)) {
        descriptions.push_back("12\"");
        descriptions.push_back("45 RPM");
        descriptions.push_back("EP");
    } else if (index % 4 == 3) {
        descriptions.push_back("LP");
        descriptions.push_back("Album");  // no speed named: the form's default
    } else {
        descriptions.push_back("LP");
        descriptions.push_back("33 ⅓ RPM");
        descriptions.push_back("Album");
    }
    format["descriptions"] = descriptions;
    return Json::array({format});
}

Json labels_of(int index)
{
    Json label = Json::object();
    label["name"] = pick(LABELS, index);
    label["catno"] = "CAT " + std::to_string(100 + index);
    label["entity_type"] = "1";
    // The modulus equals the size of LABELS, so a label name keeps the same id in whichever
    // release it appears.
    label["id"] = 20000 + index % 5;
    return Json::array({label});
}

Json artists_of(int index)
{
    Json artists = Json::array();
    Json first = Json::object();
    first["name"] = pick(ARTISTS, index);
    first["anv"] = "";
    // The join text is set only when a second artist follows, on the same multiple-of-seven test
    // as below. Index 7 gives artists 507 and 500, joined by "&".
    first["join"] = index % 7 == 0 ? "&" : "";
    first["id"] = 500 + index % 10;
    artists.push_back(first);
    if (index % 7 == 0) {
        Json second = Json::object();
        second["name"] = pick(ARTISTS, index + 3);
        second["anv"] = "";
        second["join"] = "";
        second["id"] = 500 + (index + 3) % 10;
        artists.push_back(second);
    }
    return artists;
}

Json track(const std::string& position, const std::string& title, const std::string& duration)
{
    Json entry = Json::object();
    entry["position"] = position;
    entry["type_"] = "track";
    entry["title"] = title;
    entry["duration"] = duration;
    return entry;
}

// Builds count ordinary tracks, three to a side, where count runs from fewest to fewest + 8.
// Headings and the index entry come on top of that: with fewest 1, index 24 gives 7 tracks, 3 side
// headings and 1 index entry, 11 entries in all.
Json tracklist_of(int index, int fewest)
{
    Json list = Json::array();
    const int count = fewest + index % 9;
    const bool headings = index % 3 == 0;
    const bool with_index = index % 10 == 4;
    for (int n = 0; n < count; ++n) {
        const char side = static_cast<char>('A' + n / 3);
        if (headings && n % 3 == 0) {
            Json heading = Json::object();
            heading["position"] = "";
            heading["type_"] = "heading";
            heading["title"] = std::string("Side ") + side;
            heading["duration"] = "";
            list.push_back(heading);
        }
        // The side letter advances every three tracks and the number restarts at 1, so n = 4
        // becomes "B2".
        const std::string position = std::string(1, side) + std::to_string(n % 3 + 1);
        std::string title = pick(WORDS, index + n) + " " + pick(WORDS, index * 5 + n * 2);
        if (n == 1 && index % 8 == 0)
            title = "  " + title + " \u00a0";  // surrounding spaces, a no-break space among them
        // Seconds stay within 10 to 59, so they need no zero padding: n = 8 gives 3 + 3 minutes
        // and 10 + 56 % 50 seconds, "6:16".
        list.push_back(track(position, title, std::to_string(3 + n % 5) + ":" + std::to_string(10 + n * 7 % 50)));
    }
    // Appends an entry whose playable parts are nested in sub_tracks, so a reader that walks only
    // the top level would miss them.
    if (with_index) {
        Json entry = Json::object();
        entry["position"] = "";
        entry["type_"] = "index";
        entry["title"] = "Suite";
        entry["duration"] = "";
        entry["sub_tracks"] = Json::array({track("D1a", "Part I", "2:00"), track("D1b", "Part II", "2:30")});
        list.push_back(entry);
    }
    return list;
}

}  // namespace

// Produces the unaltered document from its arguments alone. The per-id faults are applied later in
// release, so listing_rows, which calls this directly, does not pick them up.
Json DiscogsCollectionFixture::make_release(long long id, int index, int fewest_entries)
{
    Json r = Json::object();
    r["id"] = id;
    r["status"] = "Accepted";
    r["year"] = 1978 + index % 45;
    r["resource_url"] = "https://api.discogs.com/releases/" + std::to_string(id);
    r["uri"] = "https://www.discogs.com/release/" + std::to_string(id) + "-Some-Title";
    r["artists"] = artists_of(index);
    r["artists_sort"] = pick(ARTISTS, index);
    r["labels"] = labels_of(index);
    r["formats"] = formats_of(index);
    r["master_id"] = 90000 + index;
    r["title"] = title_of(index);
    r["country"] = index % 2 ? "Germany" : "Hungary";
    // The month is 1 to 9, which is why a literal zero can precede it, and the day is always "00":
    // index 0 gives "1978-01-00".
    r["released"] = std::to_string(1978 + index % 45) + "-0" + std::to_string(1 + index % 9) + "-00";
    r["notes"] = index % 4 == 0 ? "Recorded at Studio Zürich.\r\n℗ & © " + std::to_string(1978 + index % 45) : "";
    r["identifiers"] = Json::array({Json{{"type", "Barcode"}, {"value", "4 006381 " + std::to_string(333930 + index)}},
                                    Json{{"type", "Matrix / Runout"},
                                         {"value", "CAT-" + std::to_string(100 + index) + "-A"},
                                         {"description", "Side A"}}});
    r["genres"] = Json::array({pick(GENRES, index)});
    // Every fifth release carries two genres, so the list is not always of length one.
    if (index % 5 == 1)
        r["genres"].push_back(pick(GENRES, index + 1));
    r["styles"] = Json::array({pick(STYLES, index), pick(STYLES, index + 2)});
    r["tracklist"] = tracklist_of(index, fewest_entries);
    r["images"] = Json::array({Json{{"type", "primary"},
                                    {"uri", "https://i.discogs.com/img/R-" + std::to_string(id) + ".jpg"},
                                    {"uri150", "https://i.discogs.com/img/R-150-" + std::to_string(id) + ".jpg"},
                                    {"width", 600},
                                    {"height", 600}}});
    r["thumb"] = "https://i.discogs.com/img/R-150-" + std::to_string(id) + ".jpg";
    r["estimated_weight"] = 230;
    r["community"] = Json{{"have", 100 + index}, {"want", 40 + index % 13}, {"rating", {{"count", 9}, {"average", 4.56}}}};
    return r;
}

DiscogsCollectionFixture::DiscogsCollectionFixture(CollectionFixtureOptions options) : options_(std::move(options))
{
    for (int i = 0; i < options_.releases; ++i) {
        // Ids are spaced seven apart, leaving gaps between them; release relies on this when it
        // shifts an id by one. The long long factor keeps the product from overflowing int.
        const std::string id = std::to_string(options_.first_id + 7LL * i);
        index_of_[id] = i;
        ids_.push_back(id);
    }
}

// Builds the document served for one id, then applies the faults chosen for it. The checks are
// independent, so an id named in several options gets all of those changes. An id the constructor
// did not create makes at() throw std::out_of_range.
Json DiscogsCollectionFixture::release(const std::string& id) const
{
    const int index = index_of_.at(id);
    Json r = make_release(std::stoll(id), index, options_.fewest_entries);
    if (options_.without_tracks.count(id)) {
        // Leaves a tracklist that is not empty but holds no titled track: one heading, and one
        // track whose title is only spaces.
        r["tracklist"] = Json::array({Json{{"position", ""}, {"type_", "heading"}, {"title", "Side A"}},
                                      Json{{"position", "A1"}, {"type_", "track"}, {"title", "   "}}});
    }
    if (options_.huge_title.count(id))
        r["title"] = std::string(1 << 20, 'x');
    // The body's id no longer matches the one requested. With ids seven apart, the shifted value
    // cannot belong to another release of this fixture.
    if (options_.other_id.count(id))
        r["id"] = std::stoll(id) + 1;
    return r;
}

// Rebuilds the whole listing on each call, in id order with the special rows last. Its length can
// therefore exceed the number of releases, and pages and page both count these rows rather than
// the ids.
std::vector<Json> DiscogsCollectionFixture::listing_rows() const
{
    std::vector<Json> rows;
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        const Json doc = make_release(std::stoll(ids_[i]), static_cast<int>(i), options_.fewest_entries);
        Json info = Json::object();
        info["id"] = doc["id"];
        info["master_id"] = doc["master_id"];
        info["resource_url"] = doc["resource_url"];
        info["thumb"] = doc["thumb"];
        info["cover_image"] = "https://i.discogs.com/img/R-" + ids_[i] + ".jpg";
        // An oversized title is 40,000 characters here but 1,048,576 in the full release document.
        info["title"] = options_.huge_title.count(ids_[i]) ? Json(std::string(40000, 'x')) : doc["title"];
        info["year"] = doc["year"];
        info["formats"] = doc["formats"];
        info["labels"] = doc["labels"];
        info["artists"] = doc["artists"];
        info["genres"] = doc["genres"];
        info["styles"] = doc["styles"];
        Json row = Json::object();
        row["id"] = doc["id"];
        row["instance_id"] = 700000000 + static_cast<long long>(i);
        row["date_added"] = "2024-03-0" + std::to_string(1 + i % 9) + "T12:00:00-08:00";
        row["rating"] = static_cast<int>(i % 6);
        row["folder_id"] = 1;
        row["basic_information"] = info;
        rows.push_back(row);
    }
    if (!options_.listed_twice.empty()) {
        // Walks a copy because the loop appends to rows. The duplicate keeps the release id but
        // gets its own instance_id, and lands at the end, possibly on a later page than the
        // original.
        for (const Json& row : std::vector<Json>(rows)) {
            if (row["id"].dump() == options_.listed_twice) {
                Json again = row;
                again["instance_id"] = 799999999;
                rows.push_back(again);
                break;
            }
        }
    }
    if (options_.id_not_a_number) {
        // Clones the first row so that only the ids differ from a normal row; an empty collection
        // yields a row with just the fields set here.
        Json row = rows.empty() ? Json::object() : rows.front();
        row["id"] = "abc";
        row["basic_information"]["id"] = "abc";
        row["instance_id"] = 799999998;
        rows.push_back(row);
    }
    return rows;
}

// Rounds up and never returns less than one: 0 rows give 1 page, 100 give 1 and 101 give 2.
int DiscogsCollectionFixture::pages() const
{
    const int rows = static_cast<int>(listing_rows().size());
    return std::max(1, (rows + PER_PAGE - 1) / PER_PAGE);
}

// Returns one listing page, numbered from 1; the page must be at least 1, or the slice below would
// start at a negative row. A page past the end has an empty releases array.
Json DiscogsCollectionFixture::page(int page) const
{
    const std::vector<Json> rows = listing_rows();
    const int items = static_cast<int>(rows.size());
    int pages = std::max(1, (items + PER_PAGE - 1) / PER_PAGE);
    Json out = Json::object();
    Json pagination = Json::object();
    pagination["page"] = page;
    // Only page 2 overstates the total, so it disagrees with page 1; the links below still use the
    // true count.
    pagination["pages"] = options_.lying_page_count && page == 2 ? pages + 1 : pages;
    pagination["per_page"] = PER_PAGE;
    pagination["items"] = items;
    const std::string base = "https://api.discogs.com/users/" + options_.username + "/collection/folders/0/releases";
    Json urls = Json::object();
    // The last page has no "next" or "last" link, which leaves urls an empty object.
    if (page < pages) {
        urls["last"] = base + "?page=" + std::to_string(pages) + "&per_page=100";
        urls["next"] = base + "?page=" + std::to_string(page + 1) + "&per_page=100";
    }
    pagination["urls"] = urls;
    out["pagination"] = pagination;
    Json releases = Json::array();
    // With 250 rows, page 3 covers rows 200 to 249, as the upper bound is cut to the row count.
    for (int i = (page - 1) * PER_PAGE; i < std::min(items, page * PER_PAGE); ++i)
        releases.push_back(rows[static_cast<std::size_t>(i)]);
    out["releases"] = releases;
    return out;
}

int DiscogsCollectionFixture::requests_for(const std::string& id) const
{
    std::lock_guard lock(counters_->mutex);
    // Uses find, so asking about an id never requested gives 0 without adding an entry.
    const auto it = counters_->per_release.find(id);
    return it == counters_->per_release.end() ? 0 : it->second;
}

// Sends the reply and counts it, error statuses included. It takes the counters mutex itself, so a
// caller must not be holding it.
void DiscogsCollectionFixture::answer(httplib::Response& response, int status, const std::string& body) const
{
    int used = 0;
    {
        std::lock_guard lock(counters_->mutex);
        used = ++counters_->api_requests;
    }
    response.status = status;
    if (options_.rate_limit_headers) {
        // Capped so the remaining figure cannot go negative: with a limit of 60, the 61st request
        // still reports 60 used and 0 remaining. The count is never reset.
        const int in_window = std::min(used, options_.rate_limit);
        response.set_header("X-Discogs-Ratelimit", std::to_string(options_.rate_limit));
        response.set_header("X-Discogs-Ratelimit-Used", std::to_string(in_window));
        response.set_header("X-Discogs-Ratelimit-Remaining", std::to_string(options_.rate_limit - in_window));
    }
    response.set_content(body, "application/json");
}

// Registers the identity, folder, listing and per-release routes. The handlers capture this, so
// the fixture must outlive the server's use of them; declaring it before the server, as the import
// child does, ensures that.
void DiscogsCollectionFixture::install(TlsServer& server)
{
    const std::string identity = Json{{"id", 4242},
                                      {"username", options_.username},
                                      {"resource_url", "https://api.discogs.com/users/" + options_.username},
                                      {"consumer_name", "Morvel test"}}
                                     .dump();
    server.on_get("/oauth/identity", [this, identity](const httplib::Request&, httplib::Response& r) {
        answer(r, 200, identity);
    });
    const std::string base = "/users/" + options_.username + "/collection/folders";
    const std::string folders =
        Json{{"folders", Json::array({Json{{"id", 0}, {"name", "All"}, {"count", options_.releases},
                                           {"resource_url", "https://api.discogs.com" + base + "/0"}},
                                      Json{{"id", 1}, {"name", "Uncategorized"}, {"count", options_.releases},
                                           {"resource_url", "https://api.discogs.com" + base + "/1"}}})}}
            .dump();
    server.on_get(base, [this, folders](const httplib::Request&, httplib::Response& r) { answer(r, 200, folders); });
    server.on_get(base + "/0/releases", [this](const httplib::Request& request, httplib::Response& r) {
        // Text that is not a number becomes 0 through atoi and is then raised to 1, which keeps
        // page within its precondition.
        const int number = request.has_param("page") ? std::atoi(request.get_param_value("page").c_str()) : 1;
        answer(r, 200, page(std::max(1, number)).dump());
    });
    for (const std::string& id : ids_) {
        server.on_get("/releases/" + id, [this, id](const httplib::Request&, httplib::Response& r) {
            int nth = 0;
            int for_this = 0;
            {
                // The lock must end before answer is called, since that locks the same mutex. nth
                // counts from 0 across all releases, while for_this counts from 1 for this id.
                std::lock_guard lock(counters_->mutex);
                nth = counters_->release_requests++;
                for_this = ++counters_->per_release[id];
            }
            // With unauthorized_from at 3, the first three release requests pass and the fourth
            // onwards get 401. This check comes first, so it outranks the 429 and 500 cases.
            if (options_.unauthorized_from && nth >= *options_.unauthorized_from) {
                answer(r, 401, R"({"message": "You must authenticate to access this resource."})");
                return;
            }
            // An id limited once is refused only on its first request; a retry goes on to the
            // checks below.
            if (options_.rate_limited_always.count(id) || (options_.rate_limited_once.count(id) && for_this == 1)) {
                if (options_.retry_after)
                    r.set_header("Retry-After", std::to_string(*options_.retry_after));
                answer(r, 429, R"({"message": "You are making requests too quickly."})");
                return;
            }
            if (options_.failing.count(id)) {
                answer(r, 500, R"({"message": "Internal server error."})");
                return;
            }
            answer(r, 200, release(id).dump());
        });
    }
}
