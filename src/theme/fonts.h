// The program's fonts: DejaVu Sans regular and bold, baked once at every size the pages use, and
// small helpers that lay out and paint text at a size, weight and colour.
#pragma once

#include <imgui.h>

#include <string_view>

#include "theme/palette.h"

namespace qm::theme {

// Adds every font to the current context's atlas. Call after ImGui::CreateContext and before the
// first frame; the first font added (regular, 13 points) is the toolkit's default.
void load_fonts();
// The baked font of exactly that size and weight, else the nearest baked size; null before
// load_fonts.
ImFont* font(float size, bool strong = false);
// DejaVu Sans Mono at 12 points (the one monospace text of the program).
ImFont* mono_font();

// Size of text laid out on one line, without wrapping, in the proportional font at size.
ImVec2 text_size(std::string_view text, float size, bool strong = false);
inline float text_width(std::string_view text, float size, bool strong = false) {
    return text_size(text, size, strong).x;
}
// The text as a label in the current layout (one line, no wrapping, text after "##" is shown).
void label(std::string_view text, float size, Rgba colour, bool strong = false);
// Paints text with its top-left corner at pos into the draw list, without taking layout space.
void paint_text(ImDrawList* draw, ImVec2 pos, std::string_view text, float size, Rgba colour,
                bool strong = false);

}  // namespace qm::theme
