/*
 * Exercises https_request end to end against HttpsTestServer, a local TLS server signed by a test
 * authority that records each request it receives, plus RawHttpsServer for hand-written status
 * lines and SilentServer for one that never answers. Each test builds an HttpsRequest, usually
 * through get_from, sends it, and checks the HttpsResult: either the response, or the error's kind
 * and exact description. Many tests then read server.received() to see what went over the wire.
 * Errors are grouped by HttpsErrorKind: Builder before anything is sent, Send for connection,
 * certificate and timeout failures, then Redirect, Status, Body and Decode.
 */
#include "platform/https.h"

#include <gtest/gtest.h>

#include "support/https_server.h"

using qm::platform::HttpsErrorKind;
using qm::platform::HttpsRequest;
using qm::platform::HttpsResult;
using qm::platform::https_request;
using qm::test::HttpsTestServer;
using namespace std::chrono_literals;

namespace {

// Baseline request for most tests. The method keeps its default, which the first test shows goes
// out as GET. Only the server's own test authority is trusted, and a 10 second limit bounds any
// test whose server stalls.
HttpsRequest get_from(const HttpsTestServer& server, const std::string& path) {
    HttpsRequest request;
    request.url = server.url(path);
    request.trusted_ca_pem = server.pki.ca_pem;
    request.timeout = 10s;
    return request;
}

// Text for assertion messages: the error's description when there is one, otherwise the status. It
// dereferences response unguarded, so it suits only results where one of the two is set.
std::string describe(const HttpsResult& result) {
    return result.error ? result.error->description : "status " + std::to_string(result.response->status);
}

}  // namespace

TEST(Https, GetReturnsStatusReasonHeadersAndBody) {
    HttpsTestServer server;
    server.get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Answer", "42");
        res.set_content("hello there", "text/plain");
    });
    auto result = https_request(get_from(server, "/hello"));
    ASSERT_FALSE(result.error) << describe(result);
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->status, 200);
    EXPECT_EQ(result.response->reason, "OK");
    EXPECT_EQ(result.response->body, "hello there");
    bool found = false;
    // Headers come back as a list of name/value pairs, so the test scans for the exact pair.
    for (const auto& h : result.response->headers) found = found || (h.name == "X-Answer" && h.value == "42");
    EXPECT_TRUE(found);

    auto seen = server.received();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/hello");
    // No bearer_key was set, so no Authorization header may appear.
    EXPECT_FALSE(seen[0].has_header("Authorization"));
}

TEST(Https, PostSendsTheExactBodyHeadersAndBearerKey) {
    HttpsTestServer server;
    server.post("/v1/things", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    // Long enough that a client waiting for "100 Continue" would show it.
    std::string body = "{\"a\":\"" + std::string(5000, 'x') + "\",\"nul\":\"\\u0000\",\"b\":false}";
    // The body holds a literal backslash-u escape, not a NUL byte, and must arrive byte for byte.
    HttpsRequest request = get_from(server, "/v1/things");
    request.method = "POST";
    request.body = body;
    request.headers = {{"Content-Type", "application/json"}};
    // The key is sent as the Authorization header with a "Bearer " prefix, as checked below.
    request.bearer_key = "sk-test-123";
    auto result = https_request(request);
    ASSERT_FALSE(result.error) << describe(result);
    EXPECT_EQ(result.response->status, 200);

    auto seen = server.received();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/v1/things");
    EXPECT_EQ(seen[0].body, body);
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk-test-123");
    EXPECT_FALSE(seen[0].has_header("Expect"));
}

// Each status is requested twice on the same URL. With error_for_status it must give a Status
// error naming the class, code, phrase and URL. Without it, it must return the full 200000-byte
// body as an ordinary response.
TEST(Https, ErrorStatusesBecomeErrorsOnlyWhenAskedAndTheirBodyIsNotRead) {
    struct Case {
        int status;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {401, "HTTP status client error (401 Unauthorized)"},
        {404, "HTTP status client error (404 Not Found)"},
        {429, "HTTP status client error (429 Too Many Requests)"},
        {500, "HTTP status server error (500 Internal Server Error)"},
        {503, "HTTP status server error (503 Service Unavailable)"},
    };
    HttpsTestServer server;
    server.get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // The status comes from the captured digits, so /status/503 answers 503.
        res.status = std::stoi(req.matches[1]);
        // Far past the cap below: reading it would fail as a body error instead.
        res.set_content(std::string(200000, 'e'), "text/plain");
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        HttpsRequest request = get_from(server, "/status/" + std::to_string(c.status));
        // A 1000-byte cap would turn a read of the 200000-byte body into a Body error, so getting
        // a Status error instead shows the body was left unread.
        request.max_body_bytes = 1000;
        request.error_for_status = true;
        auto asked = https_request(request);
        ASSERT_TRUE(asked.error);
        EXPECT_EQ(asked.error->kind, HttpsErrorKind::Status);
        // 4xx is described as a client error and 5xx as a server error, followed by the URL in
        // parentheses.
        EXPECT_EQ(asked.error->description, c.expected + " for url (" + request.url + ")");

        // 1u << 20 is 1048576 bytes, room for the 200000-byte body.
        request.max_body_bytes = 1u << 20;
        request.error_for_status = false;
        auto plain = https_request(request);
        ASSERT_FALSE(plain.error) << describe(plain);
        EXPECT_EQ(plain.response->status, c.status);
        EXPECT_EQ(plain.response->body.size(), 200000u);
    }
}

