// Recorded and hand-added entries: the row reader, the recorder's writes, splitting, search and forgetting.
#include <gtest/gtest.h>

#include "db/chunk_query.h"
#include "db/cipher.h"
#include "db/entries.h"
#include "db/projects.h"
#include "db/settings.h"
#include "db/statement.h"
#include "store_fixture.h"
#include "text/text.h"

using namespace qm;
using qm::test::raw_exec;
using qm::test::raw_text;

namespace {

using EntriesTest = test::StoreTest;

// Program path recorded with most test entries; the store keeps text_hash of it in exe_hash, and
// the auto-file rule and forget_program below match on it.
const std::string kEditor = "/usr/bin/code";

// Counts chunk rows straight from SQL, with the condition spliced into the query text; the default
// "1" is true for every row. Going around the entries API lets a test see rows the reader skips.
int64_t count_rows(db::Db& db, const std::string& where = "1") {
    return std::stoll(raw_text(db, "SELECT count(*) FROM chunk WHERE " + where));
}

}  // namespace

// The reader must give back plain text while the stored columns hold none of it: app and title are
// stored encrypted, and the program is stored only as a hash.
TEST_F(EntriesTest, RecordedEntryIsStoredEncryptedAndReadsBack) {
    const auto id = db::insert_captured_chunk(db, 100, 160, kEditor, "Code", "main.cpp - quillmere", "activity");
    ASSERT_TRUE(id);
    const auto chunks = db::chunks_in_range(db, 0, 1000);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].id, *id);
    EXPECT_EQ(chunks[0].start_ts, 100);
    EXPECT_EQ(chunks[0].end_ts, 160);
    EXPECT_EQ(chunks[0].app, "Code");
    EXPECT_EQ(chunks[0].title, "main.cpp - quillmere");
    EXPECT_EQ(chunks[0].kind, "activity");
    EXPECT_FALSE(chunks[0].project_id);
    EXPECT_FALSE(chunks[0].task_id);
    EXPECT_EQ(raw_text(db, "SELECT exe_hash FROM chunk"), db::text_hash(kEditor));
    // A plain LIKE over the raw columns finds neither "Code" nor "main", so neither text is stored
    // as written.
    EXPECT_EQ(count_rows(db, "app LIKE '%Code%' OR title LIKE '%main%'"), 0);

    // Idle and untracked time, and a sample without a path, carry no program hash.
    db::insert_captured_chunk(db, 200, 300, "", "", "", "idle");
    // With an empty path, exe_hash reads back as empty text rather than as a hash.
    EXPECT_EQ(raw_text(db, "SELECT exe_hash FROM chunk WHERE kind='idle'"), "");
}

// A row is taken when it starts before the range's end and ends after its start, so a row that
// only touches a boundary stays out. For [100,200): 50–100 and 200–250 are out; 90–110 and 150–210
// are in, and the idle kind does not matter. The result is ordered by start, not by insertion.
TEST_F(EntriesTest, RangeQueryTakesOverlappingRowsOldestFirst) {
    db::insert_captured_chunk(db, 50, 100, kEditor, "Code", "ends at start", "activity");
    db::insert_captured_chunk(db, 300, 400, kEditor, "Code", "late", "activity");
    db::insert_captured_chunk(db, 90, 110, kEditor, "Code", "crosses start", "activity");
    db::insert_captured_chunk(db, 200, 250, kEditor, "Code", "starts at end", "activity");
    db::insert_captured_chunk(db, 150, 210, kEditor, "Code", "crosses end", "idle");
    const auto chunks = db::chunks_in_range(db, 100, 200);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].title, "crosses start");
    EXPECT_EQ(chunks[1].title, "crosses end");
    // query_chunks with kRangeQuery must get exactly two values; one or three values, or SQL that
    // does not prepare, give an empty result rather than a partial one.
    EXPECT_EQ(db::query_chunks(db, db::kRangeQuery, {100}).size(), 0u) << "too few values";
    EXPECT_EQ(db::query_chunks(db, db::kRangeQuery, {0, 1000, 5}).size(), 0u) << "too many values";
    EXPECT_EQ(db::query_chunks(db, "SELECT nonsense", {}).size(), 0u);
}

