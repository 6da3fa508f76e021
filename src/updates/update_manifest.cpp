#include "updates/update_manifest.h"

#include "net/json_reader.h"
#include "net/url.h"
#include "updates/utf8.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr const char* INVALID_VERSION = "Invalid version format";

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// What parse_url does not tell: whether the address carries any user information
// (even an empty "@") or a fragment. Curl drops an empty fragment ("…#") while
// parsing, so a bare "#" counts as none.
struct UrlExtras {
    bool has_user_info = false;
    bool has_fragment = false;
};

// Nothing is returned when curl cannot parse the address, and the caller treats that as a refusal.
// CURLU_NON_SUPPORT_SCHEME keeps curl from failing on schemes it does not know, because the scheme
// is judged elsewhere.
std::optional<UrlExtras> url_extras(const std::string& url)
{
    std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    // Curl answers with an error code for a part the address lacks, so the return code alone tells
    // presence. The text is freed unread, and curl_free accepts the null left by a failed call.
    const auto present = [&](CURLUPart part) {
        char* value = nullptr;
        const CURLUcode rc = curl_url_get(handle.get(), part, &value, 0);
        curl_free(value);
        return rc == CURLUE_OK;
    };
    UrlExtras extras;
    extras.has_user_info = present(CURLUPART_USER) || present(CURLUPART_PASSWORD) || present(CURLUPART_OPTIONS);
    extras.has_fragment = present(CURLUPART_FRAGMENT);
    return extras;
}

// Writes `value` as compact JSON, stopping once `out` holds `enough` bytes. Every
// level of nesting writes a bracket first, so the recursion never goes deeper than
// `enough`, however deeply the document nests.
void append_compact_json(const nlohmann::json& value, std::string& out, std::size_t enough)
{
    const auto scalar = [](const nlohmann::json& v) {
        // The replace handler substitutes invalid UTF-8, where the default one would throw.
        return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    if (value.is_array() || value.is_object()) {
        const bool is_object = value.is_object();
        out += is_object ? '{' : '[';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            // The size is tested before each element, so the output can overshoot `enough` by a
            // scalar or a key. Returning here leaves brackets unclosed: the result is a prefix to
            // be cut, not JSON to be parsed again.
            if (out.size() >= enough)
                return;
            if (!first)
                out += ',';
            first = false;
            if (is_object) {
                out += scalar(nlohmann::json(it.key()));
                out += ':';
            }
            append_compact_json(*it, out, enough);
        }
        out += is_object ? '}' : ']';
    } else {
        out += scalar(value);
    }
}

// An item of a release notes array as text: a string as it is, anything else as
// compact JSON. Only the first `characters` characters are needed.
std::string item_text(const nlohmann::json& item, std::size_t characters)
{
    if (item.is_string())
        return updates_utf8::first_characters(item.get<std::string>(), characters);
    std::string text;
    // For 160 characters this asks for 640 bytes, which hold at least 160 characters even if each
    // takes four bytes.
    append_compact_json(item, text, 4 * characters);  // a character has at most 4 bytes
    return updates_utf8::first_characters(text, characters);
}

}  // namespace

// ---- Versions -------------------------------------------------------------------------

AppVersion parse_app_version(const std::string& text)
{
    AppVersion version{0, 0, 0, 0};
    std::size_t group = 0;
    bool in_group = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            const auto digit = static_cast<std::uint64_t>(c - '0');
            std::uint64_t& value = version[group];
            // Tests for overflow before multiplying. With value 1844674407370955161, digit 5 still
            // fits and gives exactly UINT64_MAX, while digit 6 lowers the limit to
            // 1844674407370955160 and throws.
            if (value > (UINT64_MAX - digit) / 10)
                throw UpdateError(INVALID_VERSION);
            value = value * 10 + digit;
            in_group = true;
        } else if (c == '.' && in_group && group < 3) {
            // A dot counts only after a digit, which refuses ".1" and "1..2". The limit of 3 keeps
            // `group` a valid index into the four-element array.
            ++group;
            in_group = false;
        } else {
            throw UpdateError(INVALID_VERSION);
        }
    }
    // Refuses text that ends without a digit, such as "" or "1.", and a single group such as "7".
    if (!in_group || group < 1)
        throw UpdateError(INVALID_VERSION);
    return version;
}

AppVersion parse_app_version(const nlohmann::json& value)
{
    if (!value.is_string())
        throw UpdateError(INVALID_VERSION);
    return parse_app_version(value.get<std::string>());
}

bool is_newer_version(const std::string& candidate, const std::string& current)
{
    // Arrays compare from the first element on, by number: "1.10" is newer than "1.9". Groups left
    // out are zero, so "1.0" and "1.0.0" are equal and neither is newer.
    return parse_app_version(current) < parse_app_version(candidate);
}

// ---- Addresses ------------------------------------------------------------------------

std::vector<std::string> update_allowed_hosts(const std::string& host)
{
    return {host, "www." + host};
}

std::string update_manifest_url(const std::string& host)
{
    return "https://" + host + "/morvel-updates/version.json";
}