// With body_only_for_success, statuses 200 to 299 read the body and overrun the 1000-byte cap.
// 300, 404, 500 and 599 come back with an empty body and no error, since error_for_status is off.
TEST(Https, AskedToReadOnlySuccessBodiesTheClientStopsAtTheHeadersOfAnyOtherStatus) {
    HttpsTestServer server;
    server.get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content(std::string(200000, 'e'), "text/plain");
    });
    for (int status : {200, 206, 299, 300, 404, 500, 599}) {
        SCOPED_TRACE(status);
        HttpsRequest request = get_from(server, "/status/" + std::to_string(status));
        // Far below the body: reading it would fail as a body error.
        request.max_body_bytes = 1000;
        request.body_only_for_success = true;
        auto result = https_request(request);
        // A Body error for 2xx proves the client did try to read the body.
        if (status <= 299) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->kind, HttpsErrorKind::Body);
            continue;
        }
        ASSERT_FALSE(result.error) << describe(result);
        EXPECT_EQ(result.response->status, status);
        EXPECT_EQ(result.response->body, "");
    }
}

// A non-empty sent phrase is used as given. An empty one falls back to the standard phrase for the
// code, or to "<unknown status code>" for a code without one, such as 499. A sent phrase equal to
// the standard one gives the same text either way.
TEST(Https, StatusTextUsesTheSentPhraseOnlyWhereItDiffers) {
    struct Case {
        int status;
        std::string sent;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {401, "", "401 Unauthorized"},
        {401, "Unauthorized", "401 Unauthorized"},
        {401, "Key Rejected", "401 Key Rejected"},
        {418, "", "418 I'm a teapot"},
        {499, "", "499 <unknown status code>"},
        {599, "Custom Trouble", "599 Custom Trouble"},
        {200, "OK", "200 OK"},
    };
    for (const auto& c : cases) EXPECT_EQ(qm::platform::status_text(c.status, c.sent), c.expected) << c.status;
}

// RawHttpsServer replies with the given bytes verbatim, so an empty reason after the code reaches
// the client as written. The two-byte body never shows in the description.
TEST(Https, ReasonPhrasesTheServerSent) {
    struct Case {
        std::string status_line;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"HTTP/1.1 401 Key Rejected", "HTTP status client error (401 Key Rejected)"},
        {"HTTP/1.1 401 Unauthorized", "HTTP status client error (401 Unauthorized)"},
        {"HTTP/1.1 401 ", "HTTP status client error (401 Unauthorized)"},
        {"HTTP/1.1 499 ", "HTTP status client error (499 <unknown status code>)"},
        {"HTTP/1.1 599 Odd Thing", "HTTP status server error (599 Odd Thing)"},
    };
    auto pki = qm::test::make_test_pki();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status_line);
        qm::test::RawHttpsServer raw(pki, c.status_line + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\nno");
        HttpsRequest request;
        request.url = raw.url("/v1/responses");
        request.trusted_ca_pem = pki.ca_pem;
        request.timeout = 10s;
        request.error_for_status = true;
        auto result = https_request(request);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->description, c.expected + " for url (" + request.url + ")");
    }
}

