/*
 * Performs one blocking GET or POST through libcurl. https_request checks the method, URL,
 * headers, key and timeout, then builds an easy handle and a header list. While curl_easy_perform
 * runs, on_header and on_body fill an Exchange made for that one call. The header callback tracks
 * each status block, skips 1xx blocks and followed redirects, and can end the transfer early by
 * returning 0. The flags that it and the body callback leave in Exchange decide which
 * HttpsErrorKind, if any, comes back. curl_global_init runs once per process, on the first call.
 */
#include "platform/https.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace qm::platform {

namespace {

// Runs curl_global_init at most once, even when several threads call at the same time, and
// remembers whether it succeeded; a failed start is not retried.
bool curl_ready() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

// Tab is allowed; every other byte below 0x20, and DEL, is not, which keeps CR and LF out of URLs
// and header lines.
bool has_control_byte(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

// Compares ASCII letters without regard to case and requires equal length: "Location" matches
// "location", "Locations" does not. Bytes outside A-Z are compared as they are.
bool iequals(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// Strips spaces, tabs, CR and LF from both ends; a string of only blanks becomes empty.
std::string trim_blanks(std::string s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && blank(s[start])) ++start;
    return s.substr(start);
}

// The host as written between "https://" and the path, without user name and port; the URL
// parser would instead skip extra slashes and take a path segment of "https:///a/b" as the host.
std::string written_host(const std::string& url) {
    constexpr std::size_t kSchemeEnd = sizeof("https://") - 1;
    if (url.size() < kSchemeEnd || !iequals(url.substr(0, kSchemeEnd), "https://")) return {};
    const std::string authority = url.substr(kSchemeEnd, url.find_first_of("/?#", kSchemeEnd) - kSchemeEnd);
    const auto at = authority.rfind('@');
    const std::string host_port = at == std::string::npos ? authority : authority.substr(at + 1);
    // A bracketed IPv6 literal keeps its brackets and stops at ']', so "[::1]:8443" gives "[::1]".
    // With no ']' the npos + 1 wraps to zero, the host comes out empty and the URL is refused.
    if (!host_port.empty() && host_port.front() == '[') return host_port.substr(0, host_port.find(']') + 1);
    return host_port.substr(0, host_port.find(':'));
}

// Only an https address with a host can be asked for.
bool usable_url(const std::string& url) {
    // The cheap textual checks run first, so a space or a control byte never reaches the parser.
    if (url.empty() || has_control_byte(url) || url.find(' ') != std::string::npos) return false;
    if (written_host(url).empty()) return false;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    // curl's own parser must also accept the whole URL and report an https scheme and a non-empty
    // host. Both strings it hands back are freed with curl_free whether or not the checks passed.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    char* host = nullptr;
    bool ok = curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
              curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && scheme && host &&
              iequals(scheme, "https") && host[0] != '\0';
    curl_free(scheme);
    curl_free(host);
    return ok;
}

// The name must be non-empty and free of ':', spaces and control bytes so that "name: value" forms
// one line; the value may hold spaces but no control byte.
bool usable_header(const HttpsHeader& h) {
    return !h.name.empty() && !has_control_byte(h.name) && h.name.find(':') == std::string::npos &&
           h.name.find(' ') == std::string::npos && !has_control_byte(h.value);
}

// A status curl follows by itself when it comes with a Location header.
bool followed_redirect(int code) {
    // 304 and 305 are not listed, so their header block is taken as the final answer even when it
    // carries a Location header.
    return code == 300 || code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// State shared by both callbacks for one transfer. code, reason, headers and location describe the
// current header block and are reset at each status line, so after a redirect chain only the last
// block remains.
struct Exchange {
    const HttpsRequest* request = nullptr;
    int code = 0;
    std::string reason;
    std::vector<HttpsHeader> headers;
    // A redirect status counts as followed only when its block has a Location header.
    bool location = false;
    bool final_headers = false;  // the headers of the answer itself (not a redirect) are complete
    bool saw_redirect = false;
    // Set when the header callback aborted on a 4xx or 5xx because error_for_status was asked for.
    bool stopped_for_status = false;
    // Set when body_only_for_success aborted the transfer; the exchange still succeeds, with an
    // empty body.
    bool stopped_before_body = false;
    // Set when the body would have grown past max_body_bytes.
    bool too_long = false;
    std::string body;
};

// Clears the previous block's fields, then reads exactly three digits after the first space.
// "HTTP/1.1 404 Not Found" gives 404 and "Not Found", and "HTTP/2 200" gives 200 with an empty
// reason. Fewer than three digits leave code at 0.
void start_status_block(Exchange& ex, const std::string& line) {
    ex.code = 0;
    ex.reason.clear();
    ex.headers.clear();
    ex.location = false;
    auto space = line.find(' ');
    if (space == std::string::npos) return;
    std::size_t i = space + 1;
    int code = 0;
    std::size_t digits = 0;
    while (i < line.size() && digits < 3 && line[i] >= '0' && line[i] <= '9') {
        code = code * 10 + (line[i] - '0');
        ++i;
        ++digits;
    }
    if (digits != 3) return;
    ex.code = code;
    if (i < line.size() && line[i] == ' ') ex.reason = trim_blanks(line.substr(i + 1));
}

// curl calls this once per header line of every response in a redirect chain, status lines and the
// blank line ending each block included. Returning n lets the transfer go on; returning 0 makes
// curl abort it.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        start_status_block(ex, line);
        return n;
    }
    if (!line.empty()) {
        auto colon = line.find(':');
        // A line without a colon is skipped and does not end the block.
        if (colon != std::string::npos) {
            HttpsHeader h{line.substr(0, colon), trim_blanks(line.substr(colon + 1))};
            if (iequals(h.name, "location")) ex.location = true;
            ex.headers.push_back(std::move(h));
        }
        return n;
    }
    // End of one header block.
    if (ex.code >= 100 && ex.code < 200) return n;
    // curl will follow this redirect. Its headers are cleared when the next status line arrives,
    // and on_body ignores its body because final_headers stays false.
    if (followed_redirect(ex.code) && ex.location) {
        ex.saw_redirect = true;
        return n;
    }
    // From here on this block is the answer, so on_body starts keeping bytes.
    ex.final_headers = true;
    if (ex.request->error_for_status && ex.code >= 400 && ex.code <= 599) {
        ex.stopped_for_status = true;
        return 0;  // the body of an error status is not read
    }
    // This is checked after error_for_status, so with both flags set a 404 is reported as a Status
    // error rather than as an empty answer.
    if (ex.request->body_only_for_success && (ex.code < 200 || ex.code > 299)) {
        ex.stopped_before_body = true;
        return 0;
    }
    return n;
}

// Keeps only the final answer's body bytes and refuses a chunk that would push the body past
// max_body_bytes; returning a count other than n makes curl abort.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const std::size_t n = size * count;
    if (!ex.final_headers) return n;  // a redirect's own body
    // The min keeps the subtraction from wrapping. With a limit of 10 and 8 bytes kept, a 3-byte
    // chunk exceeds the 2 left and sets too_long, while a 2-byte chunk fits exactly.
    if (n > ex.request->max_body_bytes - std::min(ex.body.size(), ex.request->max_body_bytes)) {
        ex.too_long = true;
        return 0;
    }
    ex.body.append(data, n);
    return n;
}

