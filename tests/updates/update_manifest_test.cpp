// The update check: versions, the address rule, release notes, and the manifest
// fetched from a real HTTPS server on loopback.

#include "updates/update_manifest.h"
#include "net/json_reader.h"
#include "support/tls_server.h"
#include "update_support.h"

#include <gtest/gtest.h>

#include <memory>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <pthread.h>

namespace {

// Gives the failure as text, so that one comparison checks both type and message. An UpdateError
// yields its bare message, any other exception gets a prefix, and a call that returns normally
// yields "no failure".
std::string manifest_error_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const UpdateError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other failure: ") + e.what();
    }
    return "no failure";
}

}  // namespace

TEST(AppVersion, ParsesTwoToFourGroupsAndComparesAsNumbers)
{
    // Groups that are left out count as 0 and leading zeros are dropped, so "007.10" becomes 7,
    // 10, 0, 0.
    EXPECT_EQ(parse_app_version(nlohmann::json("1.0.2")), (AppVersion{1, 0, 2, 0}));
    EXPECT_EQ(parse_app_version(nlohmann::json("007.10")), (AppVersion{7, 10, 0, 0}));
    EXPECT_EQ(parse_app_version(nlohmann::json("1.2.3.4")), (AppVersion{1, 2, 3, 4}));

    struct Case {
        const char* candidate;
        bool newer;
    };
    for (const Case& c : {Case{"1.0.2", false}, Case{"1.0.2.0", false}, Case{"1.0.1", false}, Case{"0.9.9.9", false},
                          Case{"1.0.3", true}, Case{"1.1", true}, Case{"1.0.2.1", true}, Case{"2.0", true}})
        EXPECT_EQ(is_newer_version(c.candidate, "1.0.2"), c.newer) << c.candidate;
    // Compared as text, "1.0.10" would sort before "1.0.9", since the character 1 comes before 9.
    EXPECT_TRUE(is_newer_version("1.0.10", "1.0.9"));
    EXPECT_FALSE(is_newer_version("1.0.9", "1.0.10"));
}

TEST(AppVersion, RefusesEverythingElse)
{
    // Only JSON text is accepted, so the number 1.5 is refused although it prints like a version.
    // Signs, blanks, empty groups, a fifth group and a group too large for 64 bits are refused as
    // well.
    const nlohmann::json invalid[] = {"1", "1.0.2-beta", "v1.0.3", "1..2", 103, 1.5, nullptr, "", ".1.2", "1.2.",
                                      " 1.2", "1.2 ", "+1.2", "1.-2", "1.2.3.4.5", "1,2", "\xef\xbc\x91.2",
                                      "99999999999999999999.1", nlohmann::json::array({1, 2})};
    for (const auto& value : invalid)
        EXPECT_EQ(manifest_error_of([&] { parse_app_version(value); }), "Invalid version format") << value.dump();
    // The largest group that fits still parses.
    EXPECT_EQ(parse_app_version(nlohmann::json("18446744073709551615.0"))[0], UINT64_MAX);
}

