// The desktop's light or dark preference as the frames see it: asked on a worker thread and
// taken without waiting, so a slow or missing bus never holds up a frame.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "main/shell/job_slot.h"
#include "platform/platform.h"

namespace qm {

struct DesktopSchemeWatch {
    platform::ColorScheme current = platform::ColorScheme::NoPreference;
    JobSlot<platform::ColorScheme> job;
    std::optional<std::chrono::steady_clock::time_point> last_asked;
};

// A changed desktop setting shows within this long.
inline constexpr std::chrono::seconds kDesktopSchemeInterval{5};

using SchemeReader = std::function<platform::ColorScheme()>;

// Takes the answer once it has come (a worker that ended without one keeps the last answer),
// and asks again through read on a worker when nothing is pending and the last ask is at least
// kDesktopSchemeInterval old. Returns the current preference.
platform::ColorScheme watch_desktop_scheme(DesktopSchemeWatch& watch, std::chrono::steady_clock::time_point now,
                                           const SchemeReader& read);

}  // namespace qm
