// A horizontal row whose items, of different text sizes, are centred on the row's middle.
#pragma once

#include <string_view>

#include "theme/palette.h"

namespace qm::timeline {

struct Row {
    float x = 0;       // cursor position of the row's start, in window terms
    float top = 0;
    float height = 0;
    bool first = true;
    float extra = 0;   // added to the spacing before the next item
};

Row row_begin(float height);
// Places the cursor for the next item of the given height: beside the last one, centred vertically.
void row_next(Row& row, float item_height);
// A label of the row.
void row_label(Row& row, std::string_view text, float size, theme::Rgba colour, bool strong = false);
// Extra horizontal space before the next item, on top of the usual spacing.
void row_space(Row& row, float width);
// Moves the layout below the row.
void row_end(const Row& row);

}  // namespace qm::timeline
