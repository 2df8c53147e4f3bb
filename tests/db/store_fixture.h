// A fresh store in its own data folder for each test, plus small helpers to look beneath the API.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "db/db.h"
#include "support/store.h"
#include "support/temp_env.h"

namespace qm::test {

// The single text of a one-value query on the raw connection ("" when there is none).
inline std::string raw_text(db::Db& db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db.connection.get(), sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
        out = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return out;
}

inline void raw_exec(db::Db& db, const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db.connection.get(), sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (message ? message : "");
    sqlite3_free(message);
}

struct StoreTest : ::testing::Test {
    TempEnv env{"UTC"};
    db::Db db = open_store_or_fail();
};

}  // namespace qm::test
