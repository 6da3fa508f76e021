#pragma once
// The Discogs client: the endpoint allow-list, the request headers and limits, the
// two HTTPS client configurations with their redirect rules, the image URL rule and
// the token shared between the event thread and lookup threads. Widget-free.

#include "net/https_client.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SecretStore;

inline constexpr const char* DISCOGS_USER_AGENT = "MorvelVinylLibrary/5.1 (personal record organizer)";
inline constexpr const char* DISCOGS_ACCEPT = "application/vnd.discogs.v2.discogs+json";
inline constexpr std::size_t DISCOGS_MAX_BYTES = 8388608;  // 8 MiB
inline constexpr std::chrono::milliseconds DISCOGS_TIMEOUT{20000};

inline constexpr const char* COVER_USER_AGENT = "MorvelVinylLibrary/6.3 (personal vinyl organizer)";
inline constexpr std::size_t COVER_MAX_BYTES = 7340032;  // 7 MiB
inline constexpr std::chrono::milliseconds COVER_TIMEOUT{12000};

inline constexpr const char* DISCOGS_KEYCHAIN_SERVICE = "MorvelVinylLibraryDiscogs";
inline constexpr const char* DISCOGS_KEYCHAIN_ACCOUNT = "discogs";

// Failure descriptions of the API request.
inline constexpr const char* DISCOGS_MISSING_TOKEN = "Missing Discogs API token.";
inline constexpr const char* DISCOGS_UNSUPPORTED_ENDPOINT = "Unsupported Discogs API endpoint";
inline constexpr const char* DISCOGS_TOO_LARGE = "Discogs response exceeds size limit";

using DiscogsQuery = std::vector<std::pair<std::string, std::string>>;

// Real Discogs tokens are 40 letters and digits. The limit leaves room for a longer
// form while still telling a token from a pasted page or a log.
inline constexpr std::size_t DISCOGS_TOKEN_MAX_LENGTH = 200;

// Why a text cannot be a Discogs token (it would be refused in, or break, the
// Authorization header).
enum class TokenProblem {
    TooLong,       // longer than DISCOGS_TOKEN_MAX_LENGTH bytes
    BadCharacter,  // anything but printable ASCII: a space, a line break, a control character
};

// The problem of an already trimmed, non-empty token, or nothing when it can be sent.
std::optional<TokenProblem> discogs_token_problem(std::string_view token);
// The user's text for the problem (English; the translation table has its Hungarian form).
const char* discogs_token_problem_text(TokenProblem problem);

// The user's token for this run. The event thread sets it; lookup threads read it
// and may fill it from the keychain or keyring.
class DiscogsToken {
public:
    std::string get() const;
    void set(std::string token);

    // A token found in memory or in the keychain in a form that cannot be sent: drops
    // it from memory and remembers the problem for the next prompt, once per text.
    void refuse(const std::string& token, TokenProblem problem);
    // The problem of a refused token not yet shown to the user; clears it.
    std::optional<TokenProblem> take_refusal();

private:
    mutable std::mutex mutex_;
    std::string value_;
    std::size_t refused_hash_ = 0;  // of the last refused text (the text itself is not kept)
    bool refused_any_ = false;
    std::optional<TokenProblem> refusal_;
};

// "/releases/<decimal digits>", exactly "/database/search", exactly "/oauth/identity",
// "/users/<name>/collection/folders" or "/users/<name>/collection/folders/<digits>/releases",
// where <name> is 1 to 100 of A-Z a-z 0-9 "." "_" "-" and neither "." nor "..".
bool is_allowed_discogs_path(std::string_view path);
// A Discogs user name as the collection paths take it (see above).
bool is_discogs_user_name(std::string_view name);

// The Discogs image URL rule: https, one of `image_hosts` (compared in lower case),
// no port or port 443, no user name or password. Unparsable URLs are refused.
bool is_discogs_image_url(const std::string& url, const std::vector<std::string>& image_hosts);
bool is_discogs_image_url(const nlohmann::ordered_json& url, const std::vector<std::string>& image_hosts);

