// Every figure about a stretch of time, and the one way seconds are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "db/entries.h"

namespace qm::db {

// end - start, never below 0; saturates where corrupt stored times would overflow.
int64_t length_of(int64_t start, int64_t end);

struct EntryRow {
    std::string app;
    std::string title;
    std::string kind;
    std::string project;
    std::string task;
    int64_t start_ts = 0;
    int64_t end_ts = 0;
};

struct NamedTotal {
    std::string name;
    int64_t seconds = 0;
};

struct FiledTotal {
    std::string project;
    std::string task;
    int64_t seconds = 0;
};

enum class GroupBy : uint8_t { Project = 0, Task = 1, App = 2, Day = 3 };

int64_t tracked_seconds(Db& db, int64_t start, int64_t end);
int64_t unfiled_seconds(Db& db, int64_t start, int64_t end);
uint64_t app_switch_count(Db& db, int64_t start, int64_t end);
std::optional<std::pair<int64_t, Chunk>> longest_entry_in_range(Db& db, int64_t start, int64_t end);
std::vector<NamedTotal> app_totals(Db& db, int64_t start, int64_t end, std::size_t n);
std::vector<NamedTotal> project_totals(Db& db, int64_t start, int64_t end);
std::vector<FiledTotal> project_task_totals(Db& db, int64_t start, int64_t end);
std::vector<NamedTotal> report_group_totals(Db& db, int64_t start, int64_t end, GroupBy group, int64_t increment);
std::vector<EntryRow> entries_with_names(Db& db, int64_t start, int64_t end);

// The same figures over an already read range list, for callers that read the day once.
int64_t tracked_seconds_of(const std::vector<Chunk>& chunks);
int64_t unfiled_seconds_of(const std::vector<Chunk>& chunks);
uint64_t app_switch_count_of(const std::vector<Chunk>& chunks);
std::optional<std::pair<int64_t, Chunk>> longest_entry_of(const std::vector<Chunk>& chunks);
std::vector<NamedTotal> app_totals_of(const std::vector<Chunk>& chunks, std::size_t n);

// Rounds seconds up to a multiple of increment minutes when increment > 1 and seconds > 0.
int64_t round_up_seconds(int64_t seconds, int64_t increment);
std::string format_duration(int64_t seconds);

}  // namespace qm::db
