// A loopback HTTPS server for tests, with a certificate authority and a server certificate made
// at test time, and a record of every request that reached it.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm::test {

struct TestPki {
    std::string ca_pem;           // hand this to the client as its trusted authority
    std::string server_cert_pem;  // signed by the authority
    std::string server_key_pem;
};

// A fresh authority and a server certificate for the given host names and IP addresses.
TestPki make_test_pki(const std::vector<std::string>& dns_names = {"localhost"},
                      const std::vector<std::string>& ip_addresses = {"127.0.0.1"});

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;

    // The first value of the header, or empty.
    std::string header(const std::string& name) const;
    bool has_header(const std::string& name) const;
};

struct HttpsTestServer {
    TestPki pki;
    httplib::SSLServer server;
    int port = 0;

    explicit HttpsTestServer(TestPki keys = make_test_pki());
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    // Handlers that record each request before answering it.
    void get(const std::string& path, httplib::Server::Handler handler);
    void post(const std::string& path, httplib::Server::Handler handler);

    // "https://<host>:<port><path>".
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;
    std::vector<ReceivedRequest> received() const;

    // Blocks a handler until the server shuts down or the time has passed, whichever is first.
    void hold(std::chrono::milliseconds at_most);

private:
    httplib::Server::Handler recording(httplib::Server::Handler handler);

    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> received_;
    std::condition_variable stop_signal_;
    bool stopping_ = false;
    std::thread thread_;
};

// Accepts TCP connections on loopback and never says anything, not even a TLS greeting.
struct SilentServer {
    int port = 0;

    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string url(const std::string& path) const;

private:
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::vector<int> accepted_;
    std::thread thread_;
};

// Answers every connection with the same bytes after the request's headers, for status lines and
// reason phrases that a regular server would not send.
struct RawHttpsServer {
    int port = 0;

    RawHttpsServer(const TestPki& keys, std::string reply);
    ~RawHttpsServer();
    RawHttpsServer(const RawHttpsServer&) = delete;
    RawHttpsServer& operator=(const RawHttpsServer&) = delete;

    std::string url(const std::string& path) const;

private:
    int listener_ = -1;
    SSL_CTX* ctx_ = nullptr;
    std::string reply_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace qm::test
