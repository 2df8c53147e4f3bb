// The verified install: address rule, checksum, and the hand-over of the installer to a script.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "update/manifest.h"
#include "update/release_host.h"

namespace qm::update {

// The package this build installs from a release.
const Package& own_package(const Release& release);

// "https://" + host + "/" must begin the address, byte for byte; an empty host accepts nothing.
bool address_accepted(std::string_view url, std::string_view host);

// SHA-256 of the whole body as lower-case hex against the manifest's checksum with its ASCII
// letters lower-cased; nothing is trimmed.
bool checksum_matches(std::string_view body, std::string_view sha256);

// "quillmere-" + version; absent when the version would name a file outside the updates folder
// ("/", "\", a NUL, or a version of "." or "..").
std::optional<std::string> installer_file_name(std::string_view version);

inline constexpr const char* kInstallScriptName = "install-quillmere-update.sh";
// Started with the installer's path as its one argument, so no path or version is ever part of
// the script itself.
std::string install_script_text();

std::string save_update_error(const std::string& error_text);
std::string start_update_error(const std::string& error_text);

// Writes the verified body and the script into <data folder>/updates and starts the script;
// absent on success, else the sentence for the user.
std::optional<std::string> hand_over_installer(const std::string& data_folder, const std::string& version,
                                               std::string_view body);

// Downloads this system's installer of release, verifies it against the manifest's checksum and
// hands it over; blocks for the whole download. Absent on success, else the sentence.
std::optional<std::string> install_update(const Release& release, const ReleaseHost& source = build_release_host());

}  // namespace qm::update
