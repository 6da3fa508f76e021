#include "discogs/discogs_client.h"

#include "net/json_reader.h"
#include "net/url.h"
#include "platform/secret_store.h"

#include <functional>
#include <utility>

namespace {

constexpr int MAX_JSON_DEPTH = 512;

std::string trim_whitespace(const std::string& text)
{
    const char* const space = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    // The text holds at least one other character here, so the search from the end cannot fail.
    // For " ab\n" the first is at 1 and the last at 2, which gives 2 - 1 + 1 = 2 characters.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// `timeout` limits connecting and reading separately; it is not a limit on the whole request. The
// token stays out of these standing headers because it can change while the client lives on.
HttpsPolicy api_policy(std::chrono::milliseconds timeout)
{
    HttpsPolicy policy;
    policy.connect_timeout = timeout;
    policy.read_timeout = timeout;
    policy.max_body_bytes = DISCOGS_MAX_BYTES;
    policy.body_too_large_message = DISCOGS_TOO_LARGE;
    policy.headers = {{"User-Agent", DISCOGS_USER_AGENT}};  // Authorization and Accept follow per request
    policy.redirects = std::make_shared<DiscogsRedirectHandler>();
    return policy;
}

HttpsPolicy image_policy(std::chrono::milliseconds timeout, const std::vector<std::string>& image_hosts)
{
    HttpsPolicy policy;
    policy.connect_timeout = timeout;
    policy.read_timeout = timeout;
    policy.max_body_bytes = COVER_MAX_BYTES;
    policy.body_too_large_message = "Cover image exceeds size limit";
    policy.headers = {{"User-Agent", COVER_USER_AGENT}};
    // The handler keeps its own copy of the hosts, so it does not depend on how long the argument
    // lives.
    policy.redirects = std::make_shared<DiscogsImageRedirectHandler>(image_hosts);
    return policy;
}

}  // namespace

// ---- Token --------------------------------------------------------------------

std::string DiscogsToken::get() const
{
    // The copy is made under the lock; handing out a reference would let another thread change the
    // text while it is being read.
    std::lock_guard lock(mutex_);
    return value_;
}

void DiscogsToken::set(std::string token)
{
    std::lock_guard lock(mutex_);
    value_ = std::move(token);
}

void DiscogsToken::refuse(const std::string& token, TokenProblem problem)
{
    const std::size_t hash = std::hash<std::string>{}(token);
    std::lock_guard lock(mutex_);
    if (value_ == token)
        value_.clear();
    // The same stored text found again is not reported again.
    if (refused_any_ && refused_hash_ == hash)
        return;
    refused_any_ = true;
    refused_hash_ = hash;
    refusal_ = problem;
}

std::optional<TokenProblem> DiscogsToken::take_refusal()
{
    std::lock_guard lock(mutex_);
    return std::exchange(refusal_, std::nullopt);
}

std::optional<TokenProblem> discogs_token_problem(std::string_view token)
{
    if (token.size() > DISCOGS_TOKEN_MAX_LENGTH)
        return TokenProblem::TooLong;
    for (const char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7E)  // printable ASCII only: no space, control or non-ASCII byte
            return TokenProblem::BadCharacter;
    }
    return std::nullopt;
}

const char* discogs_token_problem_text(TokenProblem problem)
{
    switch (problem) {
    case TokenProblem::TooLong: return "The token is longer than any Discogs token (more than 200 characters).";
    case TokenProblem::BadCharacter:
        return "The token holds a space, a line break or another character that no Discogs token has.";
    }
    return "";
}

// ---- Rules ----------------------------------------------------------------------

