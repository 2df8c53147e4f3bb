// The .ics reader, in Europe/Berlin so that both of the year's clock changes are crossed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ics/ics_reader.h"
#include "support/temp_env.h"

namespace qm::ics {

// Events are equal when summary, uid, start and end all match; EXPECT_EQ on vectors of events
// relies on this, and defining it in qm::ics lets lookup find it for CalendarEvent.
bool operator==(const CalendarEvent& a, const CalendarEvent& b) {
    return a.summary == b.summary && a.uid == b.uid && a.start == b.start && a.end == b.end;
}
// Lets gtest print a mismatched event as {summary | uid | start .. end} instead of raw bytes.
void PrintTo(const CalendarEvent& e, std::ostream* os) {
    *os << "{" << e.summary << " | " << e.uid << " | " << e.start << " .. " << e.end << "}";
}

namespace {

// Unix seconds of some Berlin wall-clock times in 2026 (CET is UTC+1, CEST UTC+2).
constexpr int64_t k0310_0900 = 1773129600;  // 2026-03-10 09:00 CET
constexpr int64_t k0310_0000 = 1773097200;  // 2026-03-10 00:00 CET
// k0329_0330 - k0329_0130 is 3600, not 7200: the hour from 02:00 to 03:00 does not happen that
// night.
constexpr int64_t k0329_0130 = 1774744200;  // 01:30 CET, before the clocks go forward
constexpr int64_t k0329_0330 = 1774747800;  // 03:30 CEST, after
// k1025_0330 - k1025_0130 is 10800, three hours: the hour from 02:00 to 03:00 happens twice that
// night.
constexpr int64_t k1025_0130 = 1792884600;  // 01:30 CEST, before the clocks go back
constexpr int64_t k1025_0330 = 1792895400;  // 03:30 CET, after
constexpr int64_t k0701_1000 = 1782892800;  // 10:00 CEST

// TempEnv is given Europe/Berlin, so local times without Z are read as Berlin wall-clock times and
// the constants above are what they should become.
struct Berlin : ::testing::Test {
    test::TempEnv env{"Europe/Berlin"};
};

// An event block from its property lines, closed with CRLF like most exported files.
std::string event(const std::vector<std::string>& lines) {
    // Each property line gets CRLF, and the block ends with END:VEVENT; an empty list gives a
    // block with no properties.
    std::string out = "BEGIN:VEVENT\r\n";
    for (const std::string& l : lines) out += l + "\r\n";
    return out + "END:VEVENT\r\n";
}

// The reader does not need this wrapper: most cases below pass bare event blocks and still read.
std::string calendar(const std::string& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

CalendarEvent ev(const char* summary, const char* uid, int64_t start, int64_t end) { return {summary, uid, start, end}; }

TEST_F(Berlin, TimeForms) {
    struct Case {
        const char* params;
        const char* value;
        bool reads;
        int64_t time;
        bool all_day;
    };
    // What the table holds the reader to: only an upper-case Z marks UTC; eight digits alone are
    // an all-day date read at local midnight; any TZID is ignored in favour of the local zone; a
    // local time the clocks skip or repeat reads as nothing, while the same instant written in UTC
    // reads. Worked: 20261025T003000Z is 00:30 UTC, 02:30 CEST, one hour before k1025_0330 (03:30
    // CET, 02:30 UTC), hence k1025_0330 - 3h + 1h.
    const Case cases[] = {
        {"", "20260310T090000", true, k0310_0900, false},
        {"", "  20260310T090000 \t", true, k0310_0900, false},  // trimmed
        {"", "20260310T080000Z", true, k0310_0900, false},      // UTC
        {"", "20260310T080000z", false, 0, false},              // small z
        {"", "20260310T080000.5Z", false, 0, false},            // fractional seconds
        {"", "20260310T09000", false, 0, false},
        {"", "20260310T0900000", false, 0, false},  // text left over
        {"", "20260310", true, k0310_0000, true},   // a bare date
        {"VALUE=DATE", "20260310", true, k0310_0000, true},
        {"X-A=1;VALUE=DATE", "20260310", true, k0310_0000, true},
        {"VALUE=DATE-TIME", "20260310T090000", false, 0, false},  // taken for the date form
        {"VALUE=DATE", "20260310T090000", false, 0, false},
        {"", "2026031", false, 0, false},
        {"", "2026031T", false, 0, false},  // eight bytes with a T: not the date form, and no time
        {"", "20260230", false, 0, false},  // no such day
        {"", "20261301", false, 0, false},
        {"", "20260310T240000", false, 0, false},
        {"", "20260310T096000", false, 0, false},
        {"", "+0260310T090000", false, 0, false},
        {"", "2026-03-10T09:00:00", false, 0, false},
        {"", "", false, 0, false},
        {"TZID=AMERICA/NEW_YORK", "20260310T090000", true, k0310_0900, false},  // the zone named plays no part
        {"", "20260329T013000", true, k0329_0130, false},
        {"", "20260329T020000", false, 0, false},  // skipped when the clocks go forward
        {"", "20260329T023000", false, 0, false},
        {"", "20260329T025959", false, 0, false},
        {"", "20260329T033000", true, k0329_0330, false},
        {"", "20260329T003000Z", true, k0329_0130, false},  // UTC is never skipped
        {"", "20261025T013000", true, k1025_0130, false},
        {"", "20261025T020000", false, 0, false},  // repeated when the clocks go back
        {"", "20261025T023000", false, 0, false},
        {"", "20261025T033000", true, k1025_0330, false},
        {"", "20261025T003000Z", true, k1025_0330 - 3 * 3600 + 3600, false},  // 02:30 CEST, once in UTC
        {"", "20260701T100000", true, k0701_1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.params) + " / " + c.value);
        const auto t = parse_ics_time(c.params, c.value);
        // ASSERT stops the test at the first case whose readability is wrong, so the lines below
        // never look into an empty result; the continue skips the cases that rightly read as
        // nothing.
        ASSERT_EQ(t.has_value(), c.reads);
        if (!t) continue;
        EXPECT_EQ(t->time, c.time);
        EXPECT_EQ(t->all_day, c.all_day);
    }
}

TEST(IcsTime, ADateWhoseMidnightIsSkippedReadsAsNothing) {
    // Brazil's clocks went forward at midnight on 4 November 2018.
    test::TempEnv env{"America/Sao_Paulo"};
    // Both the date form and the explicit midnight land on the local midnight that never happened,
    // so neither reads; the next day's midnight exists and does.
    EXPECT_FALSE(parse_ics_time("VALUE=DATE", "20181104"));
    EXPECT_FALSE(parse_ics_time("", "20181104T000000"));
    EXPECT_TRUE(parse_ics_time("", "20181105"));
}

TEST_F(Berlin, Events) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<CalendarEvent> want;
    };
    // The shared event runs from 09:00 to 09:45 Berlin time, so its expected end is k0310_0900 +
    // 2700, forty-five minutes on.
    const std::string one = event({"UID:u1", "DTSTART:20260310T090000", "DTEND:20260310T094500", "SUMMARY:Standup"});
    const std::vector<CalendarEvent> standup{ev("Standup", "u1", k0310_0900, k0310_0900 + 2700)};
    // Rules the table fixes: a missing DTEND makes the event last 3600 seconds; a missing or blank
    // summary becomes Meeting; a missing UID becomes start-end in Unix seconds; a DTSTART that
    // does not read leaves the last one that did. An all-day start, an end not after the start, a
    // start in a skipped or repeated hour, or a block never closed drops the event. Each
    // END:VEVENT emits the values gathered since the last BEGIN, so a second END repeats the
    // event, and a VALARM's SUMMARY overwrites the event's.
    const Case cases[] = {
        {"crlf", calendar(one), standup},
        {"lf alone", "BEGIN:VEVENT\nUID:u1\nDTSTART:20260310T090000\nDTEND:20260310T094500\nSUMMARY:Standup\nEND:VEVENT\n",
         standup},
        {"several carriage returns", "BEGIN:VEVENT\r\r\nUID:u1\r\r\r\nDTSTART:20260310T090000\nDTEND:20260310T094500\nSUMMARY:Standup\nEND:VEVENT",
         standup},
        {"carriage returns alone", "BEGIN:VEVENT\rUID:u1\rDTSTART:20260310T090000\rSUMMARY:Standup\rEND:VEVENT\r", {}},
        {"folded summary",
         event({"UID:u1", "DTSTART:20260310T090000", "DTEND:20260310T094500", "SUMMARY:Stand", " up with", "\t the team"}),
         {ev("Standup with the team", "u1", k0310_0900, k0310_0900 + 2700)}},
        {"continuation with two blanks keeps one",
         event({"UID:u1", "DTSTART:20260310T090000", "SUMMARY:Stand", "  up"}),
         {ev("Stand up", "u1", k0310_0900, k0310_0900 + 3600)}},
        {"folded property name", event({"UID:u1", "DTST", " ART:20260310T090000"}),
         {ev("Meeting", "u1", k0310_0900, k0310_0900 + 3600)}},
        // Only the text's first line can start with a blank; any later one continues the line before.
        {"begin in small letters and with blanks",
         "  begin:vevent \nDTSTART:20260310T090000\nUID:a\nEnd:VEvent\t\nBegin:VEvent\nDTSTART:20260310T090000\nUID:b\nEND:VEVENT",
         {ev("Meeting", "a", k0310_0900, k0310_0900 + 3600), ev("Meeting", "b", k0310_0900, k0310_0900 + 3600)}},
        {"begin with a parameter opens nothing", "BEGIN:VEVENT;X=1\nDTSTART:20260310T090000\nEND:VEVENT\n", {}},
        {"property names in small letters", event({"uid:u1", "dtstart:20260310T090000", "Summary:Standup"}),
         {ev("Standup", "u1", k0310_0900, k0310_0900 + 3600)}},
        {"a blank before the colon", event({"UID:u1", "DTSTART :20260310T090000", "DTSTART:20260310T100000"}),
         {ev("Meeting", "u1", k0310_0900 + 3600, k0310_0900 + 7200)}},
        {"a blank before the name", event({"UID:u1", "DTSTART:20260310T090000", "SUMMARY :x", "  SUMMARY:y"}),
         {ev("Meeting", "u1", k0310_0900, k0310_0900 + 3600)}},
        {"no end lasts an hour", event({"UID:u1", "DTSTART:20260310T090000"}),
         {ev("Meeting", "u1", k0310_0900, k0310_0900 + 3600)}},
        {"empty and blank summaries", event({"UID:u1", "DTSTART:20260310T090000", "SUMMARY:   "}) +
                                          event({"UID:u2", "DTSTART:20260310T090000", "SUMMARY:"}),
         {ev("Meeting", "u1", k0310_0900, k0310_0900 + 3600), ev("Meeting", "u2", k0310_0900, k0310_0900 + 3600)}},
        {"uid made from the times", event({"DTSTART:19700101T000000Z", "DTEND:19700101T010000Z"}),
         {ev("Meeting", "0-3600", 0, 3600)}},
        {"uid trimmed", event({"UID:  abc-1 ", "DTSTART:20260310T090000"}),
         {ev("Meeting", "abc-1", k0310_0900, k0310_0900 + 3600)}},
        {"escapes in order",
         event({"UID:u1", "DTSTART:20260310T090000", R"(SUMMARY:a\,b\;c\nd\Ne\\f\\\ng)"}),
         {ev(R"(a,b;c d e\f\ g)", "u1", k0310_0900, k0310_0900 + 3600)}},
        {"colons in the summary", event({"UID:u1", "DTSTART:20260310T090000", "SUMMARY:Call: Acme: 10:00"}),
         {ev("Call: Acme: 10:00", "u1", k0310_0900, k0310_0900 + 3600)}},
        {"all-day by parameter", event({"UID:u1", "DTSTART;VALUE=DATE:20260310", "DTEND;VALUE=DATE:20260311"}), {}},
        {"all-day by a bare date", event({"UID:u1", "DTSTART:20260310"}), {}},
        {"value=date-time is dropped", event({"UID:u1", "DTSTART;VALUE=DATE-TIME:20260310T090000"}), {}},
        {"timed start, date end", event({"UID:u1", "DTSTART:20260310T090000", "DTEND;VALUE=DATE:20260311"}), {}},
        {"date end written first", event({"UID:u1", "DTEND;VALUE=DATE:20260311", "DTSTART:20260310T090000"}),
         {ev("Meeting", "u1", k0310_0900, k0310_0000 + 86400)}},
        {"tzid of another zone", event({"UID:u1", "DTSTART;TZID=America/New_York:20260310T090000"}),
         {ev("Meeting", "u1", k0310_0900, k0310_0900 + 3600)}},
        {"quoted tzid with a colon", event({"UID:u1", "DTSTART;TZID=\"a:b\":20260310T090000"}), {}},
        {"start in the skipped hour", event({"UID:u1", "DTSTART:20260329T023000", "DTEND:20260329T040000"}), {}},
        {"start in the repeated hour", event({"UID:u1", "DTSTART:20261025T023000", "DTEND:20261025T040000"}), {}},
        {"end in the skipped hour lasts an hour", event({"UID:u1", "DTSTART:20260329T013000", "DTEND:20260329T023000"}),
         {ev("Meeting", "u1", k0329_0130, k0329_0130 + 3600)}},
        {"across the spring change", event({"UID:u1", "DTSTART:20260329T013000", "DTEND:20260329T033000"}),
         {ev("Meeting", "u1", k0329_0130, k0329_0330)}},
        {"across the autumn change", event({"UID:u1", "DTSTART:20261025T013000", "DTEND:20261025T033000"}),
         {ev("Meeting", "u1", k1025_0130, k1025_0330)}},
        {"two starts, the last readable counts",
         event({"UID:u1", "DTSTART:20260310T080000", "DTSTART:20260310T090000", "DTSTART:garbage"}),
         {ev("Meeting", "u1", k0310_0900, k0310_0900 + 3600)}},
        {"closed twice", "BEGIN:VEVENT\nUID:u1\nDTSTART:20260310T090000\nSUMMARY:x\nEND:VEVENT\nEND:VEVENT\n",
         {ev("x", "u1", k0310_0900, k0310_0900 + 3600), ev("x", "u1", k0310_0900, k0310_0900 + 3600)}},
        {"alarm summary replaces the event's",
         event({"UID:u1", "DTSTART:20260310T090000", "SUMMARY:Review", "BEGIN:VALARM", "TRIGGER:-PT15M",
                "ACTION:DISPLAY", "SUMMARY:Reminder", "END:VALARM"}),
         {ev("Reminder", "u1", k0310_0900, k0310_0900 + 3600)}},
        {"time-zone definitions change nothing",
         "BEGIN:VTIMEZONE\nTZID:Europe/Berlin\nBEGIN:STANDARD\nDTSTART:19701025T030000\nEND:STANDARD\nEND:VTIMEZONE\n" +
             event({"UID:u1", "SUMMARY:x"}),
         {}},
        {"no end line at the end of the file", "BEGIN:VEVENT\nUID:u1\nDTSTART:20260310T090000\n", {}},
        {"no end line before the next event",
         "BEGIN:VEVENT\nUID:u1\nDTSTART:20260310T080000\nSUMMARY:lost\n" + event({"UID:u2", "DTEND:20260310T100000"}),
         {}},
        {"recurrence ignored", event({"UID:u1", "DTSTART:20260310T090000", "RRULE:FREQ=DAILY;COUNT=5"}),
         {ev("Meeting", "u1", k0310_0900, k0310_0900 + 3600)}},
        {"end equal to start", event({"UID:u1", "DTSTART:20260310T090000", "DTEND:20260310T090000"}), {}},
        {"end before start", event({"UID:u1", "DTSTART:20260310T090000", "DTEND:20260310T080000"}), {}},
        {"properties outside an event", "DTSTART:20260310T090000\nEND:VEVENT\n", {}},
        {"values kept after the end line",
         event({"UID:u1", "DTSTART:20260310T090000"}) + "SUMMARY:outside\nEND:VEVENT\n",
         {ev("Meeting", "u1", k0310_0900, k0310_0900 + 3600), ev("Meeting", "u1", k0310_0900, k0310_0900 + 3600)}},
        {"a first line that is a continuation", " BEGIN:VEVENT\nDTSTART:20260310T090000\nUID:u\nEND:VEVENT",
         {ev("Meeting", "u", k0310_0900, k0310_0900 + 3600)}},
        {"dotless i upper-cases to I", "BEGıN:VEVENT\nDTSTART:20260310T090000\nuıd:x\nEND:VEVENT",
         {ev("Meeting", "x", k0310_0900, k0310_0900 + 3600)}},
        {"not a calendar", "hello\nworld", {}},
        {"empty text", "", {}},
        {"order of closing lines", event({"UID:b", "DTSTART:20260310T100000"}) + event({"UID:a", "DTSTART:20260310T090000"}),
         {ev("Meeting", "b", k0310_0900 + 3600, k0310_0900 + 7200), ev("Meeting", "a", k0310_0900, k0310_0900 + 3600)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_ics(c.text), c.want);
    }
}

TEST_F(Berlin, TheSameTextGivesTheSameEventsInAnotherZoneOnlyForUtcTimes) {
    const std::string text = event({"UID:l", "DTSTART:20260310T090000"}) + event({"UID:u", "DTSTART:20260310T080000Z"});
    const auto berlin = parse_ics(text);
    // The second read already follows the new TZ, so the zone is taken at the time of reading.
    test::set_env("TZ", "UTC");
    const auto utc = parse_ics(text);
    ASSERT_EQ(berlin.size(), 2u);
    ASSERT_EQ(utc.size(), 2u);
    // 09:00 in Berlin is 08:00 UTC, one hour before 09:00 UTC, hence -3600.
    EXPECT_EQ(berlin[0].start - utc[0].start, -3600);  // local times move with the zone
    // The Z time is the same instant under either zone, so the whole event matches.
    EXPECT_EQ(berlin[1], utc[1]);
}

}  // namespace
}  // namespace qm::ics
