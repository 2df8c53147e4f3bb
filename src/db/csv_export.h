// The entries and report CSV formats, and writing them into the data folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/db.h"
#include "db/totals.h"

namespace qm::db {

std::string csv_quote(std::string_view text);
// seconds / 3600 with exactly two decimals, ties to even.
std::string csv_hours(int64_t seconds);
std::string export_entries_csv(Db& db, int64_t start, int64_t end, int64_t increment);
std::string export_report_csv(Db& db, int64_t start, int64_t end, GroupBy group, int64_t increment);
std::string export_all_csv(Db& db);
// "Saved <path>" or "Could not save: <os error text>".
std::string save_export_file(const std::string& file_name, const std::string& bytes);

}  // namespace qm::db