// A row with a badly typed column is dropped by itself, and reading goes on with the rows after
// it.
TEST_F(EntriesTest, RowsThatDoNotReadAreSkippedAndTheRestKept) {
    db::insert_captured_chunk(db, 10, 20, kEditor, "Code", "first", "activity");
    // Ciphertext made with the store's key, so each bad row below differs from a readable row only
    // in the column under test.
    const std::string good_app = db::encrypt_text(db, "Code");
    // A start that is text, an end that is a real number, an app that is a blob or not UTF-8,
    // and ids that are text or a blob.
    raw_exec(db, "INSERT INTO chunk(start_ts,end_ts,app,title) VALUES('soon',40,'" + good_app + "','')");
    raw_exec(db, "INSERT INTO chunk(start_ts,end_ts,app,title) VALUES(30,40.5,'" + good_app + "','')");
    // A blob where the app text should be.
    raw_exec(db, "INSERT INTO chunk(start_ts,end_ts,app,title) VALUES(31,40,x'00','')");
    // A single byte cast to TEXT, which is not valid UTF-8 on its own.
    raw_exec(db, "INSERT INTO chunk(start_ts,end_ts,app,title) VALUES(32,40,CAST(x'c3' AS TEXT),'')");
    raw_exec(db, "INSERT INTO chunk(start_ts,end_ts,app,title,project_id) VALUES(33,40,'','','seven')");
    raw_exec(db, "INSERT INTO chunk(start_ts,end_ts,app,title,task_id) VALUES(34,40,'','',x'07')");
    // Values that read but do not decrypt give empty texts; the row itself is kept.
    raw_exec(db, "INSERT INTO chunk(start_ts,end_ts,app,title) VALUES(35,40,'not hex at all','0011')");
    // A readable row after all the bad ones shows that reading did not stop at the first failure.
    db::insert_captured_chunk(db, 50, 60, kEditor, "Code", "last", "activity");

    const auto chunks = db::chunks_in_range(db, 0, 1000);
    // Nine rows are stored and three come back: "first", the row at 35, and "last". The row at 35
    // keeps its start, but its app and title are empty because they do not decrypt.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].title, "first");
    EXPECT_EQ(chunks[1].start_ts, 35);
    EXPECT_EQ(chunks[1].app, "");
    EXPECT_EQ(chunks[1].title, "");
    EXPECT_EQ(chunks[2].title, "last");
    // Skipping a row while reading never deletes it.
    EXPECT_EQ(count_rows(db), 9) << "nothing is lost by reading";
}

// The rule matches the program path regardless of case and files only "activity" entries.
// Untracked and idle time of the same program, another program, and an empty path stay unfiled,
// and the rule never sets a task.
TEST_F(EntriesTest, AutoFileRuleFilesOnlyActivityOfItsProgram) {
    db::add_project(db, "Acme");
    // The only project, so its id is the one the rule files into.
    const int64_t acme = db::list_projects(db).at(0).id;
    db::add_auto_rule(db, kEditor, "Code", acme);
    const struct {
        const char* name;
        std::string exe;
        const char* kind;
        bool filed;
    } cases[] = {
        {"activity of the program", kEditor, "activity", true},
        {"same program in capitals", "/USR/BIN/CODE", "activity", true},
        {"untracked time of the program", kEditor, "untracked", false},
        {"idle", kEditor, "idle", false},
        {"another program", "/usr/bin/vim", "activity", false},
        {"no path", "", "activity", false},
    };
    // Each case gets its own 5-second entry, 10 seconds after the last, so the entries never
    // overlap.
    int64_t t = 0;
    for (const auto& c : cases) {
        const auto id = db::insert_captured_chunk(db, t, t + 5, c.exe, "App", "Title", c.kind);
        t += 10;
        ASSERT_TRUE(id) << c.name;
        // Reads back one row by id with the same eight columns, in the same order, as the search
        // list used further down.
        const auto chunk = db::query_chunks(db, "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk WHERE id=?1", {*id});
        ASSERT_EQ(chunk.size(), 1u);
        EXPECT_EQ(chunk[0].project_id.has_value(), c.filed) << c.name;
        if (c.filed) {
            EXPECT_EQ(chunk[0].project_id, acme) << c.name;
        }
        EXPECT_FALSE(chunk[0].task_id) << c.name;
    }
}

TEST_F(EntriesTest, FailedInsertReturnsAbsentAndChangesNothing) {
    db::insert_captured_chunk(db, 10, 20, kEditor, "Code", "kept", "activity");
    // Makes every insert into chunk fail, so the insert must return no id and leave the existing
    // row as it was.
    raw_exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON chunk BEGIN SELECT RAISE(FAIL, 'refused'); END");
    EXPECT_FALSE(db::insert_captured_chunk(db, 30, 40, kEditor, "Code", "refused", "activity"));
    EXPECT_EQ(count_rows(db), 1);
    EXPECT_EQ(db::chunks_in_range(db, 0, 100).at(0).end_ts, 20);
}

