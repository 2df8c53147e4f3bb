#include "main/shell/layout.h"

#include <algorithm>

#include <imgui_stdlib.h>

#include "main/shell/widgets.h"
#include "theme/fonts.h"
#include "theme/palette.h"
#include "text/text.h"

namespace qm {
namespace {

// Byte length of the first n code points, or of the whole text when it has fewer.
std::size_t prefix_bytes(std::string_view utf8, std::size_t n) {
    std::size_t i = 0;
    for (; i < utf8.size() && n > 0; --n) {
        ++i;
        while (i < utf8.size() && text::is_continuation(static_cast<unsigned char>(utf8[i]))) ++i;
    }
    return i;
}

// Byte length of the text without its last code point.
std::size_t without_last_char(std::string_view utf8) {
    std::size_t n = utf8.size();
    if (n == 0) return 0;
    --n;
    while (n > 0 && text::is_continuation(static_cast<unsigned char>(utf8[n]))) --n;
    return n;
}

}  // namespace

void vertical_space(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points); }

void page_header(const char* title, const char* subtitle) {
    const theme::Palette p = theme::palette();
    theme::label(title, 22.0f, p.text, true);
    vertical_space(2);
    theme::label(subtitle, 12.5f, p.text_faint);
    vertical_space(16);
}

WrapRow wrap_row() {
    WrapRow row;
    row.right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    return row;
}

WrapRow wrap_row(float right) {
    WrapRow row;
    row.right = right;
    return row;
}

void wrap_next(WrapRow& row, float width) {
    if (row.first) {
        row.first = false;
        return;
    }
    ImGui::SameLine();
    if (ImGui::GetCursorScreenPos().x + width > row.right) ImGui::NewLine();
}

void row_label(std::string_view text, float size, theme::Rgba colour, float height, bool strong) {
    const ImVec2 text_box = theme::text_size(text, size, strong);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(text_box.x, std::max(height, text_box.y)));
    const float top = at.y + (std::max(height, text_box.y) - text_box.y) * 0.5f;
    theme::paint_text(ImGui::GetWindowDrawList(), ImVec2(at.x, top), text, size, colour, strong);
}

std::string fit_with_ellipsis(std::string_view text, float max_width,
                              const std::function<float(std::string_view)>& width_of) {
    // A start grows no narrower as characters join it, so a bound past what can show is found by
    // doubling, and the longest start that fits by halving what lies below that bound.
    std::size_t bound = 16;
    while (true) {
        const std::size_t bytes = prefix_bytes(text, bound);
        if (bytes == text.size()) {
            if (width_of(text) <= max_width) return std::string(text);
            break;
        }
        if (width_of(text.substr(0, bytes)) > max_width) break;
        bound *= 2;
    }
    const auto fits = [&](std::size_t chars) {
        return width_of(std::string(text.substr(0, prefix_bytes(text, chars))) + "...") <= max_width;
    };
    // Every start of bound characters or more is too wide (or is the whole text, which is).
    std::size_t lo = 0;
    std::size_t hi = bound;
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    std::string out(text.substr(0, prefix_bytes(text, lo)));
    // Drop trailing white space only (the leading side must stay as typed).
    while (!out.empty()) {
        const std::size_t cut = without_last_char(out);
        if (!text::is_blank(std::string_view(out).substr(cut))) break;
        out.resize(cut);
    }
    return out + "...";
}

bool text_field(const char* id, const char* hint, std::string& text, float width) {
    ImGui::SetNextItemWidth(width);
    const bool edited = ImGui::InputTextWithHint(id, hint, &text);
    hover_outline();
    theme::note_glyphs(text);
    return edited;
}

}  // namespace qm
