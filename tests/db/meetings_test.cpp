// Meetings stored from calendar files.
#include <gtest/gtest.h>

#include "db/cipher.h"
#include "db/meetings.h"
#include "store_fixture.h"

using namespace qm;
using qm::test::raw_exec;
using qm::test::raw_text;

namespace {
using MeetingsTest = test::StoreTest;
}

// The stored identity is the hash of the uid and the start joined by a bar, so a row is new only
// when that pair is new; inserting an existing pair returns false and changes nothing.
TEST_F(MeetingsTest, IdentityIsUidAndStartRegardlessOfCase) {
    EXPECT_TRUE(db::insert_calendar_event(db, 1700000000, 1700003600, "Standup", "abc-1"));
    EXPECT_EQ(raw_text(db, "SELECT uid_hash FROM cal_event"), db::text_hash("abc-1|1700000000"));
    // The summary is not kept as plain text, so a LIKE on the title finds no row.
    EXPECT_EQ(raw_text(db, "SELECT count(*) FROM cal_event WHERE summary LIKE '%Standup%'"), "0");

    // Each case is inserted after the first event, in this order; added is what the insert must
    // return, true only when a new row results.
    const struct {
        const char* name;
        int64_t start, end;
        const char* summary;
        const char* uid;
        bool added;
    } cases[] = {
        {"same event again", 1700000000, 1700003600, "Standup", "abc-1", false},
        {"uid in capitals", 1700000000, 1700003600, "Standup", "ABC-1", false},
        {"changed end and title", 1700000000, 1700009000, "Renamed", "abc-1", false},
        {"moved to another start", 1700086400, 1700090000, "Standup", "abc-1", true},
        {"empty uid", -5, 100, "", "", true},
        {"another empty uid at the same start", -5, 200, "Other", "", false},
        {"end before start", 5000, 4000, "Backwards", "b", true},
    };
    // Order matters: the second empty-uid case collides only because the first empty-uid row, also
    // at start -5, was inserted just before it.
    for (const auto& c : cases) EXPECT_EQ(db::insert_calendar_event(db, c.start, c.end, c.summary, c.uid), c.added) << c.name;
    // With an empty uid the hashed text is just "|-5", so empty-uid events clash only when they
    // share a start.
    EXPECT_EQ(raw_text(db, "SELECT uid_hash FROM cal_event WHERE start_ts=-5"), db::text_hash("|-5"));
    // Four rows remain: the first Standup, the moved one, the empty-uid one at -5 and the
    // backwards one; every other case was refused.
    EXPECT_EQ(db::calendar_event_count(db), 4);

    // The range [1700000000, 1700000001) holds only the first event, because the moved one starts
    // a day later at 1700086400.
    const auto first = db::events_in_range(db, 1700000000, 1700000001);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].summary, "Standup");
    // The refused "changed end and title" insert did not overwrite the row, so the end is still
    // 1700003600.
    EXPECT_EQ(first[0].end_ts, 1700003600) << "the first end and title stay";
    // The range 0 to 1 overlaps only the -5 to 100 event; the backwards event spans 5000 down to
    // 4000 and lies outside.
    const auto empty_title = db::events_in_range(db, 0, 1);
    ASSERT_EQ(empty_title.size(), 1u);
    EXPECT_EQ(empty_title[0].summary, "");
    EXPECT_EQ(empty_title[0].end_ts, 100);
}

