#pragma once
// The one HTTPS client of the application (libcurl underneath). Each use - the
// Discogs API, cover images, the update manifest and packages - builds its own
// HttpsClient from the shared transport settings and a policy of its own, once,
// and then only reads it; one client may be used from many threads at once.
//
// A request either returns the final 2xx response with its body, or throws
// RequestFailure of one of five kinds. Redirects are never left to curl: each
// target is resolved against the current URL and put to the policy's redirect rule
// before anything is sent to it.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Set by another thread to end a request early (a background job's stop). A request
// sees it within about a second - while connecting, while waiting for an answer and
// between pieces of the body - and fails as Stopped. Null: never set.
using AbortFlag = std::shared_ptr<const std::atomic<bool>>;

// Settings shared by every client of one application run.
struct HttpsTransport {
    // The only certificates trusted: the bundle shipped with the application
    // (or a test's own CA). The system's certificate store is never consulted.
    std::filesystem::path ca_bundle;
    // "host:port" -> "address:port": where connections for a host really go.
    // Used only by tests, so that URLs keep their real host names. Empty in production.
    std::map<std::string, std::string> connect_to;
    // Ends every request of a client built from these settings once set.
    AbortFlag abort;
};

// Decides whether a redirect is followed.
class RedirectRule {
public:
    virtual ~RedirectRule() = default;
    // `from` is the URL just requested, `to` the redirect target already resolved against it.
    virtual bool allows(const std::string& from, const std::string& to) const = 0;
    // The reason phrase of the HTTP failure that ends a refused redirect.
    virtual std::string refusal_reason() const = 0;
};

struct HttpsPolicy {
    std::chrono::milliseconds connect_timeout{20000};  // connecting, TLS handshake included
    std::chrono::milliseconds read_timeout{20000};     // longest wait for any data once connected
    std::size_t max_body_bytes = 0;                    // a longer body is refused
    std::string body_too_large_message = "Response exceeds size limit";
    HttpHeaders headers;                               // sent with every request of this use
    std::shared_ptr<const RedirectRule> redirects;     // none: redirects are not followed
    int max_redirects = 10;
};

class RequestFailure : public std::runtime_error {
public:
    enum class Kind { Value, HttpStatus, Transport, Timeout, Stopped };

    RequestFailure(Kind kind, const std::string& description, int status = 0, std::string reason = {});

    static RequestFailure value(const std::string& description);
    // Description "HTTP Error <status>: <reason>".
    static RequestFailure http(int status, const std::string& reason);
    // The same, keeping the failed response's headers (a 429's Retry-After).
    static RequestFailure http(int status, const std::string& reason, HttpHeaders headers);
    static RequestFailure transport(const std::string& description);
    static RequestFailure timeout(const std::string& description);
    // The request's abort flag was set.
    static RequestFailure stopped();

    Kind kind() const { return kind_; }
    int status() const { return status_; }               // HttpStatus only
    const std::string& reason() const { return reason_; }  // HttpStatus only
    // The failed response's headers, names as received (HttpStatus only; may be empty).
    const HttpHeaders& headers() const { return headers_; }

private:
    Kind kind_;
    int status_;
    std::string reason_;
    HttpHeaders headers_;
};

struct HttpsResponse {
    int status = 0;
    std::string reason;
    std::string url;   // after redirects
    std::string body;  // at most the policy's max_body_bytes
    HttpHeaders headers;  // of the final response, names and values as received (values trimmed)
};

// Receives the body of the final 2xx response in pieces as they arrive. Throwing
// stops the transfer at once; the exception reaches the caller of get_streamed as
// thrown.
using BodySink = std::function<void(std::string_view piece)>;

class HttpsClient {
public:
    HttpsClient(HttpsTransport transport, HttpsPolicy policy);

    // GET `url` with the policy's headers followed by `extra_headers`. `abort` ends this
    // request alone (beside the transport's flag), for a client shared by many jobs.
    HttpsResponse get(const std::string& url, const HttpHeaders& extra_headers = {},
                      const AbortFlag& abort = {}) const;

    // The same request, with the body handed to `sink` instead of being held: the
    // returned response's body stays empty and the policy's max_body_bytes does not
    // apply (the sink sets its own limit). Redirect and error bodies are never read.
    HttpsResponse get_streamed(const std::string& url, const BodySink& sink,
                               const HttpHeaders& extra_headers = {}, const AbortFlag& abort = {}) const;

    const HttpsPolicy& policy() const { return policy_; }

private:
    struct Exchange;
    Exchange perform(const std::string& url, const HttpHeaders& headers, const BodySink* sink,
                     const AbortFlag& abort) const;
    HttpsResponse request(const std::string& url, const HttpHeaders& extra_headers, const BodySink* sink,
                          const AbortFlag& abort) const;

    HttpsTransport transport_;
    HttpsPolicy policy_;
};

// The standard reason phrase of an HTTP status ("Not Found"), empty when unknown.
std::string standard_reason_phrase(int status);
