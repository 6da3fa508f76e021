#pragma once
// The one JSON reader of the program: API answers, stored release copies, the update
// manifest and the preferences file all pass through it. It builds the same value
// nlohmann's own parser would (member order kept for ordered_json, a repeated member
// name keeping its first place and its last value), but in time linear in the text:
// every member name is looked up in an index of its object instead of being compared
// with each earlier name, and no object may name more than a few thousand members.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string_view>

// Far more members than any object the program reads holds (a release has a few dozen
// per object; long lists such as a tracklist are arrays, which have no limit). A
// repeated member name counts again.
inline constexpr std::size_t JSON_MAX_OBJECT_MEMBERS = 3000;

struct JsonLimits {
    std::size_t max_object_members = JSON_MAX_OBJECT_MEMBERS;
    // Arrays and objects open at once; unlimited unless a caller needs a bound.
    std::size_t max_depth = std::numeric_limits<std::size_t>::max();
};

// A document that is JSON but exceeds one of the limits.
class JsonLimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value of `text`, which must be one JSON document (UTF-8, optionally after a
// byte-order mark, as nlohmann reads it). Text that is not JSON throws nlohmann's own
// parse error with its usual message; a document past a limit throws JsonLimitError.
template <class Json>
Json read_json(std::string_view text, const JsonLimits& limits = {});

extern template nlohmann::json read_json<nlohmann::json>(std::string_view, const JsonLimits&);
extern template nlohmann::ordered_json read_json<nlohmann::ordered_json>(std::string_view, const JsonLimits&);