// /hop is a same-server 302 that must be followed. /to-http points at plain http on the same port,
// and /loop redirects to itself. Both must end in a Redirect error naming the URL first requested,
// not the target.
TEST(Https, RedirectsAreFollowedToHttpsOnly) {
    HttpsTestServer server;
    server.get("/final", [](const httplib::Request&, httplib::Response& res) { res.set_content("arrived", "text/plain"); });
    server.get("/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/final", 302); });
    const std::string plain_target = "http://127.0.0.1:" + std::to_string(server.port) + "/final";
    server.get("/to-http", [plain_target](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(plain_target, 301);
    });
    server.get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 307); });

    auto followed = https_request(get_from(server, "/hop"));
    ASSERT_FALSE(followed.error) << describe(followed);
    EXPECT_EQ(followed.response->status, 200);
    EXPECT_EQ(followed.response->body, "arrived");

    for (const char* path : {"/to-http", "/loop"}) {
        SCOPED_TRACE(path);
        HttpsRequest request = get_from(server, path);
        auto refused = https_request(request);
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.error->kind, HttpsErrorKind::Redirect);
        EXPECT_EQ(refused.error->description, "error following redirect for url (" + request.url + ")");
    }
}

TEST(Https, TheKeyStaysWithTheFirstHostAcrossRedirects) {
    HttpsTestServer server;
    server.get("/here", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    server.get("/same-host", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/here", 302); });
    const std::string other_host = server.url("/here", "localhost");
    server.get("/other-host", [other_host](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(other_host, 302);
    });

    for (const char* path : {"/same-host", "/other-host"}) {
        HttpsRequest request = get_from(server, path);
        request.bearer_key = "sk-secret";
        auto result = https_request(request);
        ASSERT_FALSE(result.error) << describe(result);
        EXPECT_EQ(result.response->body, "ok");
    }
    auto seen = server.received();
    // Four requests in order: /same-host, its /here target, /other-host, and /here under
    // localhost. The key reaches the first three and is dropped only on the last, whose Host
    // header confirms the new name.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer sk-secret");
    EXPECT_EQ(seen[1].header("Authorization"), "Bearer sk-secret");  // same host
    EXPECT_EQ(seen[2].header("Authorization"), "Bearer sk-secret");
    EXPECT_EQ(seen[3].header("Host"), "localhost:" + std::to_string(server.port));
    EXPECT_FALSE(seen[3].has_header("Authorization"));
}

// Three ways the TLS check must fail: an unknown authority, a certificate for another host, and
// the test authority's certificate when only the system roots are trusted. Each ends as a Send
// error, and the server records no request.
TEST(Https, CertificatesAndHostNamesAreAlwaysChecked) {
    struct Case {
        const char* what;
        qm::test::TestPki server_keys;
        bool trust_test_ca;
    };
    auto trusted = qm::test::make_test_pki();
    std::vector<Case> cases;
    cases.push_back({"signed by an authority the client does not know", qm::test::make_test_pki(), true});
    cases.push_back({"issued for another host", qm::test::make_test_pki({"elsewhere.example"}, {}), true});
    cases.push_back({"checked against the system roots", trusted, false});
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpsTestServer server(c.server_keys);
        server.get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("no", "text/plain"); });
        HttpsRequest request = get_from(server, "/x");
        // An empty trusted_ca_pem adds no roots, leaving only the system ones.
        request.trusted_ca_pem = c.trust_test_ca ? trusted.ca_pem : "";
        auto result = https_request(request);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->kind, HttpsErrorKind::Send);
        EXPECT_EQ(result.error->description, "error sending request for url (" + request.url + ")");
        EXPECT_TRUE(server.received().empty());
    }
}

// The server never answers, so 300ms keeps the test short. Running out of time counts as a Send
// error with the URL in its description.
TEST(Https, AServerThatNeverAnswersEndsAtTheTimeLimit) {
    qm::test::SilentServer silent;
    HttpsRequest request;
    request.url = silent.url("/v1/responses");
    request.timeout = 300ms;
    auto result = https_request(request);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, HttpsErrorKind::Send);
    EXPECT_EQ(result.error->description, "error sending request for url (" + request.url + ")");
}

