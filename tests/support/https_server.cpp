/*
 * Builds a throwaway certificate authority and server certificate with OpenSSL, and runs three
 * kinds of loopback server on background threads for client tests. HttpsTestServer wraps httplib's
 * TLS server, loading the generated keys through use_pem_keys. It records each request under a
 * mutex before its handler runs and lets handlers stall in hold() until shutdown. SilentServer
 * accepts connections and never writes, while RawHttpsServer completes the handshake, reads to the
 * end of the request headers and sends one fixed byte string. Both socket servers poll their
 * listener in 50 ms steps, so setting their stop flag and joining ends them promptly.
 */
#include "support/https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace qm::test {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Every certificate-building failure throws runtime_error, so make_test_pki either returns all
// three PEM texts or none.
void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// The issuer goes into the context so that an authority key identifier can be taken from the
// issuer's subject key identifier. The extension is copied into cert and the local one freed.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    require(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Leaves the issuer unset and the certificate unsigned; callers set both. The serial is 8 random
// bytes with the top bit cleared so the encoded integer stays positive. Version value 2 selects
// X.509 v3, which extensions require, and validity runs from one hour before now to two days
// after.
CertPtr new_certificate(EVP_PKEY* key, const char* common_name) {
    CertPtr cert(X509_new(), X509_free);
    require(cert != nullptr, "new");
    unsigned char serial[8];
    require(RAND_bytes(serial, sizeof serial) == 1, "serial");
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_set_version(cert.get(), 2);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2L * 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                               -1, 0);
    return cert;
}

// write must return 1 on success; the memory BIO's contents are copied out before the BIO is
// freed.
std::string to_pem(const std::function<int(BIO*)>& write) {
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    require(bio && write(bio.get()) == 1, "pem");
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// Parses the server certificate and key from their PEM text and installs both in ctx. Returns
// false when either fails to parse or install. Both HttpsTestServer and RawHttpsServer use it.
bool use_pem_keys(SSL_CTX& ctx, const TestPki& pki) {
    BioPtr cert_bio(BIO_new_mem_buf(pki.server_cert_pem.data(), static_cast<int>(pki.server_cert_pem.size())),
                    BIO_free);
    BioPtr key_bio(BIO_new_mem_buf(pki.server_key_pem.data(), static_cast<int>(pki.server_key_pem.size())),
                   BIO_free);
    CertPtr cert(PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr), X509_free);
    KeyPtr key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    return cert && key && SSL_CTX_use_certificate(&ctx, cert.get()) == 1 &&
           SSL_CTX_use_PrivateKey(&ctx, key.get()) == 1;
}

}  // namespace

