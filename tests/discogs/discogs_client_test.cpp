// The Discogs API and image clients against real TLS servers that answer for the
// real host names, reached through the connect-to map.

#include "discogs/discogs_client.h"
#include "discogs/fake_secret_store.h"
#include "net/json_reader.h"
#include "support/tls_server.h"
#include "support/wide_json.h"
#include "discogs/discogs_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

class DiscogsClientTest : public ::testing::Test {
protected:
    TestCa ca;
    TlsServer api{ca, {"api.discogs.com"}};
    // Every other host, and the API host on other ports: nothing may ever reach it.
    TlsServer elsewhere{ca, {"evil.example.com", "www.discogs.com", "api.discogs.com"}};
    TlsServer images{ca, IMAGE_HOSTS};

    std::map<std::string, std::string> routes()
    {
        return {{"api.discogs.com:443", api.address()},
                {"api.discogs.com:8443", elsewhere.address()},
                {"api.discogs.com:80", elsewhere.address()},
                {"evil.example.com:443", elsewhere.address()},
                {"www.discogs.com:443", elsewhere.address()},
                {"i.discogs.com:443", images.address()},
                {"img.discogs.com:443", images.address()},
                {"api-img.discogs.com:443", images.address()}};
    }

    DiscogsSession session(const std::string& token = "abc123", std::chrono::milliseconds timeout = 5s)
    {
        DiscogsSession s;
        s.token = std::make_shared<DiscogsToken>();
        s.token->set(token);
        s.clients = std::make_shared<DiscogsClients>(DiscogsHosts{"api.discogs.com", IMAGE_HOSTS},
                                                     test_transport(ca, routes()), timeout, timeout);
        return s;
    }

    int all_connections() const
    {
        return api.connection_count() + elsewhere.connection_count() + images.connection_count();
    }
};

}  // namespace

TEST_F(DiscogsClientTest, OnlyTheTwoEndpointsAreRequestedAndRefusalsStayOffline)
{
    const DiscogsSession s = session();
    for (const char* path : {"/releases/", "/releases/12a", "/releases/-1", "/releases/1/", "/releases/1?x=1",
                             "/releases/1\n", "/releases/\xef\xbc\x91", "/releases", "releases/1", "/artists/1",
                             "/database/search/", "/database/searchx", "/DATABASE/SEARCH", "", "/",
                             "/releases/1/../../users/me"}) {
        const RequestFailure f = failure_of([&] { discogs_request(s, path); });
        EXPECT_EQ(f.kind(), RequestFailure::Kind::Value) << path;
        EXPECT_STREQ(f.what(), "Unsupported Discogs API endpoint") << path;
    }
    EXPECT_EQ(all_connections(), 0);

    api.respond("/releases/249504", 200, R"({"id": 249504})");
    api.respond("/database/search", 200, R"({"results": []})");
    EXPECT_EQ(discogs_request(s, "/releases/249504")["id"], 249504);
    EXPECT_TRUE(discogs_request(s, "/database/search", {{"catno", "PB 41447"}, {"type", "release"}})["results"]
                    .is_array());
    const auto requests = api.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/releases/249504");
    EXPECT_EQ(requests[1].target, "/database/search?catno=PB+41447&type=release");
}

TEST_F(DiscogsClientTest, WithoutATokenNothingIsSent)
{
    const DiscogsSession s = session("");
    for (const char* path : {"/releases/1", "/not/allowed"}) {
        const RequestFailure f = failure_of([&] { discogs_request(s, path); });
        EXPECT_EQ(f.kind(), RequestFailure::Kind::Value);
        EXPECT_STREQ(f.what(), "Missing Discogs API token.") << path;
    }
    EXPECT_EQ(all_connections(), 0);
}

