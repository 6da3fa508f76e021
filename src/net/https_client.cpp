#include "net/https_client.h"

#include "net/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>

using Clock = std::chrono::steady_clock;

// ---- Failures ---------------------------------------------------------------

RequestFailure::RequestFailure(Kind kind, const std::string& description, int status, std::string reason)
    : std::runtime_error(description), kind_(kind), status_(status), reason_(std::move(reason))
{
}

RequestFailure RequestFailure::value(const std::string& description)
{
    return RequestFailure(Kind::Value, description);
}

RequestFailure RequestFailure::http(int status, const std::string& reason)
{
    // For 404 the description reads "HTTP Error 404: Not Found"; status and reason are also kept
    // apart so callers can build their own wording.
    return RequestFailure(Kind::HttpStatus, "HTTP Error " + std::to_string(status) + ": " + reason, status, reason);
}

RequestFailure RequestFailure::http(int status, const std::string& reason, HttpHeaders headers)
{
    // Builds the failure as the two-argument form does, then attaches the response headers for
    // callers that need more than the status.
    RequestFailure failure = http(status, reason);
    failure.headers_ = std::move(headers);
    return failure;
}

RequestFailure RequestFailure::transport(const std::string& description)
{
    return RequestFailure(Kind::Transport, description);
}

RequestFailure RequestFailure::timeout(const std::string& description)
{
    return RequestFailure(Kind::Timeout, description);
}

RequestFailure RequestFailure::stopped()
{
    return RequestFailure(Kind::Stopped, "The request was stopped");
}

// Stands in when a server sends a status line without a phrase; statuses not listed give empty
// text.
std::string standard_reason_phrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
    }
}

// ---- One exchange -------------------------------------------------------------

namespace {

void ensure_curl_initialised()
{
    static std::once_flag once;
    // Global set-up runs once per process even when several threads create clients at the same
    // moment; the others wait until it is done.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

constexpr std::size_t MAX_KEPT_HEADERS = 200;

bool is_redirect_status(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_success_status(int status)
{
    return status >= 200 && status <= 299;
}


// Whole seconds print without a fraction: 15000 ms gives "15 s", 1500 ms gives "1.5 s".
std::string seconds_text(std::chrono::milliseconds ms)
{
    char buffer[32];
    if (ms.count() % 1000 == 0)
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(ms.count() / 1000));
    else
        std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(ms.count()) / 1000.0);
    return std::string(buffer) + " s";
}

bool has_line_break_or_nul(const std::string& text)
{
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// Returns false when curl cannot allocate; the list is then unchanged and still owned by `list`.
bool append(SlistPtr& list, const std::string& line)
{
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown)
        return false;
    (void)list.release();
    // Ownership had to be released first: curl returns the same head pointer when the list was not
    // empty, and reset() would then free the list it had just been given.
    list.reset(grown);
    return true;
}

// What the callbacks learn while one request runs.
struct TransferState {
    // Lets on_progress ask curl how long connecting took.
    CURL* handle = nullptr;
    // Limit in bytes for the buffered body; a streamed body does not pass through this check.
    std::size_t cap = 0;
    std::chrono::milliseconds read_timeout{0};
    Clock::time_point started;
    // Moved forward by each header line and body chunk; the read time-out is measured from here.
    Clock::time_point last_activity;

    int status = 0;
    std::string reason;
    std::string location;
    HttpHeaders headers;
    std::string body;
    const BodySink* sink = nullptr;       // set: the body goes there instead of `body`
    std::exception_ptr sink_failure;      // what the sink threw

    // These flags record why a callback stopped the transfer, because curl reports just a general
    // write or abort error for it.
    bool body_too_large = false;
    bool body_not_needed = false;  // a redirect's or an error's body: not read
    bool read_timed_out = false;

    // Either set: the transfer ends (the transport's flag, the request's own).
    const std::atomic<bool>* abort_transport = nullptr;
    const std::atomic<bool>* abort_request = nullptr;
    bool aborted = false;

