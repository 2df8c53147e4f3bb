#include "main/shell/days.h"

#include "platform/platform.h"
#include "text/text.h"

namespace qm {
namespace {

int64_t today_midnight(int64_t now) { return clock::local_midnight(clock::to_local(now).date); }

// Local midnight of a typed "%Y-%m-%d" date, only when it is a single instant.
std::optional<int64_t> typed_midnight(const std::string& typed) {
    auto date = clock::parse_ymd(text::trim(typed));
    if (!date) return std::nullopt;
    return clock::unique_local_midnight(*date);
}

}  // namespace

const char* period_label(Period period) {
    switch (period) {
        case Period::Today: return "Today";
        case Period::Yesterday: return "Yesterday";
        case Period::Last7Days: return "Last 7 days";
        case Period::Last30Days: return "Last 30 days";
        case Period::ThisMonth: return "This month";
        case Period::Custom: return "Custom";
    }
    return "";
}

DayRange day_bounds_at(int64_t now, int64_t day_offset) {
    // Elapsed seconds, not calendar days: across a clock change the shifted clock time moves by an hour.
    const int64_t shifted = now + day_offset * 86400;
    DayRange range;
    range.local = clock::to_local(shifted);
    range.start = clock::local_midnight(range.local.date);
    range.end = range.start + 86400;
    return range;
}

DayRange day_bounds(int64_t day_offset) { return day_bounds_at(platform::unix_now(), day_offset); }

std::pair<int64_t, int64_t> period_bounds_at(int64_t now, Period period, const std::string& from,
                                             const std::string& to) {
    const int64_t t = today_midnight(now);
    const int64_t e = t + 86400;
    switch (period) {
        case Period::Today: return {t, e};
        case Period::Yesterday: return {t - 86400, t};
        case Period::Last7Days: return {t - 518400, e};
        case Period::Last30Days: return {t - 2505600, e};
        case Period::ThisMonth: {
            clock::CivilDate first = clock::to_local(now).date;
            first.day = 1;
            return {clock::local_midnight(first), e};
        }
        case Period::Custom: {
            const int64_t start = typed_midnight(from).value_or(t);
            int64_t end = typed_midnight(to).value_or(t) + 86400;
            if (end <= start) end = start + 86400;
            return {start, end};
        }
    }
    return {t, e};
}

std::pair<int64_t, int64_t> period_bounds(Period period, const std::string& from, const std::string& to) {
    return period_bounds_at(platform::unix_now(), period, from, to);
}

std::string today_ymd() { return clock::format_local(platform::unix_now(), "%Y-%m-%d"); }

}  // namespace qm
