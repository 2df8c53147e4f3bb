// The selected day and the report period as half-open ranges of Unix seconds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "clock/local_time.h"

namespace qm {

enum class Period : uint8_t { Today = 0, Yesterday = 1, Last7Days = 2, Last30Days = 3, ThisMonth = 4, Custom = 5 };

const char* period_label(Period period);

struct DayRange {
    int64_t start = 0;
    int64_t end = 0;
    // The selected date at now's clock time (the day's first instant where that time does not occur
    // on it); its date titles the Timeline.
    clock::LocalTime local;
};

// Today's local date moved by day_offset calendar days, from its local midnight to the next one;
// where a midnight is skipped or doubled, the first instant of that date stands for it.
DayRange day_bounds(int64_t day_offset);
// Same, with "now" given (tests).
DayRange day_bounds_at(int64_t now, int64_t day_offset);
// Every boundary is a local midnight in the same sense, so a period holds whole calendar days.
std::pair<int64_t, int64_t> period_bounds(Period period, const std::string& from, const std::string& to);
std::pair<int64_t, int64_t> period_bounds_at(int64_t now, Period period, const std::string& from,
                                             const std::string& to);
// Today's local date as "%Y-%m-%d".
std::string today_ymd();

}  // namespace qm
