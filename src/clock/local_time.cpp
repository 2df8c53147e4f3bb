/*
 * Converts between Unix seconds and civil dates and times. UTC conversion is pure day-count
 * arithmetic; local time adds the offset the platform reports for an instant. The reverse,
 * local_instants, probes offsets around the wanted wall time and keeps only candidates that
 * convert back exactly, so a skipped time gives none and a repeated one two. local_midnight and
 * unique_local_midnight build on it, and format_time renders a LocalTime through a small
 * strftime-like pattern.
 */
#include "clock/local_time.h"

#include <set>

#include "platform/platform.h"

namespace qm::clock {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, int m, int d) {
    // Counting years from March puts the leap day last: March 1, 1970 gives doy 0, yoe 370, era 4,
    // and the result 59, the day after February 28.
    y -= m <= 2;
    // Floors the division for negative years so each era of 146097 days is whole.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t wall_seconds(const LocalTime& t) {
    return days_from_civil(t.date.year, t.date.month, t.date.day) * 86400 + t.hour * 3600 + t.minute * 60 +
           t.second;
}

const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdaysShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthsShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void append_number(std::string& out, int64_t value, int width, char pad) {
    // Width counts digits only and the sign comes first: -5 with width 2 and '0' gives "-05".
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out += '-';
    for (int i = static_cast<int>(digits.size()); i < width; ++i) out += pad;
    out += digits;
}

// The wall clock of UTC at unix_seconds.
LocalTime civil_time(int64_t unix_seconds) {
    LocalTime out;
    // Day and remainder without multiplying back, which would overflow near the 64-bit ends.
    int64_t days = unix_seconds / 86400;
    int64_t rem = unix_seconds % 86400;
    // Division truncates toward zero, so a negative remainder is moved up a day: -1 becomes day -1
    // with 86399 seconds, 1969-12-31 23:59:59.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    out.date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    out.date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    out.date.year = static_cast<int>(yoe + era * 400 + (out.date.month <= 2));
    out.hour = static_cast<int>(rem / 3600);
    out.minute = static_cast<int>(rem / 60 % 60);
    out.second = static_cast<int>(rem % 60);
    // Day 0 was a Thursday; adding 11 keeps the sum positive for negative days, and day 0 gives (0
    // + 11) % 7 = 4.
    out.weekday = static_cast<int>(((days % 7) + 11) % 7);
    return out;
}

}  // namespace

// Any int wraps into range: weekday -1 is Saturday, month 0 is December and month 13 January.
const char* weekday_name(int weekday) { return kWeekdays[((weekday % 7) + 7) % 7]; }
const char* weekday_short_name(int weekday) { return kWeekdaysShort[((weekday % 7) + 7) % 7]; }
const char* month_name(int month) { return kMonths[((month - 1) % 12 + 12) % 12]; }
const char* month_short_name(int month) { return kMonthsShort[((month - 1) % 12 + 12) % 12]; }

// Reads the date and time as the UTC wall clock, with no zone applied.
int64_t utc_seconds(const CivilDate& date, int hour, int minute, int second) {
    LocalTime wall;
    wall.date = date;
    wall.hour = hour;
    wall.minute = minute;
    wall.second = second;
    return wall_seconds(wall);
}

LocalTime to_local(int64_t unix_seconds) {
    const std::optional<int64_t> offset = platform::utc_offset_at(unix_seconds);
    // Outside what the system can convert: UTC.
    if (!offset) return civil_time(unix_seconds);
    // The local wall clock is the UTC wall clock of the instant shifted by its offset.
    LocalTime out = civil_time(unix_seconds + *offset);
    out.utc_offset = *offset;
    return out;
}

std::vector<int64_t> local_instants(const CivilDate& date, int hour, int minute, int second) {
    LocalTime want;
    want.date = date;
    want.hour = hour;
    want.minute = minute;
    want.second = second;
    const int64_t wall = wall_seconds(want);
    // Any offset in force within a day of the wall time is a candidate; keep those that map back.
    std::set<int64_t> found;
    for (int64_t probe : {wall - 86400, wall - 43200, wall, wall + 43200, wall + 86400}) {
        // Each probe gives the offset in force near it; most probes share one offset, and the set
        // drops the duplicates.
        const int64_t candidate = wall - to_local(probe).utc_offset;
        if (wall_seconds(to_local(candidate)) == wall) found.insert(candidate);
    }
    // The set yields the instants in ascending order, so front() is the earliest.
    return {found.begin(), found.end()};
}

