#pragma once
// Texts joined with a separator, as the release summaries and listings show lists.

#include <string>
#include <string_view>
#include <vector>

// The parts in order with `separator` between each two; "" for no parts.
inline std::string join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}
