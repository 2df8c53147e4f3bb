#include "theme/fonts.h"

#include <imgui_internal.h>

#include <algorithm>
#include <bitset>
#include <cfloat>
#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "text/text.h"

namespace qm::theme {

namespace {

constexpr const char* kRegularFile = "DejaVuSans.ttf";
constexpr const char* kBoldFile = "DejaVuSans-Bold.ttf";
constexpr const char* kMonoFile = "DejaVuSansMono.ttf";
// Chinese and Japanese, which DejaVu lacks, merged behind every face; Droid lacks most of Hangul,
// which comes from Nanum Gothic.
constexpr const char* kFallbackFile = "DroidSansFallbackFull.ttf";
constexpr const char* kHangulFile = "NanumGothic.ttf";
// Hangul Jamo, Compatibility Jamo, Jamo Extended-A, Syllables and Jamo Extended-B.
constexpr ImWchar kHangul[][2] = {{0x1100, 0x11FF}, {0x3130, 0x318F}, {0xA960, 0xA97F}, {0xAC00, 0xD7FF}};

// Every text size the pages use; the first is the toolkit's default.
constexpr float kSizes[] = {13, 11, 11.5f, 12, 12.2f, 12.5f, 13.5f, 14, 14.5f, 15, 15.5f, 18, 20, 21, 22};
constexpr float kMonoSize = 12;

// What every font holds from the start: printable ASCII, the replacement character the toolkit
// draws for a character no font has, and the punctuation of the program's own texts (the middle
// dot and the ellipsis, which the toolkit also uses to cut text). Everything else is added when
// a text first asks for it.
constexpr ImWchar kFirstGlyphs[][2] = {{0x0020, 0x007E}, {0x00B7, 0x00B7}, {0x2026, 0x2026}, {0xFFFD, 0xFFFD}};

constexpr std::size_t kCodeUnits = 0x10000;  // the toolkit's characters are 16 bits wide

struct BakedFont {
    float size = 0;
    bool strong = false;
    bool mono = false;
    bool from_file = false;  // false: the toolkit's own font with its own fixed glyph list
    ImFont* font = nullptr;
    std::bitset<kCodeUnits> asked;  // every character a text has asked of this font
    std::vector<ImWchar> ranges;    // asked, as the toolkit's zero-ended list of ranges
    std::vector<ImWchar> hangul;    // the Hangul of asked, likewise
};

// Held by pointer so that the ranges each font's sources point to never move.
std::vector<std::unique_ptr<BakedFont>> baked;
bool glyphs_wanted = false;  // a character was asked for since the atlas was last built

// The toolkit reads a null end as "up to the terminating zero", so an empty view must not pass
// a null begin.
const char* begin_of(std::string_view text) { return text.empty() ? "" : text.data(); }
const char* end_of(std::string_view text) { return begin_of(text) + text.size(); }

// Mapped once and shared by every size; the atlas points into the mapping, which stays for the
// life of the process.
const platform::MappedFont* font_file(const char* file_name) {
    static std::list<std::pair<std::string, platform::MappedFont>> files;
    for (const auto& [name, mapped] : files) {
        if (name == file_name) return mapped.data != nullptr ? &mapped : nullptr;
    }
    files.emplace_back(file_name, platform::map_font_file(file_name));
    return files.back().second.data != nullptr ? &files.back().second : nullptr;
}

std::bitset<kCodeUnits> hangul_set() {
    std::bitset<kCodeUnits> set;
    for (const auto& [first, last] : kHangul) {
        for (std::size_t c = first; c <= last; ++c) set.set(c);
    }
    return set;
}

std::vector<ImWchar> ranges_of(const std::bitset<kCodeUnits>& asked) {
    std::vector<ImWchar> ranges;
    std::size_t c = 0;
    while (c < kCodeUnits) {
        if (!asked[c]) {
            ++c;
            continue;
        }
        const std::size_t first = c;
        while (c + 1 < kCodeUnits && asked[c + 1]) ++c;
        ranges.push_back(static_cast<ImWchar>(first));
        ranges.push_back(static_cast<ImWchar>(c));
        ++c;
    }
    ranges.push_back(0);
    return ranges;
}

// The toolkit copies the bytes of a font it does not own, once per size: several megabytes of the
// fallback fonts for every one. Handed over as owned it keeps the pointer; taken back at once, it
// never frees the shared bytes.
ImFont* add_shared(const platform::MappedFont& data, float size, ImFontConfig config, const ImWchar* ranges) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    config.FontDataOwnedByAtlas = true;
    ImFont* f = atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(data.data), static_cast<int>(data.size), size,
                                            &config, ranges);
    atlas->ConfigData.back().FontDataOwnedByAtlas = false;
    return f;
}

void set_ranges(BakedFont& b) {
    static const std::bitset<kCodeUnits> hangul = hangul_set();
    b.ranges = ranges_of(b.asked);
    b.hangul = ranges_of(b.asked & hangul);
}

