#pragma once
// Reading members of documents a server sent: any JSON at all may arrive, so a reader
// takes only the shapes it expects and treats anything else as absent.

#include <nlohmann/json.hpp>

namespace discogs_json {

// The member `key` of `object` when `object` is an object holding it and it is not null.
inline const nlohmann::ordered_json* member(const nlohmann::ordered_json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

}  // namespace discogs_json
