// The program's fonts: DejaVu Sans regular and bold at every size the pages use, with a fallback
// font merged in for the scripts DejaVu lacks, and small helpers that lay out and paint text at a
// size, weight and colour. A font holds only the characters texts have asked of it: a text drawn
// through these helpers asks for its characters, and the next atlas build adds them.
#pragma once

#include <imgui.h>

#include <string>
#include <string_view>

#include "theme/palette.h"

namespace qm::theme {

// Adds every font to the current context's atlas. Call after ImGui::CreateContext and before the
// first frame; the first font added (regular, 13 points) is the toolkit's default.
void load_fonts();
// Asks font (the current font when null) for every character of text it has not been asked for,
// for texts the toolkit draws itself: fields, wrapped and multi-line texts.
void note_glyphs(std::string_view text, ImFont* font = nullptr);
// Recorded or imported text as a one-line label of font shows it: controls as U+FFFD, so a line
// feed cannot spill onto the next row (see text::printable). Its characters are asked of font.
std::string one_line(std::string_view text, ImFont* font = nullptr);
// Rebuilds the atlas when a text has asked for characters since the last build, and says whether
// it did; the caller then uploads the new texture. Call between frames, never inside one.
bool update_font_atlas();
// The baked font of exactly that size and weight, else the nearest baked size; null before
// load_fonts.
ImFont* font(float size, bool strong = false);
// DejaVu Sans Mono at 12 points (the one monospace text of the program).
ImFont* mono_font();

// Size of text laid out on one line, without wrapping, in the proportional font at size. This and
// the two below show text as one_line does.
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