TEST_F(DiscogsClientTest, SendsExactlyTheThreeHeadersAndTheEncodedQuery)
{
    api.respond("/releases/1", 200, fixture_text("release_1.json"));
    api.respond("/database/search", 200, fixture_text("search_3.json"));
    const DiscogsSession s = session();

    const Json release = discogs_request(s, "/releases/1");
    EXPECT_EQ(release["title"], "Stockholm");
    EXPECT_EQ(release.begin().key(), "id");  // members keep the order received
    const Json search = discogs_request(
        s, "/database/search",
        {{"catno", "SK 032/é"}, {"type", "release"}, {"format", "Vinyl"}, {"per_page", "50"}});
    EXPECT_FALSE(search["results"].empty());

    const auto requests = api.requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::multimap<std::string, std::string> expected = {
        {"Host", "api.discogs.com"},
        {"User-Agent", "MorvelVinylLibrary/5.1 (personal record organizer)"},
        {"Authorization", "Discogs token=abc123"},
        {"Accept", "application/vnd.discogs.v2.discogs+json"}};
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.headers, expected);
    }
    EXPECT_EQ(requests[1].target, "/database/search?catno=SK+032%2F%C3%A9&type=release&format=Vinyl&per_page=50");
}

TEST_F(DiscogsClientTest, BodyOfEightMebibytesIsParsedAndOneByteMoreRefused)
{
    auto padded = [](size_t total) {
        const std::string head = R"({"pad": ")";
        const std::string tail = R"("})";
        return head + std::string(total - head.size() - tail.size(), 'a') + tail;
    };
    api.respond("/releases/1", 200, padded(8388608));
    api.respond("/releases/2", 200, padded(8388609));
    const DiscogsSession s = session();
    EXPECT_EQ(discogs_request(s, "/releases/1")["pad"].get_ref<const std::string&>().size(), 8388608u - 11);
    const RequestFailure f = failure_of([&] { discogs_request(s, "/releases/2"); });
    EXPECT_EQ(f.kind(), RequestFailure::Kind::Value);
    EXPECT_STREQ(f.what(), "Discogs response exceeds size limit");
}

TEST_F(DiscogsClientTest, BadAnswersBecomeValueOrHttpFailures)
{
    api.respond("/releases/1", 200, "<html>maintenance</html>", "text/html");
    api.respond("/releases/2", 404, R"({"message": "Release not found."})");
    api.respond("/releases/3", 200, std::string(100000, '[') + std::string(100000, ']'));
    api.respond("/releases/4", 200, "{\"title\": \"\xff\xfe\"}");
    api.respond("/releases/5", 429, R"({"message": "You are making requests too quickly."})");
    const DiscogsSession s = session();

    const RequestFailure html = failure_of([&] { discogs_request(s, "/releases/1"); });
    EXPECT_EQ(html.kind(), RequestFailure::Kind::Value);
    EXPECT_NE(std::string(html.what()).find("parse error"), std::string::npos) << html.what();

    const RequestFailure missing = failure_of([&] { discogs_request(s, "/releases/2"); });
    EXPECT_EQ(missing.kind(), RequestFailure::Kind::HttpStatus);
    EXPECT_EQ(missing.status(), 404);
    EXPECT_STREQ(missing.what(), "HTTP Error 404: Not Found");

    const RequestFailure busy = failure_of([&] { discogs_request(s, "/releases/5"); });
    EXPECT_STREQ(busy.what(), "HTTP Error 429: Too Many Requests");

    // Too deeply nested to write back out, and not UTF-8: refused, not crashed on.
    for (const char* path : {"/releases/3", "/releases/4"})
        EXPECT_EQ(failure_of([&] { discogs_request(s, path); }).kind(), RequestFailure::Kind::Value) << path;
}

// A server that answers with one object of half a million members, as large as an
// answer may be, is refused at once rather than read for minutes.
TEST_F(DiscogsClientTest, AnswerOfOneEndlesslyWideObjectIsRefused)
{
    api.respond("/releases/1", 200, wide_json_object(DISCOGS_MAX_BYTES));
    api.respond("/releases/2", 200, "[" + wide_json_object(DISCOGS_MAX_BYTES - 2) + "]");
    const DiscogsSession s = session();
    for (const char* path : {"/releases/1", "/releases/2"}) {
        const RequestFailure f = failure_of([&] { discogs_request(s, path); });
        EXPECT_EQ(f.kind(), RequestFailure::Kind::Value) << path;
        EXPECT_EQ(std::string(f.what()),
                  "JSON object with more than " + std::to_string(JSON_MAX_OBJECT_MEMBERS) + " members");
    }
}

