// The calendar in the real window under a private X server, driven as a person would: the
// first-run dialog on a fresh store, "Use a file", importing a typed path twice, a file found in
// Downloads, "Log this to a project", and the Timeline's meeting lane shown and hidden.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "clock/local_time.h"
#include "db/entries.h"
#include "db/meetings.h"
#include "db/settings.h"
#include "main/shell/days.h"
#include "platform/platform.h"
#include "support/store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"
#include "support/xserver.h"

namespace qm::test {
namespace {

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A calendar of meetings today, local time, from (hour, minute, minutes, title) rows.
struct Slot {
    int hour, minute, minutes;
    const char* title;
};
std::string today_calendar(const std::string& prefix, std::initializer_list<Slot> slots) {
    const clock::CivilDate d = day_bounds(0).local.date;
    const std::string date = std::to_string(d.year) + two(d.month) + two(d.day);
    std::string out = "BEGIN:VCALENDAR\r\n";
    int n = 0;
    for (const Slot& s : slots) {
        const int end = s.hour * 60 + s.minute + s.minutes;
        out += "BEGIN:VEVENT\r\nUID:" + prefix + std::to_string(n++) + "\r\n";
        out += "DTSTART:" + date + "T" + two(s.hour) + two(s.minute) + "00\r\n";
        out += "DTEND:" + date + "T" + two(end / 60) + two(end % 60) + "00\r\n";
        out += "SUMMARY:" + std::string(s.title) + "\r\nEND:VEVENT\r\n";
    }
    return out + "END:VCALENDAR\r\n";
}

// Polls the store until check() holds, for at most 20 seconds.
bool wait_for_store(const std::function<bool(db::Db&)>& check) {
    return wait_until(
        [&] {
            db::Db db = open_store_or_fail();
            return check(db);
        },
        20000);
}

struct CalendarWindow : ::testing::Test {
    TempEnv env{"Europe/Berlin"};
    XServer x{1600, 1000};
    std::string home = env.root + "/home";
    std::optional<std::string> home_before = platform::env_var("HOME");
    std::unique_ptr<RunningApp> app;

