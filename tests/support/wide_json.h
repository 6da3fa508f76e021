#pragma once
// A hostile JSON document: one object of exactly the given size whose members all have
// different names ({"m0000000": 0, "m0000001": 0, ...}, padded with spaces before the
// closing brace). Shared by the tests and the JSON reader benchmark.

#include <cstddef>
#include <cstdio>
#include <string>

inline std::string wide_json_object(std::size_t bytes)
{
    std::string text = "{";
    char member[32];
    for (std::size_t i = 0;; ++i) {
        const int length = std::snprintf(member, sizeof member, "%s\"m%07zu\": 0", i ? ", " : "", i);
        if (text.size() + static_cast<std::size_t>(length) + 1 > bytes)
            break;
        text.append(member, static_cast<std::size_t>(length));
    }
    text.append(bytes > text.size() + 1 ? bytes - text.size() - 1 : 0, ' ');
    text += '}';
    return text;
}

// The number of members wide_json_object(bytes) holds (up to ten million): the braces
// and each member with its separator take 15 bytes.
inline std::size_t wide_json_members(std::size_t bytes)
{
    return bytes / 15;
}
