// The shared HTTPS client against real TLS servers on loopback.

#include "net/https_client.h"
#include "net/url.h"
#include "support/tls_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

const std::string HOST = "files.example.com";
const std::string OTHER = "other.example.net";

// Follows redirects on the same host only.
class SameHostRule : public RedirectRule {
public:
    // Hosts are compared after parsing, so the port plays no part: another port on the same host
    // still passes. The target must be https, and an address that does not parse on either side is
    // refused.
    bool allows(const std::string& from, const std::string& to) const override
    {
        const auto a = parse_url(from);
        const auto b = parse_url(to);
        return a && b && b->scheme == "https" && a->host == b->host;
    }
    std::string refusal_reason() const override { return "Refused by test rule"; }
};

class HttpsClientTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, and both servers take the CA in their
    // constructors, so it has to stay first.
    TestCa ca;
    TlsServer server{ca, {HOST}};
    TlsServer other{ca, {OTHER}};

    // The limits are small enough for a test to cross them quickly. Several tests count on these
    // exact numbers: the 1000-byte cap, the three redirects and the message text.
    HttpsPolicy policy()
    {
        HttpsPolicy p;
        p.connect_timeout = 2s;
        p.read_timeout = 2s;
        p.max_body_bytes = 1000;
        p.body_too_large_message = "Too big";
        p.headers = {{"User-Agent", "TestAgent/1"}};
        p.redirects = std::make_shared<SameHostRule>();
        p.max_redirects = 3;
        return p;
    }
    // Both names are mapped to loopback ports, so the tests can use ordinary https addresses
    // without a port. The second server is reachable too: a redirect followed by mistake would
    // show up in its connection count instead of failing for want of a route.
    HttpsClient client(HttpsPolicy p)
    {
        return HttpsClient(test_transport(ca, {{HOST + ":443", server.address()}, {OTHER + ":443", other.address()}}),
                           std::move(p));
    }
    std::string url(const std::string& path) const { return "https://" + HOST + path; }
};

}  // namespace