TEST_F(DiscogsClientTest, RedirectsStayOnTheApiHostOverHttps)
{
    api.respond("/releases/11", 200, R"({"id": 11})");
    struct Case {
        const char* path;
        int status;
        std::string location;
    };
    const Case followed[] = {
        {"/releases/10", 302, "/releases/11"},
        {"/releases/20", 301, "https://api.discogs.com:443/releases/11"},
        {"/releases/21", 308, "https://API.Discogs.com/releases/11"},
        {"/releases/22", 303, "//api.discogs.com/releases/11"},
    };
    const Case refused[] = {
        {"/releases/30", 302, "https://evil.example.com/releases/11"},
        {"/releases/31", 303, "http://api.discogs.com/releases/11"},
        {"/releases/32", 307, "https://api.discogs.com:8443/releases/11"},
        {"/releases/33", 301, "https://www.discogs.com/release/11"},
        {"/releases/34", 308, "//evil.example.com/releases/11"},
    };
    for (const auto& c : followed)
        api.redirect(c.path, c.status, c.location);
    for (const auto& c : refused)
        api.redirect(c.path, c.status, c.location);
    elsewhere.respond("/releases/11", 200, R"({"id": 666})");
    elsewhere.respond("/release/11", 200, R"({"id": 666})");
    const DiscogsSession s = session();

    for (const auto& c : followed) {
        EXPECT_EQ(discogs_request(s, c.path)["id"], 11) << c.location;
        // The followed request carries the token again: only the API host ever sees it.
        const auto last = api.requests().back();
        EXPECT_EQ(last.target, "/releases/11");
        EXPECT_EQ(last.header("Authorization"), "Discogs token=abc123");
    }
    for (const auto& c : refused) {
        const RequestFailure f = failure_of([&] { discogs_request(s, c.path); });
        EXPECT_EQ(f.kind(), RequestFailure::Kind::HttpStatus) << c.location;
        EXPECT_EQ(f.status(), c.status) << c.location;
        EXPECT_EQ(f.what(), "HTTP Error " + std::to_string(c.status) + ": Blocked cross-host redirect");
    }
    EXPECT_EQ(elsewhere.connection_count(), 0);
    EXPECT_EQ(elsewhere.request_count(), 0u);
}

TEST_F(DiscogsClientTest, StalledServerTimesOutAndUntrustedCertificateIsATransportFailure)
{
    api.stall("/releases/1");
    const RequestFailure stalled = failure_of([&] { discogs_request(session("abc123", 1s), "/releases/1"); });
    EXPECT_EQ(stalled.kind(), RequestFailure::Kind::Timeout) << stalled.what();

    TestCa impostor("Impostor CA");
    TlsServer fake_api(impostor, {"api.discogs.com"});
    DiscogsSession s = session();
    auto paths = routes();
    paths["api.discogs.com:443"] = fake_api.address();
    s.clients = std::make_shared<DiscogsClients>(DiscogsHosts{"api.discogs.com", IMAGE_HOSTS},
                                                 test_transport(ca, paths));
    const RequestFailure untrusted = failure_of([&] { discogs_request(s, "/releases/1"); });
    EXPECT_EQ(untrusted.kind(), RequestFailure::Kind::Transport) << untrusted.what();
    EXPECT_EQ(fake_api.request_count(), 0u);
}