TEST(UpdateUrlRule, AcceptsOnlyHttpsOnTheUpdateHosts)
{
    const auto hosts = update_allowed_hosts(HOST);
    // The list holds the host itself and its www form, and nothing else matches.
    EXPECT_EQ(hosts, (std::vector<std::string>{HOST, WWW}));
    EXPECT_EQ(update_manifest_url(HOST), "https://updates.morvel.test/morvel-updates/version.json");

    // Sized so that scheme, host, slash and tail come to exactly 2048 characters, the longest
    // address accepted. The row with one more "a" is the first length refused.
    const std::string long_tail(2048 - std::string("https://" + HOST + "/").size(), 'a');
    struct Case {
        std::string url;
        bool trusted;
    };
    // The rows change one part of a good address at a time. Scheme and host ignore case and port
    // 443 may be written out, but other ports, user information (even a lone "@") and a fragment
    // with text are refused. The host must match as a whole, so neither a longer name that starts
    // with it nor a path that contains it will do.
    const Case cases[] = {
        {"https://" + HOST + "/download", true},
        {"https://" + WWW + "/download?from=app&v=1.0.3", true},
        {"HTTPS://UPDATES.Morvel.TEST:443/x", true},
        {"https://" + HOST + "/x#", true},  // a bare "#" is no fragment
        {"https://" + HOST + "/" + long_tail, true},
        {"https://" + HOST + "/" + long_tail + "a", false},  // 2049 characters
        {"http://" + HOST + "/download", false},
        {"https://" + OTHER + "/download", false},
        {"https://" + HOST + ".evil.example/x", false},
        {"https://evil.example/" + HOST, false},
        {"https://www.www." + HOST + "/", false},
        {"https://" + HOST + ":8443/download", false},
        {"https://" + HOST + ":99999/download", false},
        {"https://" + HOST + ":abc/download", false},
        {"https://user@" + HOST + "/download", false},
        {"https://user:secret@" + HOST + "/download", false},
        {"https://@" + HOST + "/download", false},
        {"https://" + HOST + "/download#notes", false},
        {"ftp://" + HOST + "/download", false},
        {"//" + HOST + "/download", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_trusted_update_url(hosts, c.url), c.trusted) << c.url;
    // A value that is not text gives false instead of an exception, so callers can pass a manifest
    // field without checking its type.
    EXPECT_FALSE(is_trusted_update_url(hosts, nlohmann::json(42)));
    EXPECT_FALSE(is_trusted_update_url(hosts, nlohmann::json()));
}

TEST(ReleaseNotes, CleanedByCodePoints)
{
    // Ten items of 200 letters go beyond both list limits: only the first six items are kept, and
    // each is cut to 160 characters.
    nlohmann::json ten = nlohmann::json::array();
    for (int i = 0; i < 10; ++i)
        ten.push_back(std::string(200, static_cast<char>('a' + i)));
    // Six items of 160 and five line breaks make 965 characters, under the overall limit of 1000,
    // so only the item limits act here.
    std::string expected;
    for (int i = 0; i < 6; ++i)
        expected += (i ? "\n" : "") + std::string(160, static_cast<char>('a' + i));
    EXPECT_EQ(clean_release_notes(ten), expected);

    std::string accents;
    for (int i = 0; i < 1200; ++i)
        accents += "\xc3\xa9";  // é, two bytes, one character
    // The 1200 letters take 2400 bytes. The result is 2000 bytes, which is 1000 characters, so the
    // limit counts code points. A plain string is also not held to the 160 that applies to list
    // items.
    EXPECT_EQ(clean_release_notes(accents), accents.substr(0, 2000));
    // The four-byte character is the 1000th code point. It is kept whole and "tail" is dropped,
    // giving 1003 bytes.
    EXPECT_EQ(clean_release_notes(std::string(999, 'x') + "\xf0\x9f\x98\x80" + "tail"),
              std::string(999, 'x') + "\xf0\x9f\x98\x80");

    // Items that are not text are written as JSON; the whole is cut to 1000.
    EXPECT_EQ(clean_release_notes(nlohmann::json::parse(R"([1, null, {"a": true}, "x"])")), "1\nnull\n{\"a\":true}\nx");
    nlohmann::json long_items = nlohmann::json::array();
    for (int i = 0; i < 6; ++i)
        long_items.push_back(std::string(300, 'z'));
    EXPECT_EQ(clean_release_notes(long_items).size(), 6 * 160 + 5u);

    // A deeply nested item is written only as far as it is shown.
    std::string deep = "[";
    // Each round opens an array and an object, so the single item nests 16,000 levels deep.
    // Writing it all out before cutting would recurse that far.
    for (int i = 0; i < 8000; ++i)
        deep += "[{\"k\":";
    deep += "0";
    for (int i = 0; i < 8000; ++i)
        deep += "}]";
    deep += "]";
    std::string shown;
    // One repeat is 6 characters, so the loop stops after 27 of them, at 162, and the comparison
    // uses the first 160.
    for (int i = 0; shown.size() < 160; ++i)
        shown += "[{\"k\":";
    EXPECT_EQ(clean_release_notes(nlohmann::json::parse(deep)), shown.substr(0, 160));

    // Notes that are neither text nor a list are dropped without an error, so they cannot make an
    // update check fail.
    for (const auto& other : {nlohmann::json(), nlohmann::json(5), nlohmann::json::object({{"a", "b"}}),
                              nlohmann::json(true)})
        EXPECT_EQ(clean_release_notes(other), "") << other.dump();
}

namespace {

// Runs `call` on a thread with a stack of `bytes`: as little as a secondary thread gets
// on some systems, less than the main thread's by far.
void on_stack_of(std::size_t bytes, std::function<void()> call)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* job) -> void* {
            (*static_cast<std::function<void()>*>(job))();
            return nullptr;
        },
        &call);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(started, 0);
    pthread_join(thread, nullptr);
}

}  // namespace

