// "--check": a short plain-text report of today on standard output.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/entries.h"

namespace qm {

// The report's lines for the given day list; the store supplies only the paused flag.
std::string today_report_text(db::Db& db, const std::vector<db::Chunk>& day, bool wayland,
                              const std::string& data_folder);
// Opens the store and prints the report; the process's exit status.
int run_check_report(std::ostream& out, std::ostream& err);

}  // namespace qm
