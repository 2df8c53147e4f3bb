// Prepared statements and strict typed column reads shared by the store's own files.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "db/db.h"

namespace qm::db {

// Finalizes a statement made for one call; resets a kept one and frees it for the next call.
struct StatementDone {
    bool* in_use = nullptr;  // the kept statement's flag; null for a statement of one call
    void operator()(sqlite3_stmt* statement) const {
        if (in_use == nullptr) {
            sqlite3_finalize(statement);
            return;
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        *in_use = false;
    }
};

struct Statement {
    std::unique_ptr<sqlite3_stmt, StatementDone> handle;
    sqlite3_stmt* get() const { return handle.get(); }
};

// Prepares sql and binds params to ?1, ?2, ...; absent when preparing fails or the statement
// takes a different number of parameters than given.
std::optional<Statement> prepare(Db& db, std::string_view sql, std::span<const SqlValue> params);
std::optional<Statement> prepare(Db& db, std::string_view sql, std::initializer_list<SqlValue> params);

// Steps a write statement to its end; the number of rows it changed, or absent on failure.
std::optional<int64_t> execute(Db& db, Statement& statement);

// Column reads that accept only the exact storage class, as the row-reading rule asks:
// an integer column holding text, NULL where a value must be, or text that is not UTF-8 does
// not read.
std::optional<int64_t> column_int(sqlite3_stmt* statement, int column);
// Outer absent: does not read; inner absent: NULL.
std::optional<std::optional<int64_t>> column_nullable_int(sqlite3_stmt* statement, int column);
std::optional<std::string_view> column_text(sqlite3_stmt* statement, int column);

// Steps every row in order and hands each to read, which skips a row that does not read;
// a failing step ends the loop, keeping what came before.
template <typename Read>
void for_each_row(Statement& statement, Read&& read) {
    for (;;) {
        const int rc = sqlite3_step(statement.get());
        if (rc != SQLITE_ROW) return;
        read(statement.get());
    }
}

}  // namespace qm::db
