// Calendar files on this computer, and bringing one in as meetings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"

namespace qm::ics {

// The .ics files of the home folder's Desktop, Documents and Downloads (not their sub-folders),
// sorted by path, at most 12. The home folder is HOME, else USERPROFILE.
std::vector<std::string> find_calendar_files();

// The last component of a path (trailing separators ignored); empty when there is none.
std::string file_name_of(std::string_view path);
// Whether the path's extension (after the last dot of its name, a leading dot not counting) is
// "ics" in any ASCII case.
bool has_ics_extension(std::string_view path);
// Path order compared component by component, each by its bytes.
bool path_less(std::string_view a, std::string_view b);

// Calendar files larger than this are not read: a calendar of years of meetings is a few
// megabytes, and reading, parsing and storing take many times a file's size in memory.
inline constexpr std::size_t kLargestCalendarFile = 256u * 1024 * 1024;

// Reads, parses and stores the file's events (a regular file within the cap only); the sentence
// for the user. What reading, parsing or storing throws ends the import, never the caller.
std::string import_ics_file(db::Db& db, const std::string& path);

}  // namespace qm::ics
