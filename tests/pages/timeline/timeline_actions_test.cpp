#include <gtest/gtest.h>

#include "db/projects.h"
#include "db/settings.h"
#include "db/statement.h"
#include "pages/timeline/selection_bar.h"
#include "pages/timeline/day_data.h"
#include "pages/timeline/timeline_fixture.h"

namespace qm::timeline {
namespace {

using test::TimelineTest;

struct SelectionBar : TimelineTest {
    // Builds the bar's selection as the page does: it stores the ids as the picked blocks, loads
    // the test day and asks bar_selection. A missing selection fails the test but still returns an
    // empty Selection, so the caller's checks fail rather than crash.
    Selection select(const std::vector<int64_t>& ids) {
        app.timeline.selected_blocks = ids;
        const DayRange day{at(2026, 3, 10), at(2026, 3, 11), {}};
        const auto s = bar_selection(app, load_day(app.db, day).chunks);
        if (!s) ADD_FAILURE() << "nothing selected";
        return s.value_or(Selection{});
    }
};

TEST_F(SelectionBar, SummaryOfOneBlockAndOfSeveral) {
    const int64_t code = block(at(2026, 3, 10, 9), at(2026, 3, 10, 9, 30), "Code", "activity",
                               std::string(70, 't'));
    const int64_t away = block(at(2026, 3, 10, 10), at(2026, 3, 10, 11), "", "idle");
    const int64_t mail = block(at(2026, 3, 10, 12), at(2026, 3, 10, 12, 0, 45), "Mail");

    Selection s = select({code});
    EXPECT_TRUE(s.one);
    EXPECT_EQ(summary_heading(s), "Code");
    // The 70-character title is cut to 60 in the detail, then joined to the 30m duration.
    EXPECT_EQ(summary_detail(s), std::string(60, 't') + "  \u00b7  30m");
    EXPECT_TRUE(offers_actions(s));

    s = select({mail});
    EXPECT_EQ(summary_detail(s), "45s");  // an empty title leaves the duration alone

    s = select({away});
    EXPECT_EQ(summary_heading(s), "");  // one block shows its app name, and idle rows carry none
    EXPECT_EQ(summary_detail(s), "0s");  // idle time adds nothing
    EXPECT_FALSE(offers_actions(s));

    s = select({mail, away, code});
    EXPECT_FALSE(s.one);
    EXPECT_EQ(summary_heading(s), "3 slices picked up");
    EXPECT_EQ(summary_detail(s), "30m");  // 30 minutes and 45 seconds
    // Seconds sum only the non-idle blocks: 1800 from Code plus 45 from Mail, leaving out the idle
    // hour. The detail drops the leftover seconds.
    EXPECT_EQ(s.seconds, 30 * 60 + 45);
    EXPECT_EQ(selected_entry_ids(s.selected), (std::vector<int64_t>{code, mail}));  // in the day's order
}

TEST_F(SelectionBar, SelectionOfAnotherDayIsEmptied) {
    const int64_t other_day = block(at(2026, 3, 9, 9), at(2026, 3, 9, 10), "Code");
    block(at(2026, 3, 10, 9), at(2026, 3, 10, 10), "Code");
    app.timeline.selected_blocks = {other_day};
    const DayRange day{at(2026, 3, 10), at(2026, 3, 11), {}};
    // A picked block that is not in the loaded day yields no selection, and the stale ids are
    // cleared from the state.
    EXPECT_FALSE(bar_selection(app, load_day(app.db, day).chunks).has_value());
    EXPECT_TRUE(app.timeline.selected_blocks.empty());
}

TEST_F(SelectionBar, FileItFilesOnlyEntriesAndCountsThem) {
    const int64_t acme = make_project("Acme");
    const int64_t design = make_task(acme, "Design");
    const int64_t code = block(at(2026, 3, 10, 9), at(2026, 3, 10, 10), "Code");
    const int64_t away = block(at(2026, 3, 10, 10), at(2026, 3, 10, 11), "", "idle");
    app.timeline.picked_project = acme;
    app.timeline.picked_task = design;

    // Only the Code block is filed and the idle block in the same selection is skipped, so the
    // count is 1 and the time is its hour.
    file_selection(app, select({code, away}), db::list_projects(app.db));
    EXPECT_EQ(app.status_text, "1h 00m logged to Acme (1 slices)");
    EXPECT_TRUE(app.timeline.selected_blocks.empty());
    EXPECT_EQ(read(code)->project_id, acme);
    EXPECT_EQ(read(code)->task_id, design);
    EXPECT_FALSE(read(away)->project_id.has_value());
}

TEST_F(SelectionBar, FileItWithNoProjectOrADeletedOneWritesNoneAndSaysNothing) {
    const int64_t acme = make_project("Acme");
    const int64_t design = make_task(acme, "Design");
    const int64_t gone = make_project("Gone");
    const int64_t code = block(at(2026, 3, 10, 9), at(2026, 3, 10, 9, 5), "Code");
    // Resets the block to filed before each case, so every case shows what filing writes over an
    // existing project and task.
    const auto refile_to_acme = [&] {
        db::run_statement(app.db, "UPDATE chunk SET project_id=?1, task_id=?2 WHERE id=?3", {acme, design, code});
    };
    const struct {
        const char* name;
        std::optional<int64_t> project;
        std::optional<int64_t> task;
        std::optional<int64_t> written_project;
        std::optional<int64_t> written_task;
        const char* status;
    } cases[] = {
        {"no project", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "5m logged to nothing (1 slices)"},
        {"deleted project", gone, std::nullopt, std::nullopt, std::nullopt, "5m logged to nothing (1 slices)"},
        {"deleted task", acme, design + 1000, acme, std::nullopt, "5m logged to Acme (1 slices)"},
        {"task of no project", std::nullopt, design, std::nullopt, std::nullopt, "5m logged to nothing (1 slices)"},
    };
    // Deleting the project after creating it leaves gone as the id of a project that no longer
    // exists. The deleted-task case uses an id 1000 past a real task; it keeps the project and
    // writes no task.
    db::delete_project(app.db, gone);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        refile_to_acme();
        app.timeline.picked_project = c.project;
        app.timeline.picked_task = c.task;
        file_selection(app, select({code}), db::list_projects(app.db));
        EXPECT_EQ(app.status_text, c.status);
        EXPECT_EQ(read(code)->project_id, c.written_project);
        EXPECT_EQ(read(code)->task_id, c.written_task);
    }
}

TEST_F(SelectionBar, FileItThatTheStoreRefusesSaysSoAndKeepsTheSelection) {
    const int64_t acme = make_project("Acme");
    const int64_t code = block(at(2026, 3, 10, 9), at(2026, 3, 10, 10), "Code");
    const int64_t mail = block(at(2026, 3, 10, 11), at(2026, 3, 10, 12), "Mail");
    // Aborts any update of the Mail row, so filing fails on the second row after the first may
    // already have changed.
    const std::string refuse_mail = "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON chunk WHEN OLD.id=" +
                                    std::to_string(mail) + " BEGIN SELECT RAISE(ABORT, 'refused'); END";
    const struct {
        const char* name;
        std::string refuse;
        std::string allow;
    } cases[] = {
        {"read-only connection", "PRAGMA query_only=1", "PRAGMA query_only=0"},
        {"second row refused", refuse_mail, "DROP TRIGGER temp.refuse"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.timeline.picked_project = acme;
        app.status_text.clear();
        const Selection s = select({code, mail});
        // Switching the refusal on must itself succeed, or the case would not test a refusal at
        // all.
        ASSERT_TRUE(db::run_statement(app.db, c.refuse, {}).has_value());
        file_selection(app, s, db::list_projects(app.db));
        ASSERT_TRUE(db::run_statement(app.db, c.allow, {}).has_value());
        EXPECT_EQ(app.status_text, "Could not file the selection: the store refused the change.");
        // A refused filing keeps the selection so that it can be tried again.
        EXPECT_EQ(app.timeline.selected_blocks, (std::vector<int64_t>{code, mail}));
        EXPECT_FALSE(read(code)->project_id.has_value()) << "the rows change together or not at all";
        EXPECT_FALSE(read(mail)->project_id.has_value());
    }
    // Once the store takes writes again the same selection files.
    file_selection(app, select({code, mail}), db::list_projects(app.db));
    // Both one-hour blocks are filed, hence 2h 00m over 2 slices.
    EXPECT_EQ(app.status_text, "2h 00m logged to Acme (2 slices)");
    EXPECT_EQ(read(mail)->project_id, acme);
}

TEST_F(SelectionBar, UnfileAndDeleteThatTheStoreRefusesSaySoAndKeepTheSelection) {
    const int64_t acme = make_project("Acme");
    const int64_t code = block(at(2026, 3, 10, 9), at(2026, 3, 10, 10), "Code");
    const int64_t away = block(at(2026, 3, 10, 10), at(2026, 3, 10, 11), "", "idle");
    for (int64_t id : {code, away}) db::run_statement(app.db, "UPDATE chunk SET project_id=?1 WHERE id=?2", {acme, id});
    // Builds a trigger that aborts the given change on the idle row, the second row of the
    // selection.
    const auto refuse_second = [&](const char* change) {
        return "CREATE TEMP TRIGGER refuse BEFORE " + std::string(change) + " ON chunk WHEN OLD.id=" +
               std::to_string(away) + " BEGIN SELECT RAISE(ABORT, 'refused'); END";
    };
    const struct {
        const char* name;
        // Each case runs one of the two bar actions through the same checks.
        void (*action)(AppState&, const Selection&);
        std::string refuse;
        std::string allow;
        const char* sentence;
    } cases[] = {
        {"unfile, read-only", unfile_selection, "PRAGMA query_only=1", "PRAGMA query_only=0",
         "Could not unfile the selection: the store refused the change."},
        {"unfile, second row refused", unfile_selection, refuse_second("UPDATE"), "DROP TRIGGER temp.refuse",
         "Could not unfile the selection: the store refused the change."},
        {"delete, read-only", delete_selection, "PRAGMA query_only=1", "PRAGMA query_only=0",
         "Could not delete the selection: the store refused the change."},
        {"delete, second row refused", delete_selection, refuse_second("DELETE"), "DROP TRIGGER temp.refuse",
         "Could not delete the selection: the store refused the change."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting a different sentence first shows that the refusal replaces whatever was shown
        // before.
        app.status_text = "earlier";
        const Selection s = select({code, away});
        ASSERT_TRUE(db::run_statement(app.db, c.refuse, {}).has_value());
        c.action(app, s);
        ASSERT_TRUE(db::run_statement(app.db, c.allow, {}).has_value());
        EXPECT_EQ(app.status_text, c.sentence);
        EXPECT_EQ(app.timeline.selected_blocks, (std::vector<int64_t>{code, away}));
        ASSERT_EQ(all().size(), 2u) << "the rows go together or not at all";
        EXPECT_EQ(read(code)->project_id, acme);
        EXPECT_EQ(read(away)->project_id, acme);
    }
    // Once the store takes writes again the same selection is deleted.
    delete_selection(app, select({code, away}));
    // The deletion counts both rows, the idle one included.
    EXPECT_EQ(app.status_text, "2 deleted.");
    EXPECT_TRUE(all().empty());
}

TEST_F(SelectionBar, UnfileAndDeleteTouchEveryKind) {
    const int64_t acme = make_project("Acme");
    const int64_t code = block(at(2026, 3, 10, 9), at(2026, 3, 10, 10), "Code");
    const int64_t away = block(at(2026, 3, 10, 10), at(2026, 3, 10, 11), "", "idle");
    const int64_t kept = block(at(2026, 3, 10, 12), at(2026, 3, 10, 13), "Mail");
    for (int64_t id : {code, away, kept})
        db::run_statement(app.db, "UPDATE chunk SET project_id=?1 WHERE id=?2", {acme, id});

    app.status_text = "earlier";
    unfile_selection(app, select({code, away}));
    // A successful unfile leaves the status untouched and clears the selection.
    EXPECT_EQ(app.status_text, "earlier");
    EXPECT_TRUE(app.timeline.selected_blocks.empty());
    EXPECT_FALSE(read(code)->project_id.has_value());
    // The idle row loses its project too, whereas filing skips idle rows.
    EXPECT_FALSE(read(away)->project_id.has_value());
    EXPECT_EQ(read(kept)->project_id, acme);

    delete_selection(app, select({code, away}));
    EXPECT_EQ(app.status_text, "2 deleted.");
    EXPECT_TRUE(app.timeline.selected_blocks.empty());
    ASSERT_EQ(all().size(), 1u);
    EXPECT_EQ(all().front().id, kept);
}

TEST_F(SelectionBar, SplitOfferedFrom121SecondsAndInputsChecked) {
    const int64_t t0 = at(2026, 3, 10, 9);
    const int64_t short_one = block(t0, t0 + 120, "Code");
    const int64_t b = block(t0 + 3600, t0 + 3600 + 121, "Code", "activity", "spec.md");
    // The 120-second block is not offered a split and the 121-second one is; a selection of two
    // blocks is not offered one.
    EXPECT_FALSE(offers_split(select({short_one})));
    EXPECT_TRUE(offers_split(select({b})));
    EXPECT_FALSE(offers_split(select({short_one, b})));

    // Every input here is refused: 3 minutes lies past the block's 121 seconds, 0 and negatives
    // are not inside it, and non-numbers, blanks and an int64 overflow do not parse.
    const char* refused[] = {"3", "5.0", "5 min", "", " ", "-", "0", "-3", "1 2", "99999999999999999999"};
    for (const char* typed : refused) {
        SCOPED_TRACE(typed);
        app.timeline.split_minutes = typed;
        app.status_text.clear();
        split_selection(app, select({b}));
        EXPECT_EQ(app.status_text, "Split needs a number of minutes inside the block.");
        // A refusal keeps the typed text, the selection and both rows as they were.
        EXPECT_EQ(app.timeline.split_minutes, typed);
        EXPECT_EQ(app.timeline.selected_blocks, std::vector<int64_t>{b});
        EXPECT_EQ(all().size(), 2u);
    }

    // Surrounding blanks and a plus sign are accepted, so the split falls 2 minutes in, leaving a
    // 120-second part and a 1-second remainder that keeps the title.
    app.timeline.split_minutes = " +2 ";
    split_selection(app, select({b}));
    EXPECT_EQ(app.status_text, "Split.");
    EXPECT_TRUE(app.timeline.split_minutes.empty());
    EXPECT_TRUE(app.timeline.selected_blocks.empty());
    const auto rows = all();
    ASSERT_EQ(rows.size(), 3u);
    // The short block starts earliest as rows[0], so rows[1] and rows[2] are the two parts of b.
    EXPECT_EQ(rows[1].start_ts, t0 + 3600);
    EXPECT_EQ(rows[1].end_ts, t0 + 3600 + 120);
    EXPECT_EQ(rows[2].start_ts, t0 + 3600 + 120);
    EXPECT_EQ(rows[2].end_ts, t0 + 3600 + 121);
    EXPECT_EQ(rows[2].title, "spec.md");
}

// Surrounding blanks are trimmed, unlike in parse_idle_text, and a sign is read. Decimals, units,
// inner blanks and values past INT64_MAX are refused.
TEST(WholeNumbers, ReadsSignAndDigitsOnly) {
    const struct {
        const char* typed;
        std::optional<int64_t> value;
    } cases[] = {{"5", 5},  {" 5 ", 5},           {"+5", 5},           {"-3", -3},
                 {"5.0", {}}, {"5m", {}},           {"", {}},            {"-", {}},
                 {"+", {}},   {"1 2", {}},          {"9223372036854775807", INT64_MAX},
                 {"9223372036854775808", {}}};
    for (const auto& c : cases) EXPECT_EQ(parse_whole_number(c.typed), c.value) << '"' << c.typed << '"';
}

struct DayLoad : TimelineTest {};

TEST_F(DayLoad, ReadsEveryKindAndMeetingsOnlyWhileShown) {
    const int64_t before = block(at(2026, 3, 9, 23, 50), at(2026, 3, 10, 0, 10), "Code");
    block(at(2026, 3, 10, 9), at(2026, 3, 10, 10), "", "idle");
    block(at(2026, 3, 11, 0), at(2026, 3, 11, 1), "Next");
    db::add_manual_entry(app.db, at(2026, 3, 10, 14), at(2026, 3, 10, 14, 30), "Call", std::nullopt, std::nullopt);
    db::insert_calendar_event(app.db, at(2026, 3, 10, 11), at(2026, 3, 10, 12), "Standup", "uid-1");

    // The day runs from midnight up to but not including the next midnight. A block that began
    // before the day and overlaps it is returned whole, while the block starting exactly at the
    // end is not.
    const DayRange day{at(2026, 3, 10), at(2026, 3, 11), {}};
    DayData d = load_day(app.db, day);
    // The three rows are the overlapping Code block, the idle block and the manual entry, in start
    // order.
    ASSERT_EQ(d.chunks.size(), 3u);
    EXPECT_EQ(d.chunks[0].id, before);  // whole rows, also where they reach into the day before
    EXPECT_EQ(d.chunks[0].start_ts, at(2026, 3, 9, 23, 50));
    EXPECT_EQ(d.chunks[1].kind, "idle");
    EXPECT_EQ(d.chunks[2].kind, "manual");
    ASSERT_EQ(d.meetings.size(), 1u);
    EXPECT_EQ(d.meetings[0].summary, "Standup");

    // Meetings load when show_calendar is unset or exactly 1; 0 hides them, and so does 1 with a
    // trailing blank.
    db::set_setting(app.db, "show_calendar", "0");
    EXPECT_TRUE(load_day(app.db, day).meetings.empty());
    db::set_setting(app.db, "show_calendar", "1 ");
    EXPECT_TRUE(load_day(app.db, day).meetings.empty());
    db::set_setting(app.db, "show_calendar", "1");
    EXPECT_EQ(load_day(app.db, day).meetings.size(), 1u);
}

}  // namespace
}  // namespace qm::timeline