TEST(ManifestDepth, NestingPastTheLimitIsRefusedWithLittleStack)
{
    // Release notes nested `depth` levels below the manifest's own object.
    const auto nested = [](std::size_t depth) {
        return R"({"version": "1.0.3", "download_url": "https://)" + HOST + R"(/d", "release_notes": )" +
               std::string(depth, '[') + "1" + std::string(depth, ']') + "}";
    };
    const std::string deepest = nested(8100);
    ASSERT_LE(deepest.size(), UPDATE_MAX_BYTES);
    const std::vector<std::string> hosts = update_allowed_hosts(HOST);
    std::string deep_error, within_error, notes;
    on_stack_of(256 * 1024, [&] {
        deep_error = manifest_error_of([&] { parse_update_manifest(hosts, deepest); });
        within_error = manifest_error_of([&] {
            notes = parse_update_manifest(hosts, nested(UPDATE_MAX_JSON_DEPTH - 1)).release_notes;
        });
    });
    EXPECT_EQ(deep_error, "Update manifest is not valid JSON: JSON nesting deeper than 64 levels");
    EXPECT_EQ(within_error, "no failure");
    EXPECT_EQ(notes, std::string(UPDATE_MAX_JSON_DEPTH - 2, '[') + "1" + std::string(UPDATE_MAX_JSON_DEPTH - 2, ']'));
    EXPECT_EQ(manifest_error_of([&] { parse_update_manifest(hosts, nested(UPDATE_MAX_JSON_DEPTH)); }),
              deep_error);
}

// ---- Over HTTPS -----------------------------------------------------------------------------

class ManifestFetch : public ::testing::Test {
protected:
    // The order of these members matters: the servers get their certificates from the authority,
    // and the site needs the addresses of servers that already exist.
    TestCa ca;
    TlsServer server{ca, {HOST, WWW}};
    TlsServer other{ca, {OTHER}};
    // The transport sends each name and port to a loopback server while the addresses keep their
    // real host names, so certificates are checked against those names. OTHER has a server of its
    // own, whose connection count shows whether it was ever contacted.
    UpdateSite site{HOST, "1.0.2",
                    test_transport(ca, {{HOST + ":443", server.address()},
                                        {WWW + ":443", server.address()},
                                        {OTHER + ":443", other.address()}})};
    const std::string manifest_path = "/morvel-updates/version.json";

    // The extra text goes in just before the closing brace, so it has to bring its own leading
    // comma.
    static std::string document(const std::string& extra = {})
    {
        return R"({"version": "1.0.3", "download_url": "https://)" + HOST + R"(/download")" + extra + "}";
    }
    std::string fetch_error(const std::string& body)
    {
        // Replaces whatever the path answered before, which lets a test call this in a loop.
        server.respond(manifest_path, 200, body);
        return manifest_error_of([&] { fetch_update_manifest(site); });
    }
};

TEST_F(ManifestFetch, ReadsAndValidatesTheManifestWithItsHeaders)
{
    // Only version, download address and notes are checked at this stage. The plain http package
    // address and the numeric sha256 do not make the fetch fail, the unknown member is ignored,
    // and the absent signature reads as null.
    server.respond(manifest_path, 200,
                   document(R"(, "release_notes": ["Faster", "Fixes"], "package_url": "http://anything",)"
                            R"( "sha256": 12, "unknown": {"x": 1})"));
    const UpdateManifest manifest = fetch_update_manifest(site);
    EXPECT_EQ(manifest.version, "1.0.3");
    EXPECT_EQ(manifest.download_url, "https://" + HOST + "/download");
    EXPECT_EQ(manifest.release_notes, "Faster\nFixes");
    // Passed on exactly as given, for the installer to judge.
    EXPECT_EQ(manifest.package_url, "http://anything");
    EXPECT_EQ(manifest.sha256, 12);
    EXPECT_TRUE(manifest.signature.is_null());

    const auto requests = server.requests();
    // An ASSERT, because the lines below index the first request and must not run without one.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, manifest_path);
    const std::multimap<std::string, std::string> expected = {
        {"Host", HOST}, {"User-Agent", "MorvelVinylLibrary/1.0.2"}, {"Accept", "application/json"}};
    // The whole header map is compared, so a header added to the request fails the test just as a
    // missing one does. Host carries no port because 443 is the default for HTTPS.
    EXPECT_EQ(requests[0].headers, expected);
}

