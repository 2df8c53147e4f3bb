// Layout pieces the pages share: the page header, exact vertical space, rows that wrap, labels
// centred in a row and single-line text fields of a given width.
#pragma once

#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>

#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm {

void page_header(const char* title, const char* subtitle);
// Exactly that much space below the previous item (the toolkit's own spacing already follows it).
void vertical_space(float points);


// A row that moves the next item to a new line when it would cross the right edge.
struct WrapRow {
    float right = 0;
    bool first = true;
};
WrapRow wrap_row();
// Same, with the right edge given (inside a card, whose inner margin the region does not show).
WrapRow wrap_row(float right);
// Places the cursor for an item of the given width.
void wrap_next(WrapRow& row, float width);

// A label of one line, vertically centred in a box of the given height.
void row_label(std::string_view text, float size, theme::Rgba colour, float height, bool strong = false);

// The text whole when width_of finds it within max_width, else its longest start that fits with
// "..." after it (trailing blanks dropped), or "..." alone. Only starts about as long as what can
// show are measured, so a stored text of any length costs a frame no more than a short one.
std::string fit_with_ellipsis(std::string_view text, float max_width,
                              const std::function<float(std::string_view)>& width_of);

// A single-line text field of the given width showing hint while empty; true when edited.
bool text_field(const char* id, const char* hint, std::string& text, float width);

}  // namespace qm

