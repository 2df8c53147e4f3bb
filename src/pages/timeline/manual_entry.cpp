/*
 * Checks the add-by-hand form's text fields kept in app.timeline and, once every check passes,
 * writes one manual entry to the store. parse_clock_time reads the start time with a small digit
 * scanner. add_entry checks the minutes, then the start time, then that the local time names
 * exactly one instant, then the end's range, stopping at the first failure with a status sentence.
 * toggle_adding_by_hand opens or closes the form and fills a blank start time.
 */
#include "pages/timeline/manual_entry.h"

#include <limits>
#include <string>

#include "db/entries.h"
#include "db/totals.h"
#include "main/shell/app_state.h"
#include "main/shell/widgets.h"
#include "pages/timeline/selection_bar.h"
#include "text/text.h"

namespace qm::timeline {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// One or two digits from text[i]; advances i.
std::optional<int> two_digits(std::string_view text, std::size_t& i) {
    // Greedy: it reads at most two digits, so "123" gives 12 and leaves i on the 3.
    if (i >= text.size() || !is_digit(text[i])) return std::nullopt;
    int v = text[i++] - '0';
    if (i < text.size() && is_digit(text[i])) v = v * 10 + (text[i++] - '0');
    return v;
}

}  // namespace

std::optional<ClockTime> parse_clock_time(std::string_view typed) {
    const std::string t = text::trim(typed);
    std::size_t i = 0;
    const std::optional<int> hour = two_digits(t, i);
    // For example, " 9:30" trims to "9:30": hour 9, i lands on ':', minute 30, and i reaches the
    // end, so it is accepted. In "9:305" the minute read stops before the 5, and the i != size
    // check rejects it.
    if (!hour || i >= t.size() || t[i] != ':') return std::nullopt;
    ++i;
    const std::optional<int> minute = two_digits(t, i);
    // Ranges are checked after scanning, so "24:00" and "12:60" parse as digits but are refused.
    if (!minute || i != t.size() || *hour > 23 || *minute > 59) return std::nullopt;
    return ClockTime{*hour, *minute};
}

void add_entry(AppState& app, const std::vector<db::Project>& projects, const clock::CivilDate& day) {
    const std::optional<int64_t> minutes = parse_whole_number(app.timeline.manual_minutes);
    // Caps minutes so that *minutes * 60 below cannot overflow int64; counts that are too large
    // get the same message as text that is not a number.
    constexpr int64_t kMaxMinutes = std::numeric_limits<int64_t>::max() / 60;
    if (!minutes || *minutes > kMaxMinutes) {
        app.status_text = "Minutes must be a number.";
        return;
    }
    if (*minutes <= 0) {
        app.status_text = "Minutes must be more than zero.";
        return;
    }
    const std::optional<ClockTime> at = parse_clock_time(app.timeline.manual_from);
    if (!at) {
        app.status_text = "Start time looks like 09:30.";
        return;
    }
    // Anything other than exactly one matching instant for that wall time on the day is refused,
    // rather than choosing one.
    const std::vector<int64_t> instants = clock::local_instants(day, at->hour, at->minute, 0);
    if (instants.size() != 1) {
        app.status_text = "That time does not exist on this day.";
        return;
    }
    const int64_t start = instants.front();
    // Cannot overflow, because of the kMaxMinutes check above.
    const int64_t length = *minutes * 60;
    // An end past the 64-bit range is no number of minutes this day can hold.
    if (start > std::numeric_limits<int64_t>::max() - length) {
        app.status_text = "Minutes must be a number.";
        return;
    }
    const std::string typed = text::trim(app.timeline.manual_what);
    // An all-blank description falls back to a fixed title.
    const std::string title = typed.empty() ? std::string("Added by hand") : typed;
    // Filed to the project and task currently chosen in the form's picker.
    const Filing filing = picked_filing(projects, app.timeline.picked_project, app.timeline.picked_task);
    db::add_manual_entry(app.db, start, start + length, title, filing.project, filing.task);
    app.status_text = db::format_duration(length) + " added.";
    // Only the description is cleared; the start time and minutes stay in their fields.
    app.timeline.manual_what.clear();
    app.timeline.adding_by_hand = false;
}

void toggle_adding_by_hand(AppState& app, std::string_view now_hhmm) {
    app.timeline.adding_by_hand = !app.timeline.adding_by_hand;
    // Prefilled only when opening, and only over a blank field, so a start time the user typed
    // survives closing and reopening.
    if (app.timeline.adding_by_hand && text::is_blank(app.timeline.manual_from)) app.timeline.manual_from = std::string(now_hhmm);
}

}  // namespace qm::timeline