// Body failures after the headers arrive, all under a 4999-byte cap. /stall sends 7 bytes, then
// holds for 10 seconds, past a 500ms limit: Decode. /cut announces 1000 bytes, sends 9 and drops.
// /big sends 5000, one over the cap. These descriptions carry no URL.
TEST(Https, BodyFailures) {
    HttpsTestServer server;
    // A plain pointer lets the chunk provider call hold on the server.
    HttpsTestServer* s = &server;
    server.get("/stall", [s](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [s](size_t, httplib::DataSink& sink) {
            sink.write("partial", 7);
            s->hold(10s);
            sink.done();
            return true;
        });
    });
    server.get("/cut", [](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
            sink.write("only this", 9);
            return false;  // drops the connection before the announced length
        });
    });
    server.get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(5000, 'b'), "text/plain");
    });

    struct Case {
        const char* path;
        std::chrono::milliseconds timeout;
        HttpsErrorKind kind;
        std::string description;
    };
    const std::vector<Case> cases = {
        {"/stall", 500ms, HttpsErrorKind::Decode, "error decoding response body"},
        {"/cut", 10s, HttpsErrorKind::Body, "request or response body error"},
        {"/big", 10s, HttpsErrorKind::Body, "request or response body error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HttpsRequest request = get_from(server, c.path);
        request.timeout = c.timeout;
        request.max_body_bytes = 4999;
        auto result = https_request(request);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->kind, c.kind);
        EXPECT_EQ(result.error->description, c.description);
    }
    // The cap is inclusive: a body of exactly max_body_bytes is accepted.
    HttpsRequest exact = get_from(server, "/big");
    exact.max_body_bytes = 5000;
    auto fits = https_request(exact);
    ASSERT_FALSE(fits.error) << describe(fits);
    EXPECT_EQ(fits.response->body.size(), 5000u);
}

// Each case spoils one field of a valid request, and each must be rejected as a Builder error with
// no connection made. The rejects cover non-https or malformed URLs, a method other than GET or
// POST, CR or LF in the key or a header value, a colon in a header name, and a zero timeout.
TEST(Https, RequestsThatCannotBeMadeSendNothing) {
    HttpsTestServer server;
    server.get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    struct Case {
        const char* what;
        std::function<void(HttpsRequest&)> change;
    };
    const std::vector<Case> cases = {
        {"plain http", [&](HttpsRequest& r) { r.url = "http://127.0.0.1:" + std::to_string(server.port) + "/x"; }},
        {"empty address", [](HttpsRequest& r) { r.url = ""; }},
        {"no host", [](HttpsRequest& r) { r.url = "https://:443/x"; }},
        // The URL parser would skip the extra slashes and take what follows as the host.
        {"a path where the host goes",
         [&](HttpsRequest& r) { r.url = "https:///127.0.0.1:" + std::to_string(server.port) + "/x"; }},
        {"one slash", [&](HttpsRequest& r) { r.url = "https:/127.0.0.1:" + std::to_string(server.port) + "/x"; }},
        {"no slash", [&](HttpsRequest& r) { r.url = "https:127.0.0.1:" + std::to_string(server.port) + "/x"; }},
        {"only a user name", [&](HttpsRequest& r) { r.url = "https://user@/127.0.0.1:" + std::to_string(server.port) + "/x"; }},
        {"only a port", [&](HttpsRequest& r) { r.url = "https://:" + std::to_string(server.port) + "/x"; }},
        {"an unclosed bracket", [&](HttpsRequest& r) { r.url = "https://[::1/x"; }},
        {"not an address", [](HttpsRequest& r) { r.url = "releases/stable.json"; }},
        {"unknown method", [](HttpsRequest& r) { r.method = "DELETE"; }},
        {"line break in the key", [](HttpsRequest& r) { r.bearer_key = "sk-1\r\nX-Injected: 1"; }},
        {"line break in a header", [](HttpsRequest& r) { r.headers = {{"X-A", "1\nX-B: 2"}}; }},
        {"colon in a header name", [](HttpsRequest& r) { r.headers = {{"X:A", "1"}}; }},
        {"no time at all", [](HttpsRequest& r) { r.timeout = 0ms; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpsRequest request = get_from(server, "/x");
        c.change(request);
        auto result = https_request(request);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->kind, HttpsErrorKind::Builder);
        EXPECT_EQ(result.error->description, "builder error");
    }
    EXPECT_TRUE(server.received().empty());
}
