#pragma once
// A generated Discogs collection served over loopback HTTPS: the token's identity,
// the folder list, the collection listing in pages of 100 and one release document
// per listed release, with knobs for rate limiting, failures and hostile answers.
// Deterministic: the same options give the same documents.

#include "support/tls_server.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct CollectionFixtureOptions {
    int releases = 250;
    std::string username = "crate.digger_77";
    // First release id; the others follow in steps of 7.
    long long first_id = 1000003;
    // Tracklist entries of a release: this many plus (its index modulo 9).
    int fewest_entries = 4;

    bool rate_limit_headers = true;     // X-Discogs-Ratelimit* on every answer
    int rate_limit = 60;                // their X-Discogs-Ratelimit
    std::set<std::string> rate_limited_once;  // answered 429 the first time they are asked for
    std::set<std::string> rate_limited_always;
    std::optional<int> retry_after;     // Retry-After of those 429 answers
    std::set<std::string> failing;      // answered 500
    // From the n-th release request on (0-based, counting every release request), 401.
    std::optional<int> unauthorized_from;

    // Hostile answers.
    bool lying_page_count = false;      // page 2 announces one page more than page 1
    std::set<std::string> without_tracks;  // documents with only headings
    std::set<std::string> huge_title;      // documents whose title is 1 MB long
    std::set<std::string> other_id;        // documents carrying another release's id
    std::string listed_twice;              // this release is listed once more on the last page
    bool id_not_a_number = false;          // one more listing row whose id is a text of letters
};

class DiscogsCollectionFixture {
public:
    explicit DiscogsCollectionFixture(CollectionFixtureOptions options = {});

    // Answers /oauth/identity, the folders, the listing and /releases/<id> on `server`.
    void install(TlsServer& server);

    const CollectionFixtureOptions& options() const { return options_; }
    // Every generated release id, in listing order.
    const std::vector<std::string>& release_ids() const { return ids_; }
    // The document served for `id` (hostile knobs applied).
    nlohmann::ordered_json release(const std::string& id) const;
    // The listing page `page` (1-based) as served.
    nlohmann::ordered_json page(int page) const;
    int pages() const;
    // How many times /releases/<id> was asked for.
    int requests_for(const std::string& id) const;

    // A generated release document on its own (for store tests).
    static nlohmann::ordered_json make_release(long long id, int index, int fewest_entries = 4);

private:
    std::vector<nlohmann::ordered_json> listing_rows() const;
    void answer(httplib::Response& response, int status, const std::string& body) const;

    CollectionFixtureOptions options_;
    std::vector<std::string> ids_;
    std::map<std::string, int> index_of_;

    struct Counters {
        std::mutex mutex;
        std::map<std::string, int> per_release;
        int release_requests = 0;
        int api_requests = 0;
    };
    std::shared_ptr<Counters> counters_ = std::make_shared<Counters>();
};