// API redirects: https to https on the same host, port absent or 443, because the
// followed request carries the Authorization header.
class DiscogsRedirectHandler : public RedirectRule {
public:
    bool allows(const std::string& from, const std::string& to) const override;
    std::string refusal_reason() const override { return "Blocked cross-host redirect"; }
};

// Image redirects: only to Discogs image URLs (the host may change among the image hosts).
class DiscogsImageRedirectHandler : public RedirectRule {
public:
    explicit DiscogsImageRedirectHandler(std::vector<std::string> image_hosts);
    bool allows(const std::string& from, const std::string& to) const override;
    std::string refusal_reason() const override { return "Blocked non-Discogs image redirect"; }

private:
    std::vector<std::string> image_hosts_;
};

struct DiscogsHosts {
    std::string api_host;                  // "api.discogs.com"
    std::vector<std::string> image_hosts;  // the three image hosts
};

// A parsed API answer with the headers of its response (the rate-limit headers).
struct DiscogsAnswer {
    nlohmann::ordered_json json;
    HttpHeaders headers;
};

// The two client configurations, built once at start-up and only read afterwards.
class DiscogsClients {
public:
    DiscogsClients(DiscogsHosts hosts, const HttpsTransport& transport,
                   std::chrono::milliseconds api_timeout = DISCOGS_TIMEOUT,
                   std::chrono::milliseconds image_timeout = COVER_TIMEOUT);

    const DiscogsHosts hosts;
    const HttpsClient DISCOGS_OPENER;        // API requests
    const HttpsClient DISCOGS_IMAGE_OPENER;  // cover downloads

    bool is_discogs_image_url(const std::string& url) const { return ::is_discogs_image_url(url, hosts.image_hosts); }

    // The API request once the token is known; see discogs_request below.
    // `abort` ends the request early (RequestFailure of kind Stopped).
    nlohmann::ordered_json request(const std::string& token, std::string_view path,
                                   const DiscogsQuery& params = {}, const AbortFlag& abort = {}) const;
    // The same request, keeping the response's headers as well.
    DiscogsAnswer request_with_headers(const std::string& token, std::string_view path,
                                const DiscogsQuery& params = {}, const AbortFlag& abort = {}) const;

    // The bytes of a cover image. A URL that is not a Discogs image URL fails at
    // once, without any request.
    std::string fetch_image(const std::string& url, const AbortFlag& abort = {}) const;

    std::string api_base() const { return "https://" + hosts.api_host; }
};

// Everything a lookup thread needs, handed to it by value when it starts.
struct DiscogsSession {
    std::shared_ptr<DiscogsToken> token;
    std::shared_ptr<SecretStore> keychain;  // the macOS keychain or the system keyring; may be null
    bool macos = false;                     // keychain texts and behaviour of macOS
    std::shared_ptr<const DiscogsClients> clients;
    // Set: every request of this session ends once it is (a background job's stop).
    AbortFlag abort;
};

// The in-memory token; when empty and a keychain exists, the keychain's item (which
// then becomes the in-memory token). Empty means there is no token. A token in a form
// that cannot be sent counts as none and is refused (DiscogsToken::refuse). Blocking.
std::string read_discogs_token(const DiscogsSession& session);

// GET one allowed API path with the user's token; the parsed JSON of the response.
// Throws RequestFailure. Blocking: worker threads only.
nlohmann::ordered_json discogs_request(const DiscogsSession& session, std::string_view path,
                                       const DiscogsQuery& params = {});

// discogs_request with the response's headers. An HTTP failure carries the failed
// response's headers (RequestFailure::headers()).
DiscogsAnswer discogs_request_with_headers(const DiscogsSession& session, std::string_view path,
                                           const DiscogsQuery& params = {});

// Parses a response body or a stored release copy as JSON (read_json), refusing
// documents nested deeper than any release is (they would exhaust the stack when
// written back out) and objects with more members than JSON_MAX_OBJECT_MEMBERS.
// Throws a value RequestFailure carrying the reason.
nlohmann::ordered_json parse_discogs_json(const std::string& body);
