/*
 * Turns the Reports page's choices into labels, numbers and store calls: names for groupings,
 * steps and exports, the total, per-row shares and bar widths, the rounding step saved as the
 * "increment" setting, and CSV exports. report_data works the period into a start and end, then
 * reads grouped totals through cached_read keyed by range, grouping and step. Rows come back
 * already rounded by the applied step, and the total is summed from them.
 */
#include "pages/reports/reports.h"

#include <algorithm>
#include <cstdio>

#include "clock/local_time.h"
#include "db/csv_export.h"
#include "db/settings.h"

namespace qm::pages {

const char* group_label(db::GroupBy group) {
    switch (group) {
        case db::GroupBy::Project: return "Project";
        case db::GroupBy::Task: return "Task";
        case db::GroupBy::App: return "App";
        case db::GroupBy::Day: return "Day";
    }
    // Reached only for a value outside the listed cases.
    return "Project";
}

std::string step_text(int64_t step) {
    if (step == 1) return "Exact time";
    return std::to_string(step) + " min";
}

bool store_step_if_changed(db::Db& db, int64_t shown, int64_t chosen) {
    if (chosen == shown) return false;
    // Stored as decimal text under "increment"; the page reads it back with
    // db::rounding_increment.
    db::set_setting(db, "increment", std::to_string(chosen));
    return true;
}

std::string report_across_text(Period period, int64_t start, int64_t end) {
    if (period != Period::Custom) return std::string("across ") + period_label(period);
    // end is exclusive, so end - 1 names the last included day: a range ending at midnight
    // starting Jul 15 reads "to Jul 14".
    return "across " + clock::format_local(start, "%b %-d") + " to " + clock::format_local(end - 1, "%b %-d");
}

std::optional<std::string> rounded_note(int64_t applied_step) {
    // Steps of 1 or below mean no rounding, so no note.
    if (applied_step < 2) return std::nullopt;
    return "rounded up to " + std::to_string(applied_step) + " minutes";
}

int64_t report_total(const std::vector<db::NamedTotal>& rows) {
    int64_t total = 0;
    for (const db::NamedTotal& row : rows) total += row.seconds;
    return total;
}

int64_t report_scale(const std::vector<db::NamedTotal>& rows) {
    // An empty list scales by 1, so report_bar_width never divides by zero; front() is taken as
    // the largest, which relies on rows arriving longest first.
    if (rows.empty()) return 1;
    return std::max<int64_t>(rows.front().seconds, 1);
}

float report_share(int64_t seconds, int64_t total) {
    if (total <= 0) return 0.0f;
    // 1800 of 7200 seconds gives 25.
    return static_cast<float>(seconds) * 100.0f / static_cast<float>(total);
}

std::string share_text(float share) {
    char buffer[32];
    // %.0f rounds to a whole percent, so 24.6 shows as "25%".
    std::snprintf(buffer, sizeof buffer, "%.0f%%", static_cast<double>(share));
    return buffer;
}

float report_bar_width(float row_width, int64_t seconds, int64_t scale) {
    // 390 is kept for the name column and the texts on the right, with at least 40 left for bars;
    // a row 800 wide gives the largest row 410 and a row at half the scale 205.
    return std::max(row_width - 390.0f, 40.0f) * static_cast<float>(seconds) / static_cast<float>(scale);
}

const char* export_button_label(ReportExport which) {
    switch (which) {
        case ReportExport::Report: return "Export this report";
        case ReportExport::Entries: return "Export every entry";
        case ReportExport::Everything: return "Export everything I have ever recorded";
    }
    return "";
}

const char* export_file_name(ReportExport which) {
    switch (which) {
        case ReportExport::Report: return "quillmere-report.csv";
        case ReportExport::Entries: return "quillmere-entries.csv";
        case ReportExport::Everything: return "quillmere-all.csv";
    }
    return "";
}

std::string run_report_export(db::Db& db, ReportExport which, int64_t start, int64_t end, db::GroupBy group,
                              int64_t applied_step) {
    std::string csv;
    switch (which) {
        case ReportExport::Report: csv = db::export_report_csv(db, start, end, group, applied_step); break;
        // Each entry rounded by the same step the page shows, so the file bills what the page says.
        case ReportExport::Entries: csv = db::export_entries_csv(db, start, end, applied_step); break;
        case ReportExport::Everything: csv = db::export_all_csv(db); break;
    }
    // The Everything export ignores range, grouping and step; every kind is saved under its own
    // file name and the returned sentence goes to the status line.
    return db::save_export_file(export_file_name(which), csv);
}

const ReportData& report_data(ReportCache& cache, db::Db& db, Period period, const std::string& from,
                              const std::string& to, db::GroupBy group, int64_t applied_step) {
    // The range is worked out afresh every frame, so a new day moves the key at midnight.
    const auto [start, end] = period_bounds(period, from, to);
    // applied_step is in the key, so choosing a new rounding re-reads the totals even with an
    // unchanged store.
    return cached_read(cache, db, ReportKey{start, end, group, applied_step},
                       [&] { return read_report(db, start, end, group, applied_step); });
}

ReportData read_report(db::Db& db, int64_t start, int64_t end, db::GroupBy group, int64_t applied_step) {
    ReportData data;
    data.start = start;
    data.end = end;
    data.rows = db::report_group_totals(db, start, end, group, applied_step);
    data.total = report_total(data.rows);
    return data;
}

}  // namespace qm::pages
