/*
 * Checks the header text of each page: for every tab, tab_title and tab_subtitle must give exactly
 * the listed strings, and the Timeline has neither a title nor a subtitle.
 */
#include <gtest/gtest.h>

#include "main/router.h"

namespace qm {
namespace {

TEST(PageHeaders, EachPageHasItsTitleAndSubtitle) {
    struct Case {
        Tab tab;
        const char* title;
        const char* subtitle;
    };
    // One row per tab. The Timeline row expects empty strings, so both functions must return an
    // empty string for it and not a null pointer.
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
        // EXPECT_STREQ compares the characters, so the functions may return any pointer that holds
        // this text.
        EXPECT_STREQ(tab_title(c.tab), c.title);
        EXPECT_STREQ(tab_subtitle(c.tab), c.subtitle);
    }
}

}  // namespace
}  // namespace qm
