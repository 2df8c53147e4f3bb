#include "update/release_host.h"

namespace qm::update {

ReleaseHost build_release_host() { return {QM_RELEASE_HOST, {}}; }

std::string release_host_failure(const platform::HttpsError& error, std::string_view unreached,
                                 std::string_view unread) {
    switch (error.kind) {
        case platform::HttpsErrorKind::Client:
        case platform::HttpsErrorKind::Builder:
            return error.description;
        case platform::HttpsErrorKind::Send:
        case platform::HttpsErrorKind::Redirect:
        case platform::HttpsErrorKind::Status:
            return std::string(unreached) + error.description;
        case platform::HttpsErrorKind::Body:
        case platform::HttpsErrorKind::Decode:
            break;
    }
    return std::string(unread) + error.description;
}

}  // namespace qm::update
