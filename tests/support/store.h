// The store of the test's data folder, opened or the test marked failed.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <variant>

#include "db/db.h"

namespace qm::test {

// An empty handle (no connection) when the open fails, so callers can stop with ASSERT_TRUE(db.connection).
inline db::Db open_store_or_fail() {
    auto opened = db::open_database();
    if (auto* error = std::get_if<db::DbError>(&opened)) {
        ADD_FAILURE() << "open database: " << error->message;
        return {};
    }
    return std::move(std::get<db::Db>(opened));
}

}  // namespace qm::test