// extend_chunk moves the end only while the stored end still equals the expected old end. Here
// 101→102 and 102→103 succeed; a third call that still expects 102 finds 103 and fails.
TEST_F(EntriesTest, ExtendMovesTheEndOnlyWhileTheRowEndsWhereItWasLeft) {
    const int64_t id = *db::insert_captured_chunk(db, 100, 101, kEditor, "Code", "t", "activity");
    EXPECT_TRUE(db::extend_chunk(db, id, 102, 101));
    EXPECT_TRUE(db::extend_chunk(db, id, 103, 102));
    EXPECT_FALSE(db::extend_chunk(db, id, 104, 102)) << "someone else moved the end";
    EXPECT_EQ(db::chunks_in_range(db, 0, 1000).at(0).end_ts, 103);
    // An unknown id gives false and does not create a row.
    EXPECT_FALSE(db::extend_chunk(db, id + 100, 200, 103)) << "no such row";
    raw_exec(db, "DELETE FROM chunk");
    // Once the row is deleted, the same call must not insert it again.
    EXPECT_FALSE(db::extend_chunk(db, id, 105, 103)) << "a deleted entry is not revived";
    EXPECT_EQ(count_rows(db), 0);
}

// A hand-made entry is stored with the fixed app text "Added by hand", kind "manual" and the
// project and task ids as given. An entry given no ids reads back with both absent.
TEST_F(EntriesTest, ManualEntryIsStoredByHandWithItsFiling) {
    db::add_manual_entry(db, 1000, 4600, "Client call", int64_t{3}, int64_t{9});
    db::add_manual_entry(db, 5000, 5600, "Unfiled", std::nullopt, std::nullopt);
    const auto chunks = db::chunks_in_range(db, 0, 10000);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].app, "Added by hand");
    EXPECT_EQ(chunks[0].title, "Client call");
    EXPECT_EQ(chunks[0].kind, "manual");
    EXPECT_EQ(chunks[0].project_id, 3);
    EXPECT_EQ(chunks[0].task_id, 9);
    EXPECT_FALSE(chunks[1].project_id);
    EXPECT_FALSE(chunks[1].task_id);
    // Hand-made entries carry no program, so both rows have an empty exe_hash.
    EXPECT_EQ(count_rows(db, "exe_hash=''"), 2);
}

// A split is accepted only at a time strictly inside the entry. 1000 and 1060 are its own ends,
// and 999 and 2000 lie outside, so each is refused with the row count still 1. An unknown id is
// refused too.
TEST_F(EntriesTest, SplitMakesTwoMatchingHalvesOnlyStrictlyInside) {
    const int64_t id = *db::insert_captured_chunk(db, 1000, 1060, kEditor, "Code", "Review", "activity");
    // The filing is set by SQL so the test can check that both halves copy project_id and task_id.
    raw_exec(db, "UPDATE chunk SET project_id=4, task_id=8");
    for (const int64_t t : {1000, 1060, 999, 2000}) {
        EXPECT_FALSE(db::split_entry(db, id, t)) << t;
        EXPECT_EQ(count_rows(db), 1) << t;
    }
    EXPECT_FALSE(db::split_entry(db, id + 50, 1030));
    // At 1030 the original row keeps its id and now ends at 1030. A new row covers 1030–1060 with
    // the same app, title, kind, filing and exe_hash.
    ASSERT_TRUE(db::split_entry(db, id, 1030));
    const auto chunks = db::chunks_in_range(db, 0, 5000);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].id, id);
    EXPECT_EQ(chunks[0].end_ts, 1030);
    EXPECT_EQ(chunks[1].start_ts, 1030);
    EXPECT_EQ(chunks[1].end_ts, 1060);
    for (const auto& c : chunks) {
        EXPECT_EQ(c.app, "Code");
        EXPECT_EQ(c.title, "Review");
        EXPECT_EQ(c.kind, "activity");
        EXPECT_EQ(c.project_id, 4);
        EXPECT_EQ(c.task_id, 8);
    }
    EXPECT_EQ(count_rows(db, "exe_hash='" + db::text_hash(kEditor) + "'"), 2);
    // Both titles read as "Review", but the stored ciphertexts differ, so the new half is
    // encrypted afresh rather than copied byte for byte.
    EXPECT_NE(raw_text(db, "SELECT title FROM chunk WHERE id=" + std::to_string(id)),
              raw_text(db, "SELECT title FROM chunk WHERE id<>" + std::to_string(id))) << "fresh nonces";
}

// Splitting a manual entry keeps both halves "manual", with the same title and no program hash.
TEST_F(EntriesTest, SplitOfHandMadeEntryKeepsItHandMade) {
    db::add_manual_entry(db, 0, 100, "Workshop", std::nullopt, std::nullopt);
    const int64_t id = db::chunks_in_range(db, 0, 100).at(0).id;
    ASSERT_TRUE(db::split_entry(db, id, 40));
    const auto chunks = db::chunks_in_range(db, 0, 100);
    ASSERT_EQ(chunks.size(), 2u);
    for (const auto& c : chunks) {
        EXPECT_EQ(c.kind, "manual");
        EXPECT_EQ(c.title, "Workshop");
    }
    EXPECT_EQ(count_rows(db, "exe_hash=''"), 2);
}

