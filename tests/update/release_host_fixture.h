// A loopback release host for update tests: the manifest and installers it serves, and the
// ReleaseHost that points the program at it.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "crypto/crypto.h"
#include "support/https_server.h"
#include "support/temp_env.h"
#include "update/release_host.h"

namespace qm::test {

inline std::string sha256_hex(const std::string& body) {
    const auto d = crypto::sha256(body.data(), body.size());
    return crypto::hex_lower(d.data(), d.size());
}

struct ReleaseHostFixture {
    TempEnv env;
    HttpsTestServer server;

    // "127.0.0.1:<port>": the address rule's host includes the port.
    std::string host() const { return "127.0.0.1:" + std::to_string(server.port); }
    update::ReleaseHost source() const { return {host(), server.pki.ca_pem}; }

    // What path answers from now on; it can be changed between requests.
    void serve(const std::string& path, int status, std::string body) {
        std::lock_guard lock(mutex_);
        const bool fresh = answers_.insert_or_assign(path, Answer{status, std::move(body)}).second;
        if (!fresh) return;
        server.get(path, [this, path](const httplib::Request&, httplib::Response& res) {
            std::lock_guard inner(mutex_);
            const Answer& a = answers_.at(path);
            res.status = a.status;
            if (!a.body.empty()) res.set_content(a.body, "application/octet-stream");
        });
    }

private:
    struct Answer {
        int status;
        std::string body;
    };
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
};

}  // namespace qm::test
