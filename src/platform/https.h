// One blocking HTTPS exchange per call. Certificates and host names are always verified; nothing
// here can turn that off. Proxies come from the standard environment variables.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::platform {

struct HttpsHeader {
    std::string name;
    std::string value;
};

struct HttpsRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;             // an https address naming a host
    std::vector<HttpsHeader> headers;
    std::string body;
    // Sent only as "Authorization: Bearer <key>", and only to the host of url: a redirect to
    // another host does not carry it.
    std::string bearer_key;
    // Whole exchange, from connecting to the last body byte.
    std::chrono::milliseconds timeout{30000};
    // A status from 400 to 599 becomes an error, and its body is not read.
    bool error_for_status = false;
    // A status outside 200-299 ends the exchange at its headers: the answer carries the status
    // and an empty body, however long or slow the body would have been.
    bool body_only_for_success = false;
    // Reading past this many body bytes fails as a body error.
    std::size_t max_body_bytes = 64u * 1024u * 1024u;
    // PEM certificate authorities trusted instead of the system's roots; empty for the roots.
    // Only tests set it, for their own loopback server.
    std::string trusted_ca_pem;
};

enum class HttpsErrorKind : uint8_t {
    Client,    // no client could be made at all (the library did not start)
    Builder,   // the request could not be made from what was asked
    Send,      // not sent, or no answer within the time limit
    Redirect,  // a redirect could not be followed
    Status,    // 400-599 where the request asked for it
    Body,      // the body could not be read (or was too long)
    Decode,    // the body could not be decoded, or reading it ran past the time limit
};

struct HttpsError {
    HttpsErrorKind kind = HttpsErrorKind::Builder;  // Client and Builder both read "builder error"
    std::string description;  // the text shown to the user after the caller's prefix
};

struct HttpsResponse {
    int status = 0;
    std::string reason;  // as the server sent it, possibly empty
    std::vector<HttpsHeader> headers;
    std::string body;
};

struct HttpsResult {
    std::optional<HttpsResponse> response;  // set exactly when error is not
    std::optional<HttpsError> error;
};

HttpsResult https_request(const HttpsRequest& request);

// "401 Unauthorized": the three digits, a blank and the server's phrase where it differs from the
// standard one, else the standard phrase, else "<unknown status code>".
std::string status_text(int status, const std::string& sent_reason = "");
// The standard reason phrase, or empty for a code without one.
std::string standard_reason(int status);
// The description a caller gives when it cannot decode a body it received.
HttpsError https_decode_error();

}  // namespace qm::platform
