// Statements, transactions and strict typed column reads, private to the store's own files (and
// to tests that build states the program cannot reach).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "db/db.h"

namespace qm::db {

// A bound parameter: NULL, an integer or a text.
using SqlValue = std::variant<std::monostate, int64_t, std::string>;

// Runs one write statement; the number of changed rows, or absent when it fails (with the
// store's code and message in error when one is given).
std::optional<int64_t> run_statement(Db& db, std::string_view sql, std::initializer_list<SqlValue> params,
                                     DbError* error = nullptr);
// Reads the single integer of a one-value query; absent when it fails or gives no number.
std::optional<int64_t> query_int(Db& db, std::string_view sql, std::initializer_list<SqlValue> params);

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

// Runs change() in one transaction: committed when it returns true, else rolled back, so the rows
// it touches change all together or not at all. False when anything of it failed.
template <typename Change>
bool in_transaction(Db& db, Change&& change) {
    if (!run_statement(db, "BEGIN IMMEDIATE", {})) return false;
    if (change() && run_statement(db, "COMMIT", {})) return true;
    run_statement(db, "ROLLBACK", {});
    return false;
}

}  // namespace qm::db
