// The first-run calendar dialog and the calendar steps of whole frames, in a headless toolkit
// context: the dialog over every page, its answers, and what QUILLMERE_CAPTURE_MODE leaves out.
#include <gtest/gtest.h>

#include <functional>

#include "db/settings.h"
#include "main/frame.h"
#include "pages/calendar/calendar.h"
#include "pages/calendar/calendar_draw_fixture.h"

namespace qm::pages {
namespace {

using test::CalendarDraw;

// Each frame runs update_frame on the fixture's app with the one FrameIo that the tests fill, such
// as its dropped_paths.
struct FirstRunFrames : CalendarDraw {
    FrameIo io;
    const std::function<void()> frame = [this] { update_frame(app, io); };
    FirstRunFrames() {
        // The variable is cleared both here and in the destructor, so a test that sets capture
        // mode cannot keep the dialog away in the next test.
        test::set_env("QUILLMERE_CAPTURE_MODE", nullptr);
        // Starting on Reports lets each answer be seen by the tab it switches to.
        app.tab = Tab::Reports;
    }
    ~FirstRunFrames() override { test::set_env("QUILLMERE_CAPTURE_MODE", nullptr); }
    bool dialog_shown() {
        // The toolkit keeps a window it has seen even after the window stops being drawn. Only
        // Active, which is set when the window was submitted in the latest frame, tells that the
        // dialog is on screen.
        ImGuiWindow* w = ImGui::FindWindowByName("calendar-setup");
        return w != nullptr && w->Active;
    }
};

TEST_F(FirstRunFrames, UseAFileStoresTheChoiceAndOpensTheCalendar) {
    test::pointer_frame(ui, frame, ImVec2(600, 400), false, true);
    EXPECT_TRUE(dialog_shown());
    // The dialog holds the rest of the window: a page button under it does nothing.
    test::click_at(ui, frame, ImVec2(90, 200), true);
    EXPECT_EQ(app.tab, Tab::Reports);

    click(frame, "calendar-setup", "Use a file", true);
    EXPECT_EQ(db::get_setting(app.db, "cal_choice", ""), "file");
    EXPECT_EQ(db::get_setting(app.db, "show_calendar", ""), "1");
    EXPECT_EQ(app.tab, Tab::Calendar);
    // A further frame is needed before the dialog's absence shows, since Active reflects the frame
    // just drawn.
    test::pointer_frame(ui, frame, ImVec2(600, 400), false, true);
    EXPECT_FALSE(dialog_shown());
}

TEST_F(FirstRunFrames, NotRightNowStoresNoneAndOpensTheTimeline) {
    click(frame, "calendar-setup", "Not right now", true);
    EXPECT_EQ(db::get_setting(app.db, "cal_choice", ""), "none");
    EXPECT_EQ(db::get_setting(app.db, "show_calendar", ""), "0");
    EXPECT_EQ(app.tab, Tab::Timeline);
    test::pointer_frame(ui, frame, ImVec2(600, 400), false, true);
    EXPECT_FALSE(dialog_shown());
}

TEST_F(FirstRunFrames, ConnectLeavesTheDialogInPlace) {
    settings_program(true);
    click(frame, "calendar-setup", "Connect a Google or Microsoft account", true);
    test::pointer_frame(ui, frame, ImVec2(600, 400), false, true);
    EXPECT_TRUE(dialog_shown());
    // Connecting gives no answer, so cal_choice stays unset and the dialog keeps asking.
    EXPECT_EQ(db::get_setting(app.db, "cal_choice", ""), "");
    EXPECT_EQ(app.status_text, "");  // not reported here
}

TEST_F(FirstRunFrames, CaptureModeShowsNoDialogTakesNoAnswerButStillImportsDrops) {
    test::set_env("QUILLMERE_CAPTURE_MODE", "");
    // This sync is started before the frames. Its answer is not taken in capture mode, as the
    // check on calendar_job below shows.
    start_calendar_sync(app, true);
    io.dropped_paths = {put("team.ics", test::kThreeMeetings)};
    for (int i = 0; i < 5; ++i) test::pointer_frame(ui, frame, ImVec2(600, 400), false, true);
    EXPECT_FALSE(dialog_shown());
    EXPECT_EQ(db::get_setting(app.db, "cal_choice", ""), "");
    EXPECT_FALSE(app.calendar_job.empty());  // the answer stays in its slot
    // The three meetings in the dropped file are imported even though no dialog is shown.
    EXPECT_EQ(app.status_text, "3 meetings imported (0 already there).");
    EXPECT_EQ(app.tab, Tab::Calendar);
}

TEST_F(FirstRunFrames, AFrameTakesTheSyncAnswerAndStartsTheAutomaticSync) {
    // With an answer already stored, the frame shows no dialog and starts a sync by itself.
    db::set_setting(app.db, "cal_choice", "desktop");
    test::pointer_frame(ui, frame, ImVec2(600, 400), false, true);
    ASSERT_TRUE(app.last_calendar_sync);  // started by the frame's automatic step
    // An automatic sync asks for no report, so the status line stays empty when it ends.
    EXPECT_FALSE(app.sync_report_when_done);
    // Frames are driven until the sync's slot empties or ten seconds pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!app.calendar_job.empty() && std::chrono::steady_clock::now() < deadline)
        test::pointer_frame(ui, frame, ImVec2(600, 400), false, true);
    EXPECT_TRUE(app.calendar_job.empty());
    EXPECT_EQ(app.status_text, "");
}

}  // namespace
}  // namespace qm::pages