TEST_F(ManifestFetch, BodyLimitIs16384Bytes)
{
    // The notes string is left open here, so the closing brace that document() appends becomes its
    // first character. The real ending, a quote and a brace, is added below and accounts for the 2
    // taken off the length.
    const std::string base = document(R"(, "release_notes": ")");
    const std::string exact = base + std::string(16384 - base.size() - 2, 'n') + "\"}";
    ASSERT_EQ(exact.size(), 16384u);
    server.respond(manifest_path, 200, exact);
    EXPECT_EQ(fetch_update_manifest(site).release_notes.size(), 1000u);

    // One more "n" than above makes 16385 bytes, the smallest body that is refused.
    const std::string over = base + std::string(16385 - base.size() - 2, 'n') + "\"}";
    EXPECT_EQ(fetch_error(over), "Update manifest is too large");

    // A huge body is not read to its end.
    // The server's thread may still be writing after the fetch has given up, so the
    // count it keeps is shared with it rather than on this stack.
    const auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    // This is 256 MiB, far more than socket buffers can absorb, so a client that stops reading is
    // noticed by the server.
    const std::size_t huge = 256u << 20;
    server.on_get(manifest_path, [sent, huge](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(huge, "application/json",
                                      [sent](size_t offset, size_t length, httplib::DataSink& sink) {
                                          const std::string block(std::min<size_t>(length, 65536), ' ');
                                          // The write fails once the client has closed the
                                          // connection, and returning false then ends the response
                                          // early.
                                          if (!sink.write(block.data(), block.size()))
                                              return false;
                                          *sent = offset + block.size();
                                          return true;
                                      });
    });
    EXPECT_EQ(manifest_error_of([&] { fetch_update_manifest(site); }), "Update manifest is too large");
    // The bound of 64 MiB is loose on purpose. Data already in buffers counts as sent, so the
    // figure can exceed the 16384 bytes the client accepts, but it stays well below the full 256
    // MiB.
    EXPECT_LT(sent->load(), 64u << 20) << "bytes the server managed to send";
}

