// Where the manifest and the installers come from.
#pragma once

#include <string>
#include <string_view>

#include "platform/https.h"

namespace qm::update {

// The build names its host; an empty one means no check or download ever reaches the network.
// Tests name a loopback host and the authority of its certificate.
struct ReleaseHost {
    std::string host;            // the name, with ":port" where one is needed
    std::string trusted_ca_pem;  // empty: the system's roots
};

ReleaseHost build_release_host();

// The sentence for a request to the release host that failed: the client's own text when the
// request could not be made, else unreached or unread (a body that could not be read) followed
// by the client's text.
std::string release_host_failure(const platform::HttpsError& error, std::string_view unreached,
                                 std::string_view unread);

}  // namespace qm::update