TestPki make_test_pki(const std::vector<std::string>& dns_names, const std::vector<std::string>& ip_addresses) {
    KeyPtr ca_key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    KeyPtr server_key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    require(ca_key && server_key, "key");

    CertPtr ca = new_certificate(ca_key.get(), "Loopback test authority");
    // Self-signed: issuer equals subject, and the subject key identifier added here is what the
    // server's keyid extension points at.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    require(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "sign authority");

    // The common name is the first DNS name, else the first IP address, else "test".
    const std::string cn = dns_names.empty() ? (ip_addresses.empty() ? "test" : ip_addresses[0]) : dns_names[0];
    CertPtr server = new_certificate(server_key.get(), cn.c_str());
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
    std::string names;
    for (const auto& dns : dns_names) names += (names.empty() ? "DNS:" : ",DNS:") + dns;
    for (const auto& ip : ip_addresses) names += (names.empty() ? "IP:" : ",IP:") + ip;
    if (!names.empty()) add_extension(server.get(), ca.get(), NID_subject_alt_name, names);
    require(X509_sign(server.get(), ca_key.get(), EVP_sha256()) > 0, "sign server");

    TestPki pki;
    pki.ca_pem = to_pem([&](BIO* b) { return PEM_write_bio_X509(b, ca.get()); });
    pki.server_cert_pem = to_pem([&](BIO* b) { return PEM_write_bio_X509(b, server.get()); });
    pki.server_key_pem = to_pem(
        [&](BIO* b) { return PEM_write_bio_PrivateKey(b, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    return pki;
}

std::string ReceivedRequest::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

bool ReceivedRequest::has_header(const std::string& name) const { return headers.find(name) != headers.end(); }

HttpsTestServer::HttpsTestServer(TestPki keys)
    : pki(std::move(keys)), server([this](SSL_CTX& ctx) { return use_pem_keys(ctx, pki); }) {
    if (!server.is_valid()) throw std::runtime_error("loopback https server: keys not accepted");
    // Each connection serves only one request.
    server.set_keep_alive_max_count(1);
    // Takes a free loopback port; the listen loop itself runs on thread_ below.
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("loopback https server: cannot bind");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    // Spins until the listen loop is running or 10 s pass, so requests sent right after
    // construction find it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

HttpsTestServer::~HttpsTestServer() {
    {
        // Setting stopping_ and notifying first releases handlers waiting in hold() before the
        // server is stopped and its thread joined.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
    server.stop();
    if (thread_.joinable()) thread_.join();
}

httplib::Server::Handler HttpsTestServer::recording(httplib::Server::Handler handler) {
    return [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex_);
            // Recorded before the handler runs, so a request shows up in received() even while its
            // handler is still blocked in hold().
            received_.push_back({req.method, req.path, req.body, req.headers});
        }
        handler(req, res);
    };
}

void HttpsTestServer::get(const std::string& path, httplib::Server::Handler handler) {
    server.Get(path, recording(std::move(handler)));
}

void HttpsTestServer::post(const std::string& path, httplib::Server::Handler handler) {
    server.Post(path, recording(std::move(handler)));
}

std::string HttpsTestServer::url(const std::string& path, const std::string& host) const {
    return "https://" + host + ":" + std::to_string(port) + path;
}

// Returns a copy taken under the lock, so callers can read it while handlers keep appending.
std::vector<ReceivedRequest> HttpsTestServer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void HttpsTestServer::hold(std::chrono::milliseconds at_most) {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and returns at once if shutdown has already begun.
    stop_signal_.wait_for(lock, at_most, [this] { return stopping_; });
}

namespace {

// A loopback listener on a free port.
int listen_on_loopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves port 0, so bind picks a free port and getsockname reads it back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // Closes the socket when any step fails, before throwing.
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("loopback listener: cannot listen");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// The next connection, or -1 after 50 ms without one.
int accept_briefly(int listener) {
    pollfd p{listener, POLLIN, 0};
    // The 50 ms bound lets the callers' loops recheck their stop flag; accept4 can still return
    // -1.
    if (::poll(&p, 1, 50) <= 0) return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

}  // namespace

SilentServer::SilentServer() {
    listener_ = listen_on_loopback(port);
    // Accepted sockets stay open until destruction, so a client sees a connection that never sends
    // anything. accepted_ is touched only by this thread until it is joined.
    thread_ = std::thread([this] {
        while (!stopping_) {
            int fd = accept_briefly(listener_);
            if (fd >= 0) accepted_.push_back(fd);
        }
    });
}

SilentServer::~SilentServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : accepted_) ::close(fd);
    ::close(listener_);
}

std::string SilentServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace qm::test

namespace qm::test {

RawHttpsServer::RawHttpsServer(const TestPki& keys, std::string reply) : reply_(std::move(reply)) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    // Throws if either the context or the keys fail; SSL_CTX_free accepts a null context.
    if (!ctx_ || !use_pem_keys(*ctx_, keys)) {
        SSL_CTX_free(ctx_);
        throw std::runtime_error("raw https server: keys not accepted");
    }
    listener_ = listen_on_loopback(port);
    thread_ = std::thread([this] {
        while (!stopping_) {
            int fd = accept_briefly(listener_);
            if (fd < 0) continue;
            // Two-second send and receive limits keep one stuck client from stalling the loop,
            // which serves connections one at a time.
            timeval limit{2, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) {
                std::string request;
                char buffer[4096];
                // Reads only until the blank line after the headers. Any request body is ignored,
                // and a failed read ends the wait early.
                while (request.find("\r\n\r\n") == std::string::npos) {
                    int n = SSL_read(ssl, buffer, sizeof buffer);
                    if (n <= 0) break;
                    request.append(buffer, static_cast<std::size_t>(n));
                }
                // The same reply goes out whatever was asked, followed by a TLS close.
                SSL_write(ssl, reply_.data(), static_cast<int>(reply_.size()));
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            ::close(fd);
        }
    });
}

RawHttpsServer::~RawHttpsServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    // Freed only after the thread is joined, since the loop creates SSL objects from it.
    SSL_CTX_free(ctx_);
}

std::string RawHttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace qm::test
