/*
 * Stores and reads calendar events in table cal_event, with the summary encrypted by the field
 * cipher and the event's identity kept only as a hash.
 */
#include "db/meetings.h"

#include "db/cipher.h"
#include "db/statement.h"

namespace qm::db {

std::vector<Meeting> events_in_range(Db& db, int64_t start, int64_t end) {
    std::vector<Meeting> meetings;
    // Overlap is strict: for the range 10..11 an event 9..10 is left out, since its end is not
    // after 10.
    auto statement = prepare(db,
                             "SELECT id,start_ts,end_ts,summary FROM cal_event\n"
                             "             WHERE end_ts > ?1 AND start_ts < ?2 ORDER BY start_ts",
                             {start, end});
    if (!statement) return meetings;
    for_each_row(*statement, [&](sqlite3_stmt* row) {
        const auto id = column_int(row, 0);
        const auto from = column_int(row, 1);
        const auto to = column_int(row, 2);
        const auto summary = column_text(row, 3);
        // A row with any column that cannot be read is skipped.
        if (id && from && to && summary) meetings.push_back(Meeting{*id, *from, *to, decrypt_text(db, *summary)});
    });
    return meetings;
}

bool insert_calendar_event(Db& db, int64_t start, int64_t end, std::string_view summary, std::string_view uid) {
    // Identity is the uid plus its start, so a repeating event with one uid gives one row per
    // occurrence.
    const std::string identity = std::string(uid) + "|" + std::to_string(start);
    const auto changed = run_statement(db,
                                       "INSERT OR IGNORE INTO cal_event(start_ts,end_ts,summary,uid_hash)\n"
                                       "                 VALUES(?1,?2,?3,?4)",
                                       {start, end, encrypt_text(db, summary), text_hash(identity)});
    // OR IGNORE makes a refused row change nothing, so false covers both a row the table refuses
    // and a failed statement.
    return changed.value_or(0) > 0;
}

uint64_t delete_calendar_events(Db& db) {
    // 0 when the delete fails, the same as an empty table.
    return static_cast<uint64_t>(run_statement(db, "DELETE FROM cal_event", {}).value_or(0));
}

int64_t calendar_event_count(Db& db) { return query_int(db, "SELECT COUNT(*) FROM cal_event", {}).value_or(0); }

}  // namespace qm::db