    bool abort_asked() const
    {
        return (abort_transport && abort_transport->load(std::memory_order_acquire))
               || (abort_request && abort_request->load(std::memory_order_acquire));
    }
};

// curl calls this once per header line, line ending included. Returning anything but the full
// length makes curl fail the transfer with a write error, so ignored lines must return `n` too.
size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TransferState*>(user);
    const size_t n = size * count;
    state->last_activity = Clock::now();
    const std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response head (there may be interim ones): "HTTP/1.1 404 Not Found".
        state->status = 0;
        // Drops what an earlier head left, so that headers of an interim 100 response do not mix
        // with those of the final 200.
        state->reason.clear();
        state->location.clear();
        state->headers.clear();
        const auto first_space = line.find(' ');
        if (first_space != std::string::npos) {
            const auto second_space = line.find(' ', first_space + 1);
            const std::string code = line.substr(first_space + 1, second_space == std::string::npos
                                                                      ? std::string::npos
                                                                      : second_space - first_space - 1);
            // For "HTTP/1.1 404 Not Found" the code is "404" and the rest is the reason. Without a
            // second space the code still holds the line ending, at which atoi stops, and the
            // reason stays empty for perform() to fill in.
            state->status = std::atoi(code.c_str());
            if (second_space != std::string::npos)
                state->reason = trim_blanks(line.substr(second_space + 1));
        }
        return n;
    }
    if (line == "\r\n" || line == "\n") {
        // The head is complete. Only a 2xx body is ever read: a redirect or an error is
        // decided by its status, so a body that is slow or never comes cannot turn it
        // into a time-out. Interim 1xx heads are followed by the real one.
        if (state->status >= 200 && !is_success_status(state->status)) {
            state->body_not_needed = true;
            return 0;  // stops the transfer
        }
        return n;
    }
    const auto colon = line.find(':');
    // A line without a name before the colon is skipped and does not end the request.
    if (colon == std::string::npos || colon == 0)
        return n;
    const std::string name = line.substr(0, colon);
    std::string value = trim_blanks(line.substr(colon + 1));
    // Header names ignore case, so "Location" and "location" both match. It is stored apart from
    // the list, so the cap on kept headers cannot lose a redirect's target.
    if (ascii_lower(name) == "location")
        state->location = value;
    // A response with an absurd number of headers keeps only the first ones.
    if (state->headers.size() < MAX_KEPT_HEADERS)
        state->headers.emplace_back(name, std::move(value));
    return n;
}

// Like the header callback, it must return the full length to continue. A chunk goes either to the
// sink or to the buffer, never to both.
size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TransferState*>(user);
    const size_t n = size * count;
    state->last_activity = Clock::now();
    if (!is_success_status(state->status)) {
        state->body_not_needed = true;
        return 0;  // stops the transfer
    }
    if (state->sink) {
        // An exception must not cross curl's C frames: keep it and stop the transfer.
        try {
            (*state->sink)(std::string_view(data, n));
        } catch (...) {
            state->sink_failure = std::current_exception();
            return 0;
        }
        return n;
    }
    // Hold at most cap + 1 bytes: enough to know the body is too long. The buffer
    // grows by doubling but never beyond that.
    const size_t take = std::min(n, state->cap + 1 - state->body.size());
    const size_t wanted = state->body.size() + take;
    // Doubling keeps the number of copies low for long bodies; the outer min limits the request to
    // cap + 1 bytes.
    if (wanted > state->body.capacity())
        state->body.reserve(std::min(std::max(wanted, state->body.capacity() * 2), state->cap + 1));
    state->body.append(data, take);
    if (state->body.size() > state->cap) {
        state->body_too_large = true;
        return 0;
    }
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* state = static_cast<TransferState*>(user);
    if (state->abort_asked()) {
        state->aborted = true;
        return 1;  // aborts the transfer
    }
    curl_off_t connected_us = 0;
    if (curl_easy_getinfo(state->handle, CURLINFO_APPCONNECT_TIME_T, &connected_us) != CURLE_OK || connected_us == 0)
        return 0;  // still connecting: the connect time-out applies
    const auto connected_at = state->started + std::chrono::microseconds(connected_us);
    const auto since = std::max(state->last_activity, connected_at);
    if (Clock::now() - since > state->read_timeout) {
        state->read_timed_out = true;
        return 1;  // aborts the transfer
    }
    return 0;
}

}  // namespace

// The outcome of one hop with any status, redirects and errors included; request() decides what it
// means.
struct HttpsClient::Exchange {
    int status = 0;
    std::string reason;
    std::string location;
    HttpHeaders headers;
    std::string body;
};

HttpsClient::HttpsClient(HttpsTransport transport, HttpsPolicy policy)
    : transport_(std::move(transport)), policy_(std::move(policy))
{
    ensure_curl_initialised();
}