TEST_F(DiscogsClientTest, ImageClientSendsItsOwnAgentAndStaysOnImageHosts)
{
    images.respond("/a.jpg", 200, "JPEG", "image/jpeg");
    images.redirect("/moved.jpg", 302, "https://img.discogs.com/a.jpg");
    images.redirect("/away.jpg", 301, "https://evil.example.com/a.jpg");
    images.respond("/exact.jpg", 200, std::string(7340032, 'j'), "image/jpeg");
    images.respond("/over.jpg", 200, std::string(7340033, 'j'), "image/jpeg");
    elsewhere.respond("/a.jpg", 200, "NOT DISCOGS");
    const DiscogsSession s = session();
    const DiscogsClients& clients = *s.clients;

    EXPECT_EQ(clients.fetch_image("https://i.discogs.com/a.jpg"), "JPEG");
    EXPECT_EQ(clients.fetch_image("https://i.discogs.com/moved.jpg"), "JPEG");
    const auto requests = images.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].header("Host"), "img.discogs.com");
    const std::multimap<std::string, std::string> expected = {
        {"Host", "i.discogs.com"}, {"User-Agent", "MorvelVinylLibrary/6.3 (personal vinyl organizer)"}};
    EXPECT_EQ(requests[0].headers, expected);

    const RequestFailure away = failure_of([&] { clients.fetch_image("https://i.discogs.com/away.jpg"); });
    EXPECT_STREQ(away.what(), "HTTP Error 301: Blocked non-Discogs image redirect");
    const RequestFailure foreign = failure_of([&] { clients.fetch_image("https://evil.example.com/a.jpg"); });
    EXPECT_EQ(foreign.kind(), RequestFailure::Kind::Value);
    EXPECT_EQ(elsewhere.connection_count(), 0);

    EXPECT_EQ(clients.fetch_image("https://api-img.discogs.com/exact.jpg").size(), 7340032u);
    EXPECT_EQ(failure_of([&] { clients.fetch_image("https://api-img.discogs.com/over.jpg"); }).kind(),
              RequestFailure::Kind::Value);
}

TEST_F(DiscogsClientTest, KeychainFillsTheTokenAndMissesAreNotRemembered)
{
    auto keychain = std::make_shared<FakeSecretStore>();
    DiscogsSession s = session("");
    s.keychain = keychain;

    EXPECT_EQ(read_discogs_token(s), "");
    EXPECT_EQ(read_discogs_token(s), "");
    EXPECT_EQ(keychain->lookups, 2);  // every call asks again while there is no item

    keychain->items[{"MorvelVinylLibraryDiscogs", "someone"}] = "  from-keychain\n";
    api.respond("/releases/1", 200, "{}");
    discogs_request(s, "/releases/1");
    EXPECT_EQ(api.requests().at(0).header("Authorization"), "Discogs token=from-keychain");
    EXPECT_EQ(s.token->get(), "from-keychain");
    EXPECT_EQ(read_discogs_token(s), "from-keychain");
    EXPECT_EQ(keychain->lookups, 3);  // found once, then held in memory
}

TEST(DiscogsImageUrl, AcceptsOnlyHttpsOnTheThreeImageHosts)
{
    struct Case {
        const char* url;
        bool accepted;
    } cases[] = {
        {"https://i.discogs.com/abc/rs:fit/g:sm/q:90/h:600/w:600/czM6Ly9.jpeg", true},
        {"https://img.discogs.com/x.jpg", true},
        {"https://api-img.discogs.com/x.jpg", true},
        {"https://I.DISCOGS.COM/x.jpg", true},
        {"HTTPS://i.discogs.com/x.jpg", true},
        {"https://i.discogs.com:443/x.jpg", true},
        {"https://i.discogs.com/x.jpg?size=large#top", true},
        {"http://i.discogs.com/x.jpg", false},
        {"https://i.discogs.com:8443/x.jpg", false},
        {"https://i.discogs.com:80/x.jpg", false},
        {"https://user@i.discogs.com/x.jpg", false},
        {"https://:secret@i.discogs.com/x.jpg", false},
        {"https://user:secret@i.discogs.com/x.jpg", false},
        {"https://www.discogs.com/x.jpg", false},
        {"https://i.discogs.com.evil.example/x.jpg", false},
        {"https://evil.example/i.discogs.com/x.jpg", false},
        {"https://i.discogs.com:44x/x.jpg", false},
        {"https://i.discogs.com:99999/x.jpg", false},
        {"//i.discogs.com/x.jpg", false},
        {"i.discogs.com/x.jpg", false},
        {"ftp://i.discogs.com/x.jpg", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_discogs_image_url(std::string(c.url), IMAGE_HOSTS), c.accepted) << c.url;

    // Only texts are URLs.
    EXPECT_TRUE(is_discogs_image_url(Json("https://i.discogs.com/x.jpg"), IMAGE_HOSTS));
    for (const Json& other : {Json(nullptr), Json(443), Json::array({"https://i.discogs.com/x.jpg"}), Json::object()})
        EXPECT_FALSE(is_discogs_image_url(other, IMAGE_HOSTS)) << other.dump();
}
