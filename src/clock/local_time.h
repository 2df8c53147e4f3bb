// Local calendar time: conversion in the computer's time zone and formatting with English names,
// so no output depends on the user's locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::clock {

struct CivilDate {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
};

struct LocalTime {
    CivilDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 4;  // 0 = Sunday
    int64_t utc_offset = 0;
};

LocalTime to_local(int64_t unix_seconds);
// The instant at which a UTC clock reads date at hh:mm:ss (proleptic Gregorian, no leap seconds).
int64_t utc_seconds(const CivilDate& date, int hour = 0, int minute = 0, int second = 0);
// Every instant at which the local wall clock reads date at hh:mm:ss, earliest first:
// none where a clock change skips it, two where it occurs twice.
std::vector<int64_t> local_instants(const CivilDate& date, int hour = 0, int minute = 0, int second = 0);
// Local midnight of date; where it is not a single instant, the earliest instant of that date.
int64_t local_midnight(const CivilDate& date);
// Local midnight of date only when it is exactly one instant.
std::optional<int64_t> unique_local_midnight(const CivilDate& date);

// The calendar date count days after date (before it when negative).
CivilDate add_days(const CivilDate& date, int64_t days);

bool valid_date(const CivilDate& date);
int days_in_month(int year, int month);
// The whole text as "%Y-%m-%d" (four-digit year, two-digit month and day) naming a real date.
std::optional<CivilDate> parse_ymd(std::string_view text);

// strftime-style formatting of the local time of unix_seconds with English names. Supports
// %Y %m %d %-d %e %H %-H %I %-I %M %S %p %A %a %B %b %j %%.
std::string format_local(int64_t unix_seconds, std::string_view pattern);
std::string format_time(const LocalTime& local, std::string_view pattern);

const char* weekday_name(int weekday);        // "Sunday"
const char* weekday_short_name(int weekday);  // "Sun"
const char* month_name(int month);            // "January"
const char* month_short_name(int month);      // "Jan"

}  // namespace qm::clock