HttpsClient::Exchange HttpsClient::perform(const std::string& url, const HttpHeaders& headers,
                                           const BodySink* sink, const AbortFlag& abort) const
{
    TransferState state;
    state.abort_transport = transport_.abort.get();
    state.abort_request = abort.get();
    if (state.abort_asked())
        throw RequestFailure::stopped();

    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle)
        throw RequestFailure::transport("Could not start an HTTPS request");
    CURL* h = handle.get();

    const std::string host = [&] {
        const auto parts = parse_url(url);
        return parts ? parts->host : url;
    }();

    SlistPtr header_list;
    bool sets_accept = false;
    for (const auto& [name, value] : headers) {
        if (ascii_lower(name) == "accept")
            sets_accept = true;
        if (!append(header_list, name + ": " + value))
            throw RequestFailure::transport("Out of memory preparing the request");
    }
    // curl would otherwise add "Accept: */*" of its own; send only what the policy names.
    if (!sets_accept && !append(header_list, "Accept:"))
        throw RequestFailure::transport("Out of memory preparing the request");

    SlistPtr connect_to;
    for (const auto& [from, to] : transport_.connect_to) {
        if (!append(connect_to, from + ":" + to))
            throw RequestFailure::transport("Out of memory preparing the request");
    }

    state.handle = h;
    state.cap = policy_.max_body_bytes;
    state.read_timeout = policy_.read_timeout;
    state.started = Clock::now();
    state.last_activity = state.started;
    state.sink = sink;

    char error_text[CURL_ERROR_SIZE] = {0};
    const std::string ca_bundle = transport_.ca_bundle.string();

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Our own bundle only: no CA directory, no native store.
    curl_easy_setopt(h, CURLOPT_CAINFO, ca_bundle.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // No proxy from the environment: requests go straight to the fixed hosts.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    // HTTP/1.1 keeps the server's reason phrase, which failures quote.
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(policy_.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
    if (connect_to)
        curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);

    const CURLcode rc = curl_easy_perform(h);

    if (state.aborted)
        throw RequestFailure::stopped();
    if (state.sink_failure)
        std::rethrow_exception(state.sink_failure);
    if (state.body_too_large)
        throw RequestFailure::value(policy_.body_too_large_message);
    if (state.read_timed_out)
        throw RequestFailure::timeout("No data from " + host + " for " + seconds_text(policy_.read_timeout));
    if (rc == CURLE_OPERATION_TIMEDOUT)
        throw RequestFailure::timeout("Connection to " + host + " timed out after "
                                      + seconds_text(policy_.connect_timeout));
    const bool stopped_on_purpose = rc == CURLE_WRITE_ERROR && state.body_not_needed;
    if (rc != CURLE_OK && !stopped_on_purpose) {
        const std::string text = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(rc));
        throw RequestFailure::transport(text);
    }

    Exchange exchange;
    exchange.status = state.status;
    exchange.reason = state.reason.empty() ? standard_reason_phrase(state.status) : state.reason;
    exchange.location = std::move(state.location);
    exchange.headers = std::move(state.headers);
    exchange.body = std::move(state.body);
    return exchange;
}

HttpsResponse HttpsClient::get(const std::string& url, const HttpHeaders& extra_headers,
                               const AbortFlag& abort) const
{
    return request(url, extra_headers, nullptr, abort);
}

HttpsResponse HttpsClient::get_streamed(const std::string& url, const BodySink& sink,
                                        const HttpHeaders& extra_headers, const AbortFlag& abort) const
{
    return request(url, extra_headers, &sink, abort);
}

HttpsResponse HttpsClient::request(const std::string& url, const HttpHeaders& extra_headers,
                                   const BodySink* sink, const AbortFlag& abort) const
{
    HttpHeaders headers = policy_.headers;
    headers.insert(headers.end(), extra_headers.begin(), extra_headers.end());
    // A line break in a header would let a value write headers of its own.
    for (const auto& [name, value] : headers) {
        if (name.empty() || has_line_break_or_nul(name) || name.find(':') != std::string::npos
            || has_line_break_or_nul(value))
            throw RequestFailure::value("Invalid header value for " + name);
    }

    std::string current = url;
    for (int followed = 0;; ++followed) {
        Exchange exchange = perform(current, headers, sink, abort);

        if (is_redirect_status(exchange.status) && !exchange.location.empty()) {
            const RedirectRule* rule = policy_.redirects.get();
            if (!rule)
                throw RequestFailure::http(exchange.status, exchange.reason);
            const auto target = resolve_url(current, exchange.location);
            if (!target || !rule->allows(current, *target))
                throw RequestFailure::http(exchange.status, rule->refusal_reason());
            if (followed >= policy_.max_redirects)
                throw RequestFailure::http(exchange.status, "Too many redirects");
            current = *target;
            continue;
        }
        if (!is_success_status(exchange.status))
            throw RequestFailure::http(exchange.status, exchange.reason, std::move(exchange.headers));

        HttpsResponse response;
        response.status = exchange.status;
        response.reason = std::move(exchange.reason);
        response.url = current;
        response.body = std::move(exchange.body);
        response.headers = std::move(exchange.headers);
        return response;
    }
}
