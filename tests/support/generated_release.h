#pragma once
// A made-up Discogs release document of any size: `tracks` tracks on sides A, B, C,
// … (eight to a side, a heading before each side), titles of varied length with
// accented and non-Latin letters, durations, and the members the album form and the
// details window read (artists, labels, formats, genres, styles, images, notes).
// With `bytes` the notes are padded until the document takes about that many bytes.
// Shared by the tests and the benchmarks of the album form and the details window.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

namespace generated_release {

// The position of track `i` (from 0): A1 … A8, B1 … Z8, then A9 … and so on.
inline std::string position(int i)
{
    const int side = i / 8;
    return std::string(1, static_cast<char>('A' + side % 26)) + std::to_string(i % 8 + 1 + 8 * (side / 26));
}

// The title of track `i` (from 0).
inline std::string title(int i)
{
    static const char* const words[] = {"Midnight", "Blüte", "Horizon", "Σκιά", "Warehouse", "Őszi", "Echo",
                                        "夜明け", "Dub", "Pulse", "Sirène", "Circuit"};
    std::string t = "Track " + std::to_string(i + 1);
    for (int w = 0; w <= i % 5; ++w)
        t += std::string(" ") + words[(i * 7 + w * 3) % 12];
    if (i % 3 == 0)
        t += " (Extended Mix)";
    return t;
}

inline nlohmann::ordered_json release(int tracks, std::size_t bytes = 0)
{
    using Json = nlohmann::ordered_json;
    Json data;
    data["id"] = 4242001;
    data["title"] = "Generated Album";
    data["artists"] = Json::array({{{"name", "Generated Artist (2)"}, {"id", 1}}});
    data["year"] = 1999;
    data["country"] = "Hungary";
    data["released"] = "1999-05-01";
    data["labels"] = Json::array({{{"name", "Bench Records"}, {"catno", "BR 001"}},
                                  {{"name", "Second Label"}, {"catno", "SL-77"}}});
    data["formats"] = Json::array({{{"name", "Vinyl"}, {"qty", std::to_string(tracks / 16 + 1)},
                                    {"descriptions", Json::array({"LP", "Album", "33 ⅓ RPM"})}}});
    data["genres"] = Json::array({"Electronic", "Jazz"});
    data["styles"] = Json::array({"Deep House", "Techno", "Nu Jazz"});
    Json list = Json::array();
    for (int i = 0; i < tracks; ++i) {
        if (i % 8 == 0)
            list.push_back({{"position", ""}, {"type_", "heading"}, {"title", "Side " + position(i).substr(0, 1)}});
        list.push_back({{"position", position(i)},
                        {"type_", "track"},
                        {"title", title(i)},
                        {"duration", std::to_string(3 + i % 6) + ":" + std::to_string(10 + i % 50)}});
    }
    data["tracklist"] = list;
    Json images = Json::array();
    for (int i = 0; i < 12; ++i) {
        const std::string name = "https://i.discogs.com/generated/" + std::to_string(i) + ".jpg";
        images.push_back({{"type", i == 0 ? "primary" : "secondary"},
                          {"uri", name},
                          {"uri150", name + "?150"},
                          {"width", 600},
                          {"height", 600}});
    }
    data["images"] = images;
    data["notes"] = "Recorded live. ";
    if (bytes > 0) {
        const std::size_t now = data.dump().size();
        std::string notes = data["notes"];
        static const std::string line = "Mastered at the studio, cut by hand; thanks to everyone on the floor.\n";
        while (now + notes.size() < bytes)
            notes += line;
        data["notes"] = notes;
    }
    return data;
}

}  // namespace generated_release
