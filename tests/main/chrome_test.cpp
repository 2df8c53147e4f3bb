// The window chrome driven through whole frames of a headless toolkit context: the pointer is
// placed and pressed by hand, and what the frame asks of the window or writes is checked.
#include <gtest/gtest.h>
#include <imgui.h>

#include <future>


#include "capture/notice_board.h"
#include "capture/wake.h"
#include "db/settings.h"
#include "main/shell/app_state.h"
#include "main/frame.h"
#include "support/headless_ui.h"
#include "support/store.h"
#include "support/temp_env.h"
#include "support/wait_until.h"

namespace qm {
namespace {

struct ChromeTest : ::testing::Test {
    test::TempEnv env;
    test::HeadlessUi ui{ImVec2(1240, 860)};
    capture::WakeReceiver wake_receiver;
    std::optional<AppState> app;
    FrameIo io;
    double clock = 0;

    void SetUp() override {
        test::set_env("QUILLMERE_TAB", nullptr);
        db::Db db = test::open_store_or_fail();
        ASSERT_TRUE(db.connection);
        db::set_setting(db, "cal_choice", "none");  // past the first-run question, whose dialog blocks the chrome
        auto [sender, receiver] = capture::make_wake_channel();
        wake_receiver = receiver;
        app = make_app_state(std::move(db), sender, false);
    }

