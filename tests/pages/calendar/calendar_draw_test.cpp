// The calendar's drawn parts in a headless toolkit context: the Settings card and the Calendar
// page's buttons.
#include <gtest/gtest.h>

#include "db/meetings.h"
#include "db/settings.h"
#include "pages/calendar/calendar_draw.h"
#include "pages/calendar/calendar_draw_fixture.h"
#include "main/shell/widgets.h"
#include "pages/pages.h"

namespace qm::pages {
namespace {

using test::CalendarDraw;

// Starting from "file", ticking the box turns to the desktop calendar and shows meetings on the
// timeline. Unticking sets the choice to none and hides them.
TEST_F(CalendarDraw, SettingsCardTicksAndUnticksTheSync) {
    db::set_setting(app.db, "cal_choice", "file");
    // The card is drawn on its own in the "page" window.
    const auto card = [&] { calendar_settings_card(app); };
    click(card, "page", "Sync my calendar automatically");
    EXPECT_EQ(db::get_setting(app.db, "cal_choice", ""), "desktop");
    EXPECT_EQ(db::get_setting(app.db, "show_calendar", ""), "1");
    // The status sentence appears only once the calendar answer has been taken.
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
    // An empty bin directory: the program is not found, and the sentence tells the person where to
    // add the account by hand.
    settings_program(false);
    click(card, "page", "Connect a Google or Microsoft account");
    EXPECT_EQ(app.status_text, "Open your computer's settings and add the account under Online Accounts.");
    EXPECT_EQ(db::get_setting(app.db, "cal_choice", ""), "");  // no choice made
}

struct CalendarPageDraw : CalendarDraw {
    // The lambda captures this, so it draws the fixture's app as it is at each frame.
    const std::function<void()> page = [this] { calendar_page(app); };
    // The page's one scroll area, which holds the cards and the day's meetings.
    ImGuiWindow* scroll_area() {
        // One frame is drawn with the pointer far off the page first, so the scroll area is in
        // this frame's window list.
        test::pointer_frame(ui, page, ImVec2(-100, -100), false);
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string(w->Name).find("calendar-scroll") != std::string::npos) return w;
        return nullptr;
    }
    std::string area() {
        ImGuiWindow* w = scroll_area();
        EXPECT_NE(w, nullptr) << "the page has no scroll area";
        // Falling back to "page" lets the test go on after the EXPECT reports the missing area.
        return w ? w->Name : "page";
    }
};

// A file with an upper-case .ICS name in Downloads is listed. Importing it a second time finds all
// three meetings already there and adds none.
TEST_F(CalendarPageDraw, FoundFilesAreButtonsAndImportTwice) {
    put("Downloads/Team.ICS", test::kThreeMeetings);
    click(page, area().c_str(), "Team.ICS", false, {"ics-file", 0});
    EXPECT_EQ(app.status_text, "3 meetings imported (0 already there).");
    click(page, area().c_str(), "Team.ICS", false, {"ics-file", 0});
    EXPECT_EQ(app.status_text, "0 meetings imported (3 already there).");
}

TEST_F(CalendarPageDraw, RemoveAllMeetingsShowsOnlyWithMeetings) {
    EXPECT_FALSE(test::find_control(ui, page, area().c_str(), "Remove all meetings", false, {"timeline-meetings"}));
    // Five events of 600 s each, starting at 0, 1000, ... 4000, with distinct ids.
    for (int i = 0; i < 5; ++i) db::insert_calendar_event(app.db, 1000 * i, 1000 * i + 600, "m", "u" + std::to_string(i));
    click(page, area().c_str(), "Remove all meetings", false, {"timeline-meetings"});
    EXPECT_EQ(app.status_text, "5 meetings removed.");
    EXPECT_EQ(db::calendar_event_count(app.db), 0);
}

// The box starts ticked: the first click writes "0" and the second writes "1".
TEST_F(CalendarPageDraw, TheTimelineCheckboxWritesShowCalendar) {
    click(page, area().c_str(), "Show my meetings on the timeline", false, {"timeline-meetings"});
    EXPECT_EQ(db::get_setting(app.db, "show_calendar", ""), "0");
    click(page, area().c_str(), "Show my meetings on the timeline", false, {"timeline-meetings"});
    EXPECT_EQ(db::get_setting(app.db, "show_calendar", ""), "1");
}

TEST_F(CalendarPageDraw, DesktopCardButtonAndTextReadOnce) {
    settings_program(true);
    click(page, area().c_str(), "Connect a Google or Microsoft account", false, {"desktop-calendars"});
    EXPECT_EQ(app.status_text, "Sign in there, and this computer keeps your calendar.");
    // The card's text is stored on the first click and kept in desktop_calendars.
    ASSERT_TRUE(app.calendar.desktop_calendars);
    EXPECT_EQ(*app.calendar.desktop_calendars,
              "Quillmere cannot read this computer's calendars yet. Bring in a calendar file below and it works the "
              "same way.");
    settings_program(false);
    click(page, area().c_str(), "Connect a Google or Microsoft account", false, {"desktop-calendars"});
    EXPECT_EQ(app.status_text, "Open your computer's settings and add the account under Online Accounts.");
}

TEST_F(CalendarPageDraw, LogThisToAProjectFromTheDaysList) {
    const DayRange today = day_bounds(0);
    // From 9:00 to 9:00 plus 2700 s is 45 minutes, the value expected in manual_minutes.
    db::insert_calendar_event(app.db, today.start + 9 * 3600, today.start + 9 * 3600 + 2700, "Standup", "s");
    db::set_setting(app.db, "show_calendar", "0");  // hidden from the Timeline, still listed here
    // Id path {0} is the first row of the day's list.
    const auto at = test::find_control(ui, page, area().c_str(), "Log this to a project", false, {0});
    ASSERT_TRUE(at);
    test::click_at(ui, page, *at);
    // Logging switches to the Timeline in add-by-hand mode, filled with the meeting's title and
    // length.
    EXPECT_EQ(app.tab, Tab::Timeline);
    EXPECT_TRUE(app.timeline.adding_by_hand);
    EXPECT_EQ(app.timeline.manual_what, "Standup");
    EXPECT_EQ(app.timeline.manual_minutes, "45");
    EXPECT_EQ(app.status_text, "Pick a project and add it.");
}

// At about the central area of the smallest window, the cards and eight meetings are taller than
// the page: the one scroll area reaches the last meeting, whose 250-character title is cut so its
// button stays at the row's end, and logging it still takes the whole title.
TEST_F(CalendarPageDraw, AtTheSmallestSizeTheLastMeetingScrollsIntoReachWithItsButton) {
    ImGui::GetIO().DisplaySize = ImVec2(780, 560);
    put("Downloads/team.ics", test::kThreeMeetings);
    put("Documents/work.ics", test::kThreeMeetings);
    const DayRange today = day_bounds(0);
    std::string long_title;
    while (long_title.size() < 250) long_title += "Quarterly planning with everyone ";
    long_title.resize(250);
    for (int i = 0; i < 8; ++i) {
        // Eight meetings, each 30 minutes, starting hourly from 8:00 to 15:00. The last one, at
        // index 7, carries the long title.
        const int64_t at = today.start + (8 + i) * 3600;
        db::insert_calendar_event(app.db, at, at + 1800, i == 7 ? long_title : "Meeting " + std::to_string(i),
                                  "m" + std::to_string(i));
    }
    test::pointer_frame(ui, page, ImVec2(-100, -100), false);  // the area measures its contents a frame late
    ImGuiWindow* area = scroll_area();
    ASSERT_NE(area, nullptr);
    ASSERT_GT(area->ScrollMax.y, 0.0f) << "the page fits: nothing to scroll";
    // The last row, id path {7}, cannot be reached before scrolling.
    EXPECT_FALSE(test::find_control(ui, page, area->Name, "Log this to a project", false, {7}));  // below the fold

    // The area is scrolled to its end, and a frame is drawn so item positions reflect the new
    // scroll.
    ImGui::SetScrollY(area, area->ScrollMax.y);
    test::pointer_frame(ui, page, ImVec2(-100, -100), false);
    const std::string name = area->Name;
    const auto at = test::find_control(ui, page, name.c_str(), "Log this to a project", false, {7});
    ASSERT_TRUE(at) << "the last meeting's button is out of reach";
    // find_control steps 48 points across: the button begins within one step of where a button at
    // the row's end begins.
    const float button_left = area->Pos.x + area->Size.x - area->ScrollbarSizes.x - ImGui::GetStyle().WindowPadding.x -
                              app_button_size("Log this to a project").x;
    EXPECT_GT(at->x, button_left - 1.0f);
    EXPECT_LT(at->x, button_left + 49.0f);
    test::click_at(ui, page, *at);
    EXPECT_EQ(app.tab, Tab::Timeline);
    // The title is cut on screen, but logging takes all 250 characters.
    EXPECT_EQ(app.timeline.manual_what, long_title);
}

}  // namespace
}  // namespace qm::pages
