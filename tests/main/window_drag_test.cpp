/*
 * Checks dragged_rect, which turns a drag's starting rectangle and pointer, plus the pointer's new
 * place, into a new window rectangle. With no resize direction it shifts the whole rectangle. With
 * one it moves only that direction's edges, keeps the minimum width and height, and leaves the
 * opposite edge where it was.
 */
#include <gtest/gtest.h>

#include "main/window_drag.h"

namespace qm {
namespace {

constexpr int kMinW = 980;
constexpr int kMinH = 640;

// Every test measures its pointer from here: the window starts at (100, 50), 1240 by 860, and is
// pressed at (500, 300).
WindowDrag drag_from(std::optional<ResizeDir> dir) {
    WindowDrag d;
    d.resize = dir;
    d.start = WindowRect{100, 50, 1240, 860};
    d.pointer_x = 500;
    d.pointer_y = 300;
    return d;
}

TEST(WindowDrag, MovingKeepsTheSize) {
    const WindowDrag d = drag_from(std::nullopt);
    EXPECT_EQ(dragged_rect(d, 530, 280, kMinW, kMinH), (WindowRect{130, 30, 1240, 860}));
    EXPECT_EQ(dragged_rect(d, 500, 300, kMinW, kMinH), d.start);
    // A move is not clamped to the screen, so the rectangle may start at negative coordinates.
    EXPECT_EQ(dragged_rect(d, 0, 0, kMinW, kMinH), (WindowRect{-400, -250, 1240, 860}));
}

TEST(WindowDrag, EachDirectionMovesOnlyItsEdges) {
    struct Case {
        ResizeDir dir;
        WindowRect expected;  // pointer moved by (+40, +30)
    };
    const Case cases[] = {
        {ResizeDir::NorthWest, {140, 80, 1200, 830}}, {ResizeDir::NorthEast, {100, 80, 1280, 830}},
        {ResizeDir::SouthWest, {140, 50, 1200, 890}}, {ResizeDir::SouthEast, {100, 50, 1280, 890}},
        {ResizeDir::North, {100, 80, 1240, 830}},     {ResizeDir::South, {100, 50, 1240, 890}},
        {ResizeDir::West, {140, 50, 1200, 860}},      {ResizeDir::East, {100, 50, 1280, 860}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dragged_rect(drag_from(c.dir), 540, 330, kMinW, kMinH), c.expected)
            << "direction " << static_cast<int>(c.dir);
    }
}

TEST(WindowDrag, MinimumSizeHoldsAndTheOppositeEdgeStays) {
    // Far past the minimum in every direction.
    const WindowRect se = dragged_rect(drag_from(ResizeDir::SouthEast), -2000, -2000, kMinW, kMinH);
    EXPECT_EQ(se, (WindowRect{100, 50, kMinW, kMinH}));
    const WindowRect nw = dragged_rect(drag_from(ResizeDir::NorthWest), 4000, 4000, kMinW, kMinH);
    // The left and top edges stop where the minimum size fits against the fixed far edges: 100 +
    // 1240 - 980 = 360 and 50 + 860 - 640 = 270.
    EXPECT_EQ(nw, (WindowRect{100 + 1240 - kMinW, 50 + 860 - kMinH, kMinW, kMinH}));
    EXPECT_EQ(nw.x + nw.width, 1340);
    EXPECT_EQ(nw.y + nw.height, 910);
    const WindowRect w = dragged_rect(drag_from(ResizeDir::West), 4000, 300, kMinW, kMinH);
    EXPECT_EQ(w.x + w.width, 1340);
    EXPECT_EQ(w.width, kMinW);
}

}  // namespace
}  // namespace qm
