#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "main/router.h"
#include "main/shell/app_state.h"
#include "support/headless_ui.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm {
namespace {

TEST(PageHeaders, EachPageHasItsTitleAndSubtitle) {
    struct Case {
        Tab tab;
        const char* title;
        const char* subtitle;
    };
    const Case cases[] = {
        {Tab::Timeline, "", ""},
        {Tab::Insights, "Insights", "What your time actually did, which a timesheet never tells you."},
        {Tab::Projects, "Projects", "Teach Quillmere which app belongs to which project and it files the time itself."},
        {Tab::Reports, "Reports", "Any stretch of days, grouped the way you bill it, out as a file anything can read."},
        {Tab::ClientBrief, "Client Brief",
         "Turn time you already filed into a clean update, without ever sending your captured activity."},
        {Tab::Calendar, "Calendar", "Your meetings on the timeline, beside what you were actually doing."},
        {Tab::Appearance, "Appearance",
         "Quillmere sits on your screen all day. Make it look like something you want there."},
        {Tab::Settings, "Settings", "How Quillmere runs, and what it is allowed to read."},
        {Tab::Privacy, "Privacy", "You decide what is allowed to exist on disk."},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(tab_title(c.tab), c.title);
        EXPECT_STREQ(tab_subtitle(c.tab), c.subtitle);
    }
}

TEST(PageRouter, TheBriefAnswerIsTakenOnlyWhileItsPageIsShown) {
    test::TempEnv env;
    test::HeadlessUi ui(ImVec2(1000.0f, 800.0f));
    AppState app = make_app_state(test::open_store_or_fail(), {}, false);
    app.brief.brief_job.start([] { return brief::BriefResult{true, "The draft"}; });
    for (int i = 0; i < 5000; ++i) {
        {
            std::lock_guard lock(app.brief.brief_job.channel->mutex);
            if (app.brief.brief_job.channel->answer) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    app.tab = Tab::Reports;
    ui.frame([&] { show_page(app); });
    EXPECT_FALSE(app.brief.brief_job.empty());
    EXPECT_EQ(app.brief.brief_draft, "");
    app.tab = Tab::ClientBrief;
    ui.frame([&] { show_page(app); });
    EXPECT_TRUE(app.brief.brief_job.empty());
    EXPECT_EQ(app.brief.brief_draft, "The draft");
    EXPECT_EQ(app.status_text, "Your client brief is ready to review.");
}

}  // namespace
}  // namespace qm
