/*
 * install_update accepts only a package address on the release host, downloads it with a time and
 * size limit, and compares its SHA-256 to the manifest. hand_over_installer then writes the body
 * into a private updates folder, writes a script beside it and starts the script detached with the
 * installer's path as its argument. The script waits, starts the installer in the background and
 * deletes itself.
 */
#include "update/install.h"

#include <cerrno>
#include <chrono>

#include "crypto/crypto.h"
#include "db/db.h"
#include "platform/https.h"
#include "platform/platform.h"

namespace qm::update {
namespace {

// Far above any real installer; a body past it is refused rather than held in memory.
constexpr std::size_t kMaxInstallerBytes = 512u * 1024u * 1024u;

}  // namespace

// This build always installs the linux package.
const Package& own_package(const Release& release) { return release.platforms.linux; }

bool address_accepted(std::string_view url, std::string_view host) {
    // "https:///" names no host at all.
    if (host.empty()) return false;
    const std::string prefix = "https://" + std::string(host) + "/";
    return url.size() >= prefix.size() && url.substr(0, prefix.size()) == prefix;
}

bool checksum_matches(std::string_view body, std::string_view sha256) {
    const auto digest = crypto::sha256(body.data(), body.size());
    const std::string actual = crypto::hex_lower(digest.data(), digest.size());
    std::string expected(sha256);
    for (char& c : expected) {
        // Only the expected text is lower-cased; hex_lower already yields lower case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return actual == expected;
}

std::optional<std::string> installer_file_name(std::string_view version) {
    if (version == "." || version == "..") return std::nullopt;
    // The length of 3 keeps the NUL in the set; a plain literal would end before it.
    if (version.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return std::nullopt;
    return "quillmere-" + std::string(version);
}

std::string install_script_text() {
    return "#!/bin/sh\n"
           "sleep 2\n"
           "\"$1\" /S /UPDATE &\n"
           "rm -f -- \"$0\"\n";
}

std::string save_update_error(const std::string& error_text) {
    return "Could not save the verified update: " + error_text;
}

std::string start_update_error(const std::string& error_text) {
    return "Could not start the verified update: " + error_text;
}

std::optional<std::string> hand_over_installer(const std::string& data_folder, const std::string& version,
                                               std::string_view body) {
    // The installer runs as this user after a wait: nobody else may be able to swap it meanwhile.
    platform::make_dirs(data_folder, 0700);
    // Whether the folder exists or not, this check decides whether it may be used.
    if (auto why = db::data_folder_refusal(data_folder)) return save_update_error(*why);
    const std::string folder = platform::absolute_path(platform::join_path(data_folder, "updates"));
    platform::FileError error;
    if (!platform::make_dirs(folder, 0700, &error)) return error.text;
    if (auto why = platform::claim_private_folder(folder))
        return save_update_error("refused the updates folder " + folder + ": " + *why);
    const auto name = installer_file_name(version);
    // A refused version is reported with the system's invalid-argument text.
    if (!name) return save_update_error(platform::os_error_text(EINVAL));
    const std::string installer = platform::join_path(folder, *name);
    if (!platform::write_executable_file(installer, body.data(), body.size(), &error))
        return save_update_error(error.text);
    const std::string script = platform::join_path(folder, kInstallScriptName);
    const std::string script_text = install_script_text();
    // The script runs through /bin/sh, so it needs no execute bit.
    if (!platform::write_file_atomic(script, script_text.data(), script_text.size(), 0644, &error)) return error.text;
    if (auto failed = platform::start_detached({"/bin/sh", script, installer})) return start_update_error(*failed);
    return std::nullopt;
}

std::optional<std::string> install_update(const Release& release, const ReleaseHost& source) {
    const Package& package = own_package(release);
    if (!address_accepted(package.url, source.host)) return "Update source was rejected.";
    platform::HttpsRequest request;
    request.url = package.url;
    request.timeout = std::chrono::seconds(90);
    request.error_for_status = true;
    // Bodies larger than this are refused instead of being held in memory.
    request.max_body_bytes = kMaxInstallerBytes;
    request.trusted_ca_pem = source.trusted_ca_pem;
    const auto result = platform::https_request(request);
    if (result.error) {
        return release_host_failure(*result.error, "Could not download the update: ", "Could not read the update: ");
    }
    const std::string& body = result.response->body;
    // The whole downloaded body is hashed, and nothing is written when it differs.
    if (!checksum_matches(body, package.sha256)) return "Update verification failed. Nothing was installed.";
    return hand_over_installer(db::data_folder(), release.version, body);
}

}  // namespace qm::update