// If the second half cannot be inserted, the first half is not shortened either, so the whole 0–60
// span stays recorded.
TEST_F(EntriesTest, SplitThatCannotInsertLeavesTheEntryWhole) {
    const int64_t id = *db::insert_captured_chunk(db, 0, 60, kEditor, "Code", "t", "activity");
    raw_exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON chunk BEGIN SELECT RAISE(FAIL, 'refused'); END");
    EXPECT_FALSE(db::split_entry(db, id, 30));
    const auto chunks = db::chunks_in_range(db, 0, 100);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].end_ts, 60) << "no time is lost when the second half cannot be written";
}

// A refused update of the original row also makes the split report failure.
TEST_F(EntriesTest, SplitThatCannotShortenReportsFailure) {
    const int64_t id = *db::insert_captured_chunk(db, 0, 60, kEditor, "Code", "t", "activity");
    raw_exec(db, "CREATE TRIGGER refuse BEFORE UPDATE ON chunk BEGIN SELECT RAISE(FAIL, 'refused'); END");
    EXPECT_FALSE(db::split_entry(db, id, 30));
}

// Search is a case-insensitive substring match over title or app, including non-ASCII letters (é
// finds É). It covers only "activity" and "manual" entries: the untracked "Invoice" and the idle
// row never match. Results come newest start first, cut to the limit.
TEST_F(EntriesTest, SearchMatchesTitleOrAppIgnoringCaseNewestFirst) {
    db::insert_captured_chunk(db, 100, 110, "/usr/bin/firefox", "Firefox", "Invoice \u00c9T\u00c9 - Mail", "activity");
    db::insert_captured_chunk(db, 200, 210, "/usr/bin/code", "Code", "invoice.cpp", "activity");
    db::insert_captured_chunk(db, 300, 310, "/usr/bin/invoicer", "Invoicer", "Dashboard", "activity");
    db::add_manual_entry(db, 400, 410, "Invoice review call", std::nullopt, std::nullopt);
    db::insert_captured_chunk(db, 500, 510, "/usr/bin/invoice", "Invoice", "Invoice", "untracked");
    db::insert_captured_chunk(db, 600, 610, "", "", "", "idle");

    // Keeps only titles, in result order, so each case checks both the matches and their order.
    auto titles = [](const std::vector<db::Chunk>& chunks) {
        std::vector<std::string> out;
        for (const auto& c : chunks) out.push_back(c.title);
        return out;
    };
    // "INVOICE" finds 400 (manual), 300 (by app "Invoicer"), 200 and 100; limit 2 keeps the two
    // newest. " review" matches because its leading space is kept; no text has a space before
    // "invoice". An empty query and a limit of 0 find nothing.
    const struct {
        const char* query;
        std::size_t limit;
        std::vector<std::string> titles;
    } cases[] = {
        {"INVOICE", 200, {"Invoice review call", "Dashboard", "invoice.cpp", "Invoice \u00c9T\u00c9 - Mail"}},
        {"invoice", 2, {"Invoice review call", "Dashboard"}},
        {"\u00e9t\u00e9", 200, {"Invoice \u00c9T\u00c9 - Mail"}},
        {"invoicer", 200, {"Dashboard"}},
        {" review", 200, {"Invoice review call"}},
        {" invoice", 200, {}},
        {"   ", 200, {}},
        {"", 200, {}},
        {"invoice", 0, {}},
        {"nothing like it", 200, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(titles(db::search_entries(db, c.query, c.limit)), c.titles) << c.query;
    const auto found = db::search_entries(db, "dashboard", 200);
    ASSERT_EQ(found.size(), 1u);
    // Results carry the whole entry, not just the title that matched.
    EXPECT_EQ(found[0].app, "Invoicer");
    EXPECT_EQ(found[0].start_ts, 300);
}

// A search through a SearchMemo must give exactly what a fresh search gives, even after another
// connection renames, extends, deletes and adds entries.
TEST_F(EntriesTest, RememberedSearchGivesWhatAFreshSearchGivesAfterEveryChange) {
    // Compares id, title, app and end_ts, so a memo that kept an old title or an old end would
    // fail.
    auto same = [&](db::SearchMemo& memo, const char* query, std::size_t limit = 200) {
        const auto remembered = db::search_entries(db, query, limit, memo);
        const auto fresh = db::search_entries(db, query, limit);
        ASSERT_EQ(remembered.size(), fresh.size()) << query;
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            EXPECT_EQ(remembered[i].id, fresh[i].id) << query;
            EXPECT_EQ(remembered[i].title, fresh[i].title) << query;
            EXPECT_EQ(remembered[i].app, fresh[i].app) << query;
            EXPECT_EQ(remembered[i].end_ts, fresh[i].end_ts) << query;
        }
    };
    const auto mail = db::insert_captured_chunk(db, 100, 110, "/usr/bin/mail", "Mail", "Invoice 7", "activity");
    const auto code = db::insert_captured_chunk(db, 200, 210, "/usr/bin/code", "Code", "report.cpp", "activity");
    db::add_manual_entry(db, 300, 310, "Call about the invoice", std::nullopt, std::nullopt);
    ASSERT_TRUE(mail && code);
    db::SearchMemo memo;
    same(memo, "invoice");
    // The memo holds one row for each searchable entry: the two activity rows and the manual one.
    EXPECT_EQ(memo.rows.size(), 3u);

    // Another connection renames one title, extends one entry, deletes one and adds one.
    auto other = test::open_store_or_fail();
    // The new title is encrypted through the other connection, which opens the same store with the
    // same key.
    raw_exec(other, "UPDATE chunk SET title='" + db::encrypt_text(other, "Quote 9") + "' WHERE id=" +
                        std::to_string(*mail));
    ASSERT_TRUE(db::extend_chunk(other, *code, 260, 210));
    raw_exec(other, "DELETE FROM chunk WHERE kind='manual'");
    db::insert_captured_chunk(other, 400, 410, "/usr/bin/invoicer", "Invoicer", "Dashboard", "activity");
    // "quote" catches the rename, "report" the extension, "call" the deleted manual entry and
    // "dashboard" the new one.
    for (const char* query : {"invoice", "quote", "report", "call", "dashboard"}) same(memo, query);
    // The deleted row has been dropped and the added one taken in, so the count is still three.
    EXPECT_EQ(memo.rows.size(), 3u) << "a row that is gone is let go after a whole walk";

    // A text that no longer decrypts (a tampered value) reads as empty through the memo too.
    std::string tampered = raw_text(db, "SELECT title FROM chunk WHERE id=" + std::to_string(*code));
    // Changes one character of the stored ciphertext to either 'a' or 'b', whichever differs from
    // it, so the value surely changes and no longer decrypts.
    tampered[30] = tampered[30] == 'a' ? 'b' : 'a';
    raw_exec(db, "UPDATE chunk SET title='" + tampered + "' WHERE id=" + std::to_string(*code));
    // "report" now finds nothing through the title, while "code" still finds the row by its app;
    // the memo must agree with a fresh search on both.
    same(memo, "report");
    same(memo, "code");

    // A memo filled under another key starts afresh.
    db::Db under_other_key = test::open_store_or_fail();
    // Flipping one bit of the key gives a connection whose key does not match the stored texts.
    under_other_key.key[0] ^= 1;
    const auto none = db::search_entries(under_other_key, "dashboard", 200, memo);
    // Under the wrong key nothing decrypts, so nothing matches; the next search under the right
    // key must refill the memo rather than reuse those empty reads.
    EXPECT_TRUE(none.empty());
    same(memo, "dashboard");
}

// file_entries, unfile_entries and delete_entries each change every listed row or none of them.
TEST_F(EntriesTest, FilingUnfilingAndDeletingChangeAllTheRowsOrNone) {
    db::add_project(db, "Acme");
    const int64_t acme = std::stoll(raw_text(db, "SELECT id FROM project"));
    const auto a = db::insert_captured_chunk(db, 100, 160, kEditor, "Code", "", "activity");
    const auto b = db::insert_captured_chunk(db, 200, 260, kEditor, "Code", "", "activity");
    ASSERT_TRUE(a && b);
    const std::vector<int64_t> both{*a, *b};
    // An unfiled row's project_id compares equal to empty text here.
    const auto project_of = [&](int64_t id) { return raw_text(db, "SELECT project_id FROM chunk WHERE id=" + std::to_string(id)); };

    // An empty id list succeeds without touching any row.
    EXPECT_TRUE(db::file_entries(db, {}, acme, std::nullopt)) << "nothing to do is no failure";
    // The second row refuses every change: the first must not keep its own.
    raw_exec(db, "CREATE TEMP TRIGGER refuse_update BEFORE UPDATE ON chunk WHEN OLD.id=" + std::to_string(*b) +
                     " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    raw_exec(db, "CREATE TEMP TRIGGER refuse_delete BEFORE DELETE ON chunk WHEN OLD.id=" + std::to_string(*b) +
                     " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The trigger on b aborts the change, so a must lose its filing too, even though a on its own
    // raised nothing.
    EXPECT_FALSE(db::file_entries(db, both, acme, std::nullopt));
    EXPECT_EQ(project_of(*a), "");
    EXPECT_FALSE(db::delete_entries(db, both));
    EXPECT_EQ(count_rows(db), 2);
    raw_exec(db, "DROP TRIGGER temp.refuse_update");
    raw_exec(db, "DROP TRIGGER temp.refuse_delete");

    ASSERT_TRUE(db::file_entries(db, both, acme, std::nullopt));
    EXPECT_EQ(project_of(*a), std::to_string(acme));
    EXPECT_EQ(project_of(*b), std::to_string(acme));
    // query_only makes every write fail, so unfiling reports failure and a keeps its project.
    raw_exec(db, "PRAGMA query_only=1");
    EXPECT_FALSE(db::unfile_entries(db, both));
    raw_exec(db, "PRAGMA query_only=0");
    EXPECT_EQ(project_of(*a), std::to_string(acme));
    ASSERT_TRUE(db::unfile_entries(db, both));
    EXPECT_EQ(project_of(*a), "");
    EXPECT_EQ(project_of(*b), "");
    ASSERT_TRUE(db::delete_entries(db, both));
    EXPECT_EQ(count_rows(db), 0);
}

// forget_program matches the program path regardless of case and deletes every entry of that
// program, whatever its kind. Here that is the activity and the untracked entry, so 2. Manual and
// idle rows have no program and are never matched.
TEST_F(EntriesTest, ForgetProgramDeletesOnlyItsEntriesRegardlessOfCase) {
    db::insert_captured_chunk(db, 0, 10, kEditor, "Code", "a", "activity");
    db::insert_captured_chunk(db, 10, 20, kEditor, "", "", "untracked");
    db::insert_captured_chunk(db, 20, 30, "/usr/bin/vim", "vim", "b", "activity");
    db::add_manual_entry(db, 30, 40, "typed", std::nullopt, std::nullopt);
    db::insert_captured_chunk(db, 40, 50, "", "", "", "idle");
    EXPECT_EQ(db::forget_program(db, "/USR/BIN/CODE"), 2);
    EXPECT_EQ(db::forget_program(db, "/usr/bin/never-seen"), 0);
    EXPECT_EQ(db::forget_program(db, ""), 0) << "entries without a program are never matched";
    // Five rows minus the two of the editor leave three.
    EXPECT_EQ(count_rows(db), 3);
    raw_exec(db, "CREATE TRIGGER refuse BEFORE DELETE ON chunk BEGIN SELECT RAISE(FAIL, 'refused'); END");
    // A refused delete gives no value at all, so a caller can tell failure from "nothing to
    // forget".
    EXPECT_FALSE(db::forget_program(db, "/usr/bin/vim").has_value()) << "a failure is not a count of 0";
}

// forget_all_activity deletes every chunk row of every kind and keeps projects. It then compacts
// the file, so afterwards freelist_count is 0.
TEST_F(EntriesTest, ForgetAllActivityRemovesEveryEntryAndKeepsTheRest) {
    db::add_project(db, "Acme");
    db::insert_captured_chunk(db, 0, 10, kEditor, "Code", "a", "activity");
    db::add_manual_entry(db, 30, 40, "typed", int64_t{1}, std::nullopt);
    EXPECT_TRUE(db::forget_all_activity(db).ok());
    EXPECT_EQ(count_rows(db), 0);
    EXPECT_TRUE(db::chunks_in_range(db, INT64_MIN, INT64_MAX).empty());
    EXPECT_EQ(db::list_projects(db).size(), 1u);
    EXPECT_EQ(raw_text(db, "PRAGMA freelist_count"), "0");

    db::insert_captured_chunk(db, 0, 10, kEditor, "Code", "a", "activity");
    raw_exec(db, "CREATE TRIGGER refuse BEFORE DELETE ON chunk BEGIN SELECT RAISE(FAIL, 'refused'); END");
    // A refused delete is reported through delete_error with the trigger's message, and the row
    // stays.
    const db::ForgetAllResult refused = db::forget_all_activity(db);
    ASSERT_TRUE(refused.delete_error.has_value());
    EXPECT_EQ(refused.delete_error->message, "refused");
    EXPECT_EQ(count_rows(db), 1);
}

// A statement stepped once and left open on the same connection lets the delete succeed but makes
// compaction fail. The result reports only compact_error, and ok() is false when either step
// failed.
TEST_F(EntriesTest, ForgetAllActivityTellsAFailedCompactionFromAFailedDelete) {
    db::insert_captured_chunk(db, 0, 10, kEditor, "Code", "a", "activity");
    db::set_setting(db, "paused", "0");
    // A read still in progress on the same connection lets the delete run but not the compaction.
    auto reading = db::prepare(db, "SELECT key FROM setting", {});
    ASSERT_TRUE(reading);
    ASSERT_EQ(sqlite3_step(reading->get()), SQLITE_ROW);
    const db::ForgetAllResult result = db::forget_all_activity(db);
    EXPECT_FALSE(result.delete_error.has_value());
    ASSERT_TRUE(result.compact_error.has_value());
    EXPECT_FALSE(result.compact_error->message.empty());
    EXPECT_FALSE(result.ok());
    // Releasing the open read before counting, so the check sees the state the delete left.
    reading.reset();
    EXPECT_EQ(count_rows(db), 0) << "the entries are gone even though the file was not compacted";
}

// Rows are chosen by start alone, from the range's start up to but not including its end, and are
// erased whole. Over [1000,2000) that is 1000, 1500, 1999, manual 1200, idle 1300 and untracked
// 1400: six rows. 900 and 2000 remain.
TEST_F(EntriesTest, ErasingEntriesStartingInARangeTakesWholeRowsByTheirStart) {
    struct Row {
        int64_t start, end;
        bool erased;
    };
    const Row rows[] = {
        {900, 1100, false},   // began before and runs into the range: stays whole
        {1000, 1010, true},   // starts at the range's start
        {1500, 2500, true},   // starts inside and runs past its end: goes whole
        {1999, 2000, true},   // the last second
        {2000, 2010, false},  // starts at the end, which is outside
    };
    for (const Row& r : rows) db::insert_captured_chunk(db, r.start, r.end, kEditor, "Code", "t", "activity");
    db::add_manual_entry(db, 1200, 1300, "typed", std::nullopt, std::nullopt);
    db::insert_captured_chunk(db, 1300, 1400, "", "", "", "idle");
    db::insert_captured_chunk(db, 1400, 1450, "", "", "", "untracked");
    EXPECT_EQ(db::erase_entries_starting_in(db, 1000, 2000), 6) << "every kind goes";
    std::vector<int64_t> starts;
    for (const db::Chunk& c : db::chunks_in_range(db, INT64_MIN, INT64_MAX)) starts.push_back(c.start_ts);
    EXPECT_EQ(starts, (std::vector<int64_t>{900, 2000}));
    // A second pass finds nothing left to erase.
    EXPECT_EQ(db::erase_entries_starting_in(db, 1000, 2000), 0);
    raw_exec(db, "CREATE TRIGGER refuse BEFORE DELETE ON chunk BEGIN SELECT RAISE(FAIL, 'refused'); END");
    // Unlike forget_program, a failed erase here is reported as 0 rows.
    EXPECT_EQ(db::erase_entries_starting_in(db, 0, 3000), 0) << "a failure counts as nothing erased";
    EXPECT_EQ(count_rows(db), 2);
}

// The answer from search_entries, with and without the memo, is compared with a one-row-at-a-time
// walk of the searchable rows in newest-first order.
TEST_F(EntriesTest, SearchOverManySlicesEqualsAWalkOfTheSearchList) {
    // Enough rows for the read to be split over threads, with equal starts, rows added out of
    // time order, kinds that are not searched, texts in and beyond ASCII, and rows that do not read.
    const char* apps[] = {"Code", "Firefox", "Sl\u00c4ck"};
    const char* titles[] = {"Invoice 12", "report.cpp", "\u00c9T\u00c9 plan", "Dashboard", ""};
    const char* kinds[] = {"activity", "activity", "manual", "idle", "untracked"};
    std::vector<std::string> stored_apps, stored_titles;
    for (const char* app : apps) stored_apps.push_back(db::encrypt_text(db, app));
    for (const char* title : titles) stored_titles.push_back(db::encrypt_text(db, title));
    // One transaction around all the inserts, so the rows are written in a single commit.
    raw_exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.connection.get(),
                                 "INSERT INTO chunk(start_ts,end_ts,app,title,kind) VALUES(?1,?2,?3,?4,?5)", -1, &insert,
                                 nullptr),
              SQLITE_OK);
    for (int i = 0; i < 40000; ++i) {
        // Every 97th row starts at 1000 - i, which drops below zero and runs against id order
        // (i=97 gives 903, i=194 gives 806). The rest start at (i/3)*10, so i=3, 4 and 5 all start
        // at 10.
        const int64_t start = i % 97 == 0 ? 1000 - i : (i / 3) * 10;  // every third start shared
        sqlite3_bind_int64(insert, 1, start);
        sqlite3_bind_int64(insert, 2, start + 5);
        const std::string& app = stored_apps[static_cast<std::size_t>(i * 7 % 3)];
        // Every 1001st row gets its own title with a lowercase "été", so the mixed-case query must
        // also fold non-ASCII letters.
        const std::string& title = i % 1001 == 0 ? db::encrypt_text(db, "Invoice \u00e9t\u00e9 " + std::to_string(i))
                                                 : stored_titles[static_cast<std::size_t>(i * 13 % 5)];
        // SQLITE_TRANSIENT makes SQLite copy the text, because the title may be a temporary.
        sqlite3_bind_text(insert, 3, app.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, title.c_str(), -1, SQLITE_TRANSIENT);
        // Kinds cycle activity, activity, manual, idle, untracked, so three rows in five are
        // searchable. The kind strings are literals, which makes SQLITE_STATIC fine.
        sqlite3_bind_text(insert, 5, kinds[i % 5], -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // A text start makes this row unreadable, so neither the search nor the walk can include it.
    raw_exec(db, "INSERT INTO chunk(start_ts,end_ts,app,title,kind) VALUES('late',1,'','','activity')");
    // A readable manual row with an id far past the others but an early start, so id order and
    // time order disagree.
    raw_exec(db, "INSERT INTO chunk(id,start_ts,end_ts,app,title,kind) VALUES(90000,5,6,'" + stored_apps[0] + "','" +
                     stored_titles[0] + "','manual')");
    raw_exec(db, "COMMIT");

    // Reference order for the walk: searchable kinds, newest start first. The comparison is by id
    // list, so the search must also return rows with equal starts in this query's order.
    const std::string search_list =
        "SELECT id,start_ts,end_ts,app,title,kind,project_id,task_id FROM chunk\n"
        "             WHERE kind IN ('activity','manual') ORDER BY start_ts DESC";
    auto walk = [&](const std::string& query, std::size_t limit) {
        std::vector<int64_t> ids;
        const std::string needle = text::to_lower(query);
        for (const db::Chunk& c : db::query_chunks(db, search_list, {})) {
            // The limit is checked before each match, so the walk stops once it holds exactly
            // limit ids.
            if (ids.size() == limit) break;
            if (text::to_lower(c.title).find(needle) != std::string::npos ||
                text::to_lower(c.app).find(needle) != std::string::npos)
                ids.push_back(c.id);
        }
        return ids;
    };
    auto ids = [](const std::vector<db::Chunk>& chunks) {
        std::vector<int64_t> out;
        for (const db::Chunk& c : chunks) out.push_back(c.id);
        return out;
    };
    db::SearchMemo memo;
    // Covers mixed-case and non-ASCII queries, small limits, a limit of 1, a limit above any
    // possible match count, and a query with no match.
    const std::pair<const char*, std::size_t> cases[] = {
        {"invoice \u00c9T\u00c9", 200}, {"invoice", 200}, {"invoice", 7}, {"sl\u00e4ck", 200}, {"nothing", 200},
        {"\u00e9t\u00e9 plan", 50000}, {"code", 1},
    };
    for (const auto& [query, limit] : cases) {
        const auto expected = walk(query, limit);
        EXPECT_EQ(ids(db::search_entries(db, query, limit)), expected) << query << " " << limit;
        EXPECT_EQ(ids(db::search_entries(db, query, limit, memo)), expected) << query << " " << limit;
    }
    EXPECT_EQ(walk("invoice \u00c9T\u00c9", 200).size(), 24u);
    // The memo must hold the searchable rows, more than 16000 of the 40000 inserted.
    EXPECT_GT(memo.rows.size(), 16000u);

    // Changes in several slices show in the next search through the memo.
    auto other = test::open_store_or_fail();
    // The changed ids lie far apart in the id range, so changes in several slices must all show.
    raw_exec(other, "UPDATE chunk SET title='" + db::encrypt_text(other, "Invoice \u00e9t\u00e9 new") + "' WHERE id IN (6, 20002, 39003)");
    raw_exec(other, "DELETE FROM chunk WHERE id IN (1002, 30031)");
    for (const auto& [query, limit] : cases)
        EXPECT_EQ(ids(db::search_entries(db, query, limit, memo)), walk(query, limit)) << query << " " << limit;
}

// With a stamp given, the memo is not read again while the stamp is the one it was filled at. The
// other connection's new entry stays hidden until a newer stamp from change_stamp is passed in,
// and a search with no stamp reads afresh.
TEST_F(EntriesTest, RememberedSearchIsNotReadAgainWhileTheStoreStampStands) {
    db::insert_captured_chunk(db, 100, 110, "/usr/bin/mail", "Mail", "Invoice 7", "activity");
    db::SearchMemo memo;
    const int64_t stamp = db::change_stamp(db);
    ASSERT_EQ(db::search_entries(db, "invoice", 200, memo, stamp).size(), 1u);
    auto other = test::open_store_or_fail();
    db::insert_captured_chunk(other, 200, 210, "/usr/bin/mail", "Mail", "Invoice 8", "activity");
    EXPECT_EQ(db::search_entries(db, "invoice", 200, memo, stamp).size(), 1u) << "the rows as read at that stamp";
    EXPECT_EQ(db::search_entries(db, "mail", 200, memo, stamp).size(), 1u);
    const int64_t moved = db::change_stamp(db);
    ASSERT_NE(moved, stamp);
    EXPECT_EQ(db::search_entries(db, "invoice", 200, memo, moved).size(), 2u);
    EXPECT_EQ(db::search_entries(db, "invoice", 200, memo).size(), 2u);
}
