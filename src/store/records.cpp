#include "store/records.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace records {

std::string fold_name(const QString& name)
{
    std::string out = name.toStdString();
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
}

std::string key_of(const Member& member)
{
    if (member.release_id)
        return "r:" + std::to_string(*member.release_id);
    if (member.album.isEmpty())
        return "t:" + std::to_string(member.track_id);
    const std::string artist = fold_name(member.artist);
    return "a:" + std::to_string(artist.size()) + ":" + artist + fold_name(member.album);
}

std::vector<Group> group(const std::vector<Member>& members)
{
    std::map<std::string, std::vector<std::int64_t>> by_key;
    for (const Member& member : members)
        by_key[key_of(member)].push_back(member.track_id);
    std::vector<Group> out;
    out.reserve(by_key.size());
    for (auto& [key, ids] : by_key) {
        std::sort(ids.begin(), ids.end());
        out.push_back({key, std::move(ids)});
    }
    std::sort(out.begin(), out.end(),
              [](const Group& a, const Group& b) { return a.track_ids.front() < b.track_ids.front(); });
    return out;
}

namespace {

std::optional<std::int64_t> whole_number(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<ParsedKey> parse(const std::string& key)
{
    if (key.size() < 2 || key[1] != ':')
        return std::nullopt;
    const std::string_view rest = std::string_view(key).substr(2);
    ParsedKey parsed;
    switch (key[0]) {
    case 'r':
    case 't': {
        const auto id = whole_number(rest);
        if (!id)
            return std::nullopt;
        parsed.kind = key[0] == 'r' ? ParsedKey::Release : ParsedKey::Single;
        parsed.id = *id;
        return parsed;
    }
    case 'a': {
        const auto colon = rest.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        const auto length = whole_number(rest.substr(0, colon));
        const std::string_view names = rest.substr(colon + 1);
        if (!length || *length < 0 || static_cast<std::uint64_t>(*length) > names.size())
            return std::nullopt;
        parsed.kind = ParsedKey::ArtistAlbum;
        parsed.artist = std::string(names.substr(0, static_cast<std::size_t>(*length)));
        parsed.album = std::string(names.substr(static_cast<std::size_t>(*length)));
        if (parsed.album.empty())
            return std::nullopt;  // an empty album makes a single of its own
        return parsed;
    }
    default: return std::nullopt;
    }
}

}  // namespace records
