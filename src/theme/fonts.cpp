#include "theme/fonts.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace qm::theme {

namespace {

constexpr const char* kRegularFile = "DejaVuSans.ttf";
constexpr const char* kBoldFile = "DejaVuSans-Bold.ttf";
constexpr const char* kMonoFile = "DejaVuSansMono.ttf";

// Every text size the pages use; the first is the toolkit's default.
constexpr float kSizes[] = {13, 11, 11.5f, 12, 12.2f, 12.5f, 13.5f, 14, 14.5f, 15, 15.5f, 18, 20, 21, 22};
constexpr float kMonoSize = 12;

// Latin with its extensions, Greek, Cyrillic, general punctuation (dashes, quotes, the
// ellipsis), currency signs and arrows: what window titles and names commonly hold.
constexpr ImWchar kGlyphRanges[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F,
    0x20A0, 0x20CF, 0x2190, 0x21FF, 0x2212, 0x2212, 0,
};

struct BakedFont {
    float size = 0;
    bool strong = false;
    ImFont* font = nullptr;
};

std::vector<BakedFont> baked;

// The toolkit reads a null end as "up to the terminating zero", so an empty view must not pass
// a null begin.
const char* begin_of(std::string_view text) { return text.empty() ? "" : text.data(); }
const char* end_of(std::string_view text) { return begin_of(text) + text.size(); }
ImFont* mono = nullptr;

// The atlas keeps pointing into these bytes, so they live as long as the process.
const platform::Bytes* font_file(const char* file_name) {
    static std::vector<std::pair<std::string, platform::Bytes>> files;
    for (const auto& [name, bytes] : files) {
        if (name == file_name) return &bytes;
    }
    auto bytes = platform::read_file(platform::font_file_path(file_name));
    if (!bytes || bytes->empty()) return nullptr;
    files.emplace_back(file_name, std::move(*bytes));
    return &files.back().second;
}

ImFont* add_font(const char* file_name, float size) {
    ImGuiIO& io = ImGui::GetIO();
    const platform::Bytes* data = font_file(file_name);
    if (data == nullptr) {
        // Without the font package the toolkit's own font still draws every text.
        ImFontConfig config;
        config.SizePixels = size;
        return io.Fonts->AddFontDefault(&config);
    }
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 1;
    return io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(data->data()),
                                          static_cast<int>(data->size()), size, &config, kGlyphRanges);
}

}  // namespace

void load_fonts() {
    baked.clear();
    for (const float size : kSizes) {
        baked.push_back({size, false, add_font(kRegularFile, size)});
    }
    for (const float size : kSizes) {
        baked.push_back({size, true, add_font(kBoldFile, size)});
    }
    mono = add_font(kMonoFile, kMonoSize);
}

ImFont* font(float size, bool strong) {
    ImFont* best = nullptr;
    float best_distance = 0;
    for (const BakedFont& f : baked) {
        if (f.strong != strong || f.font == nullptr) continue;
        const float distance = std::fabs(f.size - size);
        if (best == nullptr || distance < best_distance) {
            best = f.font;
            best_distance = distance;
        }
    }
    return best;
}

ImFont* mono_font() { return mono; }

ImVec2 text_size(std::string_view text, float size, bool strong) {
    ImFont* f = font(size, strong);
    if (f == nullptr) f = ImGui::GetFont();
    return f->CalcTextSizeA(size, FLT_MAX, 0.0f, begin_of(text), end_of(text));
}

void label(std::string_view text, float size, Rgba colour, bool strong) {
    ImFont* f = font(size, strong);
    if (f != nullptr) ImGui::PushFont(f);
    ImGui::PushStyleColor(ImGuiCol_Text, to_imvec4(colour));
    ImGui::TextUnformatted(begin_of(text), end_of(text));
    ImGui::PopStyleColor();
    if (f != nullptr) ImGui::PopFont();
}

void paint_text(ImDrawList* draw, ImVec2 pos, std::string_view text, float size, Rgba colour, bool strong) {
    draw->AddText(font(size, strong), size, pos, to_imgui(colour), begin_of(text), end_of(text));
}

}  // namespace qm::theme
