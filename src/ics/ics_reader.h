// The reader of iCalendar (.ics) text: timed events only, as the program keeps them as meetings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::ics {

struct CalendarEvent {
    std::string summary;  // never empty
    std::string uid;      // never empty
    int64_t start = 0;
    int64_t end = 0;  // always later than start
};

struct IcsTime {
    int64_t time = 0;
    bool all_day = false;  // a date without a time of day
};

// The events of the text in the order of their closing lines; what cannot be read is skipped.
// Depends only on the text and the computer's local time zone.
std::vector<CalendarEvent> parse_ics(std::string_view text);

// One time property: params already upper-cased, value as written. Absent when the value does
// not read, or names a local time that a clock change skips or repeats.
std::optional<IcsTime> parse_ics_time(std::string_view params, std::string_view value);

}  // namespace qm::ics
