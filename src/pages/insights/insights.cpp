/*
 * Computes what the Insights page shows, without a window. read_insights scans a day's chunks once
 * and derives every daily figure from that one list, plus a seven-day project total. insights_data
 * wraps that read in the page's cache. The tile specs, the deepest-stretch line and the app-bar
 * geometry are built from the result.
 */
#include "pages/insights/insights.h"

#include <algorithm>

namespace qm::pages {

std::array<TileSpec, 4> insights_tiles_of(int64_t tracked, int64_t unfiled, uint64_t switches,
                                          const Longest& longest) {
    // Without a longest entry the tile reads "none". A chunk whose end precedes its start counts
    // as zero length.
    std::string longest_text = "none";
    if (longest) {
        const db::Chunk& c = longest->second;
        longest_text = db::format_duration(std::max<int64_t>(c.end_ts - c.start_ts, 0));
    }
    return {{
        {"Tracked today", db::format_duration(tracked), TileTone::Text},
        {"Not filed yet", db::format_duration(unfiled), unfiled > 0 ? TileTone::Warning : TileTone::Text},
        {"App switches", std::to_string(switches), TileTone::Text},
        {"Longest focus", longest_text, TileTone::Accent},
    }};
}

// Counts lead bytes and cuts just before the (n+1)th one. For "héllo" with n = 2, the lead bytes
// sit at 0, 1 and 3, so at i = 3 it returns the first 3 bytes, "hé". When n = 0 and the text is
// not empty, the result is empty. A text with n or fewer scalars comes back whole.
std::string first_scalars(const std::string& text, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A scalar starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == n) return text.substr(0, i);
            ++count;
        }
    }
    return text;
}

std::string deepest_stretch_text(const db::Chunk& chunk) {
    std::string line = "Deepest stretch: " + chunk.app;
    if (!chunk.title.empty()) line += "  \u00B7  " + first_scalars(chunk.title, 60);
    return line;
}

const InsightsData& insights_data(InsightsCache& cache, db::Db& db, int64_t start, int64_t end) {
    // The lambda runs only when cached_read decides the cache for this start and end is out of
    // date. Otherwise the stored result is returned by reference.
    return cached_read(cache, db, DayKey{start, end}, [&] { return read_insights(db, start, end); });
}

int64_t app_bar_top(const std::vector<db::NamedTotal>& apps) {
    // The bar scale is the first row's seconds, floored at 1, so app_bar_length never divides by
    // zero.
    if (apps.empty()) return 1;
    return std::max<int64_t>(apps.front().seconds, 1);
}

// 210 points are kept for the name column and the duration: a 500-point strip leaves 290 for bars,
// and any strip under 250 points leaves 40.
float app_bar_room(float strip_width) { return std::max(strip_width - 210.0f, 40.0f); }

float app_bar_length(int64_t seconds, int64_t top, float strip_width) {
    // For example, 1800 of a top 3600 seconds on a 500-point strip gives 0.5 * 290 = 145 points.
    return static_cast<float>(seconds) / static_cast<float>(top) * app_bar_room(strip_width);
}

InsightsData read_insights(db::Db& db, int64_t start, int64_t end) {
    InsightsData data;
    // One read of the day serves every figure: the range scan is the cost, not the sums.
    const std::vector<db::Chunk> day = db::chunks_in_range(db, start, end);
    data.tracked = db::tracked_seconds_of(day);
    data.unfiled = db::unfiled_seconds_of(day);
    data.switches = db::app_switch_count_of(day);
    data.longest = db::longest_entry_of(day);
    data.apps = db::app_totals_of(day, 8);
    // The week total is a separate query, reaching back from the day's end rather than from its
    // start.
    data.week = db::project_totals(db, week_start(end), end);
    return data;
}

}  // namespace qm::pages
