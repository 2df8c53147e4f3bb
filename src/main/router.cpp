#include "main/router.h"

#include <imgui.h>

#include <algorithm>

#include "pages/pages.h"
#include "theme/fonts.h"
#include "theme/palette.h"

namespace qm {

namespace {

struct PageText {
    const char* title;
    const char* subtitle;
};

constexpr PageText kPageText[kTabCount] = {
    {"", ""},
    {"Insights", "What your time actually did, which a timesheet never tells you."},
    {"Projects", "Teach Quillmere which app belongs to which project and it files the time itself."},
    {"Reports", "Any stretch of days, grouped the way you bill it, out as a file anything can read."},
    {"Client Brief", "Turn time you already filed into a clean update, without ever sending your captured activity."},
    {"Calendar", "Your meetings on the timeline, beside what you were actually doing."},
    {"Appearance", "Quillmere sits on your screen all day. Make it look like something you want there."},
    {"Settings", "How Quillmere runs, and what it is allowed to read."},
    {"Privacy", "You decide what is allowed to exist on disk."},
};

const PageText& page_text(Tab tab) {
    const auto i = static_cast<std::size_t>(tab);
    return kPageText[i < std::size(kPageText) ? i : 0];
}

constexpr float kCardMargin = 14.0f;

}  // namespace

const char* tab_title(Tab tab) { return page_text(tab).title; }
const char* tab_subtitle(Tab tab) { return page_text(tab).subtitle; }

void vertical_space(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points); }

void page_header(const char* title, const char* subtitle) {
    const theme::Palette p = theme::palette();
    theme::label(title, 22.0f, p.text, true);
    vertical_space(2);
    theme::label(subtitle, 12.5f, p.text_faint);
    vertical_space(16);
}

// The card's height is known only after its contents are laid out, so the contents go on the
// draw list's upper channel and the frame is painted beneath them at card_end.
void card_begin(const char* id) {
    ImGui::PushID(id);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::BeginGroup();
    // The group's first item fixes the card's full width and its top margin.
    ImGui::Dummy(ImVec2(width, kCardMargin - ImGui::GetStyle().ItemSpacing.y));
    ImGui::Indent(kCardMargin);
    ImGui::PushItemWidth(width - 2 * kCardMargin);
}

void card_end() {
    ImGui::PopItemWidth();
    ImGui::Dummy(ImVec2(0, kCardMargin - ImGui::GetStyle().ItemSpacing.y));
    ImGui::Unindent(kCardMargin);
    ImGui::EndGroup();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->ChannelsSetCurrent(0);
    const theme::Palette p = theme::palette();
    draw->AddRectFilled(min, max, theme::to_imgui(p.surface), 10.0f);
    draw->AddRect(min, max, theme::to_imgui(p.line), 10.0f, 0, 1.0f);
    draw->ChannelsMerge();
    ImGui::PopID();
}

std::vector<db::Chunk> chunks_with_ids(const std::vector<db::Chunk>& chunks, const std::vector<int64_t>& ids) {
    std::vector<db::Chunk> out;
    for (const db::Chunk& chunk : chunks) {
        if (std::find(ids.begin(), ids.end(), chunk.id) != ids.end()) out.push_back(chunk);
    }
    return out;
}

void show_page(AppState& app) {
    if (app.tab != Tab::Timeline) page_header(tab_title(app.tab), tab_subtitle(app.tab));
    switch (app.tab) {
        case Tab::Timeline: timeline_page(app); break;
        case Tab::Insights: insights_page(app); break;
        case Tab::Projects: projects_page(app); break;
        case Tab::Reports: reports_page(app); break;
        // These pages' bodies are not built yet; they show their header alone.
        case Tab::ClientBrief:
        case Tab::Calendar:
        case Tab::Appearance:
        case Tab::Settings:
        case Tab::Privacy: break;
    }
}

void central_panel_contents(AppState& app) { show_page(app); }

}  // namespace qm
