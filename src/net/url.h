#pragma once
// URL handling for the HTTPS client and the rules built on it. Every URL is taken
// apart by curl's own URL parser, the same one that decides where a request goes,
// so a rule never judges a different address than the one that is fetched.

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct UrlParts {
    std::string scheme;         // lower case
    std::string host;           // lower case, as parsed
    std::optional<int> port;    // absent when the URL names none
    std::string user;           // empty when absent
    std::string password;       // empty when absent
    std::string path;
    std::string query;          // without "?"; empty when absent
};

// The parts of an absolute URL, or nothing when it cannot be parsed (including a
// port that is not a valid number).
std::optional<UrlParts> parse_url(const std::string& url);

// `reference` (absolute or relative, as in a Location header) resolved against
// `base`; nothing when either cannot be parsed.
std::optional<std::string> resolve_url(const std::string& base, const std::string& reference);

// A query encoded as an HTML form submits it: letters, digits and "_.-~" stay, a
// space becomes "+", every other byte becomes "%XX". Members joined with "&".
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& members);

// `text` without the blanks, tabs and line breaks at either end.
std::string trim_blanks(const std::string& text);

// ASCII lower case.
std::string ascii_lower(std::string text);