int64_t local_midnight(const CivilDate& date) {
    std::vector<int64_t> instants = local_instants(date);
    // For a repeated midnight the earlier instant is taken.
    if (!instants.empty()) return instants.front();
    // Midnight is skipped: the day starts at the first second whose local date is this date.
    for (int minute = 1; minute <= 24 * 60; ++minute) {
        instants = local_instants(date, minute / 60, minute % 60, 0);
        if (!instants.empty()) return instants.front();
    }
    // If no minute of the day maps back, the date's midnight read as UTC is returned.
    LocalTime wall;
    wall.date = date;
    return wall_seconds(wall);
}

std::optional<int64_t> unique_local_midnight(const CivilDate& date) {
    std::vector<int64_t> instants = local_instants(date);
    // Absent when midnight is skipped or occurs twice.
    if (instants.size() != 1) return std::nullopt;
    return instants.front();
}

CivilDate add_days(const CivilDate& date, int64_t days) {
    // Pure day arithmetic in UTC, so zone changes cannot shift the date: one day after 2024-02-28
    // is 2024-02-29.
    return civil_time((days_from_civil(date.year, date.month, date.day) + days) * 86400).date;
}

int days_in_month(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    // Gregorian leap rule: 2024 and 2000 are leap years, 1900 is not; months outside 1 to 12 give
    // 0.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool valid_date(const CivilDate& date) {
    return date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= days_in_month(date.year, date.month);
}

std::optional<CivilDate> parse_ymd(std::string_view text) {
    // Only the exact YYYY-MM-DD shape with digits passes, and the date is still checked, so
    // 2023-02-29 is refused.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    auto y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (!y || !m || !d) return std::nullopt;
    CivilDate date{*y, *m, *d};
    if (!valid_date(date)) return std::nullopt;
    return date;
}

std::string format_time(const LocalTime& t, std::string_view pattern) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A '%' at the very end is copied as it is.
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        char c = pattern[++i];
        bool no_pad = false;
        // '%-' drops padding: at 09:05, "%-I:%M %p" gives "9:05 AM".
        if (c == '-' && i + 1 < pattern.size()) {
            no_pad = true;
            c = pattern[++i];
        }
        const int width = no_pad ? 0 : 2;
        // Hours 0 and 12 both show as 12 on the 12-hour clock.
        const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
        switch (c) {
            case 'Y': append_number(out, t.date.year, no_pad ? 0 : 4, '0'); break;
            case 'm': append_number(out, t.date.month, width, '0'); break;
            case 'd': append_number(out, t.date.day, width, '0'); break;
            case 'e': append_number(out, t.date.day, width, ' '); break;
            case 'H': append_number(out, t.hour, width, '0'); break;
            case 'I': append_number(out, hour12, width, '0'); break;
            case 'M': append_number(out, t.minute, width, '0'); break;
            case 'S': append_number(out, t.second, width, '0'); break;
            case 'p': out += t.hour < 12 ? "AM" : "PM"; break;
            case 'A': out += weekday_name(t.weekday); break;
            case 'a': out += weekday_short_name(t.weekday); break;
            case 'B': out += month_name(t.date.month); break;
            case 'b': out += month_short_name(t.date.month); break;
            case 'j': {
                // Day of year counted from January 1: March 1, 2024 gives 61.
                const int64_t yday = days_from_civil(t.date.year, t.date.month, t.date.day) -
                                     days_from_civil(t.date.year, 1, 1) + 1;
                append_number(out, yday, no_pad ? 0 : 3, '0');
                break;
            }
            case '%': out += '%'; break;
            default:
                // An unknown directive is kept literally, with its '-' if one was given.
                out += '%';
                if (no_pad) out += '-';
                out += c;
        }
    }
    return out;
}

std::string format_local(int64_t unix_seconds, std::string_view pattern) {
    return format_time(to_local(unix_seconds), pattern);
}

}  // namespace qm::clock
