// The small generic statement helpers other parts of the program use.
#include <gtest/gtest.h>

#include "db/entries.h"
#include "db/range_read.h"
#include "db/settings.h"
#include "db/statement.h"
#include "store_fixture.h"

using namespace qm;

namespace {
using HelpersTest = test::StoreTest;
}

// run_statement binds string, int64 and monostate values and returns the number of rows changed,
// which may be 0. Bad SQL, too few values, a duplicate key and a NULL value all give no value
// rather than 0.
TEST_F(HelpersTest, RunStatementBindsAndCountsChanges) {
    EXPECT_EQ(db::run_statement(db, "INSERT INTO setting(key,value) VALUES(?1,?2)", {std::string("a"), std::string("1")}), 1);
    EXPECT_EQ(db::run_statement(db, "INSERT INTO setting(key,value) VALUES(?1,?2)", {std::string("b"), int64_t{2}}), 1);
    EXPECT_EQ(db::run_statement(db, "UPDATE setting SET value=?1", {std::string("x")}), 2);
    EXPECT_EQ(db::run_statement(db, "DELETE FROM setting WHERE key=?1", {std::string("none")}), 0);
    // monostate binds NULL. chunk is empty here, so no row changes.
    EXPECT_EQ(db::run_statement(db, "UPDATE chunk SET project_id=?1", {std::monostate{}}), 0);
    // Failures are absent, not zero.
    EXPECT_FALSE(db::run_statement(db, "INSERT INTO nowhere VALUES(1)", {}));
    EXPECT_FALSE(db::run_statement(db, "INSERT INTO setting(key,value) VALUES(?1,?2)", {std::string("a")}));
    EXPECT_FALSE(db::run_statement(db, "INSERT INTO setting(key,value) VALUES(?1,?2)", {std::string("a"), std::string("dup")}));
    EXPECT_FALSE(db::run_statement(db, "INSERT INTO setting(key,value) VALUES('c', NULL)", {}));
    // The refused duplicate left "a" with the value set by the UPDATE.
    EXPECT_EQ(db::get_setting(db, "a", ""), "x");
}

// query_int gives a value only when the first column of the first row is an integer. NULL, text, a
// real, no row, bad SQL and an unbound parameter all give nothing.
TEST_F(HelpersTest, QueryIntReadsOneIntegerOrNothing) {
    EXPECT_EQ(db::query_int(db, "SELECT ?1 + 1", {int64_t{41}}), 42);
    EXPECT_FALSE(db::query_int(db, "SELECT MAX(end_ts) FROM chunk", {})) << "NULL is no number";
    EXPECT_FALSE(db::query_int(db, "SELECT 'text'", {}));
    EXPECT_FALSE(db::query_int(db, "SELECT 1.5", {}));
    EXPECT_FALSE(db::query_int(db, "SELECT 1 WHERE 0", {}));
    EXPECT_FALSE(db::query_int(db, "SELECT nothing FROM nowhere", {}));
    EXPECT_FALSE(db::query_int(db, "SELECT ?1", {}));
}

// change_stamp stays the same across reads and changes after a write, whether the write comes from
// this connection or another.
TEST_F(HelpersTest, ChangeStampMovesWithEveryWriterAndOnlyThen) {
    const int64_t before = db::change_stamp(db);
    db::chunks_in_range(db, 0, 100);
    EXPECT_EQ(db::change_stamp(db), before) << "reading changes nothing";

    db::insert_captured_chunk(db, 0, 10, "/a", "A", "", "activity");
    const int64_t after_own = db::change_stamp(db);
    EXPECT_NE(after_own, before);

    db::Db other = test::open_store_or_fail();
    EXPECT_EQ(db::change_stamp(db), after_own);
    db::run_statement(other, "UPDATE chunk SET end_ts=20", {});
    const int64_t after_other = db::change_stamp(db);
    EXPECT_NE(after_other, after_own) << "another connection's write shows";
    EXPECT_EQ(db::change_stamp(db), after_other);
    db::run_statement(other, "DELETE FROM chunk", {});
    EXPECT_NE(db::change_stamp(db), after_other);
}

