/*
 * Turns iCalendar text into timed events. parse_ics splits the text at line feeds, strips trailing
 * carriage returns and joins continuation lines that begin with a space or tab. It then feeds each
 * whole line to Reader. Reader collects UID, SUMMARY, DTSTART and DTEND between BEGIN:VEVENT and
 * END:VEVENT and emits an event on END when a start that is not all-day is known. parse_ics_time
 * reads plain dates, UTC times ending in Z and local times.
 */
#include "ics/ics_reader.h"

#include "clock/local_time.h"
#include "text/text.h"

namespace qm::ics {
namespace {

// Exactly count ASCII digits from s[from].
std::optional<int> digits(std::string_view s, std::size_t from, std::size_t count) {
    // Callers check the string's length first, so from + count never passes its end; at most four
    // digits keep the value far from overflow.
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

// "%Y%m%d" matched whole.
std::optional<clock::CivilDate> read_date(std::string_view s) {
    if (s.size() != 8) return std::nullopt;
    const auto y = digits(s, 0, 4), m = digits(s, 4, 2), d = digits(s, 6, 2);
    if (!y || !m || !d) return std::nullopt;
    const clock::CivilDate date{*y, *m, *d};
    if (!clock::valid_date(date)) return std::nullopt;
    return date;
}

struct DateTime {
    clock::CivilDate date;
    int hour = 0, minute = 0, second = 0;
};

// "%Y%m%dT%H%M%S" matched whole.
std::optional<DateTime> read_date_time(std::string_view s) {
    // Example: "20240131T090000" is 15 characters with 'T' at index 8.
    if (s.size() != 15 || s[8] != 'T') return std::nullopt;
    const auto date = read_date(s.substr(0, 8));
    const auto h = digits(s, 9, 2), m = digits(s, 11, 2), sec = digits(s, 13, 2);
    // Hour 24 and second 60 are rejected, even though some writers use them.
    if (!date || !h || !m || !sec || *h > 23 || *m > 59 || *sec > 59) return std::nullopt;
    return DateTime{*date, *h, *m, *sec};
}

std::optional<int64_t> single_local_instant(const clock::CivilDate& date, int h, int m, int s) {
    const std::vector<int64_t> instants = clock::local_instants(date, h, m, s);
    // Zero instants or two instants for the same wall time both give no time.
    if (instants.size() != 1) return std::nullopt;
    return instants.front();
}

// start stays 0 only when nothing was found, and then the string is left untouched.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, start)) {
        out.append(s, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    if (start == 0) return;
    out.append(s, start, std::string::npos);
    s = std::move(out);
}

std::string unescape_summary(std::string_view value) {
    std::string s(value);
    // The order matters: "\\n" turns into "\ " because "\n" goes first.
    replace_all(s, "\\n", " ");
    // Example: "Team\, sync\nroom" becomes "Team, sync room".
    replace_all(s, "\\N", " ");
    replace_all(s, "\\,", ",");
    replace_all(s, "\\;", ";");
    replace_all(s, "\\\\", "\\");
    return text::trim(s);
}

// The fields describe the event being read and are reset at each BEGIN; inside tells property
// lines apart from lines between events.
struct Reader {
    std::vector<CalendarEvent> events;
    std::string summary;
    std::string uid;
    std::optional<int64_t> start;
    std::optional<int64_t> end;
    bool all_day = false;
    bool inside = false;

    void line(std::string_view line) {
        // Trimming and upper-casing let "begin:vevent " open an event too.
        const std::string key = text::to_upper(text::trim(line));
        if (key == "BEGIN:VEVENT") {
            summary.clear();
            uid.clear();
            start.reset();
            end.reset();
            all_day = false;
            inside = true;
        } else if (key == "END:VEVENT") {
            // Closing twice appends the same event again: the values stand until the next BEGIN.
            if (start && !all_day) {
                // A missing DTEND means one hour after the start: start 1000 gives end 4600; an
                // end at or before the start drops the event.
                const int64_t until = end.value_or(*start + 3600);
                if (*start < until) {
                    CalendarEvent event;
                    event.summary = summary.empty() ? "Meeting" : summary;
                    // Without a UID the start and end stand in as identifier, for example
                    // "1000-4600".
                    event.uid = uid.empty() ? std::to_string(*start) + "-" + std::to_string(until) : uid;
                    event.start = *start;
                    event.end = until;
                    events.push_back(std::move(event));
                }
            }
            inside = false;
        } else if (inside) {
            property(line);
        }
    }

    void property(std::string_view line) {
        // The name ends at the first colon and its parameters start at its first semicolon. For
        // example, "DTSTART;TZID=X:20240101T090000" gives prop DTSTART and params "TZID=X". A TZID
        // is not looked at: the time is read in the computer's zone.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = line.substr(colon + 1);
        const std::size_t semi = name.find(';');
        const std::string prop = text::to_upper(name.substr(0, semi));
        if (prop == "UID") {
            uid = text::trim(value);
        } else if (prop == "DTSTART" || prop == "DTEND") {
            const std::string params = semi == std::string_view::npos ? std::string() : text::to_upper(name.substr(semi + 1));
            const auto t = parse_ics_time(params, value);
            if (!t) return;
            if (prop == "DTSTART") {
                start = t->time;
                all_day = t->all_day;
            } else {
                end = t->time;
                if (t->all_day) all_day = true;  // an end never clears the mark
            }
        } else if (prop == "SUMMARY") {
            summary = unescape_summary(value);
        }
    }
};

}  // namespace

std::optional<IcsTime> parse_ics_time(std::string_view params, std::string_view value) {
    const std::string v = text::trim(value);
    // VALUE=DATE, or an eight-character value without 'T', is read as a date starting at local
    // midnight and marked all-day.
    if (params.find("VALUE=DATE") != std::string_view::npos || (v.size() == 8 && v.find('T') == std::string::npos)) {
        const auto date = read_date(v);
        if (!date) return std::nullopt;
        const auto midnight = clock::unique_local_midnight(*date);
        if (!midnight) return std::nullopt;
        return IcsTime{*midnight, true};
    }
    // A trailing Z marks UTC; what precedes it must be a whole date-time.
    if (!v.empty() && v.back() == 'Z') {
        const auto t = read_date_time(std::string_view(v).substr(0, v.size() - 1));
        if (!t) return std::nullopt;
        return IcsTime{clock::utc_seconds(t->date, t->hour, t->minute, t->second), false};
    }
    const auto t = read_date_time(v);
    if (!t) return std::nullopt;
    const auto instant = single_local_instant(t->date, t->hour, t->minute, t->second);
    if (!instant) return std::nullopt;
    return IcsTime{*instant, false};
}

std::vector<CalendarEvent> parse_ics(std::string_view text) {
    Reader reader;
    // Lines are unfolded as they come, so only the line being collected is held, never the file.
    std::string current;
    bool collected = false;
    std::size_t from = 0;
    for (;;) {
        const std::size_t feed = text.find('\n', from);
        std::string_view piece = text.substr(from, feed == std::string_view::npos ? std::string_view::npos : feed - from);
        while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        // A continuation only extends a line already collected, and its single leading space or
        // tab is dropped.
        if (collected && !piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) {
            current.append(piece.substr(1));
        } else {
            if (collected) reader.line(current);
            current.assign(piece);
            collected = true;
        }
        if (feed == std::string_view::npos) break;
        from = feed + 1;
    }
    // The last line is still pending when the loop ends; for empty text it is an empty line, which
    // the reader ignores.
    reader.line(current);
    return std::move(reader.events);
}

}  // namespace qm::ics
