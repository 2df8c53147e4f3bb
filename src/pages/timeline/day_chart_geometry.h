// The day chart's arithmetic: its time window, tick spacing, zoom and height, where a time lands,
// and which ticks and bars fall inside the part of the chart that is on screen.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "db/entries.h"
#include "db/meetings.h"

namespace qm::timeline {

inline constexpr float kChartTopMargin = 10.0f;
inline constexpr float kChartBottomExtra = 30.0f;  // top margin plus the bottom margin of 20
inline constexpr float kChartGutter = 58.0f;
inline constexpr float kChartLabelGap = 12.0f;
inline constexpr float kChartLaneWidth = 168.0f;
inline constexpr float kChartRightMargin = 6.0f;
inline constexpr float kZoomMin = 0.6f;
inline constexpr float kZoomMax = 40.0f;

struct ChartWindow {
    int64_t tick = 300;   // seconds between tick lines
    int64_t start = 0;    // whole ticks
    int64_t end = 0;
    float zoom = 2.0f;    // points per minute
    float height = 200.0f;
    float lane = 0.0f;    // meeting lane width
};

// Smallest start and largest end over the blocks and meetings together; absent when both are empty.
std::optional<std::pair<int64_t, int64_t>> chart_extent(const std::vector<db::Chunk>& blocks,
                                                        const std::vector<db::Meeting>& meetings);
int64_t tick_for_span(int64_t span);
// The fitted zoom for a window of the given length and the height left for the chart.
float fit_zoom(int64_t window_seconds, float available_height);
// zoom is the stored zoom; with fit on, the result's zoom is the fitted one (the caller stores it).
ChartWindow chart_window(int64_t lowest, int64_t highest, bool fit, float zoom, float available_height,
                         bool has_meetings);

// max(end - start, 0), saturating where corrupt times would overflow.
int64_t seconds_between(int64_t start, int64_t end);

// Distance in points from the chart's top edge to time t.
double chart_offset(const ChartWindow& w, int64_t t);
// Height in points of a stretch of the given seconds (negative counts as zero), at least min_height.
double bar_height(int64_t seconds, float zoom, float min_height);

// The tick times whose lines lie within [top, bottom] (offsets from the chart's top edge), first and
// last included; absent when none does. Only these are drawn, so a window of years costs a screenful.
std::optional<std::pair<int64_t, int64_t>> visible_ticks(const ChartWindow& w, double top, double bottom);
// Whether a bar from offset y0 to y1 meets [top, bottom].
bool overlaps(double y0, double y1, double top, double bottom);

}  // namespace qm::timeline