namespace {

bool all_decimal_digits(std::string_view text)
{
    // Without this test the loop would accept an empty ID, and "/releases/" would pass the
    // allow-list.
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool starts_with(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

}  // namespace

// The name becomes one path segment. "/" and "%" are outside the permitted characters, so a name
// can neither add a segment nor hide one in an escape, and "." and ".." are refused because URL
// handling treats them as directory steps.
bool is_discogs_user_name(std::string_view name)
{
    if (name.empty() || name.size() > 100 || name == "." || name == "..")
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.'
                        || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// The path is matched as a whole and without a query: "/releases/12?x=1" fails at the "?".
// Parameters therefore have to travel separately, as request_with_headers takes them.
bool is_allowed_discogs_path(std::string_view path)
{
    if (path == "/database/search" || path == "/oauth/identity")
        return true;
    constexpr std::string_view releases = "/releases/";
    if (starts_with(path, releases))
        return all_decimal_digits(path.substr(releases.size()));

    // "/users/<name>/collection/folders" and ".../folders/<digits>/releases"
    constexpr std::string_view users = "/users/";
    if (!starts_with(path, users))
        return false;
    std::string_view rest = path.substr(users.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos || !is_discogs_user_name(rest.substr(0, slash)))
        return false;
    // Keeps the leading slash, so that the fixed part after the name is compared from its own
    // slash on.
    rest = rest.substr(slash);
    constexpr std::string_view folders = "/collection/folders";
    if (!starts_with(rest, folders))
        return false;
    rest = rest.substr(folders.size());
    if (rest.empty())
        return true;
    constexpr std::string_view releases_tail = "/releases";
    // The size test requires at least one character between the first slash and the tail, and
    // keeps the subtraction below from wrapping. "/0/releases" has 11 characters and the tail 9,
    // so 11 - 1 - 9 = 1 character, "0", is checked as digits; "//releases" has 10 and is refused.
    if (rest.size() <= 1 + releases_tail.size() || rest[0] != '/'
        || rest.substr(rest.size() - releases_tail.size()) != releases_tail)
        return false;
    return all_decimal_digits(rest.substr(1, rest.size() - 1 - releases_tail.size()));
}

bool is_discogs_image_url(const std::string& url, const std::vector<std::string>& image_hosts)
{
    const auto parts = parse_url(url);
    if (!parts || parts->scheme != "https")
        return false;
    bool known_host = false;
    // Hosts are compared whole, so a subdomain of a listed host does not match. An empty list
    // refuses every URL.
    for (const auto& host : image_hosts)
        known_host = known_host || ascii_lower(host) == parts->host;
    if (!known_host)
        return false;
    if (parts->port && *parts->port != 443)
        return false;
    return parts->user.empty() && parts->password.empty();
}

bool is_discogs_image_url(const nlohmann::ordered_json& url, const std::vector<std::string>& image_hosts)
{
    // The type is tested first because get<std::string>() throws on any other JSON type; a null or
    // a number simply gives false.
    return url.is_string() && is_discogs_image_url(url.get<std::string>(), image_hosts);
}

bool DiscogsRedirectHandler::allows(const std::string& from, const std::string& to) const
{
    const auto source = parse_url(from);
    const auto target = parse_url(to);
    if (!source || !target)
        return false;
    return source->scheme == "https" && target->scheme == "https" && source->host == target->host
           && (!target->port || *target->port == 443);
}

DiscogsImageRedirectHandler::DiscogsImageRedirectHandler(std::vector<std::string> image_hosts)
    : image_hosts_(std::move(image_hosts))
{
}

// The address redirected from plays no part: each target must meet the same rule as a first URL.
bool DiscogsImageRedirectHandler::allows(const std::string&, const std::string& to) const
{
    return is_discogs_image_url(to, image_hosts_);
}

// ---- Clients ------------------------------------------------------------------------

DiscogsClients::DiscogsClients(DiscogsHosts discogs_hosts, const HttpsTransport& transport,
                               std::chrono::milliseconds api_timeout, std::chrono::milliseconds image_timeout)
    : hosts(std::move(discogs_hosts)),
      DISCOGS_OPENER(transport, api_policy(api_timeout)),
      DISCOGS_IMAGE_OPENER(transport, image_policy(image_timeout, hosts.image_hosts))
{
}

// Exceeded limits and malformed JSON both leave as value failures, so callers handle one exception
// type and the original reason survives as its text.
nlohmann::ordered_json parse_discogs_json(const std::string& body)
{
    JsonLimits limits;
    limits.max_depth = MAX_JSON_DEPTH;
    try {
        return read_json<nlohmann::ordered_json>(body, limits);
    } catch (const JsonLimitError& e) {
        throw RequestFailure::value(e.what());
    } catch (const nlohmann::ordered_json::exception& e) {
        throw RequestFailure::value(e.what());
    }
}

nlohmann::ordered_json DiscogsClients::request(const std::string& token, std::string_view path,
                                               const DiscogsQuery& params, const AbortFlag& abort) const
{
    return request_with_headers(token, path, params, abort).json;
}

DiscogsAnswer DiscogsClients::request_with_headers(const std::string& token, std::string_view path,
                                                   const DiscogsQuery& params, const AbortFlag& abort) const
{
    // Neither check touches the network.
    if (token.empty())
        throw RequestFailure::value(DISCOGS_MISSING_TOKEN);
    if (const auto problem = discogs_token_problem(token))
        throw RequestFailure::value(discogs_token_problem_text(*problem));
    if (!is_allowed_discogs_path(path))
        throw RequestFailure::value(DISCOGS_UNSUPPORTED_ENDPOINT);

    std::string url = api_base() + std::string(path);
    if (!params.empty())
        url += "?" + form_urlencode(params);

    HttpsResponse response = DISCOGS_OPENER.get(url, {{"Authorization", "Discogs token=" + token},
                                                      {"Accept", DISCOGS_ACCEPT}},
                                                abort);
    DiscogsAnswer answer;
    answer.json = parse_discogs_json(response.body);
    answer.headers = std::move(response.headers);
    return answer;
}

std::string DiscogsClients::fetch_image(const std::string& url, const AbortFlag& abort) const
{
    if (!is_discogs_image_url(url))
        throw RequestFailure::value("Not a Discogs image URL");
    return DISCOGS_IMAGE_OPENER.get(url, {}, abort).body;
}

// ---- Session ------------------------------------------------------------------------

std::string read_discogs_token(const DiscogsSession& session)
{
    std::string token = session.token->get();
    if (!token.empty()) {
        const auto problem = discogs_token_problem(token);
        if (!problem)
            return token;
        session.token->refuse(token, *problem);
        token.clear();
    }
    if (!session.keychain)
        return token;
    // Nothing remembers a failed lookup: every call asks the keychain again.
    if (const auto stored = session.keychain->find(DISCOGS_KEYCHAIN_SERVICE)) {
        std::string found = trim_whitespace(*stored);
        if (const auto problem = found.empty() ? std::nullopt : discogs_token_problem(found)) {
            session.token->refuse(found, *problem);
            return token;
        }
        token = std::move(found);
        session.token->set(token);
    }
    return token;
}

nlohmann::ordered_json discogs_request(const DiscogsSession& session, std::string_view path,
                                       const DiscogsQuery& params)
{
    return session.clients->request(read_discogs_token(session), path, params, session.abort);
}

DiscogsAnswer discogs_request_with_headers(const DiscogsSession& session, std::string_view path,
                                           const DiscogsQuery& params)
{
    return session.clients->request_with_headers(read_discogs_token(session), path, params, session.abort);
}