HttpsResult failure(HttpsErrorKind kind, std::string description) {
    return {std::nullopt, HttpsError{kind, std::move(description)}};
}

std::string for_url(const std::string& text, const std::string& url) { return text + " for url (" + url + ")"; }

// Deleters so that the header list and the easy handle are released on every return path.
struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct EasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

// Codes not listed, 306 among them, give an empty string.
std::string standard_reason(int status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 102: return "Processing";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 207: return "Multi-Status";
        case 208: return "Already Reported";
        case 226: return "IM Used";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return "";
    }
}

// The server's phrase wins only when it is present and differs from the standard one. (404,
// "Nope") gives "404 Nope"; (404, "") and (404, "Not Found") give "404 Not Found"; (599, "") gives
// "599 <unknown status code>".
std::string status_text(int status, const std::string& sent_reason) {
    std::string digits = std::to_string(status);
    std::string standard = standard_reason(status);
    std::string phrase;
    if (!sent_reason.empty() && sent_reason != standard) {
        phrase = sent_reason;
    } else if (!standard.empty()) {
        phrase = standard;
    } else {
        phrase = "<unknown status code>";
    }
    return digits + " " + phrase;
}

HttpsError https_decode_error() { return {HttpsErrorKind::Decode, "error decoding response body"}; }

