// What the Settings page's controls do, apart from drawing them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture/wake.h"
#include "db/db.h"
#include "update/manifest.h"
#include "update/release_host.h"

namespace qm::pages {

// A signed 64-bit decimal: an optional "+" or "-" and at least one digit, nothing else.
std::optional<int64_t> parse_idle_text(std::string_view text);

inline constexpr int64_t kIdleFloorSeconds = 30;

// The idle field's text once its edit ends: a whole number is stored in plain decimal, raised to
// the floor when below it, and the recorder woken; other text stores nothing. The stored text, or
// absent when nothing was stored.
std::optional<std::string> store_idle_text(db::Db& db, const capture::WakeSender& wake, std::string_view text);

// The box "Start with my computer, already recording" set to on or off; the sentence for the user.
std::string change_autostart(bool on);

enum class UpdatesLine : uint8_t { Checking, Install, Check };
UpdatesLine updates_line(bool check_running, const std::optional<update::Release>& offer);

// "Download and install <version>": on success the sentence and a request to close the window.
struct InstallOutcome {
    std::string sentence;
    bool close_window = false;
};
InstallOutcome install_offered(const update::Release& release,
                               const update::ReleaseHost& source = update::build_release_host());

}  // namespace qm::pages
