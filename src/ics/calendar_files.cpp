/*
 * Finds calendar files in three folders of the home folder and imports one of them into the store
 * as meetings. find_calendar_files lists each folder and keeps regular files whose name ends in
 * "ics" in any ASCII case. It then orders them with path_less, which compares component by
 * component, and keeps the first twelve. import_ics_file reads one file within the size cap,
 * requires UTF-8, hands the text to parse_ics and inserts each event. Every failure, thrown or
 * returned, ends as a sentence for the user.
 */
#include "ics/calendar_files.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <stdexcept>

#include "db/meetings.h"
#include "ics/ics_reader.h"
#include "platform/platform.h"
#include "text/text.h"

namespace qm::ics {
namespace {

constexpr std::size_t kMostFound = 12;

// Splits a path into components, with a leading "/" as a component of its own so absolute and
// relative paths order apart. Example: "/a//./b" gives "/", "a", "b", while "./a" keeps its "."
// because it comes first.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    if (!path.empty() && path.front() == '/') parts.emplace_back("/");
    std::size_t from = 0;
    while (from < path.size()) {
        std::size_t slash = path.find('/', from);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view part = path.substr(from, slash - from);
        // Repeated separators and "." in the middle name no component.
        if (!part.empty() && !(part == "." && !parts.empty())) parts.push_back(part);
        from = slash + 1;
    }
    return parts;
}

}  // namespace

// Trailing separators go first, so "dir/x.ics/" names "x.ics"; "/" and "" leave nothing and return
// empty, as do "." and "..".
std::string file_name_of(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..") return {};
    return std::string(name);
}

bool has_ics_extension(std::string_view path) {
    const std::string name = file_name_of(path);
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 starts a hidden name such as ".ics", which has no extension.
    if (dot == std::string::npos || dot == 0) return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    if (ext.size() != 3) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(ext[0]) == 'i' && lower(ext[1]) == 'c' && lower(ext[2]) == 's';
}

// Comparing components rather than whole strings puts "a/b" before "a-b", although '-' sorts below
// '/' byte for byte.
bool path_less(std::string_view a, std::string_view b) {
    const auto ca = components(a), cb = components(b);
    return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end(),
                                        [](std::string_view x, std::string_view y) { return x < y; });
}

std::vector<std::string> find_calendar_files() {
    // HOME is preferred; with neither variable set no folder is searched and the list is empty.
    std::optional<std::string> home = platform::env_var("HOME");
    if (!home) home = platform::env_var("USERPROFILE");
    if (!home) return {};
    std::vector<std::string> found;
    for (const char* folder : {"Downloads", "Desktop", "Documents"}) {
        const std::string dir = platform::join_path(*home, folder);
        const auto names = platform::list_directory(dir);
        // A folder that is missing or cannot be listed is skipped, not reported.
        if (!names) continue;
        // Only what could be read is offered: a folder, a FIFO or a device named like a calendar
        // file is no button.
        for (const std::string& name : *names) {
            if (!has_ics_extension(name)) continue;
            std::string path = platform::join_path(dir, name);
            if (platform::is_regular_file(path)) found.push_back(std::move(path));
        }
    }
    // Sorting comes before truncating, so the twelve kept are the first in path order, not in
    // listing order.
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) { return path_less(a, b); });
    if (found.size() > kMostFound) found.resize(kMostFound);
    return found;
}

std::string import_ics_file(db::Db& db, const std::string& path) {
    const std::string cannot_read = "Could not read " + path;
    try {
        platform::FileError error;
        auto bytes = platform::read_regular_file(path, kLargestCalendarFile, &error);
        if (!bytes) {
            // A missing or unreadable file keeps the bare sentence; what is no file or too large
            // says why, as nothing else would tell the user what went wrong with that path.
            if (error.code == EISDIR || error.code == EINVAL || error.code == EFBIG)
                return cannot_read + ": " + error.text;
            return cannot_read;
        }
        std::string content(bytes->begin(), bytes->end());
        // Drops the raw bytes once copied, so the file is not held twice while it is parsed.
        bytes = std::nullopt;
        if (!text::is_valid_utf8(content)) return cannot_read;
        const std::vector<CalendarEvent> events = parse_ics(content);
        // Frees the text before storing, leaving only the parsed events in memory.
        content = std::string();
        if (events.empty()) return "No meetings with a start and end time in that file.";
        std::size_t added = 0;
        for (const CalendarEvent& e : events)
            if (db::insert_calendar_event(db, e.start, e.end, e.summary, e.uid)) ++added;
        return std::to_string(added) + " meetings imported (" + std::to_string(events.size() - added) +
               " already there).";
    } catch (const std::bad_alloc&) {
        // A file within the cap can still ask for more memory than there is; the window and the
        // recorder keep running.
        return cannot_read + ": " + platform::os_error_text(ENOMEM);
    } catch (const std::length_error&) {
        // A length_error is reported as the same memory shortage as bad_alloc.
        return cannot_read + ": " + platform::os_error_text(ENOMEM);
    } catch (const std::exception&) {
        // Any other exception gives the bare sentence without a reason.
        return cannot_read;
    }
}

}  // namespace qm::ics