TEST_F(ManifestFetch, RefusesBodiesThatAreNotAManifest)
{
    struct Case {
        std::string body;
        std::string error;  // empty: any UpdateError text
    };
    // The first rows fail as JSON or as UTF-8 and the later ones parse but break a rule of the
    // manifest. A missing field gives the same message as a bad one, both for the version and for
    // the download address.
    const Case cases[] = {
        {"\xEF\xBB\xBF" + document(), ""},
        {R"({"version": "1.0.3", "download_url": "https://)" + HOST + "/d\", \"release_notes\": \"\xff\xfe\"}", ""},
        {R"({"version": "1.0.3", "release_notes": "\xed\xa0\x80"})", ""},  // an encoded surrogate
        {"not json", ""},
        {"", ""},
        {document() + " trailing", ""},
        {"[" + document() + "]", "Update manifest is not an object"},
        {"\"1.0.3\"", "Update manifest is not an object"},
        {R"({"version": "1.0.3-beta", "download_url": "https://)" + HOST + "/d\"}", "Invalid version format"},
        {R"({"version": 103, "download_url": "https://)" + HOST + "/d\"}", "Invalid version format"},
        {R"({"download_url": "https://)" + HOST + "/d\"}", "Invalid version format"},
        {R"({"version": "1.0.3"})", "Update download link must be on the official website"},
        {R"({"version": "1.0.3", "download_url": "http://)" + HOST + "/d\"}",
         "Update download link must be on the official website"},
        {R"({"version": "1.0.3", "download_url": "https://)" + HOST + ":8443/d\"}",
         "Update download link must be on the official website"},
        {R"({"version": "1.0.3", "download_url": "https://)" + HOST + "/d#frag\"}",
         "Update download link must be on the official website"},
        {R"({"version": "1.0.3", "download_url": "https://me@)" + HOST + "/d\"}",
         "Update download link must be on the official website"},
    };
    for (const auto& c : cases) {
        const std::string error = fetch_error(c.body);
        // Without a fixed text to compare, the row still has to end in an UpdateError with a
        // message. The three conditions rule out a blank message, a normal return and an exception
        // of another type.
        if (c.error.empty()) {
            EXPECT_FALSE(error.empty() || error == "no failure" || error.rfind("other failure", 0) == 0)
                << c.body << " gave " << error;
        } else {
            EXPECT_EQ(error, c.error) << c.body;
        }
    }
    // The same document without the byte-order mark is fine.
    server.respond(manifest_path, 200, document());
    EXPECT_EQ(fetch_update_manifest(site).version, "1.0.3");

    // An object may name at most JSON_MAX_OBJECT_MEMBERS members, repeats included.
    const auto padded = [](std::size_t members) {
        // Counting starts at 2 because document() already holds the version and the download
        // address. For 5 members the loop adds 3, all with the same name, so the limit cannot be a
        // count of distinct names.
        std::string extra;
        for (std::size_t i = 2; i < members; ++i)
            extra += R"(,"":0)";
        return document(extra);
    };
    // Each added member takes 5 bytes. If the padded body went over the size limit, the "too
    // large" error would come first and the member limit would not be tested.
    ASSERT_LE(padded(JSON_MAX_OBJECT_MEMBERS + 1).size(), UPDATE_MAX_BYTES);
    EXPECT_EQ(fetch_error(padded(JSON_MAX_OBJECT_MEMBERS + 1)),
              "Update manifest is not valid JSON: JSON object with more than " +
                  std::to_string(JSON_MAX_OBJECT_MEMBERS) + " members");
    server.respond(manifest_path, 200, padded(JSON_MAX_OBJECT_MEMBERS));
    EXPECT_EQ(fetch_update_manifest(site).version, "1.0.3");
}

TEST_F(ManifestFetch, FollowsOnlyRedirectsToTheUpdateHosts)
{
    // The www name leads to the same server, and the query does not affect which response is
    // chosen, so "/moved.json" answers this request.
    server.redirect(manifest_path, 302, "https://" + WWW + "/moved.json?x=1");
    server.respond("/moved.json", 200, document());
    EXPECT_EQ(fetch_update_manifest(site).version, "1.0.3");

    // Each address breaks one part of the rule for update addresses: the host, the scheme, the
    // port or the fragment. A redirect is held to the same rule as the first address.
    for (const std::string& location : std::vector<std::string>{"https://" + OTHER + "/version.json", "http://" + HOST + "/moved.json",
                                       "https://" + HOST + ":8443/moved.json", "https://" + HOST + "/moved.json#f"}) {
        server.redirect(manifest_path, 301, location);
        const RequestFailure failure = failure_of([&] { fetch_update_manifest(site); });
        // A refused redirect is reported as a RequestFailure that carries the status of the
        // redirect itself, here 301, and not as an UpdateError.
        EXPECT_EQ(failure.kind(), RequestFailure::Kind::HttpStatus) << location;
        EXPECT_EQ(failure.reason(), "Untrusted update redirect") << location;
        EXPECT_EQ(failure.status(), 301);
    }
    // Shows that the target is judged before it is contacted, since the other server saw no
    // connection at all.
    EXPECT_EQ(other.connection_count(), 0);
}

TEST_F(ManifestFetch, NetworkAndAddressFailures)
{
    // An address off the official website is refused before any connection.
    for (const std::string& url : std::vector<std::string>{"http://" + HOST + "/v.json", "https://" + OTHER + "/v.json"})
        EXPECT_EQ(manifest_error_of([&] { fetch_update_manifest(site, url); }),
                  "Update manifest must use the official HTTPS website");
    EXPECT_EQ(server.connection_count(), 0);
    EXPECT_EQ(other.connection_count(), 0);

    // This test has not set a response for the manifest path, so the server answers 404.
    const RequestFailure missing = failure_of([&] { fetch_update_manifest(site); });
    EXPECT_EQ(missing.kind(), RequestFailure::Kind::HttpStatus);
    EXPECT_EQ(missing.status(), 404);

    // A server whose certificate the application's bundle does not trust.
    TestCa stranger("Stranger CA");
    // The certificate names the right host, which leaves its unknown issuer as the only reason to
    // refuse it.
    TlsServer impostor(stranger, {HOST});
    // A copy, so the fixture's site stays as it was. Only the address to connect to changes, and
    // the copy still accepts just the fixture's own authority.
    UpdateSite fooled = site;
    fooled.transport.connect_to = {{HOST + ":443", impostor.address()}};
    // A valid manifest is waiting there, so a client that skipped the certificate check would
    // succeed and the test would fail.
    impostor.respond(manifest_path, 200, document());
    EXPECT_EQ(failure_of([&] { fetch_update_manifest(fooled); }).kind(), RequestFailure::Kind::Transport);
}

TEST_F(ManifestFetch, ASiteThatNeverAnswersEndsInATimeOut)
{
    // Accepts the connection and says nothing: the check gives up on its read time-out
    // rather than waiting for ever.
    SilentServer silent;
    UpdateSite stalled = site;
    stalled.transport.connect_to = {{HOST + ":443", silent.address()}};
    // A time-out has a kind of its own, apart from the Transport kind of the certificate failure
    // above. The test takes as long as the read time-out set in the transport.
    EXPECT_EQ(failure_of([&] { fetch_update_manifest(stalled); }).kind(), RequestFailure::Kind::Timeout);
}
