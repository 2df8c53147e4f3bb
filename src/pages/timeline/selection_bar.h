// What the selection bar shows and what its buttons do to the selected blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/entries.h"
#include "db/projects.h"

namespace qm {
struct AppState;
}

namespace qm::timeline {

struct Selection {
    std::vector<db::Chunk> selected;  // the selected blocks of the day shown, in the day's order
    int64_t seconds = 0;              // recorded and hand-added time among them
    bool one = false;
};

// Copies of the chunks whose id is in ids, in the chunks' order, each at most once.
std::vector<db::Chunk> chunks_with_ids(const std::vector<db::Chunk>& chunks, const std::vector<int64_t>& ids);

Selection selection_of(const std::vector<db::Chunk>& day, const std::vector<int64_t>& ids);
// Ids of the "manual" and "activity" blocks, in list order.
std::vector<int64_t> selected_entry_ids(const std::vector<db::Chunk>& blocks);

// The summary's strong first line and its second line.
std::string summary_heading(const Selection& s);
std::string summary_detail(const Selection& s);
// Whether the bar offers the actions (else it notes that nothing was recorded).
bool offers_actions(const Selection& s);
// Whether the split controls are shown: one block of at least 121 seconds.
bool offers_split(const Selection& s);

// A whole decimal number: optional sign and digits, blanks around it allowed, within 64 bits.
std::optional<int64_t> parse_whole_number(std::string_view typed);

void file_selection(AppState& app, const Selection& s, const std::vector<db::Project>& projects);
void unfile_selection(AppState& app, const Selection& s);
void delete_selection(AppState& app, const Selection& s);
void split_selection(AppState& app, const Selection& s);

}  // namespace qm::timeline
