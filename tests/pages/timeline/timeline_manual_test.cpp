/*
 * Tests the add-by-hand form and the day header over a fresh Berlin-zoned store. add_entry is
 * checked for its refusals and their order, the row it writes, the form fields it resets, and
 * clock changes; parse_clock_time for the forms it accepts; the header actions for day moves, the
 * form toggle and the zoom clamps; and click_meeting for how it fills the form. Tests set the
 * app.timeline fields directly, as typing would, then call the action and check status_text and
 * the stored rows.
 */
#include <gtest/gtest.h>

#include "db/meetings.h"
#include "pages/timeline/day_chart_clicks.h"
#include "pages/timeline/manual_entry.h"
#include "pages/timeline/timeline_fixture.h"
#include "pages/timeline/header.h"

namespace qm::timeline {
namespace {

struct AddByHand : test::TimelineTest {
    // Berlin is used so that 2026-03-29 and 2026-10-25 fall on its clock changes; day is the date
    // most tests add onto.
    AddByHand() : TimelineTest("Europe/Berlin") {}
    const clock::CivilDate day{2026, 3, 10};

    // Sets the three form fields and marks the form open, which is the state add_entry expects
    // before each call.
    void fill(const char* what, const char* from, const char* minutes) {
        app.timeline.manual_what = what;
        app.timeline.manual_from = from;
        app.timeline.manual_minutes = minutes;
        app.timeline.adding_by_hand = true;
    }
};

// Every refusal sets a status sentence and leaves the form open, its three fields as typed and the
// store empty, so the person can correct the entry and retry. The "bad"/"abc" case shows that
// minutes are checked before the start time.
TEST_F(AddByHand, RefusalsInOrderLeaveEverythingAsItWas) {
    const struct {
        const char* from;
        const char* minutes;
        const char* sentence;
    } cases[] = {
        {"09:30", "0", "Minutes must be more than zero."},
        {"09:30", "-5", "Minutes must be more than zero."},
        {"09:30", "1.5", "Minutes must be a number."},
        {"09:30", "30m", "Minutes must be a number."},
        {"09:30", "", "Minutes must be a number."},
        {"bad", "abc", "Minutes must be a number."},  // the minutes are checked first
        {"09:30", "153722867280912931", "Minutes must be a number."},  // minutes times 60 passes 64 bits
        {"9.30", "30", "Start time looks like 09:30."},
        {"24:00", "30", "Start time looks like 09:30."},
        {"09:60", "30", "Start time looks like 09:30."},
        {"09:30 am", "30", "Start time looks like 09:30."},
        {"", "30", "Start time looks like 09:30."},
        {"093", "30", "Start time looks like 09:30."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " / " + c.minutes);
        fill("Call", c.from, c.minutes);
        add_entry(app, {}, day);
        EXPECT_EQ(app.status_text, c.sentence);
        EXPECT_TRUE(app.timeline.adding_by_hand);
        EXPECT_EQ(app.timeline.manual_what, "Call");
        EXPECT_EQ(app.timeline.manual_from, c.from);
        EXPECT_EQ(app.timeline.manual_minutes, c.minutes);
        EXPECT_TRUE(all().empty());
    }
}

TEST_F(AddByHand, AddsAManualEntryOnTheSelectedDay) {
    const int64_t acme = make_project("Acme");
    const int64_t design = make_task(acme, "Design");
    app.timeline.picked_project = acme;
    app.timeline.picked_task = design;
    // Spaces around all three fields are trimmed: 90 minutes from 09:05 ends at 10:35, and the
    // status reads "1h 30m added.". Success closes the form and clears only the description.
    fill("  Whiteboard with Sam ", " 9:05 ", " 90 ");
    add_entry(app, db::list_projects(app.db), day);
    EXPECT_EQ(app.status_text, "1h 30m added.");
    EXPECT_FALSE(app.timeline.adding_by_hand);
    EXPECT_TRUE(app.timeline.manual_what.empty());
    EXPECT_EQ(app.timeline.manual_from, " 9:05 ");  // start, minutes and the picker stay for the next entry
    EXPECT_EQ(app.timeline.manual_minutes, " 90 ");
    EXPECT_EQ(app.timeline.picked_project, acme);

    const auto rows = all();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, "manual");
    EXPECT_EQ(rows[0].app, "Added by hand");
    EXPECT_EQ(rows[0].title, "Whiteboard with Sam");
    EXPECT_EQ(rows[0].start_ts, at(2026, 3, 10, 9, 5));
    EXPECT_EQ(rows[0].end_ts, at(2026, 3, 10, 10, 35));
    EXPECT_EQ(rows[0].project_id, acme);
    EXPECT_EQ(rows[0].task_id, design);
}

// A description of only spaces and a tab is stored as "Added by hand". A picked project missing
// from the list passed to add_entry leaves both project and task empty.
TEST_F(AddByHand, BlankDescriptionAndDeletedPickWriteDefaults) {
    const int64_t gone = make_project("Gone");
    const int64_t gone_task = make_task(gone, "Old");
    db::delete_project(app.db, gone);
    app.timeline.picked_project = gone;
    app.timeline.picked_task = gone_task;
    fill(" \t ", "14:00", "5");
    add_entry(app, db::list_projects(app.db), day);
    EXPECT_EQ(app.status_text, "5m added.");
    const auto rows = all();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "Added by hand");
    EXPECT_FALSE(rows[0].project_id.has_value());
    EXPECT_FALSE(rows[0].task_id.has_value());
}

