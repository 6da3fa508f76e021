/*
 * Runs servers on loopback for tests, with certificates made on the spot. A TestCa signs a leaf
 * for the host names a TlsServer is given, and its PEM file is what test_transport() hands to the
 * client as CA bundle. Each GET passes through dispatch() on a server thread, which records it,
 * holds it while its path is stalled, then runs the handler registered for that path or answers
 * 404. One mutex guards handlers, stalled paths and recorded requests, since the test's thread
 * changes and reads them while requests run. SilentServer only listens and never answers.
 */
#include "support/tls_server.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("test TLS setup: " + what);
}

EVP_PKEY* new_key()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key)
        fail("key generation");
    return key;
}

// The value is in OpenSSL's configuration syntax, such as "critical,CA:TRUE". The context carries
// both certificates because the key identifiers are derived from them. X509_add_ext() stores a
// copy, so ext is freed here.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext || !X509_add_ext(cert, ext, -1))
        fail("certificate extension " + value);
    X509_EXTENSION_free(ext);
}

// A certificate for `key`, signed by `issuer_key` (itself when issuer is null).
X509* new_certificate(const std::string& common_name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key,
                      const std::vector<std::string>& dns_names)
{
    X509* cert = X509_new();
    if (!cert)
        fail("certificate");
    X509_set_version(cert, 2);
    BIGNUM* serial = BN_new();
    BN_rand(serial, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert));
    BN_free(serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);

    // The subject, public key and issuer are in place by now because the identifiers are read from
    // them. For the CA, signer is cert itself, so its subject key identifier must be added before
    // the authority one that refers to it.
    X509* signer = issuer ? issuer : cert;
    add_extension(cert, signer, NID_subject_key_identifier, "hash");
    add_extension(cert, signer, NID_authority_key_identifier, "keyid:always");
    if (!issuer) {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
        std::string names;
        // The names a.test and b.test become "DNS:a.test,DNS:b.test". An empty list leaves the
        // extension out.
        for (const auto& dns : dns_names)
            names += (names.empty() ? "DNS:" : ",DNS:") + dns;
        if (!names.empty())
            add_extension(cert, signer, NID_subject_alt_name, names);
    }
    if (!X509_sign(cert, issuer_key, EVP_sha256()))
        fail("signing");
    return cert;
}

// Runs when a ClientHello arrives, before the handshake is decided, so a client that then rejects
// the certificate is counted too. It runs on server threads, hence the atomic.
int count_client_hello(SSL*, int*, void* counter)
{
    ++*static_cast<std::atomic<int>*>(counter);
    return SSL_CLIENT_HELLO_SUCCESS;
}

// cpp-httplib adds these to a request's headers itself; they are left out of the record so that it
// shows what the client sent.
bool is_server_bookkeeping(const std::string& name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// ---- TestCa -----------------------------------------------------------------------

TestCa::TestCa(const std::string& name)
{
    key_ = new_key();
    cert_ = new_certificate(name, key_, nullptr, key_, {});
    cert_file_ = dir_ / "test-ca.pem";
    FILE* file = std::fopen(cert_file_.c_str(), "wb");
    if (!file)
        fail("writing the CA file");
    const bool written = PEM_write_X509(file, cert_) == 1;
    std::fclose(file);
    if (!written)
        fail("writing the CA file");
}

TestCa::~TestCa()
{
    X509_free(cert_);
    EVP_PKEY_free(key_);
}

// The caller owns both pointers in the returned leaf and must free them. The first name doubles as
// the common name; without names that is localhost and no alternative name is set.
TestCa::Leaf TestCa::issue(const std::vector<std::string>& dns_names) const
{
    Leaf leaf;
    leaf.key = new_key();
    leaf.cert = new_certificate(dns_names.empty() ? "localhost" : dns_names.front(), leaf.key, cert_, key_, dns_names);
    return leaf;
}

// ---- RecordedRequest --------------------------------------------------------------

std::string RecordedRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (lower(key) == lower(name))
            return value;
    }
    return {};
}

// Tells a header sent with an empty value from one not sent; header() returns an empty string for
// both.
bool RecordedRequest::has_header(const std::string& name) const
{
    for (const auto& entry : headers) {
        if (lower(entry.first) == lower(name))
            return true;
    }
    return false;
}

// ---- TlsServer --------------------------------------------------------------------