namespace {

// Counts the prepared statements open on the connection, including any that keep_statements holds.
int open_statements(db::Db& db) {
    int n = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db.connection.get(), nullptr); s; s = sqlite3_next_stmt(db.connection.get(), s)) ++n;
    return n;
}

std::vector<int64_t> ids_of(const std::vector<db::Chunk>& chunks) {
    std::vector<int64_t> ids;
    for (const db::Chunk& c : chunks) ids.push_back(c.id);
    return ids;
}

}  // namespace

// Once keep_statements is called, repeated calls reuse their prepared statements, and each
// statement is reset when its call ends.
TEST_F(HelpersTest, KeptStatementsServeEveryCallAndHoldNothingBetween) {
    db::keep_statements(db);
    db::Db other = test::open_store_or_fail();
    // A recorder's second, many times: insert, extend, rule and settings reads.
    std::optional<int64_t> id;
    int64_t end = 0;
    // Every tenth pass inserts a new entry; end follows the stored end. At i=0 the entry is 0–1
    // and end=1: extending to 2 from 1 succeeds, then a second extend that still expects 1 fails,
    // and end becomes 2.
    for (int i = 0; i < 50; ++i) {
        if (i % 10 == 0) {
            id = db::insert_captured_chunk(db, end, end + 1, "/usr/bin/code", "Code", "t" + std::to_string(i), "activity");
            ++end;
        }
        ASSERT_TRUE(id);
        EXPECT_TRUE(db::extend_chunk(db, *id, end + 1, end)) << i;
        EXPECT_FALSE(db::extend_chunk(db, *id, end + 5, end)) << "no longer ends there";
        ++end;
        // The other connection changes idle_secs after pass 24, and this connection must read "60"
        // from pass 25 on, so a kept statement never serves a stale value.
        EXPECT_EQ(db::get_setting(db, "idle_secs", "300"), i < 25 ? "300" : "60") << i;
        if (i == 24) db::set_setting(other, "idle_secs", "60");
    }
    const int kept = open_statements(db);
    EXPECT_GT(kept, 0);
    db::insert_captured_chunk(db, 100, 101, "/usr/bin/code", "Code", "again", "activity");
    // A further insert must reuse its kept statement, so the number of open statements stays the
    // same.
    EXPECT_EQ(open_statements(db), kept) << "no statement is made twice";

    // A kept statement is reset when its call ends: it holds no read transaction, so another
    // connection can take the whole log back into the file, and change the schema.
    EXPECT_EQ(db::chunks_in_range(db, 0, 1000).size(), 6u);
    // The first column of the checkpoint result is 0 only when no reader blocked it, so this
    // connection holds no read transaction between calls.
    EXPECT_EQ(test::raw_text(other, "PRAGMA wal_checkpoint(TRUNCATE)"), "0");
    // A schema change by the other connection must not stop the kept statements from serving the
    // next call, which also sees the other connection's insert: 7 rows.
    test::raw_exec(other, "CREATE INDEX extra ON chunk(end_ts)");
    db::insert_captured_chunk(other, 200, 201, "/usr/bin/vi", "vi", "other", "activity");
    EXPECT_EQ(db::chunks_in_range(db, 0, 1000).size(), 7u);

    // The same statement used inside its own walk gets one of its own.
    std::vector<std::vector<int64_t>> inner;
    // chunks_in_range runs inside a walk over the same range. Each inner call must still return
    // that row, because each row overlaps its own span.
    db::for_each_stored_in_range(db, 0, 1000, [&](const db::StoredChunk& c) {
        inner.push_back(ids_of(db::chunks_in_range(db, c.start, c.end)));
    });
    ASSERT_EQ(inner.size(), 7u);
    for (const auto& ids : inner) EXPECT_FALSE(ids.empty());
    // A fresh connection with no kept statements must return the same ids in the same order.
    db::Db fresh = test::open_store_or_fail();
    EXPECT_EQ(ids_of(db::chunks_in_range(db, 0, 1000)), ids_of(db::chunks_in_range(fresh, 0, 1000)));
}
