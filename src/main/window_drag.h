// Moving and sizing the undecorated window by hand: the toolkit's window layer has no native drag
// or resize, so the window follows the pointer while a button is held on the title bar or an edge.
#pragma once

#include <cstdint>
#include <optional>

namespace qm {

// Resize directions in the order of the resize zones: four corners, then four edges.
enum class ResizeDir : uint8_t { NorthWest, NorthEast, SouthWest, SouthEast, North, South, West, East };

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect&) const = default;
};

// A drag in progress: the window's rectangle and the pointer's screen position when it began.
struct WindowDrag {
    std::optional<ResizeDir> resize;  // absent: the whole window moves
    WindowRect start;
    double pointer_x = 0;
    double pointer_y = 0;
};

// Where the window goes when the pointer has moved to (pointer_x, pointer_y) in screen terms.
// A resize moves only the edges of its direction and never makes the window smaller than the
// minimum; the opposite edges stay where they were.
WindowRect dragged_rect(const WindowDrag& drag, double pointer_x, double pointer_y, int min_width,
                        int min_height);

}  // namespace qm