bool is_trusted_update_url(const std::vector<std::string>& allowed_hosts, const std::string& url)
{
    if (updates_utf8::length(url) > UPDATE_URL_MAX_CHARS)
        return false;
    const auto parts = parse_url(url);
    if (!parts || parts->scheme != "https")
        return false;
    bool known_host = false;
    for (const auto& host : allowed_hosts)
        known_host = known_host || (!host.empty() && ascii_lower(host) == parts->host);
    if (!known_host)
        return false;
    if (parts->port && *parts->port != 443)
        return false;
    const auto extras = url_extras(url);
    return extras && !extras->has_user_info && !extras->has_fragment;
}

bool is_trusted_update_url(const std::vector<std::string>& allowed_hosts, const nlohmann::json& url)
{
    return url.is_string() && is_trusted_update_url(allowed_hosts, url.get<std::string>());
}

bool trusted_update_url(const UpdateSite& site, const std::string& url)
{
    return is_trusted_update_url(update_allowed_hosts(site.host), url);
}

UpdateRedirects::UpdateRedirects(std::vector<std::string> allowed_hosts) : allowed_hosts_(std::move(allowed_hosts))
{
}

// The address redirected from plays no part; each target must pass the full rule by itself.
bool UpdateRedirects::allows(const std::string&, const std::string& to) const
{
    return is_trusted_update_url(allowed_hosts_, to);
}

// ---- The manifest ---------------------------------------------------------------------

std::string clean_release_notes(const nlohmann::json& notes)
{
    std::string text;
    if (notes.is_string()) {
        text = notes.get<std::string>();
    } else if (notes.is_array()) {
        const std::size_t count = std::min(notes.size(), RELEASE_NOTES_MAX_ITEMS);
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0)
                text += '\n';
            text += item_text(notes[i], RELEASE_NOTES_ITEM_CHARS);
        }
    }
    // Six items of 160 characters with five line feeds come to 965 at most, so this cut shortens
    // only notes given as a single string.
    return updates_utf8::first_characters(text, RELEASE_NOTES_MAX_CHARS);
}

UpdateManifest parse_update_manifest(const std::vector<std::string>& allowed_hosts, const std::string& body)
{
    if (!updates_utf8::is_valid(body))
        throw UpdateError("Update manifest is not valid UTF-8");
    // The JSON parser would skip a byte-order mark in silence; a manifest must not have one.
    if (body.rfind("\xEF\xBB\xBF", 0) == 0)
        throw UpdateError("Update manifest is not valid JSON: unexpected byte-order mark");

    // The document's values are copied and freed recursively: a 16 KiB body nested
    // thousands deep would take far more stack than the check's thread may have.
    JsonLimits limits;
    limits.max_depth = UPDATE_MAX_JSON_DEPTH;
    nlohmann::json document;
    try {
        document = read_json<nlohmann::json>(body, limits);
    } catch (const JsonLimitError& e) {
        throw UpdateError(std::string("Update manifest is not valid JSON: ") + e.what());
    } catch (const nlohmann::json::exception& e) {
        throw UpdateError(std::string("Update manifest is not valid JSON: ") + e.what());
    }
    if (!document.is_object())
        throw UpdateError("Update manifest is not an object");

    const auto member = [&](const char* name) {
        const auto it = document.find(name);
        return it == document.end() ? nlohmann::json() : *it;
    };

    UpdateManifest manifest;
    const nlohmann::json version = member("version");
    parse_app_version(version);
    manifest.version = version.get<std::string>();

    const nlohmann::json download_url = member("download_url");
    if (!is_trusted_update_url(allowed_hosts, download_url))
        throw UpdateError("Update download link must be on the official website");
    manifest.download_url = download_url.get<std::string>();

    manifest.release_notes = clean_release_notes(member("release_notes"));
    manifest.package_url = member("package_url");
    manifest.sha256 = member("sha256");
    manifest.signature = member("signature");
    return manifest;
}

UpdateManifest fetch_update_manifest(const UpdateSite& site, const std::string& url)
{
    const std::vector<std::string> allowed_hosts = update_allowed_hosts(site.host);
    const std::string address = url.empty() ? update_manifest_url(site.host) : url;
    // An address passed by the caller gets the same check as the default one. The redirect rule
    // set below sees only later hops, so the first address must be checked here.
    if (!is_trusted_update_url(allowed_hosts, address))
        throw UpdateError("Update manifest must use the official HTTPS website");

    HttpsPolicy policy;
    policy.connect_timeout = UPDATE_CHECK_TIMEOUT;
    policy.read_timeout = UPDATE_CHECK_TIMEOUT;
    policy.max_body_bytes = UPDATE_MAX_BYTES;
    policy.body_too_large_message = "Update manifest is too large";
    policy.headers = {{"User-Agent", "MorvelVinylLibrary/" + site.app_version}, {"Accept", "application/json"}};
    policy.redirects = std::make_shared<UpdateRedirects>(allowed_hosts);

    const HttpsClient client(site.transport, std::move(policy));
    HttpsResponse response;
    try {
        response = client.get(address);
    } catch (const RequestFailure& failure) {
        // An oversized body is told from other Value failures by its message, and becomes an
        // UpdateError; everything else passes on as RequestFailure. The text is read through the
        // client because `policy` has been moved from.
        if (failure.kind() == RequestFailure::Kind::Value && client.policy().body_too_large_message == failure.what())
            throw UpdateError(failure.what());
        throw;
    }
    return parse_update_manifest(allowed_hosts, response.body);
}