TEST_F(HttpsClientTest, SendsOnlyThePolicyHeadersAndReturnsTheBody)
{
    server.respond("/doc", 200, "hello");
    const HttpsResponse response = client(policy()).get(url("/doc?x=1"), {{"X-Extra", "yes"}});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "hello");
    EXPECT_EQ(response.url, url("/doc?x=1"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/doc?x=1");
    // The whole multimap is compared, so an additional header or a repeated one fails the test
    // just as a missing one does.
    std::multimap<std::string, std::string> expected = {
        {"Host", HOST}, {"User-Agent", "TestAgent/1"}, {"X-Extra", "yes"}};
    EXPECT_EQ(requests[0].headers, expected);  // no Accept: */* of curl's own
}

TEST_F(HttpsClientTest, ErrorStatusesBecomeHttpFailuresWithCodeAndReason)
{
    server.respond("/missing", 404, "{}");
    server.respond("/broken", 503, "down");
    struct Case {
        const char* path;
        int status;
        const char* text;
    } cases[] = {
        {"/missing", 404, "HTTP Error 404: Not Found"},
        {"/broken", 503, "HTTP Error 503: Service Unavailable"},
        {"/nothing-here", 404, "HTTP Error 404: Not Found"},
    };
    const HttpsClient c = client(policy());
    // No handler is registered for /nothing-here, so its 404 is the server's own answer; it must
    // give the same failure as a registered one.
    for (const auto& tc : cases) {
        const RequestFailure f = failure_of([&] { c.get(url(tc.path)); });
        EXPECT_EQ(f.kind(), RequestFailure::Kind::HttpStatus) << tc.path;
        EXPECT_EQ(f.status(), tc.status) << tc.path;
        EXPECT_STREQ(f.what(), tc.text) << tc.path;
    }
}

TEST_F(HttpsClientTest, BodyCapHoldsForSizedAndChunkedBodies)
{
    // The provider runs repeatedly after the handler has returned, so the running count lives in a
    // shared_ptr held by the lambda. A total of 1001 goes out as 300, 300, 300 and 101 bytes, and
    // the next call ends the body.
    auto chunked = [this](const std::string& path, size_t total) {
        server.on_get(path, [total](const httplib::Request&, httplib::Response& response) {
            auto sent = std::make_shared<size_t>(0);
            response.set_chunked_content_provider("application/octet-stream",
                                                  [total, sent](size_t, httplib::DataSink& sink) {
                                                      if (*sent >= total) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      const size_t n = std::min<size_t>(300, total - *sent);
                                                      const std::string piece(n, 'c');
                                                      *sent += n;
                                                      return sink.write(piece.data(), piece.size());
                                                  });
        });
    };
    // The sizes straddle the cap of 1000: a body of exactly that length is accepted and one more
    // byte is refused. The chunked pair repeats this where no length is announced beforehand, so
    // the client has to count what arrives.
    server.respond("/exact", 200, std::string(1000, 'a'));
    server.respond("/over", 200, std::string(1001, 'a'));
    server.respond("/huge", 200, std::string(4 * 1024 * 1024, 'a'));
    chunked("/chunked-exact", 1000);
    chunked("/chunked-over", 1001);

    const HttpsClient c = client(policy());
    EXPECT_EQ(c.get(url("/exact")).body.size(), 1000u);
    EXPECT_EQ(c.get(url("/chunked-exact")).body, std::string(1000, 'c'));
    // Going over the cap is a Value failure with the policy's own message; the caller does not get
    // a shortened body.
    for (const char* path : {"/over", "/chunked-over", "/huge"}) {
        const RequestFailure f = failure_of([&] { c.get(url(path)); });
        EXPECT_EQ(f.kind(), RequestFailure::Kind::Value) << path;
        EXPECT_STREQ(f.what(), "Too big") << path;
    }
}

TEST_F(HttpsClientTest, RedirectsAreResolvedJudgedAndBounded)
{
    server.respond("/final", 200, "arrived");
    // The relative target replaces the last path segment, so /relative leads to /final, and the
    // response reports that final address.
    server.redirect("/relative", 302, "final");
    server.redirect("/absolute", 307, "https://" + HOST + "/final");
    server.redirect("/away", 301, "https://" + OTHER + "/final");
    server.redirect("/loop", 302, "/loop");
    server.redirect("/garbage", 302, "https://bad host/");
    other.respond("/final", 200, "should not arrive");

    const HttpsClient c = client(policy());
    const HttpsResponse relative = c.get(url("/relative"));
    EXPECT_EQ(relative.body, "arrived");
    EXPECT_EQ(relative.url, url("/final"));
    EXPECT_EQ(c.get(url("/absolute")).body, "arrived");
    // The followed request carries the same headers.
    EXPECT_EQ(server.requests().back().header("User-Agent"), "TestAgent/1");

    // A refused redirect is reported as an HTTP status failure whose reason is the rule's text.
    // The space in the second target's host keeps it from parsing, so the rule turns it down as
    // well.
    for (const char* path : {"/away", "/garbage"}) {
        const RequestFailure f = failure_of([&] { c.get(url(path)); });
        EXPECT_EQ(f.kind(), RequestFailure::Kind::HttpStatus) << path;
        EXPECT_EQ(f.reason(), "Refused by test rule") << path;
    }
    // The refusal has to come before any connection is opened, not merely before the request is
    // sent.
    EXPECT_EQ(other.connection_count(), 0);

    // Earlier requests in this test are already in the count, so only the difference belongs to
    // the loop.
    const size_t before = server.request_count();
    const RequestFailure loop = failure_of([&] { c.get(url("/loop")); });
    EXPECT_STREQ(loop.what(), "HTTP Error 302: Too many redirects");
    EXPECT_EQ(server.request_count() - before, 4u);  // the first request and three followed

    // Without a rule no redirect is followed.
    HttpsPolicy none = policy();
    none.redirects = nullptr;
    // With no rule to supply a reason, the failure carries the ordinary phrase for 302.
    const RequestFailure unfollowed = failure_of([&] { client(none).get(url("/relative")); });
    EXPECT_STREQ(unfollowed.what(), "HTTP Error 302: Found");
}

TEST_F(HttpsClientTest, ReadTimeOutIsPerReadNotForTheWholeBody)
{
    // Ten pieces 200 ms apart: 1.8 s in all, more than the 1.5 s allowed between reads,
    // while each gap stays far below it (a busy machine only makes the whole longer).
    server.on_get("/slow", [](const httplib::Request&, httplib::Response& response) {
        // The first piece goes out at once and the other nine each wait 200 ms, which makes the
        // 1.8 s; the eleventh call ends the body.
        auto step = std::make_shared<int>(0);
        response.set_chunked_content_provider("text/plain", [step](size_t, httplib::DataSink& sink) {
            if (*step == 10) {
                sink.done();
                return true;
            }
            if ((*step)++ > 0)
                std::this_thread::sleep_for(200ms);
            return sink.write("x", 1);
        });
    });
    server.stall("/stalled");
    HttpsPolicy p = policy();
    p.read_timeout = 1500ms;
    const HttpsClient c = client(p);
    const auto slow_started = std::chrono::steady_clock::now();
    EXPECT_EQ(c.get(url("/slow")).body, "xxxxxxxxxx");
    // Confirms that the transfer really outlasted the read time-out; otherwise the successful read
    // above would prove nothing.
    EXPECT_GT(std::chrono::steady_clock::now() - slow_started, p.read_timeout);

    // A server that never answers ends in a time-out, not a hang.
    const RequestFailure f = failure_of([&] { c.get(url("/stalled")); });
    EXPECT_EQ(f.kind(), RequestFailure::Kind::Timeout) << f.what();
}

TEST_F(HttpsClientTest, AnErrorStatusIsReportedWithoutWaitingForItsBody)
{
    // The head arrives, then the body stalls: the status alone decides, as it does for
    // redirects, so neither ends in a time-out.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    // Builds a handler that sends the head and then holds the body back for up to 100 waits of 20
    // ms, about 2 s. The flag is captured by shared_ptr because the provider reads it on the
    // server's side, after this lambda has returned. An empty location leaves the header out.
    auto head_then_stall = [stop](int status, std::string location) {
        return [stop, status, location](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            if (!location.empty())
                response.set_header("Location", location);
            response.set_chunked_content_provider("text/plain", [stop](size_t, httplib::DataSink& sink) {
                for (int i = 0; i < 100 && !stop->load(); ++i)
                    std::this_thread::sleep_for(20ms);
                sink.done();
                return true;
            });
        };
    };
    server.on_get("/gone", head_then_stall(410, ""));
    server.on_get("/away", head_then_stall(302, "https://" + OTHER + "/x"));
    HttpsPolicy p = policy();
    // Well below the 2 s stall, so a client that waited for the body would fail with Timeout
    // instead of HttpStatus.
    p.read_timeout = 500ms;
    const HttpsClient c = client(p);

    const RequestFailure gone = failure_of([&] { c.get(url("/gone")); });
    const RequestFailure away = failure_of([&] { c.get(url("/away")); });
    // Set only after both requests have finished: it lets the stalled providers end early, and
    // setting it sooner would remove the stall being tested.
    stop->store(true);
    EXPECT_EQ(gone.kind(), RequestFailure::Kind::HttpStatus) << gone.what();
    EXPECT_STREQ(gone.what(), "HTTP Error 410: Gone");
    EXPECT_EQ(away.kind(), RequestFailure::Kind::HttpStatus) << away.what();
    EXPECT_STREQ(away.what(), "HTTP Error 302: Refused by test rule");
}

TEST_F(HttpsClientTest, HeaderValuesCannotCarryLineBreaks)
{
    // Sent as it stands, the CR LF would end the X-Token line and turn the rest into a header of
    // its own. The value is rejected before a connection is opened, as the zero count shows.
    const RequestFailure f = failure_of([&] { client(policy()).get(url("/doc"), {{"X-Token", "a\r\nX-Evil: 1"}}); });
    EXPECT_EQ(f.kind(), RequestFailure::Kind::Value);
    EXPECT_EQ(server.connection_count(), 0);
}

TEST(HttpsClientTransport, UntrustedMismatchedOrUnreachableServersAreTransportFailures)
{
    TestCa trusted;
    TestCa stranger("Stranger CA");
    TlsServer foreign_cert(stranger, {HOST});     // right name, wrong CA
    TlsServer wrong_name(trusted, {"elsewhere.example.org"});  // right CA, wrong name
    // A server is started just to obtain a port and is destroyed at the end of the block, so
    // nothing should be listening there when the client connects.
    int closed_port = 0;
    {
        TlsServer gone(trusted, {HOST});
        closed_port = gone.port();
    }
    HttpsPolicy p;
    p.connect_timeout = 2s;
    p.read_timeout = 2s;
    p.max_body_bytes = 100;
    // All three addresses are reached under the same host name, and the client trusts only the
    // first CA. Wrong issuer, wrong name and no listener must all come out as the same kind of
    // failure, with some text to show.
    for (const std::string& address :
         {foreign_cert.address(), wrong_name.address(), "127.0.0.1:" + std::to_string(closed_port)}) {
        const HttpsClient c(test_transport(trusted, {{HOST + ":443", address}}), p);
        const RequestFailure f = failure_of([&] { c.get("https://" + HOST + "/"); });
        EXPECT_EQ(f.kind(), RequestFailure::Kind::Transport) << address << ": " << f.what();
        EXPECT_NE(std::string(f.what()), "") << address;
    }
    // The certificate is checked during the handshake, so neither server may have seen a request.
    EXPECT_EQ(foreign_cert.request_count(), 0u);
    EXPECT_EQ(wrong_name.request_count(), 0u);
}

TEST(HttpsClientTransport, ServerSilentDuringHandshakeTimesOut)
{
    TestCa ca;
    SilentServer silent;
    HttpsPolicy p;
    // The two time-outs are set far apart to show which one covers the handshake: ending within 5
    // s is possible with the 500 ms connect limit but not with the 10 s read limit.
    p.connect_timeout = 500ms;
    p.read_timeout = 10s;
    p.max_body_bytes = 100;
    const HttpsClient c(test_transport(ca, {{HOST + ":443", silent.address()}}), p);
    const auto started = std::chrono::steady_clock::now();
    const RequestFailure f = failure_of([&] { c.get("https://" + HOST + "/"); });
    EXPECT_EQ(f.kind(), RequestFailure::Kind::Timeout) << f.what();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(Url, PartsComeFromCurlsParser)
{
    // Scheme and host come back in lower case, while user, password and path keep theirs. The
    // query is returned without its question mark and without the fragment.
    const auto parts = parse_url("HTTPS://User:Pw@Img.Example.COM:443/a/b?x=1#f");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(parts->host, "img.example.com");
    EXPECT_EQ(parts->port, 443);
    EXPECT_EQ(parts->user, "User");
    EXPECT_EQ(parts->password, "Pw");
    EXPECT_EQ(parts->path, "/a/b");
    EXPECT_EQ(parts->query, "x=1");

    // A port above 65535 or with a stray letter makes the whole address invalid. A missing port is
    // no error: it stays empty and is not filled in with 443.
    EXPECT_FALSE(parse_url("https://host:99999/"));
    EXPECT_FALSE(parse_url("https://host:44x/"));
    EXPECT_FALSE(parse_url("not a url"));
    EXPECT_FALSE(parse_url("https://host/")->port);

    // The four forms keep less and less of the base: a bare name keeps the directory but drops the
    // old query, a leading slash keeps the host, a double slash keeps only the scheme, and a full
    // address keeps nothing. The last may even leave https, so refusing that is up to the redirect
    // rule.
    EXPECT_EQ(resolve_url("https://h.example/a/b?q", "c"), "https://h.example/a/c");
    EXPECT_EQ(resolve_url("https://h.example/a/b", "/x?y=1"), "https://h.example/x?y=1");
    EXPECT_EQ(resolve_url("https://h.example/a/b", "//o.example/z"), "https://o.example/z");
    EXPECT_EQ(resolve_url("https://h.example/a", "http://o.example/"), "http://o.example/");
}

TEST(Url, FormEncodingKeepsOnlyUnreservedCharacters)
{
    // Pairs keep their order. A space becomes a plus sign, so a literal plus has to become %2B,
    // and the two UTF-8 bytes of the accented letter are escaped one by one. The asterisk is
    // escaped too, unlike the tilde, underscore, dot and hyphen.
    EXPECT_EQ(form_urlencode({{"catno", "SK 032/A"}, {"q", "\xc3\xa9~_.-*+&="}, {"per_page", "50"}}),
              "catno=SK+032%2FA&q=%C3%A9~_.-%2A%2B%26%3D&per_page=50");
    EXPECT_EQ(form_urlencode({}), "");
}

TEST(HttpsClientTransport, AnAbortFlagEndsARequestThatIsStillWaiting)
{
    // Every wait is long (a minute) and held by the test: a stalled answer, a handshake
    // that never comes. The flag, set while the request waits, ends it as Stopped long
    // before any time-out; a flag already set sends nothing at all.
    TestCa ca;
    TlsServer server(ca, {HOST});
    server.stall("/held");
    SilentServer silent;
    HttpsPolicy p;
    p.connect_timeout = 60s;
    p.read_timeout = 60s;
    p.max_body_bytes = 100;
    struct Case {
        const char* name;
        std::string address;
        bool on_transport;  // the client's settings carry the flag, else the request does
        bool set_before;
    };
    const Case cases[] = {
        {"held answer, request flag", server.address(), false, false},
        {"held answer, transport flag", server.address(), true, false},
        {"silent handshake, request flag", silent.address(), false, false},
        {"silent handshake, transport flag", silent.address(), true, false},
        {"set before the request", server.address(), false, true},
    };
    for (const Case& c : cases) {
        auto flag = std::make_shared<std::atomic<bool>>(c.set_before);
        HttpsTransport transport = test_transport(ca, {{HOST + ":443", c.address}});
        if (c.on_transport)
            transport.abort = flag;
        const HttpsClient client(transport, p);
        const std::size_t requests_before = server.request_count();
        std::thread setter([&] {
            // Once the request waits where the case holds it.
            const auto waiting = [&] {
                return c.address == server.address() ? server.request_count() > requests_before : true;
            };
            while (!c.set_before && !waiting())
                std::this_thread::sleep_for(5ms);
            std::this_thread::sleep_for(50ms);
            flag->store(true);
        });
        const auto started = std::chrono::steady_clock::now();
        const AbortFlag request_flag = c.on_transport ? AbortFlag() : flag;
        const RequestFailure f = failure_of([&] { client.get("https://" + HOST + "/held", {}, request_flag); });
        setter.join();
        EXPECT_EQ(f.kind(), RequestFailure::Kind::Stopped) << c.name << ": " << f.what();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << c.name;
        if (c.set_before) {
            EXPECT_EQ(server.request_count(), requests_before) << c.name;
        }
    }
    server.release_stalled();
}
