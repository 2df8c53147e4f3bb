// The update manifest: a Release with the installers of each platform, read strictly.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace qm::update {

struct Package {
    std::string url;
    std::string sha256;
};

struct Platforms {
    Package windows;
    Package linux;
};

struct Release {
    std::string version;
    Platforms platforms;
};

// What made a manifest unreadable, in the reader's own words; never shown to the user.
struct ManifestError {
    std::string detail;
};

// Every listed member is required once, with its type; unlisted members are skipped; a record
// may be an array of exactly its members in order. Only JSON white space may surround the one
// value, and a byte-order mark is refused.
std::variant<Release, ManifestError> read_release(std::string_view text);

}  // namespace qm::update
