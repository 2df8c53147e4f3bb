/*
 * Fetches the release host's stable manifest over HTTPS with the host's own trusted CA, then turns
 * transport errors, a non-2xx status, an unreadable manifest or the version comparison into one
 * UpdateCheckResult. take_update_answer later turns that result into the user's sentence and keeps
 * a newer Release as the offer.
 */
#include "update/check.h"

#include <chrono>

#include "platform/https.h"
#include "update/version.h"

namespace qm::update {

UpdateCheckResult check_for_update(const ReleaseHost& source) {
    platform::HttpsRequest request;
    // Without a host this reads "https:///releases/...", which the client refuses before any
    // name lookup.
    request.url = "https://" + source.host + "/releases/stable.json";
    request.timeout = std::chrono::seconds(8);
    // The status decides before any of the body is read.
    request.body_only_for_success = true;
    request.trusted_ca_pem = source.trusted_ca_pem;
    const auto result = platform::https_request(request);
    if (result.error) {
        return CheckFailure{
            release_host_failure(*result.error, "Could not check for updates: ", "Update information was unreadable: ")};
    }
    const auto& response = *result.response;
    // Any status outside 200 to 299 fails, whatever the body says.
    if (response.status < 200 || response.status > 299)
        return CheckFailure{"Update service returned " + platform::status_text(response.status) + "."};
    auto read = read_release(response.body);
    if (auto* release = std::get_if<Release>(&read)) {
        // An equal or older version counts as up to date.
        if (is_newer_version(release->version, APP_VERSION)) return std::move(*release);
        return NoNewerVersion{};
    }
    return CheckFailure{"Update information was unreadable: " + platform::https_decode_error().description};
}

std::string take_update_answer(std::optional<UpdateCheckResult> answer, std::optional<Release>& offer) {
    if (!answer) return "Update check stopped before it finished.";
    // Any failure leaves offer unchanged.
    if (auto* failure = std::get_if<CheckFailure>(answer.operator->())) return failure->sentence;
    if (std::holds_alternative<NoNewerVersion>(*answer)) return "Quillmere is up to date.";
    // The answer is taken by value, so moving the Release out of it is safe.
    offer = std::get<Release>(std::move(*answer));
    return "Quillmere " + offer->version + " is ready to install.";
}

}  // namespace qm::update