    // One frame with the pointer at (x, y) and the primary button down or up.
    WindowCommands frame(float x, float y, bool down) {
        ImGuiIO& imgui = ImGui::GetIO();
        clock += 0.05;
        imgui.DeltaTime = 0.05f;
        imgui.MousePos = ImVec2(x, y);
        imgui.MouseDown[0] = down;
        io.commands = WindowCommands{};
        ImGui::NewFrame();
        update_frame(*app, io);
        ImGui::Render();
        return io.commands;
    }
    // Hover, press, release: the commands of each of the three frames, merged.
    WindowCommands click(float x, float y) {
        WindowCommands all = frame(x, y, false);
        auto merge = [&all](const WindowCommands& c) {
            all.start_drag |= c.start_drag;
            all.close |= c.close;
            all.minimise |= c.minimise;
            if (c.maximise) all.maximise = c.maximise;
            if (c.begin_resize) all.begin_resize = c.begin_resize;
        };
        merge(frame(x, y, true));
        merge(frame(x, y, false));
        return all;
    }
};

TEST_F(ChromeTest, WindowButtonsAskForTheirCommands) {
    frame(600, 600, false);
    const WindowCommands close = click(20, 21);
    EXPECT_TRUE(close.close);
    EXPECT_FALSE(close.minimise);
    EXPECT_FALSE(close.start_drag);  // the button, not the drag area under it, takes the press

    const WindowCommands minimise = click(40, 21);
    EXPECT_TRUE(minimise.minimise);
    EXPECT_FALSE(minimise.close);

    io.maximised = false;
    EXPECT_EQ(click(60, 21).maximise, std::optional<bool>(true));
    io.maximised = true;
    EXPECT_EQ(click(60, 21).maximise, std::optional<bool>(false));
}

TEST_F(ChromeTest, TitleBarDragsWhileHeldAndDoubleClickTogglesMaximise) {
    frame(600, 20, false);
    EXPECT_TRUE(frame(600, 20, true).start_drag);
    EXPECT_TRUE(frame(640, 30, true).start_drag);  // still held, pointer moved
    EXPECT_FALSE(frame(640, 30, false).start_drag);
    // Under the painted title the drag area still answers.
    EXPECT_TRUE(frame(620, 21, true).start_drag);
    frame(620, 21, false);

    // A second press soon after the first is a double-click.
    frame(300, 20, true);
    frame(300, 20, false);
    io.maximised = false;
    EXPECT_EQ(frame(300, 20, true).maximise, std::optional<bool>(true));
    frame(300, 20, false);
    // Below the title bar nothing drags.
    frame(600, 300, false);
    EXPECT_FALSE(frame(600, 300, true).start_drag);
    frame(600, 300, false);
}

TEST_F(ChromeTest, ResizeZonesStartAResizeInTheirDirection) {
    struct Case {
        float x, y;
        ResizeDir dir;
    };
    const Case cases[] = {
        {2, 2, ResizeDir::NorthWest},      {1237, 2, ResizeDir::NorthEast}, {2, 857, ResizeDir::SouthWest},
        {1237, 857, ResizeDir::SouthEast}, {600, 2, ResizeDir::North},      {600, 857, ResizeDir::South},
        {2, 400, ResizeDir::West},         {1237, 400, ResizeDir::East},
    };
    frame(600, 600, false);
    for (const Case& c : cases) {
        frame(c.x, c.y, false);
        frame(c.x, c.y, false);
        const WindowCommands pressed = frame(c.x, c.y, true);
        EXPECT_EQ(pressed.begin_resize, std::optional<ResizeDir>(c.dir)) << c.x << "," << c.y;
        EXPECT_FALSE(pressed.start_drag) << c.x << "," << c.y;
        frame(c.x, c.y, false);
    }
    // While maximised there are no zones: the top edge is the title bar again.
    io.maximised = true;
    frame(600, 2, false);
    frame(600, 2, false);
    const WindowCommands pressed = frame(600, 2, true);
    EXPECT_FALSE(pressed.begin_resize.has_value());
    EXPECT_TRUE(pressed.start_drag);
    frame(600, 2, false);
}

TEST_F(ChromeTest, NavRowsPickTheirPageAndEmptyTheSelection) {
    frame(600, 600, false);
    const Tab tabs[] = {Tab::Insights, Tab::Projects, Tab::Reports, Tab::ClientBrief, Tab::Calendar,
                        Tab::Appearance, Tab::Settings, Tab::Privacy, Tab::Timeline};
    for (const Tab tab : tabs) {
        app->timeline.selected_blocks = {4, 5};
        click(60, 132.0f + 46.0f * static_cast<float>(tab));
        EXPECT_EQ(app->tab, tab);
        EXPECT_TRUE(app->timeline.selected_blocks.empty());
    }
    // The page already shown: it stays, and the selection is still emptied.
    app->timeline.selected_blocks = {9};
    click(60, 132);
    EXPECT_EQ(app->tab, Tab::Timeline);
    EXPECT_TRUE(app->timeline.selected_blocks.empty());
}

TEST_F(ChromeTest, PauseButtonTogglesTheStoredFlagAndWakesTheRecorder) {
    frame(600, 600, false);
    click(60, 586);
    EXPECT_EQ(db::get_setting(app->db, "paused", ""), "1");
    EXPECT_EQ(app->status_text, "Paused. Nothing is being recorded.");
    EXPECT_TRUE(capture::wake_poll(wake_receiver));
    click(60, 586);
    EXPECT_EQ(db::get_setting(app->db, "paused", ""), "0");
    EXPECT_EQ(app->status_text, "Recording.");
    EXPECT_TRUE(capture::wake_poll(wake_receiver));
    EXPECT_FALSE(capture::wake_poll(wake_receiver));
}

TEST_F(ChromeTest, FirstFrameMinimisesOnceWhenAsked) {
    app->minimise_once = true;
    EXPECT_TRUE(frame(600, 600, false).minimise);
    EXPECT_FALSE(app->minimise_once);
    EXPECT_FALSE(frame(600, 600, false).minimise);
    EXPECT_FALSE(frame(600, 600, false).minimise);
}

// What the recorder thread tells (a key it cannot keep, writes that keep failing) reaches the
// status line at the next frame, and stays until something else replaces it.
TEST_F(ChromeTest, RecorderNoticesShowInTheStatusLine) {
    app->recorder_notices = std::make_shared<capture::NoticeBoard>();
    app->status_text = "Saved /tmp/x.csv";
    frame(600, 400, false);
    EXPECT_EQ(app->status_text, "Saved /tmp/x.csv") << "no notice, no change";
    capture::post_notice(*app->recorder_notices, "Recording is not saved: the store refuses every write (disk I/O error)");
    frame(600, 400, false);
    EXPECT_EQ(app->status_text, "Recording is not saved: the store refuses every write (disk I/O error)");
    app->status_text.clear();
    frame(600, 400, false);
    EXPECT_EQ(app->status_text, "") << "a notice is shown once";
}

// The start's update check answers a moment after the first frame; a notice that came before
// its answer (a key set aside at start) must not be wiped by it.
TEST_F(ChromeTest, RecorderNoticesWaitForTheUpdateChecksAnswer) {
    app->recorder_notices = std::make_shared<capture::NoticeBoard>();
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    app->update_job.start([released] {
        released.wait();
        return update::UpdateCheckResult{update::NoNewerVersion{}};
    });
    capture::post_notice(*app->recorder_notices, "The store key could not be unwrapped");
    frame(600, 400, false);
    EXPECT_EQ(app->status_text, "");
    release->set_value();
    ASSERT_TRUE(test::wait_until([&] {
        frame(600, 400, false);
        return app->update_job.empty();
    }));
    // The frame that took the answer shows it; the next one shows the notice, which then stays.
    EXPECT_EQ(app->status_text, "Quillmere is up to date.");
    frame(600, 400, false);
    EXPECT_EQ(app->status_text, "The store key could not be unwrapped");
    frame(600, 400, false);
    EXPECT_EQ(app->status_text, "The store key could not be unwrapped");
}

}  // namespace
}  // namespace qm
