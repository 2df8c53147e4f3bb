// Where the manifest and the installers come from.
#pragma once

#include <string>

namespace qm::update {

// The build names its host; an empty one means no check or download ever reaches the network.
// Tests name a loopback host and the authority of its certificate.
struct ReleaseHost {
    std::string host;            // the name, with ":port" where one is needed
    std::string trusted_ca_pem;  // empty: the system's roots
};

ReleaseHost build_release_host();

}  // namespace qm::update