TlsServer::TlsServer(const TestCa& ca, const std::vector<std::string>& host_names)
{
    // A client that gives up mid-answer must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    const TestCa::Leaf leaf = ca.issue(host_names);
    std::atomic<int>* counter = connections_.get();
    server_ = std::make_unique<httplib::SSLServer>([&](SSL_CTX& ctx) {
        SSL_CTX_set_client_hello_cb(&ctx, count_client_hello, counter);
        return SSL_CTX_use_certificate(&ctx, leaf.cert) == 1 && SSL_CTX_use_PrivateKey(&ctx, leaf.key) == 1;
    });
    // The setup callback has run inside the constructor, and the SSL_CTX now holds its own
    // references to the certificate and key, so these can be dropped.
    X509_free(leaf.cert);
    EVP_PKEY_free(leaf.key);
    if (!server_->is_valid())
        fail("server context");

    server_->set_keep_alive_timeout(1);
    // Answers go out at once: small writes are not held back for the client's ACK.
    server_->set_tcp_nodelay(true);
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response);
    });
    // Binding happens here, before the thread starts, so the port the system picked is known when
    // the constructor returns and a failure is thrown to the test.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        fail("binding a port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 2000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TlsServer::~TlsServer()
{
    // Held requests are let go first: their threads sleep on the condition variable, and joining
    // would otherwise wait for them for ever.
    release_stalled();
    server_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string TlsServer::address() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

void TlsServer::on_get(const std::string& path, Handler handler)
{
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
}

void TlsServer::respond(const std::string& path, int status, std::string body, std::string content_type)
{
    on_get(path, [status, body = std::move(body), content_type = std::move(content_type)](
                     const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(body, content_type);
    });
}

void TlsServer::redirect(const std::string& path, int status, std::string location)
{
    on_get(path, [status, location = std::move(location)](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_header("Location", location);
    });
}

void TlsServer::stall(const std::string& path)
{
    std::lock_guard lock(mutex_);
    stalled_.insert(path);
}

void TlsServer::release_stalled()
{
    {
        std::lock_guard lock(mutex_);
        stalled_.clear();
    }
    stall_cv_.notify_all();
}

void TlsServer::dispatch(const httplib::Request& request, httplib::Response& response)
{
    Handler handler;
    {
        std::unique_lock lock(mutex_);
        RecordedRequest record;
        record.method = request.method;
        record.target = request.target;
        record.path = request.path;
        for (const auto& [name, value] : request.headers) {
            if (!is_server_bookkeeping(name))
                record.headers.emplace(name, value);
        }
        // Recorded before any stall, so a test can see that a held request has arrived.
        requests_.push_back(std::move(record));
        bool held = false;
        // A loop, because release_stalled() wakes every waiter and wakeups can be spurious. wait()
        // gives up the mutex meanwhile, so the test can still register handlers or release the
        // path.
        while (stalled_.count(request.path)) {
            held = true;
            stall_cv_.wait(lock);
        }
        // Looked up after the wait, so a handler registered during the stall is used. A held
        // request without one gets 204, not 404.
        const auto it = handlers_.find(request.path);
        if (it != handlers_.end())
            handler = it->second;
        else if (held)
            handler = [](const httplib::Request&, httplib::Response& r) { r.status = 204; };
    }
    // The handler is a copy and runs without the mutex, so a slow one doesn't hold up other
    // requests and it may call back into this server.
    if (handler) {
        handler(request, response);
    } else {
        response.status = 404;
        response.set_content("{\"message\": \"Resource not found.\"}", "application/json");
    }
}

std::vector<RecordedRequest> TlsServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t TlsServer::request_count() const
{
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// ---- SilentServer -----------------------------------------------------------------

SilentServer::SilentServer()
{
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0)
        fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname() writes the chosen one back into
    // address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(fd_, 16) != 0
        || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("silent listener");
    // Connections complete in the kernel's backlog and are never accepted or answered.
    port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string SilentServer::address() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

// ---- Transport ----------------------------------------------------------------------

HttpsTransport test_transport(const TestCa& ca, std::map<std::string, std::string> routes)
{
    HttpsTransport transport;
    transport.ca_bundle = ca.cert_file();
    transport.connect_to = std::move(routes);
    return transport;
}

RequestFailure failure_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const RequestFailure& e) {
        return e;
    }
    // Only RequestFailure is caught; other exceptions reach the test. ADD_FAILURE() marks the test
    // failed but lets it go on, so the caller still needs a value to look at.
    ADD_FAILURE() << "no failure";
    return RequestFailure::value("none");
}
