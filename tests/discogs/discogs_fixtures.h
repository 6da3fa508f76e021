#pragma once
// What the Discogs tests share: the image hosts the clients accept, and the stored
// Discogs documents under tests/fixtures/discogs.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline const std::vector<std::string> IMAGE_HOSTS = {"i.discogs.com", "img.discogs.com", "api-img.discogs.com"};

// The bytes of tests/fixtures/discogs/<name>; a missing file fails the test.
inline std::string fixture_text(const std::string& name)
{
    std::ifstream in(std::string(MORVEL_TEST_FIXTURES) + "/discogs/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline nlohmann::ordered_json fixture(const std::string& name)
{
    return nlohmann::ordered_json::parse(fixture_text(name));
}
