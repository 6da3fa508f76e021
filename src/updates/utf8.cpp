/*
 * Walks UTF-8 one sequence at a time through a single strict decoder, next(), shared by the four
 * public functions. They differ in what they make of a 0 from it: decode and is_valid give up on
 * the whole text, while first_characters and length step over one byte and count it as a
 * character. Callers keep i below text.size(), because next() reads the lead byte unchecked.
 */
#include "updates/utf8.h"

namespace updates_utf8 {

namespace {

// Length of the sequence starting at text[i] and its code point; 0 when invalid.
std::size_t next(std::string_view text, std::size_t i, char32_t& out)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t size = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        out = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        size = 2;
        value = lead & 0x1F;
        // The smallest value that needs this length, so overlong forms fail below: C0 80 has
        // well-formed bits but yields 0, under 0x80.
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // Has to come before the loop, which reads up to text[i + size - 1] without a check of its
    // own.
    if (i + size > text.size())
        return 0;
    for (std::size_t k = 1; k < size; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (c & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    out = value;
    return size;
}

}  // namespace

std::optional<std::u32string> decode(std::string_view text)
{
    std::u32string out;
    // A code point takes at least one byte, so this is enough for any text.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t size = next(text, i, c);
        if (size == 0)
            return std::nullopt;
        out.push_back(c);
        i += size;
    }
    return out;
}

bool is_valid(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t size = next(text, i, c);
        if (size == 0)
            return false;
        i += size;
    }
    return true;
}

std::string first_characters(const std::string& text, std::size_t count)
{
    std::size_t i = 0;
    for (std::size_t taken = 0; taken < count && i < text.size(); ++taken) {
        char32_t c = 0;
        const std::size_t size = next(text, i, c);
        i += size == 0 ? 1 : size;
    }
    return text.substr(0, i);
}

std::size_t length(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        char32_t c = 0;
        const std::size_t size = next(text, i, c);
        i += size == 0 ? 1 : size;
    }
    return count;
}

}  // namespace updates_utf8