// Overlap here behaves as start before the range end and end after the range start, so an event
// that only touches a boundary is left out; results come back ordered by start.
TEST_F(MeetingsTest, RangeTakesOverlappingMeetingsInStartOrder) {
    const int64_t midnight = 86400 * 100;
    db::insert_calendar_event(db, midnight + 3600, midnight + 7200, "Late", "late");
    db::insert_calendar_event(db, midnight - 1800, midnight + 1800, "Over midnight", "over");
    db::insert_calendar_event(db, midnight - 3600, midnight, "Ends at start", "ends");
    db::insert_calendar_event(db, midnight + 86400, midnight + 90000, "Starts at end", "starts");
    // Start midnight+5000 is inside the day and its end midnight+4000 is after midnight, so this
    // backwards event is still taken.
    db::insert_calendar_event(db, midnight + 5000, midnight + 4000, "Backwards", "back");
    // This one starts inside the day, but its end midnight-10 is not after midnight, so it is left
    // out.
    db::insert_calendar_event(db, midnight + 9000, midnight - 10, "Backwards outside", "back2");

    std::vector<std::string> summaries;
    for (const auto& m : db::events_in_range(db, midnight, midnight + 86400)) summaries.push_back(m.summary);
    // Ordered by start: Over midnight at -1800, Late at +3600, Backwards at +5000.
    EXPECT_EQ(summaries, (std::vector<std::string>{"Over midnight", "Late", "Backwards"}));
    // For the previous day, "Ends at start" (ending exactly at midnight) and "Over midnight" both
    // overlap; "Ends at start" comes first because it starts at -3600.
    const auto previous_day = db::events_in_range(db, midnight - 86400, midnight);
    ASSERT_EQ(previous_day.size(), 2u);
    EXPECT_EQ(previous_day[1].summary, "Over midnight");
}

// Rows whose columns cannot be read are dropped from range reads but still counted, and a title
// that does not decrypt reads back as empty.
TEST_F(MeetingsTest, UnreadableRowsAndTitles) {
    db::insert_calendar_event(db, 10, 20, "Kept", "k");
    // An end_ts stored as text: this row does not come back from the range read.
    raw_exec(db, "INSERT INTO cal_event(start_ts,end_ts,summary,uid_hash) VALUES(11,'later','','u1')");
    // A blob summary: this row is dropped from the range read as well.
    raw_exec(db, "INSERT INTO cal_event(start_ts,end_ts,summary,uid_hash) VALUES(12,20,x'00','u2')");
    // Encrypted under a default Db rather than this store, so the store's key cannot read it; the
    // row stays, with an empty summary.
    raw_exec(db, "INSERT INTO cal_event(start_ts,end_ts,summary,uid_hash) VALUES(13,20,'" +
                     db::encrypt_text(db::Db{}, "Lost key") + "','u3')");
    const auto meetings = db::events_in_range(db, 0, 100);
    ASSERT_EQ(meetings.size(), 2u);
    EXPECT_EQ(meetings[0].summary, "Kept");
    EXPECT_EQ(meetings[1].start_ts, 13);
    EXPECT_EQ(meetings[1].summary, "");
    // The count goes by rows in the table, so all four are counted, including the two the range
    // read dropped.
    EXPECT_EQ(db::calendar_event_count(db), 4);
}

// Deleting returns how many rows went; a refused delete reports 0, a refused insert returns false,
// and a missing table reads as empty rather than failing.
TEST_F(MeetingsTest, DeleteAllCountsWhatWentAndFailuresCountZero) {
    EXPECT_EQ(db::delete_calendar_events(db), 0u);
    db::insert_calendar_event(db, 10, 20, "A", "a");
    db::insert_calendar_event(db, 30, 40, "B", "b");
    EXPECT_EQ(db::delete_calendar_events(db), 2u);
    EXPECT_EQ(db::calendar_event_count(db), 0);

    db::insert_calendar_event(db, 10, 20, "A", "a");
    // With these triggers every delete and insert on cal_event fails inside SQLite.
    raw_exec(db, "CREATE TRIGGER refuse BEFORE DELETE ON cal_event BEGIN SELECT RAISE(FAIL, 'no'); END");
    raw_exec(db, "CREATE TRIGGER refuse_insert BEFORE INSERT ON cal_event BEGIN SELECT RAISE(FAIL, 'no'); END");
    EXPECT_EQ(db::delete_calendar_events(db), 0u);
    EXPECT_FALSE(db::insert_calendar_event(db, 50, 60, "C", "c"));
    // The one row added before the triggers survives the refused delete.
    EXPECT_EQ(db::calendar_event_count(db), 1);
    // Without the table, the count reports 0 and the range read returns nothing.
    raw_exec(db, "DROP TABLE cal_event");
    EXPECT_EQ(db::calendar_event_count(db), 0);
    EXPECT_TRUE(db::events_in_range(db, 0, 100).empty());
}
