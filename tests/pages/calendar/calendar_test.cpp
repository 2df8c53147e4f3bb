// The calendar's logic without a window: syncs and their answers, the first-run choice, imports
// from a typed path and from drops, removing meetings and logging one to a project.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <future>

#include "db/meetings.h"
#include "db/settings.h"
#include "pages/calendar/calendar.h"
#include "pages/calendar/calendar_fixture.h"

namespace qm::pages {
namespace {

using namespace std::chrono_literals;
using test::CalendarTest;

// The status text every reported sync in these tests ends with.
constexpr const char* kCannotRead = "Quillmere cannot read this computer's calendars yet.";

TEST_F(CalendarTest, AReportedSyncShowsItsAnswer) {
    const SteadyTime t0 = std::chrono::steady_clock::now();
    // A start with reporting on fills the job slot at once and records t0 as the time of the last
    // sync.
    start_calendar_sync(app, true, t0);
    EXPECT_FALSE(app.calendar_job.empty());
    EXPECT_EQ(app.last_calendar_sync, t0);
    ASSERT_TRUE(take_calendar_answer());
    EXPECT_EQ(app.status_text, kCannotRead);
}

TEST_F(CalendarTest, AStartWhileAnAnswerWaitsDoesNothingAndKeepsTheReportFlag) {
    const SteadyTime t0 = std::chrono::steady_clock::now();
    start_calendar_sync(app, false, t0);
    // The slot still holds the first job, so this start changes nothing: the report flag stays
    // false, the time stays t0, and the unreported answer leaves the status empty.
    start_calendar_sync(app, true, t0 + 5s);  // the answer is not taken yet
    EXPECT_FALSE(app.sync_report_when_done);
    EXPECT_EQ(app.last_calendar_sync, t0);
    ASSERT_TRUE(take_calendar_answer());
    EXPECT_EQ(app.status_text, "");
}

TEST_F(CalendarTest, AutomaticSyncEveryThreeHundredSecondsWhileTheChoiceIsDesktop) {
    const SteadyTime t0 = std::chrono::steady_clock::now();
    // Only the exact lowercase value "desktop" starts a sync; the empty string, "file", "none" and
    // the capitalised "Desktop" all leave the slot empty.
    for (const char* choice : {"", "file", "none", "Desktop"}) {
        db::set_setting(app.db, "cal_choice", choice);
        automatic_calendar_sync(app, t0);
        EXPECT_TRUE(app.calendar_job.empty()) << choice;
    }
    db::set_setting(app.db, "cal_choice", "desktop");
    automatic_calendar_sync(app, t0);
    ASSERT_FALSE(app.calendar_job.empty());
    EXPECT_FALSE(app.sync_report_when_done);
    ASSERT_TRUE(take_calendar_answer());
    EXPECT_EQ(app.status_text, "");  // unreported

    // The interval is counted from the last start: 299 s later nothing starts, and at 300 s a sync
    // starts and t0 + 300 s becomes the new last time.
    automatic_calendar_sync(app, t0 + 299s);
    EXPECT_TRUE(app.calendar_job.empty());
    automatic_calendar_sync(app, t0 + 300s);
    EXPECT_FALSE(app.calendar_job.empty());
    EXPECT_EQ(app.last_calendar_sync, t0 + 300s);
    // A waiting answer blocks the next automatic start too.
    automatic_calendar_sync(app, t0 + 700s);
    EXPECT_EQ(app.last_calendar_sync, t0 + 300s);
    ASSERT_TRUE(take_calendar_answer());
}

TEST_F(CalendarTest, AReportedStartSoonAfterAnAutomaticOneMovesTheNextAutomaticStart) {
    const SteadyTime t0 = std::chrono::steady_clock::now();
    db::set_setting(app.db, "cal_choice", "desktop");
    automatic_calendar_sync(app, t0);
    ASSERT_TRUE(take_calendar_answer());
    // The reported start at t0 + 100 s resets the last sync time, so t0 + 300 s is only 200 s
    // later and is refused, while t0 + 400 s is 300 s later and starts.
    start_calendar_sync(app, true, t0 + 100s);
    ASSERT_TRUE(take_calendar_answer());
    EXPECT_EQ(app.status_text, kCannotRead);
    // Cleared so that the last check shows the automatic answer writes nothing to the status.
    app.status_text.clear();
    automatic_calendar_sync(app, t0 + 300s);
    EXPECT_TRUE(app.calendar_job.empty());
    automatic_calendar_sync(app, t0 + 400s);
    EXPECT_FALSE(app.calendar_job.empty());
    ASSERT_TRUE(take_calendar_answer());
    EXPECT_EQ(app.status_text, "");
}

TEST_F(CalendarTest, AWorkerGoneWithoutAnAnswerEmptiesTheSlotSilently) {
    app.sync_report_when_done = true;
    // The job throws instead of returning a result; the answer step must still empty the slot and,
    // even with reporting on, leave status_text as it was.
    app.calendar_job.start([]() -> ics::CalendarSyncResult { throw 1; });
    app.status_text = "before";
    ASSERT_TRUE(take_calendar_answer());
    EXPECT_EQ(app.status_text, "before");
}

TEST_F(CalendarTest, FirstRunChoices) {
    const struct {
        const char* choice;
        const char* show_calendar;
        Tab tab;
    } cases[] = {{"file", "1", Tab::Calendar}, {"none", "0", Tab::Timeline}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        // A new AppState for each case, so the first case's answer cannot carry into the second.
        AppState fresh = make_app_state(test::open_store_or_fail(), {}, false);
        // With both settings deleted the question is pending; "file" must store show_calendar "1"
        // and open the Calendar tab, while "none" stores "0" and opens the Timeline.
        db::delete_setting(fresh.db, "cal_choice");
        db::delete_setting(fresh.db, "show_calendar");
        fresh.tab = Tab::Reports;
        EXPECT_TRUE(calendar_choice_pending(fresh));
        apply_calendar_choice(fresh, c.choice);
        EXPECT_FALSE(calendar_choice_pending(fresh));
        EXPECT_EQ(db::get_setting(fresh.db, "cal_choice", ""), c.choice);
        EXPECT_EQ(db::get_setting(fresh.db, "show_calendar", ""), c.show_calendar);
        EXPECT_EQ(fresh.tab, c.tab);
        // The next start finds the stored answer.
        AppState next = make_app_state(test::open_store_or_fail(), {}, false);
        // A second AppState opened afterwards is not pending, which shows the answer was read back
        // from the store.
        EXPECT_FALSE(calendar_choice_pending(next));
    }
}

TEST_F(CalendarTest, AnAnswerTheStoreRefusesHoldsForThisRunOnly) {
    // The store reads but refuses every write, as on a full disk or a read-only file.
    ASSERT_EQ(sqlite3_exec(app.db.connection.get(), "PRAGMA query_only=1", nullptr, nullptr, nullptr), SQLITE_OK);
    app.tab = Tab::Reports;
    ASSERT_TRUE(calendar_choice_pending(app));
    apply_calendar_choice(app, "file");
    EXPECT_EQ(db::get_setting(app.db, "cal_choice", ""), "");  // not stored
    EXPECT_FALSE(calendar_choice_pending(app));                // yet the question is answered
    EXPECT_EQ(app.tab, Tab::Calendar);
    AppState next = make_app_state(test::open_store_or_fail(), {}, false);
    EXPECT_TRUE(calendar_choice_pending(next));  // asked again at the next start
}

// The text depends only on whether the list of found files is empty.
TEST_F(CalendarTest, FileSectionTextFollowsWhatWasFound) {
    EXPECT_STREQ(calendar_file_section_text({}),
                 "Export your calendar from Outlook or Google as an .ics file, and drop it on this window. Quillmere "
                 "reads it off your disk.");
    EXPECT_STREQ(calendar_file_section_text({home + "/Downloads/team.ics"}),
                 "There is already an exported calendar on this machine. Quillmere reads it off your disk, and signs "
                 "in to nothing.");
}

TEST_F(CalendarTest, ImportTypedPathTrimsAndKeepsTheField) {
    const std::string path = put("Downloads/team.ics", test::kThreeMeetings);
    // Leading blanks and a trailing tab are trimmed for reading, yet the field keeps exactly what
    // was typed.
    app.calendar.ics_path = "  " + path + " \t";
    import_typed_path(app);
    EXPECT_EQ(app.status_text, "3 meetings imported (0 already there).");
    EXPECT_EQ(app.calendar.ics_path, "  " + path + " \t");
    // Importing the same file again stores nothing and counts all three meetings as already there.
    import_typed_path(app);
    EXPECT_EQ(app.status_text, "0 meetings imported (3 already there).");
    app.calendar.ics_path = "   ";
    // A path of blanks only trims to the empty string, so the message ends right after "Could not
    // read ".
    import_typed_path(app);
    EXPECT_EQ(app.status_text, "Could not read ");
}

TEST_F(CalendarTest, DroppedFiles) {
    const std::string first = put("a.ics", test::kThreeMeetings);
    // The extension is matched without regard to case, and this file uses bare LF line endings and
    // no VCALENDAR wrapper, yet it still imports one meeting.
    const std::string second = put("b.ICS", "BEGIN:VEVENT\nUID:z\nDTSTART:20260311T090000\nEND:VEVENT\n");
    const std::string notes = put("notes.txt", test::kThreeMeetings);

    app.tab = Tab::Reports;
    // A .txt file is ignored even though it holds a valid calendar: tab, status and store all stay
    // unchanged.
    import_dropped_files(app, {notes});
    EXPECT_EQ(app.tab, Tab::Reports);  // another extension changes nothing
    EXPECT_EQ(app.status_text, "");
    EXPECT_EQ(db::calendar_event_count(app.db), 0);

    import_dropped_files(app, {first, notes, second});
    EXPECT_EQ(app.tab, Tab::Calendar);
    // Three meetings from a.ics plus one from b.ics make 4 stored, while the status shows only the
    // last file's count.
    EXPECT_EQ(app.status_text, "1 meetings imported (0 already there).");  // the last one's result
    EXPECT_EQ(db::calendar_event_count(app.db), 4);

    app.tab = Tab::Projects;
    // A missing .ics still switches to the Calendar tab and reports the failed read with its full
    // path.
    import_dropped_files(app, {home + "/missing.ics"});
    EXPECT_EQ(app.tab, Tab::Calendar);
    EXPECT_EQ(app.status_text, "Could not read " + home + "/missing.ics");

    // A FIFO dropped under a calendar's name is refused at once rather than waited on.
    const std::string fifo = home + "/pipe.ics";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The import runs on its own thread, so a blocking open can be noticed instead of hanging the
    // test.
    auto dropped = std::async(std::launch::async, [&] { import_dropped_files(app, {fifo}); });
    if (dropped.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Opening the write end without blocking releases a reader stuck in open, so the thread
        // can finish before the test fails.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the stuck import go
        if (writer >= 0) ::close(writer);
        FAIL() << "the dropped FIFO was waited on";
    }
    dropped.get();
    EXPECT_EQ(app.status_text, "Could not read " + fifo + ": Invalid argument (os error 22)");
}

TEST_F(CalendarTest, RemoveAllMeetings) {
    // Five meetings with distinct uids u0 to u4; the second call finds none left and reports 0.
    for (int i = 0; i < 5; ++i) db::insert_calendar_event(app.db, 1000 * i, 1000 * i + 600, "m", "u" + std::to_string(i));
    remove_all_meetings(app.db, app.status_text);
    EXPECT_EQ(app.status_text, "5 meetings removed.");
    EXPECT_EQ(db::calendar_event_count(app.db), 0);
    remove_all_meetings(app.db, app.status_text);
    EXPECT_EQ(app.status_text, "0 meetings removed.");
}

TEST_F(CalendarTest, LoggingAMeetingFillsTheForm) {
    // The first instant of 09:00 and of 23:30 local Berlin time on 10 March 2026.
    const int64_t nine = clock::local_instants({2026, 3, 10}, 9, 0, 0).at(0);
    const int64_t half_eleven = clock::local_instants({2026, 3, 10}, 23, 30, 0).at(0);
    const struct {
        const char* name;
        db::Meeting meeting;
        const char* from;
        const char* minutes;
    } cases[] = {
        {"45 minutes", {1, nine, nine + 45 * 60, "Standup"}, "09:00", "45"},
        {"30 seconds", {2, nine, nine + 30, "Quick"}, "09:00", "1"},
        {"90 seconds", {3, nine, nine + 90, "Short"}, "09:00", "1"},
        {"just under an hour", {4, nine, nine + 3599, "Long"}, "09:00", "59"},
        {"end before start", {5, nine, nine - 600, "Odd"}, "09:00", "1"},
        {"across midnight", {6, half_eleven, half_eleven + 3600, "Late"}, "23:30", "60"},
        {"empty title", {7, nine, nine + 600, ""}, "09:00", "10"},
        {"times of a damaged store", {8, INT64_MIN + 10, INT64_MAX, "Broken"}, nullptr, "153722867280912930"},
    };
    // Each case first fills the form with other values, so every expectation proves log_meeting
    // overwrote them, while day_offset and picked_project must stay as set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState& t = app.timeline;
        t.manual_what = "typed before";
        t.manual_from = "17:00";
        t.manual_minutes = "5";
        t.adding_by_hand = false;
        t.picked_project = 42;
        app.tab = Tab::Calendar;
        app.day_offset = -3;
        log_meeting(c.meeting, app.tab, app.status_text, t.adding_by_hand, t.manual_what, t.manual_from,
                    t.manual_minutes);
        EXPECT_TRUE(t.adding_by_hand);
        EXPECT_EQ(t.manual_what, c.meeting.summary);
        if (c.from != nullptr) {
            EXPECT_EQ(t.manual_from, c.from);
        }
        EXPECT_EQ(t.manual_minutes, c.minutes);
        EXPECT_EQ(app.tab, Tab::Timeline);
        EXPECT_EQ(app.status_text, "Pick a project and add it.");
        EXPECT_EQ(app.day_offset, -3);  // the day shown stays
        EXPECT_EQ(t.picked_project, 42);
    }
}

TEST_F(CalendarTest, SettingsSyncCheckbox) {
    db::set_setting(app.db, "cal_choice", "file");
    db::set_setting(app.db, "show_calendar", "0");
    // Turning sync on stores "desktop" and show_calendar "1", whatever was there before, and
    // starts a reported sync.
    set_calendar_sync(app, true);
    EXPECT_EQ(db::get_setting(app.db, "cal_choice", ""), "desktop");
    EXPECT_EQ(db::get_setting(app.db, "show_calendar", ""), "1");
    EXPECT_TRUE(app.sync_report_when_done);
    ASSERT_TRUE(take_calendar_answer());
    EXPECT_EQ(app.status_text, kCannotRead);

    // Turning it off stores "none" and "0" and sets the stopped message straight away.
    set_calendar_sync(app, false);
    EXPECT_EQ(db::get_setting(app.db, "cal_choice", ""), "none");
    EXPECT_EQ(db::get_setting(app.db, "show_calendar", ""), "0");
    EXPECT_EQ(app.status_text, "Quillmere has stopped reading your calendar.");
}

}  // namespace
}  // namespace qm::pages
