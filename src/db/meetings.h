// Meetings imported from calendar files: table cal_event.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"

namespace qm::db {

// One cal_event meeting as events_in_range hands it back: an id, start and end times as 64-bit
// integers, and the summary as text.
struct Meeting {
    int64_t id = 0;
    int64_t start_ts = 0;
    int64_t end_ts = 0;
    std::string summary;
};

std::vector<Meeting> events_in_range(Db& db, int64_t start, int64_t end);
bool insert_calendar_event(Db& db, int64_t start, int64_t end, std::string_view summary, std::string_view uid);
uint64_t delete_calendar_events(Db& db);
int64_t calendar_event_count(Db& db);

}  // namespace qm::db