    void SetUp() override {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        std::filesystem::create_directories(home + "/Downloads");
        set_env("HOME", home.c_str());
        db::Db db = open_store_or_fail();
        db::set_setting(db, "paused", "1");  // keep the recorder from adding the test's own windows
    }
    void TearDown() override {
        app.reset();
        set_env("HOME", home_before ? home_before->c_str() : nullptr);
    }
    // The program as a person starts it: no capture mode, so the first-run dialog can show.
    void open(const char* tab = nullptr) {
        app = std::make_unique<RunningApp>(x.display, tab, std::vector<std::string>{},
                                           std::vector<std::string>{"QUILLMERE_CAPTURE_MODE"});
        ASSERT_TRUE(app->wait_for_window()) << "no window appeared";
    }
    // Screenshots until one satisfies check, for at most 10 seconds; the last one taken.
    std::optional<RgbaImage> wait_for_frame(const std::function<bool(const RgbaImage&)>& check) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::optional<RgbaImage> image;
        do {
            image = app->screenshot();
            if (image && check(*image)) return image;
        } while (std::chrono::steady_clock::now() < deadline);
        ADD_FAILURE() << "the window never showed the expected frame";
        return image;
    }
    // The first frame that two screenshots in a row agree on.
    std::optional<RgbaImage> settled() {
        std::optional<RgbaImage> last = app->screenshot();
        return wait_for_frame([&](const RgbaImage& now) {
            const bool same = last && pixels_differing(crop(*last, 0, 0, 1240, 860), crop(now, 0, 0, 1240, 860)) == 0;
            last = now;
            return same;
        });
    }
    // A settled frame whose central area differs from before's.
    std::optional<RgbaImage> changed_from(const RgbaImage& before) {
        const auto central = [](const RgbaImage& i) { return crop(i, 197, 57, 1043, 775); };
        const auto changed = wait_for_frame([&](const RgbaImage& now) { return pixels_differing(central(before), central(now)) > 0; });
        return changed ? settled() : changed;
    }
    std::string screenshot(const std::string& name) {
        const std::string path = screenshot_path(name);
        EXPECT_TRUE(app->save_screenshot(path)) << name;
        return path;
    }
};

// Where the controls sit in the 1240 x 860 window, in pixels from its top-left corner.
constexpr int kUseAFileX = 401, kUseAFileY = 507;
constexpr int kNotNowX = 414, kNotNowY = 628;
constexpr int kPathX = 410, kImportX = 634, kPathRowY = 449;
constexpr int kFoundFileX = 271, kFoundFileY = 520;
constexpr int kShowMeetingsX = 245, kShowMeetingsY = 599;
constexpr int kNavX = 60, kNavTimelineY = 131, kNavCalendarY = 361;
constexpr int kLogFirstX = 1120, kLogFirstY = 716;
constexpr int kAddEntryX = 482, kAddEntryY = 365;
// The same at 980 x 640, the page scrolled to its top, and to its end for the last meeting.
constexpr int kMinPathX = 400, kMinImportX = 634, kMinPathRowY = 462;
constexpr int kMinFoundFileX = 271, kMinFoundFileY = 532;
constexpr int kMinShowMeetingsX = 245, kMinShowMeetingsY = 236;
constexpr int kMinLogLastX = 870, kMinLogLastY = 560;
constexpr int kMinAddEntryX = 482, kMinAddEntryY = 365;
// The Timeline's meeting lane beside the chart, for the seeded day.
constexpr int kLaneX = 280, kLaneY = 226, kLaneW = 156, kLaneH = 420;
// The right end of the top bar, where status_text is written.
constexpr int kStatusX = 700, kStatusY = 57, kStatusW = 540, kStatusH = 40;

TEST_F(CalendarWindow, FromTheFirstRunDialogToAMeetingLoggedOnTheTimeline) {
    const std::string exported = env.root + "/exports/work.ics";
    std::filesystem::create_directories(env.root + "/exports");
    ASSERT_TRUE(platform::write_file(exported, today_calendar("work-", {{9, 0, 45, "Standup"},
                                                                       {11, 0, 90, "Design review"},
                                                                       {14, 0, 30, "Call with Acme"}})));
    ASSERT_TRUE(platform::write_file(home + "/Downloads/team.ics",
                                     today_calendar("dl-", {{16, 0, 30, "Sprint planning"}})));
    open();
    const auto dialog = settled();
    ASSERT_TRUE(dialog);
    screenshot("calendar-setup-dark");
    {
        db::Db db = open_store_or_fail();
        EXPECT_EQ(db::get_setting(db, "cal_choice", ""), "");
    }
    app->click(kUseAFileX, kUseAFileY);
    EXPECT_TRUE(wait_for_store([](db::Db& db) {
        return db::get_setting(db, "cal_choice", "") == "file" && db::get_setting(db, "show_calendar", "") == "1";
    }));
    const auto page = changed_from(*dialog);
    ASSERT_TRUE(page);
    screenshot("calendar-page-dark");

    // A typed path imports three meetings; the status line says so.
    const auto status = [](const RgbaImage& image) { return crop(image, kStatusX, kStatusY, kStatusW, kStatusH); };
    app->click(kPathX, kPathRowY);
    app->type(exported);
    app->click(kImportX, kPathRowY);
    EXPECT_TRUE(wait_for_store([](db::Db& db) { return db::calendar_event_count(db) == 3; }));
    const auto first = wait_for_frame([&](const RgbaImage& now) { return pixels_differing(status(*page), status(now)) > 0; });
    ASSERT_TRUE(first);
    screenshot("calendar-imported-dark");

    // The second import stores nothing and says so: the status line changes again.
    app->click(kImportX, kPathRowY);
    EXPECT_TRUE(wait_for_frame([&](const RgbaImage& now) { return pixels_differing(status(*first), status(now)) > 0; }));
    screenshot("calendar-imported-again-dark");
    {
        db::Db db = open_store_or_fail();
        EXPECT_EQ(db::calendar_event_count(db), 3);
    }

    // The file in Downloads is a button of its own.
    app->click(kFoundFileX, kFoundFileY);
    EXPECT_TRUE(wait_for_store([](db::Db& db) { return db::calendar_event_count(db) == 4; }));
    const auto with_four = settled();
    ASSERT_TRUE(with_four);
    screenshot("calendar-found-file-dark");

    // The first meeting of the day goes to the Timeline's add-by-hand form, and from there to the day.
    app->click(kLogFirstX, kLogFirstY);
    ASSERT_TRUE(changed_from(*with_four));
    screenshot("calendar-logged-dark");
    app->click(kAddEntryX, kAddEntryY);
    const int64_t nine = clock::local_instants(day_bounds(0).local.date, 9, 0, 0).at(0);
    EXPECT_TRUE(wait_for_store([&](db::Db& db) {
        for (const db::Chunk& c : db::chunks_in_range(db, nine - 1, nine + 1))
            if (c.kind == "manual" && c.title == "Standup" && c.start_ts == nine && c.end_ts == nine + 45 * 60) return true;
        return false;
    }));
    const auto shown = settled();
    ASSERT_TRUE(shown);
    screenshot("calendar-timeline-shown-dark");

    // Off on the Calendar page: the Timeline draws no meeting lane.
    const auto lane = [](const RgbaImage& image) { return crop(image, kLaneX, kLaneY, kLaneW, kLaneH); };
    app->click(kNavX, kNavCalendarY);
    ASSERT_TRUE(changed_from(*shown));
    app->click(kShowMeetingsX, kShowMeetingsY);
    EXPECT_TRUE(wait_for_store([](db::Db& db) { return db::get_setting(db, "show_calendar", "") == "0"; }));
    app->click(kNavX, kNavTimelineY);
    EXPECT_TRUE(wait_for_frame([&](const RgbaImage& now) { return pixels_differing(lane(*shown), lane(now)) > 2000; }));
    const auto hidden = settled();
    ASSERT_TRUE(hidden);
    screenshot("calendar-timeline-hidden-dark");

    // And on again: the lane comes back exactly as it was.
    app->click(kNavX, kNavCalendarY);
    ASSERT_TRUE(changed_from(*hidden));
    app->click(kShowMeetingsX, kShowMeetingsY);
    EXPECT_TRUE(wait_for_store([](db::Db& db) { return db::get_setting(db, "show_calendar", "") == "1"; }));
    app->click(kNavX, kNavTimelineY);
    EXPECT_TRUE(wait_for_frame([&](const RgbaImage& now) { return pixels_differing(lane(*shown), lane(now)) < 50; }));
}

// The dialog and the page in the light theme, with meetings on the day, for a person to look at;
// "Not right now" closes the dialog on the Timeline.
TEST_F(CalendarWindow, LightThemeDialogAndPage) {
    {
        db::Db db = open_store_or_fail();
        db::set_setting(db, "theme_mode", "light");
        const int64_t day = day_bounds(0).start;
        db::insert_calendar_event(db, day + 9 * 3600 + 1800, day + 10 * 3600 + 15 * 60,
                                  "Weekly planning with the design team", "l1");
        db::insert_calendar_event(db, day + 13 * 3600, day + 13 * 3600 + 30, "Quick check-in", "l2");
    }
    open();
    const auto dialog = settled();
    ASSERT_TRUE(dialog);
    screenshot("calendar-setup-light");
    app->click(kNotNowX, kNotNowY);
    EXPECT_TRUE(wait_for_store([](db::Db& db) {
        return db::get_setting(db, "cal_choice", "") == "none" && db::get_setting(db, "show_calendar", "") == "0";
    }));
    const auto timeline = changed_from(*dialog);
    ASSERT_TRUE(timeline);
    app->click(kNavX, kNavCalendarY);
    ASSERT_TRUE(changed_from(*timeline));
    screenshot("calendar-page-light");
}

// At the smallest window: paths that are no calendar file leave the window answering, and the one
// scroll area brings every card and the last meeting, with its cut title and usable button, into
// reach.
TEST_F(CalendarWindow, AtTheSmallestWindowHostilePathsAndTheLastMeeting) {
    std::filesystem::create_directories(home + "/Documents/folder.ics");
    const std::string fifo = home + "/Downloads/pipe.ics";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string long_title;
    while (long_title.size() < 250) long_title += "Quarterly planning with everyone ";
    long_title.resize(249);
    long_title += "!";  // no blank at the end, which the form would trim
    ASSERT_TRUE(platform::write_file(home + "/Downloads/team.ics",
                                     today_calendar("t-", {{8, 0, 30, "Standup"}, {9, 0, 30, "Review"},
                                                           {10, 0, 30, "Design"}, {11, 0, 30, "Sales"},
                                                           {12, 0, 30, "Lunch talk"}, {13, 0, 30, "Support"},
                                                           {14, 0, 30, "Hiring"}, {15, 0, 45, long_title.c_str()}})));
    {
        db::Db db = open_store_or_fail();
        db::set_setting(db, "cal_choice", "file");
    }
    open("calendar");
    ASSERT_TRUE(app->resize(980, 640));
    const auto start = settled();
    ASSERT_TRUE(start);
    screenshot("calendar-min");

    // Each refused path says why in the status line, which only a window still drawing can show.
    const auto status = [](const RgbaImage& image) { return crop(image, 560, 57, 420, 40); };
    std::optional<RgbaImage> before = start;
    for (const std::string& path : {fifo, std::string("/dev/zero"), home + "/Documents/folder.ics"}) {
        SCOPED_TRACE(path);
        app->click(kMinPathX, kMinPathRowY);
        app->key("ctrl+a");
        app->type(path);
        app->click(kMinImportX, kMinPathRowY);
        const auto said = wait_for_frame([&](const RgbaImage& now) { return pixels_differing(status(*before), status(now)) > 0; });
        ASSERT_TRUE(said);
        before = said;
    }
    screenshot("calendar-min-refused");
    {
        db::Db db = open_store_or_fail();
        EXPECT_EQ(db::calendar_event_count(db), 0);
    }

    // The only button of found files is the calendar: the FIFO and the folder are not offered.
    app->click(kMinFoundFileX, kMinFoundFileY);
    EXPECT_TRUE(wait_for_store([](db::Db& db) { return db::calendar_event_count(db) == 8; }));

    // Down to the end of the page: the last meeting's button logs it.
    app->move(600, 400);
    app->xdotool({"click", "--repeat", "40", "5"});
    const auto bottom = settled();
    ASSERT_TRUE(bottom);
    screenshot("calendar-min-scrolled");
    EXPECT_GT(pixels_differing(crop(*start, 197, 180, 760, 420), crop(*bottom, 197, 180, 760, 420)), 1000u)
        << "the page did not scroll";
    // One turn of the wheel back up, and the last card is in reach.
    app->xdotool({"click", "4"});
    ASSERT_TRUE(changed_from(*bottom));
    screenshot("calendar-min-last-card");
    app->click(kMinShowMeetingsX, kMinShowMeetingsY);
    EXPECT_TRUE(wait_for_store([](db::Db& db) { return db::get_setting(db, "show_calendar", "") == "0"; }));
    app->move(600, 400);
    app->xdotool({"click", "--repeat", "4", "5"});
    ASSERT_TRUE(settled());
    app->click(kMinLogLastX, kMinLogLastY);
    ASSERT_TRUE(changed_from(*bottom));
    screenshot("calendar-min-logged");
    app->click(kMinAddEntryX, kMinAddEntryY);
    screenshot("calendar-min-added");
    const int64_t three = clock::local_instants(day_bounds(0).local.date, 15, 0, 0).at(0);
    EXPECT_TRUE(wait_for_store([&](db::Db& db) {
        for (const db::Chunk& c : db::chunks_in_range(db, three - 1, three + 1))
            if (c.kind == "manual" && c.title == long_title && c.start_ts == three && c.end_ts == three + 45 * 60)
                return true;
        return false;
    })) << "the last meeting was not logged";
}

}  // namespace
}  // namespace qm::test
