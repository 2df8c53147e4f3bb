/*
 * Tests the Reports page's helper functions, both on their own and against a seeded store. The
 * covered parts are group and step labels, the rounding note, the "across" text for a period, row
 * totals, shares and bar lengths, storing the chosen rounding step, reading a day grouped and
 * rounded, and the three CSV exports. Reading and exporting take a start and end in seconds, a
 * grouping and a step in minutes. Every export writes a fixed file name in the data folder and
 * returns a sentence for the page to show.
 */
#include "pages/reports/reports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "db/settings.h"
#include "pages/page_store_test.h"
#include "platform/platform.h"

namespace qm::pages {
namespace {

TEST(ReportsChoices, LabelsOfGroupingsAndSteps) {
    const char* groups[] = {"Project", "Task", "App", "Day"};
    // The groupings run in the order Project, Task, App, Day.
    for (std::size_t i = 0; i < kGroupings.size(); ++i) EXPECT_STREQ(group_label(kGroupings[i]), groups[i]);

    struct Case {
        int64_t step;
        const char* text;
    };
    // A step of 1 reads as Exact time. Any other step reads as its minutes, including 7 and 60,
    // which are not among the offered steps.
    const Case cases[] = {{1, "Exact time"}, {5, "5 min"}, {6, "6 min"}, {10, "10 min"},
                          {15, "15 min"},    {30, "30 min"}, {7, "7 min"}, {60, "60 min"}};
    for (const Case& c : cases) EXPECT_EQ(step_text(c.step), c.text);
    EXPECT_EQ(kRoundUpSteps, (std::array<int64_t, 6>{1, 5, 6, 10, 15, 30}));
}

TEST(ReportsSummary, RoundedNoteOnlyFromTwoMinutes) {
    // Steps of 0 and 1 give no note, and a note appears only from 2 minutes up.
    EXPECT_FALSE(rounded_note(1).has_value());
    EXPECT_FALSE(rounded_note(0).has_value());
    EXPECT_EQ(rounded_note(2), "rounded up to 2 minutes");
    EXPECT_EQ(rounded_note(15), "rounded up to 15 minutes");
}

TEST(ReportsSummary, AcrossNamesThePeriodOrTheCustomDates) {
    test::TempEnv env{"America/New_York"};
    // "Now" is fixed at 15:00 on 20 July in New York, so the named periods and the fallback to
    // today do not depend on the day the test runs.
    const int64_t now = clock::local_instants({2026, 7, 20}, 15, 0, 0).at(0);
    struct Case {
        Period period;
        const char* from;
        const char* to;
        const char* text;
    };
    // For Custom dates, spaces and tabs are trimmed. A To date before From gives From alone, an
    // empty From gives today, and an impossible date such as 30 February gives today while a valid
    // To of 21 July is kept.
    const Case cases[] = {
        {Period::Today, "", "", "across Today"},
        {Period::Yesterday, "", "", "across Yesterday"},
        {Period::Last7Days, "", "", "across Last 7 days"},
        {Period::Last30Days, "", "", "across Last 30 days"},
        {Period::ThisMonth, "", "", "across This month"},
        {Period::Custom, "2026-07-01", "2026-07-14", "across Jul 1 to Jul 14"},
        {Period::Custom, "2026-07-14", "2026-07-14", "across Jul 14 to Jul 14"},
        {Period::Custom, " 2026-06-30 ", "2026-07-02\t", "across Jun 30 to Jul 2"},
        {Period::Custom, "2026-07-10", "2026-07-01", "across Jul 10 to Jul 10"},  // To before From: From alone
        {Period::Custom, "", "", "across Jul 20 to Jul 20"},                      // unreadable: today
        {Period::Custom, "2026-02-30", "2026-07-21", "across Jul 20 to Jul 21"},  // no such date: today
    };
    for (const Case& c : cases) {
        auto [start, end] = period_bounds_at(now, c.period, c.from, c.to);
        EXPECT_EQ(report_across_text(c.period, start, end), c.text) << c.from << " / " << c.to;
    }
}

TEST(ReportsRows, TotalScaleShareAndBars) {
    const std::vector<db::NamedTotal> rows{{"Acme", 2700}, {"Beacon", 1350}, {"Not filed", 450}};
    // The total is the sum of the rows, 4500, and the scale is the largest row, 2700. An empty
    // list or an all-zero list gives a scale of 1, so the scale is never 0.
    EXPECT_EQ(report_total(rows), 4500);
    EXPECT_EQ(report_scale(rows), 2700);
    EXPECT_EQ(report_scale({}), 1);
    EXPECT_EQ(report_scale({{"zero", 0}}), 1);

    struct ShareCase {
        int64_t seconds, total;
        const char* text;
    };
    // Shares round to the nearest whole percent: 1 of 3 is 33.3, shown as 33%, and 2 of 3 is 66.7,
    // shown as 67%. A total of 0 shows 0%.
    const ShareCase shares[] = {{2700, 4500, "60%"}, {1350, 4500, "30%"}, {450, 4500, "10%"}, {1, 3, "33%"},
                                {2, 3, "67%"},       {5, 5, "100%"},      {0, 0, "0%"},       {7, 0, "0%"}};
    for (const ShareCase& c : shares)
        EXPECT_EQ(share_text(report_share(c.seconds, c.total)), c.text) << c.seconds << "/" << c.total;
    // Rounded separately, thirds need not add up to 100.
    EXPECT_EQ(share_text(report_share(1, 3)) + share_text(report_share(1, 3)) + share_text(report_share(1, 3)),
              "33%33%33%");

    struct BarCase {
        float row_width;
        int64_t seconds, scale;
        float width;
    };
    // At a row width of 1000 a full bar is 610 points long and half the seconds give 305. At 420 a
    // full bar is 40 points and half gives 20. Zero seconds give no bar.
    const BarCase bars[] = {
        {1000.0f, 2700, 2700, 610.0f},
        {1000.0f, 1350, 2700, 305.0f},  // half the first row: half as long
        {420.0f, 2700, 2700, 40.0f},    // narrow: bars scale within 40 points
        {420.0f, 1350, 2700, 20.0f},
        {1000.0f, 0, 1, 0.0f},
    };
    for (const BarCase& c : bars)
        EXPECT_FLOAT_EQ(report_bar_width(c.row_width, c.seconds, c.scale), c.width) << c.row_width << " " << c.seconds;
}

using ReportsStore = test::PageStoreTest;

TEST_F(ReportsStore, StepChoiceIsStoredOnlyWhenItChanges) {
    // The store starts at step 1. Storing that same step returns false and writes nothing, which
    // is why the setting still reads as the "unset" default.
    EXPECT_EQ(db::rounding_increment(db), 1);
    EXPECT_FALSE(store_step_if_changed(db, 1, 1));
    EXPECT_EQ(db::get_setting(db, "increment", "unset"), "unset");
    EXPECT_TRUE(store_step_if_changed(db, 1, 15));
    EXPECT_EQ(db::get_setting(db, "increment", ""), "15");
    EXPECT_EQ(db::rounding_increment(db), 15);

    // A stored step that is not offered shows as itself; choosing Exact time stores 1.
    db::set_setting(db, "increment", "7");
    EXPECT_EQ(step_text(db::rounding_increment(db)), "7 min");
    EXPECT_TRUE(store_step_if_changed(db, db::rounding_increment(db), 1));
    EXPECT_EQ(db::get_setting(db, "increment", ""), "1");
}

// One fixed day, reported as a Custom period of that day alone.
struct ReportsSeeded : ReportsStore {
    // The seeded day is 1 July 2026. The tests read it as the range from day to day + 86400.
    int64_t day = at(2026, 7, 1);
    // Acme with its Design task gets 60 seconds, Acme with no task gets 960 seconds, and Browser
    // gets 1 unfiled second.
    void SetUp() override {
        const int64_t acme = make_project("Acme");
        db::add_task(db, acme, "Design");
        const int64_t design = db::list_tasks(db, acme).at(0).id;
        file(activity(day + 3600, day + 3600 + 60, "Editor", "a \"quoted\" title"), acme, design);  // 1 min
        file(activity(day + 7200, day + 7200 + 960, "Editor", "b"), acme);                           // 16 min
        activity(day + 9000, day + 9000 + 1, "Browser", "c");                                        // 1 s
    }
    static std::string first_line(const std::string& path) {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        return line;
    }
    // Reading in binary mode keeps the line endings byte for byte, which the exact-content checks
    // depend on.
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(ReportsSeeded, RowsAreRoundedPerGroupAndTheTotalIsTheirSum) {
    // At step 1 Acme has 60 + 960 = 1020 seconds and Not filed has 1, for 1021 in all.
    ReportData exact = read_report(db, day, day + 86400, db::GroupBy::Project, 1);
    EXPECT_EQ(exact.start, day);
    EXPECT_EQ(exact.end, day + 86400);
    ASSERT_EQ(exact.rows.size(), 2u);
    EXPECT_EQ(exact.rows[0].name, "Acme");
    EXPECT_EQ(exact.rows[0].seconds, 1020);
    EXPECT_EQ(exact.rows[1].name, "Not filed");
    EXPECT_EQ(exact.total, 1021);

    // Each group is rounded up on its own. Design's 60 seconds become 900, and the 1 second
    // becomes 900. The total, 3600, is the sum of the rounded rows rather than 1021 rounded.
    ReportData rounded = read_report(db, day, day + 86400, db::GroupBy::Task, 15);
    ASSERT_EQ(rounded.rows.size(), 3u);
    EXPECT_EQ(rounded.rows[0].name, "Acme \u00B7 no task");
    EXPECT_EQ(rounded.rows[0].seconds, 1800);  // 16 minutes up to 30
    EXPECT_EQ(rounded.rows[1].name, "Acme \u00B7 Design");
    EXPECT_EQ(rounded.rows[1].seconds, 900);
    EXPECT_EQ(rounded.rows[2].name, "Not filed");
    EXPECT_EQ(rounded.rows[2].seconds, 900);  // one second up to 15 minutes
    EXPECT_EQ(rounded.total, 3600);
}

TEST_F(ReportsSeeded, EachExportWritesItsFileAndSaysWhere) {
    struct Case {
        ReportExport which;
        db::GroupBy group;
        const char* label;
        const char* file;
        const char* header;
    };
    const Case cases[] = {
        {ReportExport::Report, db::GroupBy::Project, "Export this report", "quillmere-report.csv",
         "project,seconds,hours"},
        {ReportExport::Report, db::GroupBy::Day, "Export this report", "quillmere-report.csv", "day,seconds,hours"},
        {ReportExport::Entries, db::GroupBy::App, "Export every entry", "quillmere-entries.csv",
         "date,start,end,seconds,hours,project,task,app,title,source"},
        {ReportExport::Everything, db::GroupBy::Task, "Export everything I have ever recorded", "quillmere-all.csv",
         "date,start,end,seconds,hours,project,task,app,title,source"},
    };
    // Every export returns "Saved " followed by the full path. Running it again overwrites the
    // same file and returns the same sentence.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_STREQ(export_button_label(c.which), c.label);
        const std::string path = platform::join_path(env.data_folder(), c.file);
        std::string sentence = run_report_export(db, c.which, day, day + 86400, c.group, 1);
        EXPECT_EQ(sentence, "Saved " + path);
        EXPECT_EQ(first_line(path), c.header);
        // A second export replaces the file and says the same.
        EXPECT_EQ(run_report_export(db, c.which, day, day + 86400, c.group, 1), sentence);
    }
}

TEST_F(ReportsSeeded, ReportExportUsesThePagesGroupingAndStep) {
    const std::string path = platform::join_path(env.data_folder(), "quillmere-report.csv");
    // At step 15 Acme's 1020 seconds become 1800, shown as 0.50 hours, and Not filed's 1 second
    // becomes 900, shown as 0.25 hours.
    run_report_export(db, ReportExport::Report, day, day + 86400, db::GroupBy::Project, 15);
    EXPECT_EQ(contents(path), "project,seconds,hours\n\"Acme\",1800,0.50\n\"Not filed\",900,0.25\n");
}

// Each entry is rounded by itself: 60 seconds become 900 and 960 become 1800. The start and end
// times stay as recorded, quotes inside a title are doubled, and a missing project or task is
// written as "".
TEST_F(ReportsSeeded, EntriesExportRoundsEachEntryByTheAppliedStep) {
    const std::string path = platform::join_path(env.data_folder(), "quillmere-entries.csv");
    run_report_export(db, ReportExport::Entries, day, day + 86400, db::GroupBy::Project, 15);
    std::string csv = contents(path);
    const std::string date = clock::format_local(day, "%Y-%m-%d");
    EXPECT_NE(csv.find(date + ",01:00:00,01:01:00,900,0.25,\"Acme\",\"Design\",\"Editor\",\"a \"\"quoted\"\" title\","
                              "captured\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(date + ",02:00:00,02:16:00,1800,0.50,\"Acme\",\"\",\"Editor\",\"b\",captured\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",900,0.25,\"\",\"\",\"Browser\",\"c\",captured\n"), std::string::npos) << csv;

    // At step 1 the same entry shows its exact 60 seconds, or 0.02 hours.
    run_report_export(db, ReportExport::Entries, day, day + 86400, db::GroupBy::Project, 1);
    EXPECT_NE(contents(path).find(",01:00:00,01:01:00,60,0.02,"), std::string::npos);
}

// An entry from 40 days before the range still appears. Step 15 is passed, yet the Design entry
// keeps its exact 60 seconds.
TEST_F(ReportsSeeded, EverythingIgnoresTheRange) {
    const std::string path = platform::join_path(env.data_folder(), "quillmere-all.csv");
    activity(day - 40 * 86400, day - 40 * 86400 + 120, "Old", "long ago");
    run_report_export(db, ReportExport::Everything, day, day + 86400, db::GroupBy::Project, 15);
    std::string csv = contents(path);
    EXPECT_NE(csv.find("\"Old\",\"long ago\""), std::string::npos);
    EXPECT_NE(csv.find(",60,0.02,\"Acme\",\"Design\""), std::string::npos) << "exact seconds, never rounded";
}

TEST_F(ReportsSeeded, EmptyRangeExportsTheHeaderAlone) {
    const std::string path = platform::join_path(env.data_folder(), "quillmere-report.csv");
    // A range in 2020 holds no entries, so the report has no rows, a total of 0 shown as "0s", and
    // an export that is the header alone.
    auto [from, to] = period_bounds(Period::Custom, "2020-01-01", "2020-01-02");
    ReportData empty = read_report(db, from, to, db::GroupBy::App, 1);
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(empty.total, 0);
    EXPECT_EQ(db::format_duration(empty.total), "0s");
    run_report_export(db, ReportExport::Report, empty.start, empty.end, db::GroupBy::App, 1);
    EXPECT_EQ(contents(path), "app,seconds,hours\n");
}

TEST_F(ReportsSeeded, FailedSaveSaysWhy) {
    // A folder where the file should go makes the write fail.
    std::filesystem::create_directories(platform::join_path(env.data_folder(), "quillmere-entries.csv"));
    std::string sentence = run_report_export(db, ReportExport::Entries, day, day + 86400, db::GroupBy::Project, 1);
    // rfind with position 0 tests whether the sentence starts with the prefix. The sentence also
    // carries the system's error number.
    EXPECT_EQ(sentence.rfind("Could not save: ", 0), 0u) << sentence;
    EXPECT_NE(sentence.find("(os error "), std::string::npos) << sentence;
}

}  // namespace
}  // namespace qm::pages
