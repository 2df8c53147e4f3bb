// What the Insights page shows, worked out without a window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/entries.h"
#include "db/totals.h"
#include "main/shell/insights_state.h"

namespace qm::pages {

// Which palette entry paints a tile's figure.
enum class TileTone : uint8_t { Text, Warning, Accent };

struct TileSpec {
    const char* caption = "";
    std::string value;
    TileTone tone = TileTone::Text;
};

std::array<TileSpec, 4> insights_tiles_of(int64_t tracked, int64_t unfiled, uint64_t switches,
                                          const Longest& longest);

// "Deepest stretch: app  ·  title" with the title cut to 60 characters, or the app alone.
std::string deepest_stretch_text(const db::Chunk& chunk);

// The first n Unicode scalar values of a UTF-8 text.
std::string first_scalars(const std::string& text, std::size_t n);

// Seconds of the largest app row, never below 1, so bars scale against it.
int64_t app_bar_top(const std::vector<db::NamedTotal>& apps);
// Room left for bars beside the name column and the duration: at least 40 points.
float app_bar_room(float strip_width);
float app_bar_length(int64_t seconds, int64_t top, float strip_width);

// Start of the seven-day window that ends where the selected day ends.
inline int64_t week_start(int64_t day_end) { return day_end - 604800; }

InsightsData read_insights(db::Db& db, int64_t start, int64_t end);

// read_insights, repeated only when the day or anything in the store changed.
const InsightsData& insights_data(InsightsCache& cache, db::Db& db, int64_t start, int64_t end);

}  // namespace qm::pages