// Failures before the transfer carry the text "builder error". They are Client when curl or a
// handle cannot be made or an option or header is rejected, and Builder when the request itself is
// refused.
HttpsResult https_request(const HttpsRequest& request) {
    const char* builder = "builder error";
    if (!curl_ready()) return failure(HttpsErrorKind::Client, builder);
    const bool post = request.method == "POST";
    // Only GET and POST pass. A zero or negative timeout is refused because curl takes a timeout
    // of 0 as no limit.
    if ((!post && request.method != "GET") || !usable_url(request.url) || has_control_byte(request.bearer_key) ||
        !std::all_of(request.headers.begin(), request.headers.end(), usable_header) || request.timeout.count() <= 0) {
        return failure(HttpsErrorKind::Builder, builder);
    }
    std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
    if (!easy) return failure(HttpsErrorKind::Client, builder);
    CURL* h = easy.get();

    curl_slist* raw = nullptr;
    // On a failed append the old list is kept, so that everything built so far is still freed.
    auto add = [&raw](const std::string& line) {
        curl_slist* next = curl_slist_append(raw, line.c_str());
        if (next) raw = next;
        return next != nullptr;
    };
    bool headers_ok = true;
    // Once one append fails, headers_ok short-circuits all later ones.
    for (const auto& header : request.headers) headers_ok = headers_ok && add(header.name + ": " + header.value);
    if (!request.bearer_key.empty()) headers_ok = headers_ok && add("Authorization: Bearer " + request.bearer_key);
    // Without this curl waits for a "100 Continue" before sending a larger body.
    if (post) headers_ok = headers_ok && add("Expect:");
    // Ownership is taken before the failure check, so the list is freed on that early return too.
    std::unique_ptr<curl_slist, SlistFree> header_list(raw);
    if (!headers_ok) return failure(HttpsErrorKind::Client, builder);

    Exchange ex;
    // Both callbacks reach the request's flags and limit through this pointer. ex and request
    // outlive curl_easy_perform, which is the only time the callbacks run.
    ex.request = &request;
    // Every option must succeed, or the call fails as Client. Only https is allowed, for the first
    // request and for redirects; at most 10 redirects are followed; and NOSIGNAL keeps timeouts
    // from relying on signals.
    bool set = curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
               // Custom Authorization headers stay with the first host.
               curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count())) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get()) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
               curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex) == CURLE_OK;
    if (set && !request.trusted_ca_pem.empty()) {
        // CURL_BLOB_COPY makes curl copy the PEM. Clearing CAINFO and CAPATH leaves the given
        // authorities as the only source of trust.
        curl_blob blob{const_cast<char*>(request.trusted_ca_pem.data()), request.trusted_ca_pem.size(),
                       CURL_BLOB_COPY};
        set = curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    }
    if (set && post) {
        // With the size given explicitly, a body holding zero bytes is sent whole rather than cut
        // at the first one. curl reads request.body in place during the transfer.
        set = curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())) ==
                  CURLE_OK &&
              curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK;
    } else if (set) {
        set = curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    }
    if (!set) return failure(HttpsErrorKind::Client, builder);

    const CURLcode rc = curl_easy_perform(h);
    const std::string& url = request.url;
    // This is checked first because an abort from the header callback also makes rc a failure. A
    // 4xx reads as a client error and a 5xx as a server error, e.g. "HTTP status client error (404
    // Not Found) for url (...)".
    if (ex.stopped_for_status) {
        const char* kind = ex.code < 500 ? "HTTP status client error" : "HTTP status server error";
        return failure(HttpsErrorKind::Status,
                       for_url(std::string(kind) + " (" + status_text(ex.code, ex.reason) + ")", url));
    }
    if (ex.too_long) return failure(HttpsErrorKind::Body, "request or response body error");
    // An abort for body_only_for_success is no error: the answer comes back with its status and an
    // empty body.
    if (rc != CURLE_OK && !ex.stopped_before_body) {
        if (ex.final_headers) {
            // A timeout after the final headers means the body came too slowly, and it is reported
            // as a Decode error; any other failure at that point is a Body error.
            if (rc == CURLE_OPERATION_TIMEDOUT) return {std::nullopt, https_decode_error()};
            return failure(HttpsErrorKind::Body, "request or response body error");
        }
        // After a followed redirect, these codes point at the redirect itself: a non-https target,
        // more than 10 hops, or an unusable Location.
        if (ex.saw_redirect && (rc == CURLE_UNSUPPORTED_PROTOCOL || rc == CURLE_TOO_MANY_REDIRECTS ||
                                rc == CURLE_URL_MALFORMAT)) {
            return failure(HttpsErrorKind::Redirect, for_url("error following redirect", url));
        }
        // Any other failure before the final headers, connection failures and timeouts included,
        // is a Send error.
        return failure(HttpsErrorKind::Send, for_url("error sending request", url));
    }
    // Only the last header block is left in ex, so the response carries the final status, reason
    // and headers.
    HttpsResponse response;
    response.status = ex.code;
    response.reason = ex.reason;
    response.headers = std::move(ex.headers);
    response.body = std::move(ex.body);
    return {std::move(response), std::nullopt};
}

}  // namespace qm::platform
