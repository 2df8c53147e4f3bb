// The store handle: one SQLite connection with its field cipher, owned by the thread that opened it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "crypto/crypto.h"

struct sqlite3;

namespace qm::db {

struct ConnectionCloser {
    void operator()(sqlite3* connection) const;
};

// Statements kept prepared on one connection; see keep_statements.
struct KeptStatements;
struct KeptStatementsFree {
    void operator()(KeptStatements* kept) const;
};

struct Db {
    std::unique_ptr<sqlite3, ConnectionCloser> connection;
    crypto::Key key{};
    // Empty unless keep_statements was called; goes before the connection closes.
    std::unique_ptr<KeptStatements, KeptStatementsFree> kept;
};

struct DbError {
    int code = 0;
    std::string message;
};

// <base>/Quillmere, taking over <base>/Tollivane once; never fails.
std::string data_folder();
// Opens <data folder>/tollivane.db with its schema, migrations, key and legacy pass.
std::variant<Db, DbError> open_database();
// Same, for the database of the given data folder (tests and benchmarks).
std::variant<Db, DbError> open_database_in(const std::string& folder);
std::optional<DbError> vacuum(Db& db);
// The database file of db's connection, "" when it has none.
std::string database_file(Db& db);
// Another connection to the same file, read-only, with the same key: for a worker thread, which
// opens its own. Absent when it cannot be opened.
std::optional<Db> open_reader(const std::string& file, const crypto::Key& key);
// From now on every statement run through db stays prepared on its connection between calls,
// for a connection that runs the same few statements every second.
void keep_statements(Db& db);

// A bound parameter: NULL, an integer or a text.
using SqlValue = std::variant<std::monostate, int64_t, std::string>;

// Runs one write statement; the number of changed rows, or absent when it fails.
std::optional<int64_t> run_statement(Db& db, std::string_view sql, std::initializer_list<SqlValue> params);
// Reads the single integer of a one-value query; absent when it fails or gives no number.
std::optional<int64_t> query_int(Db& db, std::string_view sql, std::initializer_list<SqlValue> params);
// PRAGMA data_version plus this connection's own change count: differs from an earlier value
// whenever any connection, this one included, has changed the database since.
int64_t change_stamp(Db& db);

}  // namespace qm::db
