/*
 * Converts a Unix time to local time with localtime_r and returns the zone's offset east of UTC
 * from tm_gmtoff.
 */
#include <ctime>

#include "platform/platform.h"

namespace qm::platform {

std::optional<int64_t> utc_offset_at(int64_t unix_seconds) {
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
    return tm.tm_gmtoff;
}

}  // namespace qm::platform
