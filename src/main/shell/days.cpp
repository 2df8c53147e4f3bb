/*
 * Turns the local calendar into half-open ranges of Unix seconds. day_bounds_at moves today's
 * local date by whole calendar days and takes the local midnights on either side of it.
 * period_bounds_at picks a period's first and last dates and returns the midnight of the first and
 * the midnight after the last. day_bounds, period_bounds and today_ymd read the platform clock and
 * pass it on, so the _at forms can be run with a fixed now.
 */
#include "main/shell/days.h"

#include "platform/platform.h"
#include "text/text.h"

namespace qm {
namespace {

// Text that is blank or does not parse as a date, once trimmed, gives nullopt, which the Custom
// period replaces with today.
std::optional<clock::CivilDate> typed_date(const std::string& typed) { return clock::parse_ymd(text::trim(typed)); }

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
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "";
}

DayRange day_bounds_at(int64_t now, int64_t day_offset) {
    // Calendar days, not elapsed seconds: across a clock change a day is 23 or 25 hours long.
    const clock::LocalTime today = clock::to_local(now);
    const clock::CivilDate date = clock::add_days(today.date, day_offset);
    DayRange range;
    range.start = clock::local_midnight(date);
    range.end = clock::local_midnight(clock::add_days(date, 1));
    // These are the instants on that date that show now's hour, minute and second. The list is
    // empty where a clock change skips that time, and then the day's start stands in for it.
    const std::vector<int64_t> same_clock = clock::local_instants(date, today.hour, today.minute, today.second);
    range.local = clock::to_local(same_clock.empty() ? range.start : same_clock.front());
    return range;
}

DayRange day_bounds(int64_t day_offset) { return day_bounds_at(platform::unix_now(), day_offset); }

std::pair<int64_t, int64_t> period_bounds_at(int64_t now, Period period, const std::string& from,
                                             const std::string& to) {
    const clock::CivilDate today = clock::to_local(now).date;
    const auto midnight = [&](int64_t days) { return clock::local_midnight(clock::add_days(today, days)); };
    const int64_t t = midnight(0);
    const int64_t e = midnight(1);
    switch (period) {
        case Period::Today: return {t, e};
        case Period::Yesterday: return {midnight(-1), t};
        // Six days back plus today makes seven whole days.
        case Period::Last7Days: return {midnight(-6), e};
        case Period::Last30Days: return {midnight(-29), e};
        // today.day counts from 1, so on the 14th the offset is 1 - 14 = -13, which lands on the
        // 1st.
        case Period::ThisMonth: return {midnight(1 - today.day), e};
        case Period::Custom: {
            const clock::CivilDate first = typed_date(from).value_or(today);
            const clock::CivilDate last = typed_date(to).value_or(today);
            const int64_t start = clock::local_midnight(first);
            int64_t end = clock::local_midnight(clock::add_days(last, 1));
            // A last date before the first collapses the range to the first date alone. For
            // example, from the 10th to the 3rd gives the 10th only.
            if (end <= start) end = clock::local_midnight(clock::add_days(first, 1));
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