// On the spring day 02:30 is skipped, and on the autumn day it happens twice. Both are refused
// with the same sentence, so only a wall time that occurs exactly once is accepted. 03:30 after
// the spring jump is stored at its single instant.
TEST_F(AddByHand, ClockChangesRefuseTimesThatDoNotExistOnce) {
    // Berlin: clocks go forward at 02:00 on 2026-03-29 and back at 03:00 on 2026-10-25.
    fill("", "02:30", "30");
    add_entry(app, {}, {2026, 3, 29});
    EXPECT_EQ(app.status_text, "That time does not exist on this day.");
    fill("", "02:30", "30");
    add_entry(app, {}, {2026, 10, 25});
    EXPECT_EQ(app.status_text, "That time does not exist on this day.");
    EXPECT_TRUE(all().empty());
    fill("", "03:30", "30");
    add_entry(app, {}, {2026, 3, 29});
    EXPECT_EQ(app.status_text, "30m added.");
    ASSERT_EQ(all().size(), 1u);
    EXPECT_EQ(all()[0].start_ts, at(2026, 3, 29, 3, 30));
}

// Accepted forms have one or two hour digits from 0 to 23, a colon and minutes from 0 to 59, with
// surrounding spaces allowed. A missing part, seconds, three hour digits or letters are refused.
TEST(ClockTime, Forms) {
    const struct {
        const char* typed;
        bool ok;
        int hour, minute;
    } cases[] = {{"09:30", true, 9, 30}, {"9:30", true, 9, 30}, {"23:59", true, 23, 59}, {"00:00", true, 0, 0},
                 {" 7:05 ", true, 7, 5}, {"24:00", false, 0, 0}, {"12:60", false, 0, 0}, {"12:", false, 0, 0},
                 {":30", false, 0, 0},   {"12:30:00", false, 0, 0}, {"123:00", false, 0, 0}, {"ab:cd", false, 0, 0}};
    for (const auto& c : cases) {
        const auto t = parse_clock_time(c.typed);
        ASSERT_EQ(t.has_value(), c.ok) << c.typed;
        if (c.ok) {
            EXPECT_EQ(t->hour, c.hour) << c.typed;
            EXPECT_EQ(t->minute, c.minute) << c.typed;
        }
    }
}

struct DayHeader : test::TimelineTest {};

TEST_F(DayHeader, ArrowsTodayAndTheForm) {
    app.timeline.selected_blocks = {4};
    // go_next_day does nothing at today, not even clear the selection. Every real day move clears
    // it, while go_today keeps it.
    go_next_day(app);  // at today nothing changes
    EXPECT_EQ(app.day_offset, 0);
    EXPECT_EQ(app.timeline.selected_blocks, std::vector<int64_t>{4});
    go_previous_day(app);
    go_previous_day(app);
    EXPECT_EQ(app.day_offset, -2);
    EXPECT_TRUE(app.timeline.selected_blocks.empty());
    app.timeline.selected_blocks = {5};
    go_next_day(app);
    EXPECT_EQ(app.day_offset, -1);
    EXPECT_TRUE(app.timeline.selected_blocks.empty());
    app.timeline.selected_blocks = {6};
    go_today(app);
    EXPECT_EQ(app.day_offset, 0);
    EXPECT_EQ(app.timeline.selected_blocks, std::vector<int64_t>{6});  // "Today" keeps the selection

    app.timeline.manual_from = "  ";
    // Opening the form with a blank start fills in the time passed in. Closing it, or opening it
    // over a start already typed, leaves manual_from alone.
    toggle_adding_by_hand(app, "16:42");
    EXPECT_TRUE(app.timeline.adding_by_hand);
    EXPECT_EQ(app.timeline.manual_from, "16:42");
    toggle_adding_by_hand(app, "16:43");
    EXPECT_FALSE(app.timeline.adding_by_hand);
    EXPECT_EQ(app.timeline.manual_from, "16:42");
    app.timeline.manual_from = "08:00";
    toggle_adding_by_hand(app, "16:44");
    EXPECT_EQ(app.timeline.manual_from, "08:00");

    // A zoom set by hand is clamped to between 0.6 and 40, and it turns fitting off.
    set_zoom_by_hand(app, 100.0f);
    EXPECT_FLOAT_EQ(app.timeline.zoom, 40.0f);
    EXPECT_FALSE(app.timeline.fit_day);
    set_zoom_by_hand(app, 0.1f);
    EXPECT_FLOAT_EQ(app.timeline.zoom, 0.6f);
    EXPECT_EQ(picked_up_text(1), "1 picked up");
}

// The form takes the summary, the local start as HH:MM and the length in whole minutes rounded
// down (45 min 59 s gives 45). A meeting under a minute, or one that ends before it starts, still
// gives at least 1.
TEST_F(AddByHand, MeetingClickFillsTheForm) {
    db::Meeting m;
    m.id = 3;
    m.start_ts = at(2026, 3, 10, 11, 15);
    m.end_ts = m.start_ts + 45 * 60 + 59;
    m.summary = "Design review";
    click_meeting(app, m);
    EXPECT_TRUE(app.timeline.adding_by_hand);
    EXPECT_EQ(app.timeline.manual_what, "Design review");
    EXPECT_EQ(app.timeline.manual_from, "11:15");
    EXPECT_EQ(app.timeline.manual_minutes, "45");
    EXPECT_EQ(app.status_text, "Meeting ready to log. Pick a project and add it.");
    m.end_ts = m.start_ts + 20;  // under a minute counts as one
    click_meeting(app, m);
    EXPECT_EQ(app.timeline.manual_minutes, "1");
    m.end_ts = m.start_ts - 600;
    click_meeting(app, m);
    EXPECT_EQ(app.timeline.manual_minutes, "1");
}

}  // namespace
}  // namespace qm::timeline
