/*
 * Splits and resolves URLs through libcurl's URL API and does the plain text work around them:
 * form encoding, lower-casing and trimming. parse_url and resolve_url each create a CURLU handle
 * of their own, which UrlHandle frees on every return path, so calls share no state. Input that
 * curl rejects comes back as an empty optional, which callers have to check.
 */
#include "net/url.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

// Parses with any scheme allowed, so that rules can see and refuse "http" or "ftp".
constexpr unsigned int PARSE_FLAGS = CURLU_NON_SUPPORT_SCHEME;

// Copies the string curl allocated and frees curl's buffer, so callers hold ordinary strings. A
// part the URL lacks and a failed read both give nothing.
std::optional<std::string> get_part(CURLU* handle, CURLUPart part)
{
    char* value = nullptr;
    if (curl_url_get(handle, part, &value, 0) != CURLUE_OK || !value)
        return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

}  // namespace

std::string ascii_lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::optional<UrlParts> parse_url(const std::string& url)
{
    UrlHandle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), PARSE_FLAGS) != CURLUE_OK)
        return std::nullopt;

    UrlParts parts;
    auto scheme = get_part(handle.get(), CURLUPART_SCHEME);
    auto host = get_part(handle.get(), CURLUPART_HOST);
    if (!scheme || !host)
        return std::nullopt;
    parts.scheme = ascii_lower(*scheme);
    parts.host = ascii_lower(*host);

    char* port = nullptr;
    // Not read through get_part, because a missing port is fine while any other error rejects the
    // URL. With flags 0 the scheme's default is not filled in: ":443" gives 443, but an https URL
    // without a port leaves it empty.
    const CURLUcode port_rc = curl_url_get(handle.get(), CURLUPART_PORT, &port, 0);
    if (port_rc == CURLUE_OK && port) {
        const std::string text(port);
        curl_free(port);
        // curl has already refused anything that is not a number in 0..65535.
        try {
            parts.port = std::stoi(text);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    } else if (port_rc != CURLUE_NO_PORT) {
        return std::nullopt;
    }

    parts.user = get_part(handle.get(), CURLUPART_USER).value_or("");
    parts.password = get_part(handle.get(), CURLUPART_PASSWORD).value_or("");
    parts.path = get_part(handle.get(), CURLUPART_PATH).value_or("/");
    parts.query = get_part(handle.get(), CURLUPART_QUERY).value_or("");
    return parts;
}

std::optional<std::string> resolve_url(const std::string& base, const std::string& reference)
{
    UrlHandle handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, base.c_str(), PARSE_FLAGS) != CURLUE_OK)
        return std::nullopt;
    // Setting a URL on a handle that already holds one resolves it as a reference.
    if (curl_url_set(handle.get(), CURLUPART_URL, reference.c_str(), PARSE_FLAGS) != CURLUE_OK)
        return std::nullopt;
    // With the base path "/c/d", the reference "../x" gives "/x" on the same host.
    return get_part(handle.get(), CURLUPART_URL);
}

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& members)
{
    static const char HEX[] = "0123456789ABCDEF";
    auto encode = [](const std::string& text, std::string& out) {
        for (const unsigned char c : text) {
            const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'
                              || c == '.' || c == '-' || c == '~';
            if (keep) {
                out += static_cast<char>(c);
            } else if (c == ' ') {
                out += '+';
            } else {
                // The byte 0xC3 becomes "%C3": its high half, 12, picks 'C' and its low half picks
                // '3'. Reading bytes as unsigned keeps both indexes within 0 to 15.
                out += '%';
                out += HEX[c >> 4];
                out += HEX[c & 0x0F];
            }
        }
    };
    std::string out;
    for (const auto& [name, value] : members) {
        // Each member writes at least its "=", so out is empty only before the first one.
        if (!out.empty())
            out += '&';
        encode(name, out);
        out += '=';
        encode(value, out);
    }
    return out;
}

std::string trim_blanks(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of blanks only ends here, since substr throws for a start at npos.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}
