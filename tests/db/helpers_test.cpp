// The small generic statement helpers other parts of the program use.
#include <gtest/gtest.h>

#include "db/entries.h"
#include "db/settings.h"
#include "db/statement.h"
#include "store_fixture.h"

using namespace qm;

namespace {
using HelpersTest = test::StoreTest;
}

TEST_F(HelpersTest, RunStatementBindsAndCountsChanges) {
    EXPECT_EQ(db::run_statement(db, "INSERT INTO setting(key,value) VALUES(?1,?2)", {std::string("a"), std::string("1")}), 1);
    EXPECT_EQ(db::run_statement(db, "INSERT INTO setting(key,value) VALUES(?1,?2)", {std::string("b"), int64_t{2}}), 1);
    EXPECT_EQ(db::run_statement(db, "UPDATE setting SET value=?1", {std::string("x")}), 2);
    EXPECT_EQ(db::run_statement(db, "DELETE FROM setting WHERE key=?1", {std::string("none")}), 0);
    EXPECT_EQ(db::run_statement(db, "UPDATE chunk SET project_id=?1", {std::monostate{}}), 0);
    // Failures are absent, not zero.
    EXPECT_FALSE(db::run_statement(db, "INSERT INTO nowhere VALUES(1)", {}));
    EXPECT_FALSE(db::run_statement(db, "INSERT INTO setting(key,value) VALUES(?1,?2)", {std::string("a")}));
    EXPECT_FALSE(db::run_statement(db, "INSERT INTO setting(key,value) VALUES(?1,?2)", {std::string("a"), std::string("dup")}));
    EXPECT_FALSE(db::run_statement(db, "INSERT INTO setting(key,value) VALUES('c', NULL)", {}));
    EXPECT_EQ(db::get_setting(db, "a", ""), "x");
}

TEST_F(HelpersTest, QueryIntReadsOneIntegerOrNothing) {
    EXPECT_EQ(db::query_int(db, "SELECT ?1 + 1", {int64_t{41}}), 42);
    EXPECT_FALSE(db::query_int(db, "SELECT MAX(end_ts) FROM chunk", {})) << "NULL is no number";
    EXPECT_FALSE(db::query_int(db, "SELECT 'text'", {}));
    EXPECT_FALSE(db::query_int(db, "SELECT 1.5", {}));
    EXPECT_FALSE(db::query_int(db, "SELECT 1 WHERE 0", {}));
    EXPECT_FALSE(db::query_int(db, "SELECT nothing FROM nowhere", {}));
    EXPECT_FALSE(db::query_int(db, "SELECT ?1", {}));
}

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
