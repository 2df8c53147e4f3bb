// What the Reports page shows and what its choices and export buttons do, without a window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/totals.h"
#include "main/shell/days.h"
#include "main/shell/reports_state.h"

namespace qm::pages {

inline constexpr std::array<Period, 6> kPeriods{Period::Today,      Period::Yesterday, Period::Last7Days,
                                                Period::Last30Days, Period::ThisMonth, Period::Custom};
inline constexpr std::array<db::GroupBy, 4> kGroupings{db::GroupBy::Project, db::GroupBy::Task, db::GroupBy::App,
                                                       db::GroupBy::Day};
// The steps offered under "Round up to", in minutes.
inline constexpr std::array<int64_t, 6> kRoundUpSteps{1, 5, 6, 10, 15, 30};

const char* group_label(db::GroupBy group);
// "Exact time" for 1, else "<n> min" (also for a stored step that is not offered).
std::string step_text(int64_t step);
// Writes the chosen step when it differs from the one shown; true when it wrote.
bool store_step_if_changed(db::Db& db, int64_t shown, int64_t chosen);

// "across Today", or for Custom "across Jul 1 to Jul 14" (the last second's date closes it).
std::string report_across_text(Period period, int64_t start, int64_t end);
// "rounded up to <n> minutes" for a step of 2 or more.
std::optional<std::string> rounded_note(int64_t applied_step);

// The sum of the rounded rows, not the rounded sum.
int64_t report_total(const std::vector<db::NamedTotal>& rows);
// The largest row's seconds, never below 1.
int64_t report_scale(const std::vector<db::NamedTotal>& rows);
// Percent of the total in single precision; 0 while the total is 0.
float report_share(int64_t seconds, int64_t total);
std::string share_text(float share);
float report_bar_width(float row_width, int64_t seconds, int64_t scale);

enum class ReportExport : uint8_t { Report, Entries, Everything };

const char* export_button_label(ReportExport which);
const char* export_file_name(ReportExport which);
// Builds the CSV from the store with the page's range, grouping and applied step and saves it;
// the sentence for status_text.
std::string run_report_export(db::Db& db, ReportExport which, int64_t start, int64_t end, db::GroupBy group,
                              int64_t applied_step);

ReportData read_report(db::Db& db, int64_t start, int64_t end, db::GroupBy group, int64_t applied_step);

// read_report, repeated only when the range, grouping, step or anything in the store changed.
const ReportData& report_data(ReportCache& cache, db::Db& db, Period period, const std::string& from,
                              const std::string& to, db::GroupBy group, int64_t applied_step);

}  // namespace qm::pages
