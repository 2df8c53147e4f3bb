/*
 * Works out the rectangle the window takes during a hand-made move or resize. The caller passes in
 * the rectangle and pointer from when the drag began, and the pointer's current screen position.
 */
#include "main/window_drag.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// A corner passes two of these tests and an edge passes one.
bool moves_left(ResizeDir d) { return d == ResizeDir::NorthWest || d == ResizeDir::SouthWest || d == ResizeDir::West; }
bool moves_right(ResizeDir d) { return d == ResizeDir::NorthEast || d == ResizeDir::SouthEast || d == ResizeDir::East; }
bool moves_top(ResizeDir d) { return d == ResizeDir::NorthWest || d == ResizeDir::NorthEast || d == ResizeDir::North; }
bool moves_bottom(ResizeDir d) { return d == ResizeDir::SouthWest || d == ResizeDir::SouthEast || d == ResizeDir::South; }

}  // namespace

WindowRect dragged_rect(const WindowDrag& drag, double pointer_x, double pointer_y, int min_width,
                        int min_height) {
    // The offset is always measured from the press, not from the last frame, so rounding errors do
    // not build up.
    const int dx = static_cast<int>(std::lround(pointer_x - drag.pointer_x));
    const int dy = static_cast<int>(std::lround(pointer_y - drag.pointer_y));
    WindowRect r = drag.start;
    if (!drag.resize) {
        r.x += dx;
        r.y += dy;
        return r;
    }
    const ResizeDir dir = *drag.resize;
    const int right = r.x + r.width;
    const int bottom = r.y + r.height;
    if (moves_left(dir)) {
        r.width = std::max(drag.start.width - dx, min_width);
        // The x position is rebuilt from the fixed right edge, so clamping keeps that edge still.
        // For example, x 100, width 1000, dx +50 and a minimum of 980 give width 980 and x 120.
        r.x = right - r.width;
    } else if (moves_right(dir)) {
        r.width = std::max(drag.start.width + dx, min_width);
    }
    if (moves_top(dir)) {
        r.height = std::max(drag.start.height - dy, min_height);
        r.y = bottom - r.height;
    } else if (moves_bottom(dir)) {
        r.height = std::max(drag.start.height + dy, min_height);
    }
    return r;
}

}  // namespace qm
