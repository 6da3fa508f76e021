#pragma once
// Real HTTPS for tests: a certificate authority made at test time, in-process
// cpp-httplib servers on 127.0.0.1 presenting certificates it signed for real host
// names, and the transport settings that make the client trust only that CA and
// reach the servers through the connect-to map (URLs keep their host and port 443).

#include "net/https_client.h"
#include "support/temp_dir.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

// A certificate authority generated for one test. Its certificate file is the only
// thing the client trusts.
class TestCa {
public:
    explicit TestCa(const std::string& name = "Morvel Test CA");
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    const std::filesystem::path& cert_file() const { return cert_file_; }

    // A fresh key and a certificate for `dns_names`, signed by this CA. Owned by the caller.
    struct Leaf {
        X509* cert = nullptr;
        EVP_PKEY* key = nullptr;
    };
    Leaf issue(const std::vector<std::string>& dns_names) const;

private:
    TempDir dir_;
    std::filesystem::path cert_file_;
    X509* cert_ = nullptr;
    EVP_PKEY* key_ = nullptr;
};

struct RecordedRequest {
    std::string method;
    std::string target;                      // path and query exactly as sent
    std::string path;
    std::multimap<std::string, std::string> headers;  // as sent; the server's own bookkeeping left out
    std::string header(const std::string& name) const;  // first value, case-insensitive; empty when absent
    bool has_header(const std::string& name) const;
};

class TlsServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Serves `host_names` with a certificate signed by `ca`.
    TlsServer(const TestCa& ca, const std::vector<std::string>& host_names);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:<port>", the value for a connect-to entry.
    std::string address() const;

    // Answers GET requests for exactly `path` (without query); anything else is 404.
    void on_get(const std::string& path, Handler handler);
    // Convenience: a fixed status, body and content type.
    void respond(const std::string& path, int status, std::string body,
                 std::string content_type = "application/json");
    // Answers `path` with a redirect to `location`.
    void redirect(const std::string& path, int status, std::string location);
    // Holds requests for `path` until release_stalled() (or the server's end), then
    // answers them with the path's handler, or with 204 and no body when it has none:
    // a test observes what a request in flight looks like, and decides when it ends.
    void stall(const std::string& path);
    // Releases every request held so far; a path stalled again later is held again.
    void release_stalled();

    std::vector<RecordedRequest> requests() const;
    size_t request_count() const;
    // TLS handshakes begun, whether or not a request followed.
    int connection_count() const { return connections_->load(); }

private:
    void dispatch(const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    std::shared_ptr<std::atomic<int>> connections_ = std::make_shared<std::atomic<int>>(0);

    mutable std::mutex mutex_;
    std::map<std::string, Handler> handlers_;
    std::vector<RecordedRequest> requests_;
    std::condition_variable stall_cv_;
    std::set<std::string> stalled_;
};

// A TCP listener on 127.0.0.1 that accepts connections and never says anything:
// a server that hangs during the TLS handshake.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }
    std::string address() const;

private:
    int fd_ = -1;
    int port_ = 0;
};

// Transport settings trusting only `ca` and sending `routes` ("host:port" ->
// "127.0.0.1:<port>") to local servers.
HttpsTransport test_transport(const TestCa& ca, std::map<std::string, std::string> routes);

// The failure a request ends with; a test failure when it succeeds instead.
RequestFailure failure_of(const std::function<void()>& call);
