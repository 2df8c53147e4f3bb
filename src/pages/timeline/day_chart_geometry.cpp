#include "pages/timeline/day_chart_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qm::timeline {
namespace {

// Rounding to whole ticks must not overflow for corrupt times near the ends of the 64-bit range.
int64_t floor_to_tick(int64_t t, int64_t tick) {
    int64_t rem = t % tick;
    if (rem < 0) rem += tick;
    int64_t down = 0;
    // No whole tick lies below the smallest time: take the first one above it.
    if (__builtin_sub_overflow(t, rem, &down)) return t + (tick - rem);
    return down;
}

int64_t ceil_to_tick(int64_t t, int64_t tick) {
    const int64_t down = floor_to_tick(t, tick);
    if (down == t) return t;
    if (down > std::numeric_limits<int64_t>::max() - tick) return down;
    return down + tick;
}

}  // namespace

std::optional<std::pair<int64_t, int64_t>> chart_extent(const std::vector<db::Chunk>& blocks,
                                                        const std::vector<db::Meeting>& meetings) {
    if (blocks.empty() && meetings.empty()) return std::nullopt;
    int64_t lowest = std::numeric_limits<int64_t>::max();
    int64_t highest = std::numeric_limits<int64_t>::min();
    for (const db::Chunk& c : blocks) {
        lowest = std::min(lowest, c.start_ts);
        highest = std::max(highest, c.end_ts);
    }
    for (const db::Meeting& m : meetings) {
        lowest = std::min(lowest, m.start_ts);
        highest = std::max(highest, m.end_ts);
    }
    return std::make_pair(lowest, highest);
}

int64_t tick_for_span(int64_t span) {
    if (span < 1201) return 300;
    if (span < 5401) return 600;
    if (span < 14401) return 1800;
    return 3600;
}

float fit_zoom(int64_t window_seconds, float available_height) {
    const double minutes = std::max(static_cast<double>(window_seconds) / 60.0, 0.5);
    const double room = std::max(static_cast<double>(available_height) - 30.0, 120.0);
    return static_cast<float>(std::min(30.0, std::max(2.0, room / minutes)));
}

ChartWindow chart_window(int64_t lowest, int64_t highest, bool fit, float zoom, float available_height,
                         bool has_meetings) {
    ChartWindow w;
    // A span wider than 64 bits can hold only comes from corrupt rows; it is simply the widest.
    int64_t span = 0;
    if (__builtin_sub_overflow(highest, lowest, &span)) span = std::numeric_limits<int64_t>::max();
    w.tick = tick_for_span(span);
    w.start = floor_to_tick(lowest, w.tick);
    w.end = ceil_to_tick(highest, w.tick);
    const double seconds = static_cast<double>(w.end) - static_cast<double>(w.start);
    w.zoom = fit ? fit_zoom(static_cast<int64_t>(std::clamp(seconds, -9.0e18, 9.0e18)), available_height) : zoom;
    const double height = seconds / 60.0 * static_cast<double>(w.zoom);
    // Past this a float no longer places whole points; only corrupt rows reach it.
    w.height = static_cast<float>(std::min(std::max(height, 200.0), 1.0e8));
    w.lane = has_meetings ? kChartLaneWidth : 0.0f;
    return w;
}

int64_t seconds_between(int64_t start, int64_t end) {
    int64_t d = 0;
    if (__builtin_sub_overflow(end, start, &d)) return end > start ? std::numeric_limits<int64_t>::max() : 0;
    return d > 0 ? d : 0;
}

double chart_offset(const ChartWindow& w, int64_t t) {
    const double minutes = (static_cast<double>(t) - static_cast<double>(w.start)) / 60.0;
    return static_cast<double>(kChartTopMargin) + minutes * static_cast<double>(w.zoom);
}

double bar_height(int64_t seconds, float zoom, float min_height) {
    const double s = seconds > 0 ? static_cast<double>(seconds) : 0.0;
    return std::max(s / 60.0 * static_cast<double>(zoom), static_cast<double>(min_height));
}

std::optional<std::pair<int64_t, int64_t>> visible_ticks(const ChartWindow& w, double top, double bottom) {
    if (w.zoom <= 0.0f || !(bottom >= top)) return std::nullopt;
    const double per_tick = static_cast<double>(w.tick) / 60.0 * static_cast<double>(w.zoom);
    const double count = (static_cast<double>(w.end) - static_cast<double>(w.start)) / static_cast<double>(w.tick);
    const double lo = std::ceil((top - kChartTopMargin) / per_tick);
    const double hi = std::floor((bottom - kChartTopMargin) / per_tick);
    const double first = std::max(lo, 0.0);
    const double last = std::min(hi, count);
    if (first > last) return std::nullopt;
    // Unsigned: for a corrupt window the product can pass the signed range, while the sum, which
    // lies between start and end, always fits.
    const auto at = [&](double index) {
        const uint64_t t = static_cast<uint64_t>(w.start) + static_cast<uint64_t>(index) * static_cast<uint64_t>(w.tick);
        return std::min(static_cast<int64_t>(t), w.end);
    };
    return std::make_pair(at(first), at(last));
}

bool overlaps(double y0, double y1, double top, double bottom) {
    return y1 >= top && y0 <= bottom;
}

}  // namespace qm::timeline
