#include "main/router.h"

#include <imgui.h>

#include "main/shell/layout.h"
#include "pages/brief/brief.h"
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

}  // namespace

const char* tab_title(Tab tab) { return page_text(tab).title; }
const char* tab_subtitle(Tab tab) { return page_text(tab).subtitle; }

void show_page(AppState& app) {
    // The brief's answer is taken only while its page is shown.
    if (app.tab == Tab::ClientBrief)
        pages::brief_answer_poll(app.brief.brief_job, app.brief.brief_draft, app.status_text);
    if (app.tab != Tab::Timeline) page_header(tab_title(app.tab), tab_subtitle(app.tab));
    switch (app.tab) {
        case Tab::Timeline: timeline_page(app); break;
        case Tab::Insights: insights_page(app); break;
        case Tab::Projects: projects_page(app); break;
        case Tab::Reports: reports_page(app); break;
        case Tab::ClientBrief: client_brief_page(app); break;
        case Tab::Calendar: calendar_page(app); break;
        case Tab::Appearance:
            // At the smallest window the own-colours card and the preview lie below the fold.
            if (ImGui::BeginChild("appearance-scroll", ImVec2(0.0f, 0.0f), false)) appearance_page(app);
            ImGui::EndChild();
            break;
        case Tab::Privacy:
            if (ImGui::BeginChild("privacy-scroll", ImVec2(0.0f, 0.0f), false)) privacy_page(app);
            ImGui::EndChild();
            break;
        case Tab::Settings:
            if (ImGui::BeginChild("settings-scroll", ImVec2(0, 0), false)) settings_page(app);
            ImGui::EndChild();
            break;
    }
}

void central_panel_contents(AppState& app) { show_page(app); }

}  // namespace qm
