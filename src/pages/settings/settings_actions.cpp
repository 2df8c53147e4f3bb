/*
 * Carries out the Settings page's actions apart from drawing: parsing and storing the idle
 * threshold, switching autostart, choosing the updates line and installing an offered release. The
 * idle path runs parse, then raise to the floor, then write the idle_secs setting, then wake the
 * recorder, so the wake comes only after the new value is stored.
 */
#include "pages/settings/settings_actions.h"

#include <algorithm>
#include <limits>

#include "db/settings.h"
#include "update/autostart.h"
#include "update/install.h"

namespace qm::pages {

std::optional<int64_t> parse_idle_text(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Gathered as a negative number, whose range reaches one further than the positive one.
    int64_t value = 0;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Checked before the step so value * 10 - digit never falls below kMin. With value at
        // -922337203685477580 and digit 8, (kMin + 8) / 10 equals value, so the step lands exactly
        // on kMin; with digit 9 the bound is one higher and the text is refused.
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // Only "9223372036854775808" without a minus reaches kMin here, and it has no positive
    // counterpart.
    if (value == kMin) return std::nullopt;
    return -value;
}

std::optional<std::string> store_idle_text(db::Db& db, const capture::WakeSender& wake, std::string_view text) {
    const auto value = parse_idle_text(text);
    if (!value) return std::nullopt;
    // Values below the floor, negatives included, are stored as the floor, so "-5" and "10" both
    // become "30". The canonical text drops signs and leading zeros, so "+0045" becomes "45".
    const std::string canonical = std::to_string(std::max(*value, kIdleFloorSeconds));
    db::set_setting(db, "idle_secs", canonical);
    capture::wake_send(wake);
    return canonical;
}

std::string change_autostart(bool on) { return update::autostart_change_sentence(on, update::set_autostart(on)); }

UpdatesLine updates_line(bool check_running, const std::optional<update::Release>& offer) {
    // A running check wins over a pending offer.
    if (check_running) return UpdatesLine::Checking;
    if (offer) return UpdatesLine::Install;
    return UpdatesLine::Check;
}

InstallOutcome install_offered(const update::Release& release, const update::ReleaseHost& source) {
    // A present result from install_update is the failure sentence, and the window stays open.
    if (auto failed = update::install_update(release, source)) return {*failed, false};
    return {"Verified " + release.version + " is installing. Quillmere will close and reopen from the updated app.",
            true};
}

}  // namespace qm::pages
