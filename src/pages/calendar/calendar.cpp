/*
 * Runs the calendar's state changes without drawing: the desktop calendar sync job, the periodic
 * automatic sync, the first-run choice stored under "cal_choice" and "show_calendar", .ics
 * imports, and filling the add-by-hand form from a meeting. Settings are read from and written to
 * the db on each call. start_calendar_sync allows only one job at a time. calendar_answer_step
 * takes the job's answer when it has come, so it must be called each frame.
 */
#include "pages/calendar/calendar.h"

#include "clock/local_time.h"
#include "db/settings.h"
#include "ics/calendar_files.h"
#include "ics/desktop_calendars.h"
#include "text/text.h"

namespace qm::pages {

void start_calendar_sync(AppState& app, bool report_when_done, SteadyTime now) {
    if (!app.calendar_job.empty()) return;
    app.sync_report_when_done = report_when_done;
    app.calendar_job.start(ics::desktop_calendar_worker);
    // The time is recorded at the start, so the 300-second gap is measured from one start to the
    // next.
    app.last_calendar_sync = now;
}

void calendar_answer_step(AppState& app) {
    if (app.calendar_job.empty()) return;
    JobPoll<ics::CalendarSyncResult> polled = app.calendar_job.poll();
    // The answer's text is shown only for a sync started with reporting on; automatic syncs finish
    // silently.
    if (polled.status == JobStatus::Answer && app.sync_report_when_done) app.status_text = polled.answer->text;
}

void automatic_calendar_sync(AppState& app, SteadyTime now) {
    // Without any earlier sync, a sync is due at once.
    const bool due = !app.last_calendar_sync || now - *app.last_calendar_sync >= std::chrono::seconds(300);
    if (!due || !app.calendar_job.empty()) return;
    // Automatic sync runs only while the stored choice is "desktop".
    if (db::get_setting(app.db, "cal_choice", "") != "desktop") return;
    start_calendar_sync(app, false, now);
}

bool calendar_choice_pending(AppState& app) {
    return app.calendar.choice_this_run.empty() && db::get_setting(app.db, "cal_choice", "").empty();
}

void apply_calendar_choice(AppState& app, const std::string& choice) {
    db::set_setting(app.db, "cal_choice", choice);
    // "none" hides the calendar; any other choice shows it.
    db::set_setting(app.db, "show_calendar", choice == "none" ? "0" : "1");
    // A store that refuses the write would otherwise keep the question over the window in every
    // frame; the answer holds for this run, and the next start asks again.
    app.calendar.choice_this_run = choice;
    // "file" opens the Calendar tab, "none" the Timeline, and any other choice leaves the tab as
    // it is.
    if (choice == "file") app.tab = Tab::Calendar;
    if (choice == "none") app.tab = Tab::Timeline;
}

const char* calendar_file_section_text(const std::vector<std::string>& found) {
    if (found.empty()) {
        return "Export your calendar from Outlook or Google as an .ics file, and drop it on this window. Quillmere "
               "reads it off your disk.";
    }
    return "There is already an exported calendar on this machine. Quillmere reads it off your disk, and signs in "
           "to nothing.";
}

void import_typed_path(AppState& app) {
    app.status_text = ics::import_ics_file(app.db, text::trim(app.calendar.ics_path));
}

void import_dropped_files(AppState& app, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        // Paths without the .ics extension are skipped; each import replaces the status, so the
        // last file's message remains.
        if (!ics::has_ics_extension(path)) continue;
        app.status_text = ics::import_ics_file(app.db, path);
        app.tab = Tab::Calendar;
    }
}

void remove_all_meetings(db::Db& db, std::string& status_text) {
    status_text = std::to_string(db::delete_calendar_events(db)) + " meetings removed.";
}

void log_meeting(const db::Meeting& meeting, Tab& tab, std::string& status_text, bool& adding_by_hand,
                 std::string& manual_what, std::string& manual_from, std::string& manual_minutes) {
    adding_by_hand = true;
    manual_what = meeting.summary;
    manual_from = clock::format_local(meeting.start_ts, "%H:%M");
    // A meeting whose end is not after its start counts as 0 seconds. Minutes are truncated and 0
    // becomes 1: 90 seconds gives 1, and 150 gives 2.
    const int64_t seconds = meeting.end_ts > meeting.start_ts ? meeting.end_ts - meeting.start_ts : 0;
    const int64_t minutes = seconds / 60;
    manual_minutes = std::to_string(minutes == 0 ? 1 : minutes);
    tab = Tab::Timeline;
    status_text = "Pick a project and add it.";
}

void set_calendar_sync(AppState& app, bool on) {
    if (on) {
        db::set_setting(app.db, "cal_choice", "desktop");
        db::set_setting(app.db, "show_calendar", "1");
        // A reported sync that does nothing if one is already running.
        start_calendar_sync(app, true);
    } else {
        db::set_setting(app.db, "cal_choice", "none");
        db::set_setting(app.db, "show_calendar", "0");
        app.status_text = "Quillmere has stopped reading your calendar.";
    }
}

}  // namespace qm::pages
