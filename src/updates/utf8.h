#pragma once
// Strict UTF-8 for the update texts: what counts as a character, and where a text is
// cut. Shortest forms only; surrogates and values above U+10FFFF are refused.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updates_utf8 {

// The code points of `text`, or nothing when it is not valid UTF-8.
std::optional<std::u32string> decode(std::string_view text);

bool is_valid(std::string_view text);

// The first `count` characters of valid UTF-8 `text` (all of it when shorter).
std::string first_characters(const std::string& text, std::size_t count);

// Number of characters of `text`, counting each byte of invalid UTF-8 as one.
std::size_t length(std::string_view text);

}  // namespace updates_utf8
