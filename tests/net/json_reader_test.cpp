// The JSON reader: the same values and errors as nlohmann's own parser, in linear time,
// with a limit on the members of one object and an optional limit on nesting.

#include "net/json_reader.h"
#include "support/wide_json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

std::string fixture(const char* name)
{
    std::ifstream in(std::string(MORVEL_TEST_FIXTURES) + "/discogs/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "{"k0": 0, "k1": 0, ...}" with `count` members named by `name(i)`.
template <class Name>
std::string object_of(std::size_t count, Name name)
{
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i)
        text += (i ? ", \"" : "\"") + name(i) + "\": " + std::to_string(i);
    return text + "}";
}

std::string numbered(std::size_t i)
{
    return "k" + std::to_string(i);
}

std::string limit_error(const std::function<void()>& read)
{
    try {
        read();
    } catch (const JsonLimitError& e) {
        return e.what();
    }
    return "no limit error";
}

// nlohmann's message for text that is not JSON (a parse error, or out of range for a
// number too large).
std::string json_error(const std::function<void()>& read)
{
    try {
        read();
    } catch (const nlohmann::json::exception& e) {
        return e.what();
    }
    return "no JSON error";
}

const std::string TOO_MANY = "JSON object with more than " + std::to_string(JSON_MAX_OBJECT_MEMBERS) + " members";

}  // namespace

TEST(JsonReader, BuildsWhatNlohmannBuildsAndFailsAsItFails)
{
    const std::string documents[] = {
        R"({"b": 1, "a": [true, false, null], "c": {"z": "x", "y": {}}, "d": []})",
        R"({"a": 1, "b": 2, "a": {"x": 3}, "c": 4, "b": 5})",  // repeats: first place, last value
        R"([-0.0, 1.5e300, -9223372036854775808, 18446744073709551615, 0, "\u00e9\ud83d\ude00\n\"", ""])",
        "\xEF\xBB\xBF {\"bom\": 1}",
        "  \"text\"  ",
        "42",
        "null",
        "[[[[{}]]]]",
        fixture("release_249504.json"),
    };
    for (const auto& text : documents) {
        SCOPED_TRACE(text.substr(0, 80));
        const OrderedJson ordered = read_json<OrderedJson>(text);
        EXPECT_EQ(ordered, OrderedJson::parse(text));
        EXPECT_EQ(ordered.dump(), OrderedJson::parse(text).dump());  // same member order
        EXPECT_EQ(read_json<Json>(text), Json::parse(text));
    }

    const std::string broken[] = {"", "{", "[1,]", R"({"a" 1})", "1 2", "{\"a\": \"\xff\"}", "[1e99999]", "nul"};
    for (const auto& text : broken) {
        SCOPED_TRACE(text);
        const std::string expected = json_error([&] { const Json parsed = Json::parse(text); });
        EXPECT_NE(expected, "no JSON error");
        EXPECT_EQ(json_error([&] { (void)read_json<OrderedJson>(text); }), expected);
        EXPECT_EQ(json_error([&] { (void)read_json<Json>(text); }), expected);
    }
}

TEST(JsonReader, LimitsTheMembersOfEachObjectButNotTheItemsOfArrays)
{
    const std::size_t limit = JSON_MAX_OBJECT_MEMBERS;
    const std::string at_limit = object_of(limit, numbered);
    const OrderedJson full = read_json<OrderedJson>(at_limit);
    ASSERT_EQ(full.size(), limit);
    EXPECT_EQ(full.begin().key(), "k0");
    EXPECT_EQ(full.back(), limit - 1);

    struct Case {
        const char* what;
        std::string text;
    };
    const Case refused[] = {
        {"one member too many", object_of(limit + 1, numbered)},
        {"one name repeated", object_of(limit + 1, [](std::size_t) { return std::string("same"); })},
        {"inside a list", "[1, {\"a\": " + object_of(limit + 1, numbered) + "}]"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(limit_error([&] { (void)read_json<OrderedJson>(c.text); }), TOO_MANY);
        EXPECT_EQ(limit_error([&] { (void)read_json<Json>(c.text); }), TOO_MANY);
    }

    // The limit is per object: many full objects, a long list, a tracklist of 1000 entries.
    std::string many = "[";
    for (int i = 0; i < 40; ++i)
        many += (i ? ", " : "") + at_limit;
    EXPECT_EQ(read_json<OrderedJson>(many + "]").size(), 40u);
    std::string items = "[0";
    for (int i = 1; i < 200000; ++i)
        items += ",0";
    EXPECT_EQ(read_json<OrderedJson>(items + "]").size(), 200000u);
    std::string tracklist = R"({"id": 1, "tracklist": [)";
    for (int i = 0; i < 1000; ++i)
        tracklist += (i ? ", " : "") + std::string(R"({"type_": "track", "position": "A)") + std::to_string(i) +
                     R"(", "title": "T", "duration": "1:00"})";
    EXPECT_EQ(read_json<OrderedJson>(tracklist + "]}")["tracklist"].size(), 1000u);

    JsonLimits two;
    two.max_object_members = 2;
    EXPECT_EQ(read_json<OrderedJson>(R"({"a": {"b": 1, "c": 2}, "d": 3})", two).size(), 2u);
    EXPECT_EQ(limit_error([&] { (void)read_json<OrderedJson>(R"({"a": 1, "a": 2, "a": 3})", two); }),
              "JSON object with more than 2 members");
}

TEST(JsonReader, LimitsNestingOnlyWhenAsked)
{
    const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    EXPECT_TRUE(read_json<Json>(nested(100000)).is_array());
    JsonLimits limits;
    limits.max_depth = 512;
    EXPECT_TRUE(read_json<OrderedJson>(nested(512), limits).is_array());
    EXPECT_EQ(limit_error([&] { (void)read_json<OrderedJson>(nested(513), limits); }),
              "JSON nesting deeper than 512 levels");
    EXPECT_EQ(limit_error([&] { (void)read_json<OrderedJson>("{\"a\": " + nested(512) + "}", limits); }),
              "JSON nesting deeper than 512 levels");
}

// Eight megabytes, the largest Discogs answer, of one object with over half a million
// members: comparing each new name with every earlier one took minutes for this.
TEST(JsonReader, WideObjectOfEightMegabytesIsReadInLinearTime)
{
    const std::size_t size = 8u << 20;
    const std::string text = wide_json_object(size);
    ASSERT_EQ(text.size(), size);
    EXPECT_EQ(limit_error([&] { (void)read_json<OrderedJson>(text); }), TOO_MANY);

    // Without the limit it is still read, in order, none lost.
    JsonLimits unlimited;
    unlimited.max_object_members = std::numeric_limits<std::size_t>::max();
    const OrderedJson wide = read_json<OrderedJson>(text, unlimited);
    ASSERT_EQ(wide.size(), wide_json_members(size));
    EXPECT_EQ(wide.begin().key(), "m0000000");
    EXPECT_EQ((--wide.end()).key(), "m0559239");
    EXPECT_EQ(read_json<Json>(text, unlimited).size(), wide_json_members(size));
}
