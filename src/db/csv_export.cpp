#include "db/csv_export.h"

#include <cstdio>
#include <limits>

#include "clock/local_time.h"
#include "db/statement.h"
#include "platform/platform.h"

namespace qm::db {
namespace {

constexpr std::string_view kEntriesHeader = "date,start,end,seconds,hours,project,task,app,title,source\n";

const char* group_header(GroupBy group) {
    switch (group) {
        case GroupBy::Task:
            return "task";
        case GroupBy::App:
            return "app";
        case GroupBy::Day:
            return "day";
        case GroupBy::Project:
            break;
    }
    return "project";
}

// A text cell as a spreadsheet will only ever show it: recorded and typed text (a window title
// comes from any web page) that begins like a formula gets a leading apostrophe, and a NUL, which
// ends the cell in some readers, becomes U+FFFD.
void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) out += '\'';
    for (const char c : text) {
        if (c == '"') {
            out += "\"\"";
        } else if (c == '\0') {
            out += "\xEF\xBF\xBD";
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

std::string csv_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out;
}

std::string csv_hours(int64_t seconds) {
    // printf rounds the exact binary value to nearest, an exact tie to the even digit.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(seconds) / 3600.0);
    return buffer;
}

std::string export_entries_csv(Db& db, int64_t start, int64_t end, int64_t increment) {
    std::string out(kEntriesHeader);
    for (const EntryRow& row : entries_with_names(db, start, end)) {
        int64_t length = 0;
        if (__builtin_sub_overflow(row.end_ts, row.start_ts, &length)) length = std::numeric_limits<int64_t>::max();
        const int64_t seconds = round_up_seconds(length, increment);
        const clock::LocalTime from = clock::to_local(row.start_ts);
        out += clock::format_time(from, "%Y-%m-%d");
        out += ',';
        out += clock::format_time(from, "%H:%M:%S");
        out += ',';
        out += clock::format_local(row.end_ts, "%H:%M:%S");
        out += ',';
        out += std::to_string(seconds);
        out += ',';
        out += csv_hours(seconds);
        out += ',';
        append_quoted(out, row.project);
        out += ',';
        append_quoted(out, row.task);
        out += ',';
        append_quoted(out, row.app);
        out += ',';
        append_quoted(out, row.title);
        out += ',';
        out += row.kind == "manual" ? "by hand" : "captured";
        out += '\n';
    }
    return out;
}

std::string export_report_csv(Db& db, int64_t start, int64_t end, GroupBy group, int64_t increment) {
    std::string out = group_header(group);
    out += ",seconds,hours\n";
    for (const NamedTotal& total : report_group_totals(db, start, end, group, increment)) {
        append_quoted(out, total.name);
        out += ',';
        out += std::to_string(total.seconds);
        out += ',';
        out += csv_hours(total.seconds);
        out += '\n';
    }
    return out;
}

std::string export_all_csv(Db& db) {
    const int64_t minimum = query_int(db, "SELECT MIN(start_ts) FROM chunk", {}).value_or(0);
    const auto maximum = query_int(db, "SELECT MAX(end_ts) FROM chunk", {});
    // One second past the latest end, so no entry is cut.
    int64_t end = 1;
    if (maximum && __builtin_add_overflow(*maximum, int64_t{1}, &end)) end = *maximum;
    if (minimum == 0) return std::string(kEntriesHeader);
    return export_entries_csv(db, minimum, end, 1);
}

std::string save_export_file(const std::string& file_name, const std::string& bytes) {
    const std::string folder = data_folder();
    if (auto why = data_folder_refusal(folder)) return "Could not save: " + *why;
    const std::string path = platform::absolute_path(platform::join_path(folder, file_name));
    platform::FileError error;
    // Renamed into place: a link that stands at the name is replaced, never written through.
    if (!platform::write_file_atomic(path, bytes.data(), bytes.size(), 0600, &error))
        return "Could not save: " + error.text;
    return "Saved " + path;
}

}  // namespace qm::db