ImFont* add_font(BakedFont& b, const char* file_name) {
    ImGuiIO& io = ImGui::GetIO();
    const platform::MappedFont* data = font_file(file_name);
    if (data == nullptr) {
        // Without the font package the toolkit's own font still draws every text.
        ImFontConfig config;
        config.SizePixels = b.size;
        return io.Fonts->AddFontDefault(&config);
    }
    b.from_file = true;
    for (const auto& [first, last] : kFirstGlyphs) {
        for (std::size_t c = first; c <= last; ++c) b.asked.set(c);
    }
    set_ranges(b);
    ImFontConfig config;
    config.OversampleH = 1;
    ImFont* f = add_shared(*data, b.size, config, b.ranges.data());
    // A merged font gives only the characters the fonts before it lack.
    const auto merge = [&](const char* fallback_file, const ImWchar* ranges) {
        const platform::MappedFont* fallback = font_file(fallback_file);
        if (fallback == nullptr) return;
        ImFontConfig merged;
        merged.MergeMode = true;
        merged.OversampleH = 1;
        add_shared(*fallback, b.size, merged, ranges);
    };
    merge(kHangulFile, b.hangul.data());
    merge(kFallbackFile, b.ranges.data());
    return f;
}

void bake(float size, bool strong, bool mono, const char* file_name) {
    auto b = std::make_unique<BakedFont>();
    b->size = size;
    b->strong = strong;
    b->mono = mono;
    b->font = add_font(*b, file_name);
    baked.push_back(std::move(b));
}

BakedFont* baked_of(const ImFont* f) {
    for (const auto& b : baked) {
        if (b->font == f) return b.get();
    }
    return nullptr;
}

// A control character is never drawn as itself (one-line texts show it as U+FFFD, and the toolkit
// lays out line feeds and tabs), so asking for its glyph would only rebuild the atlas for nothing.
bool is_control(unsigned int c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

void load_fonts() {
    baked.clear();
    glyphs_wanted = false;
    for (const float size : kSizes) bake(size, false, false, kRegularFile);
    for (const float size : kSizes) bake(size, true, false, kBoldFile);
    bake(kMonoSize, false, true, kMonoFile);
}

ImFont* font(float size, bool strong) {
    ImFont* best = nullptr;
    float best_distance = 0;
    for (const auto& f : baked) {
        if (f->mono || f->strong != strong || f->font == nullptr) continue;
        const float distance = std::fabs(f->size - size);
        if (best == nullptr || distance < best_distance) {
            best = f->font;
            best_distance = distance;
        }
    }
    return best;
}

ImFont* mono_font() {
    for (const auto& f : baked) {
        if (f->mono) return f->font;
    }
    return nullptr;
}

void note_glyphs(std::string_view text, ImFont* f) {
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return;  // printable ASCII is always there
    BakedFont* b = baked_of(f != nullptr ? f : ImGui::GetFont());
    if (b == nullptr || !b->from_file) return;
    const char* at = begin_of(text);
    const char* const end = end_of(text);
    while (at < end) {
        unsigned int c = 0;
        at += std::max(ImTextCharFromUtf8(&c, at, end), 1);
        if (c >= kCodeUnits) c = IM_UNICODE_CODEPOINT_INVALID;
        if (is_control(c) || b->asked[c]) continue;
        b->asked.set(c);
        glyphs_wanted = true;
    }
}

std::string one_line(std::string_view text, ImFont* f) {
    std::string shown = text::printable(text);
    note_glyphs(shown, f);
    return shown;
}

bool update_font_atlas() {
    if (!glyphs_wanted) return false;
    glyphs_wanted = false;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (const auto& b : baked) {
        if (b->from_file) set_ranges(*b);
    }
    const platform::MappedFont* hangul_file = font_file(kHangulFile);
    for (ImFontConfig& source : atlas->ConfigData) {
        const BakedFont* b = baked_of(source.DstFont);
        if (b == nullptr || !b->from_file) continue;
        const bool hangul = hangul_file != nullptr && source.FontData == hangul_file->data;
        source.GlyphRanges = hangul ? b->hangul.data() : b->ranges.data();
    }
    atlas->ClearTexData();
    atlas->Build();
    return true;
}

ImVec2 text_size(std::string_view text, float size, bool strong) {
    ImFont* f = font(size, strong);
    if (f == nullptr) f = ImGui::GetFont();
    const std::string shown = one_line(text, f);
    return f->CalcTextSizeA(size, FLT_MAX, 0.0f, begin_of(shown), end_of(shown));
}

void label(std::string_view text, float size, Rgba colour, bool strong) {
    ImFont* f = font(size, strong);
    const std::string shown = one_line(text, f);
    if (f != nullptr) ImGui::PushFont(f);
    ImGui::PushStyleColor(ImGuiCol_Text, to_imvec4(colour));
    ImGui::TextUnformatted(begin_of(shown), end_of(shown));
    ImGui::PopStyleColor();
    if (f != nullptr) ImGui::PopFont();
}

void paint_text(ImDrawList* draw, ImVec2 pos, std::string_view text, float size, Rgba colour, bool strong) {
    ImFont* f = font(size, strong);
    const std::string shown = one_line(text, f);
    draw->AddText(f, size, pos, to_imgui(colour), begin_of(shown), end_of(shown));
}

}  // namespace qm::theme
