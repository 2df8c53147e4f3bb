// The calendar's drawn parts in a headless toolkit context: the Settings card and the Calendar
// page's buttons.
#include <gtest/gtest.h>

#include "db/meetings.h"
#include "db/settings.h"
#include "pages/calendar/calendar_draw.h"
#include "pages/calendar/calendar_draw_fixture.h"
#include "pages/pages.h"

namespace qm::pages {
namespace {

using test::CalendarDraw;

TEST_F(CalendarDraw, SettingsCardTicksAndUnticksTheSync) {
    db::set_setting(app.db, "cal_choice", "file");
    const auto card = [&] { calendar_settings_card(app); };
    click(card, "page", "Sync my calendar automatically");
    EXPECT_EQ(db::get_setting(app.db, "cal_choice", ""), "desktop");
    EXPECT_EQ(db::get_setting(app.db, "show_calendar", ""), "1");
    ASSERT_TRUE(take_calendar_answer());
    EXPECT_EQ(app.status_text, "Quillmere cannot read this computer's calendars yet.");

    click(card, "page", "Sync my calendar automatically");
    EXPECT_EQ(db::get_setting(app.db, "cal_choice", ""), "none");
    EXPECT_EQ(db::get_setting(app.db, "show_calendar", ""), "0");
    EXPECT_EQ(app.status_text, "Quillmere has stopped reading your calendar.");
}

TEST_F(CalendarDraw, SettingsCardOpensTheAccountSettings) {
    const auto card = [&] { calendar_settings_card(app); };
    settings_program(true);
    click(card, "page", "Connect a Google or Microsoft account");
    EXPECT_EQ(app.status_text, "Sign in there, in Settings, under Accounts, and your calendar appears here.");
    settings_program(false);
    click(card, "page", "Connect a Google or Microsoft account");
    EXPECT_EQ(app.status_text, "Open your computer's settings and add the account under Online Accounts.");
    EXPECT_EQ(db::get_setting(app.db, "cal_choice", ""), "");  // no choice made
}

struct CalendarPageDraw : CalendarDraw {
    const std::function<void()> page = [this] { calendar_page(app); };
};

TEST_F(CalendarPageDraw, FoundFilesAreButtonsAndImportTwice) {
    put("Downloads/Team.ICS", test::kThreeMeetings);
    click(page, "page", "Team.ICS", false, {"ics-file", 0});
    EXPECT_EQ(app.status_text, "3 meetings imported (0 already there).");
    click(page, "page", "Team.ICS", false, {"ics-file", 0});
    EXPECT_EQ(app.status_text, "0 meetings imported (3 already there).");
}

TEST_F(CalendarPageDraw, RemoveAllMeetingsShowsOnlyWithMeetings) {
    EXPECT_FALSE(test::find_control(ui, page, "page", "Remove all meetings", false, {"timeline-meetings"}));
    for (int i = 0; i < 5; ++i) db::insert_calendar_event(app.db, 1000 * i, 1000 * i + 600, "m", "u" + std::to_string(i));
    click(page, "page", "Remove all meetings", false, {"timeline-meetings"});
    EXPECT_EQ(app.status_text, "5 meetings removed.");
    EXPECT_EQ(db::calendar_event_count(app.db), 0);
}

TEST_F(CalendarPageDraw, TheTimelineCheckboxWritesShowCalendar) {
    click(page, "page", "Show my meetings on the timeline", false, {"timeline-meetings"});
    EXPECT_EQ(db::get_setting(app.db, "show_calendar", ""), "0");
    click(page, "page", "Show my meetings on the timeline", false, {"timeline-meetings"});
    EXPECT_EQ(db::get_setting(app.db, "show_calendar", ""), "1");
}

TEST_F(CalendarPageDraw, DesktopCardButtonAndTextReadOnce) {
    settings_program(true);
    click(page, "page", "Connect a Google or Microsoft account", false, {"desktop-calendars"});
    EXPECT_EQ(app.status_text, "Sign in there, and this computer keeps your calendar.");
    ASSERT_TRUE(app.calendar.desktop_calendars);
    EXPECT_EQ(*app.calendar.desktop_calendars,
              "Quillmere cannot read this computer's calendars yet. Bring in a calendar file below and it works the "
              "same way.");
    settings_program(false);
    click(page, "page", "Connect a Google or Microsoft account", false, {"desktop-calendars"});
    EXPECT_EQ(app.status_text, "Open your computer's settings and add the account under Online Accounts.");
}

TEST_F(CalendarPageDraw, LogThisToAProjectFromTheDaysList) {
    const DayRange today = day_bounds(0);
    db::insert_calendar_event(app.db, today.start + 9 * 3600, today.start + 9 * 3600 + 2700, "Standup", "s");
    db::set_setting(app.db, "show_calendar", "0");  // hidden from the Timeline, still listed here
    // The list sits in its own scroll area, a child window of the page.
    ImGuiWindow* list = nullptr;
    test::pointer_frame(ui, page, ImVec2(-100, -100), false);
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find("meetings") != std::string::npos) list = w;
    ASSERT_NE(list, nullptr);
    const auto at = test::find_control(ui, page, list->Name, "Log this to a project", false, {0});
    ASSERT_TRUE(at);
    test::click_at(ui, page, *at);
    EXPECT_EQ(app.tab, Tab::Timeline);
    EXPECT_TRUE(app.timeline.adding_by_hand);
    EXPECT_EQ(app.timeline.manual_what, "Standup");
    EXPECT_EQ(app.timeline.manual_minutes, "45");
    EXPECT_EQ(app.status_text, "Pick a project and add it.");
}

}  // namespace
}  // namespace qm::pages
