/*
 * Adds or removes the log-in entry under the current product name and removes the earlier name's
 * entry whenever the entry is set or queried, ignoring how that removal went.
 */
#include "update/autostart.h"

#include "platform/platform.h"

namespace qm::update {
namespace {

constexpr const char* kName = "Quillmere";
constexpr const char* kEarlierName = "Tollivane";

}  // namespace

std::string own_program_path() {
    // Falls back to the bare name when the path cannot be read.
    return platform::process_exe_path(platform::current_process_id()).value_or("quillmere");
}

std::optional<std::string> set_autostart(bool on, const std::string& program) {
    if (on) {
        (void)platform::autostart_remove(kEarlierName);
        return platform::autostart_add(kName, program, {"--minimized"});
    }
    // Only the removal under the current name decides the outcome.
    auto outcome = platform::autostart_remove(kName);
    (void)platform::autostart_remove(kEarlierName);
    return outcome;
}

bool autostart_enabled() {
    (void)platform::autostart_remove(kEarlierName);
    return platform::autostart_exists(kName);
}

std::string autostart_change_sentence(bool on, const std::optional<std::string>& error) {
    if (error) return "Could not change that: " + *error;
    return on ? "Quillmere will start in the taskbar and record from log in."
              : "Quillmere will only record while it is open.";
}

}  // namespace qm::update
