/*
 * Draws the Settings page as a fixed column of cards with equal gaps between them: recording,
 * calendar, updates and this computer. Each control reads its current value every frame, from the
 * store, from update::autostart_enabled or from the app state. Changes go through the settings
 * actions, and what the user should read is written into the shared status text. The idle field
 * keeps its latest typed text in the settings state between frames, so the edit can be stored on
 * whichever frame its end is noticed.
 */
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <string>
#include <string_view>

#include "db/db.h"
#include "db/settings.h"
#include "main/shell/app_state.h"
#include "main/shell/card.h"
#include "main/shell/layout.h"
#include "main/shell/widgets.h"
#include "pages/calendar/calendar_draw.h"
#include "pages/pages.h"
#include "pages/settings/settings_actions.h"
#include "theme/fonts.h"
#include "theme/palette.h"
#include "update/autostart.h"
#include "update/check.h"
#include "update/version.h"

namespace qm {
namespace {

constexpr float kCardGap = 12.0f;

void card_title(const char* title) { theme::label(title, 14.5f, theme::palette().text, true); }

// The field shows what is typed while it has the keyboard and stores it once the edit ends: with
// Enter, Tab, Escape (which gives back the text it started with) or focus moving elsewhere.
void idle_threshold_row(std::optional<std::string>& typed, db::Db& db, const capture::WakeSender& recorder_wake) {
    const theme::Palette p = theme::palette();
    const float height = ImGui::GetFrameHeight();
    row_label("Count me away after", 12.5f, p.text_muted, height);
    ImGui::SameLine();
    // A control drawn earlier in this frame took the focus: the field is no longer there to say so.
    if (typed && ImGui::GetActiveID() != ImGui::GetID("##idle-secs")) {
        // Stored before the field is drawn, so the value read just below already holds it.
        pages::store_idle_text(db, recorder_wake, *typed);
        typed.reset();
    }
    // Read from the store every frame; while the field has the keyboard, the toolkit keeps editing
    // its own copy instead.
    std::string idle_text = std::to_string(db::idle_seconds(db));
    ImGui::SetNextItemWidth(60.0f);
    ImGui::InputText("##idle-secs", &idle_text);
    hover_outline();
    if (ImGui::IsItemActive()) {
        // Refreshed on each frame of the edit, so the last text is at hand however the edit ends.
        typed = idle_text;
        // Tab ends the edit also where the field is the only one to land on, which the toolkit
        // would leave holding the typed text.
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab))) {
            pages::store_idle_text(db, recorder_wake, *typed);
            typed.reset();
            // Dropping the active id ends the edit, so on the next frame the field shows the
            // stored value.
            ImGui::ClearActiveID();
        }
    } else if (typed) {
        // The edit ended this frame through Enter, Escape or a click elsewhere, and the field's
        // final text is stored.
        pages::store_idle_text(db, recorder_wake, idle_text);
        typed.reset();
    }
    ImGui::SameLine();
    row_label("seconds idle", 12.5f, p.text_muted, height);
}

void recording_card(db::Db& db, const capture::WakeSender& recorder_wake, std::string& status_text,
                    SettingsState& state) {
    const theme::Palette p = theme::palette();
    card_begin("recording");
    card_title("Recording");
    vertical_space(8.0f);
    // Taken afresh from update::autostart_enabled each frame rather than held in page state, so
    // the tick follows the result of the last change.
    bool ticked = update::autostart_enabled();
    if (check_box("Start with my computer, already recording", &ticked))
        status_text = pages::change_autostart(ticked);
    pages::wrapped_label("It comes up in the taskbar, out of your way, already recording. Open it when you want to "
                         "see your day. Pause still stops it, whether the window is open or not.",
                         12.0f, p.text_faint, ImGui::CalcItemWidth());
    vertical_space(10.0f);
    idle_threshold_row(state.idle_typed, db, recorder_wake);
    card_end();
}

void updates_card(std::string& status_text, JobSlot<update::UpdateCheckResult>& update_job,
                  const std::optional<update::Release>& update_offer, bool& close_requested) {
    const theme::Palette p = theme::palette();
    card_begin("updates");
    card_title("Updates");
    vertical_space(6.0f);
    pages::wrapped_label("Updates replace only Quillmere's program files. Your encrypted day and settings stay in "
                         "your separate private data folder.",
                         12.0f, p.text_muted, ImGui::CalcItemWidth());
    vertical_space(10.0f);
    // A non-empty job slot counts as a running check.
    switch (pages::updates_line(!update_job.empty(), update_offer)) {
        case pages::UpdatesLine::Checking:
            theme::label("Checking for an update\u2026", 12.0f, p.text_faint);
            break;
        case pages::UpdatesLine::Install:
            // The offer is present here, because updates_line gives Install only for a present
            // offer.
            if (app_button("Download and install " + update_offer->version).clicked) {
                // Blocks this frame for the download, as the user asked to install now.
                const pages::InstallOutcome outcome = pages::install_offered(*update_offer);
                status_text = outcome.sentence;
                // Or-ed, so a close already requested earlier this frame is kept.
                close_requested = close_requested || outcome.close_window;
            }
            break;
        case pages::UpdatesLine::Check:
            // While the slot holds the started job, the next frames show the Checking line instead
            // of this button.
            if (app_button("Check for updates").clicked) update::start_update_check(update_job);
            break;
    }
    vertical_space(4.0f);
    theme::label("Installed version " + std::string(update::APP_VERSION), 11.5f, p.text_faint);
    card_end();
}

void this_computer_card() {
    const theme::Palette p = theme::palette();
    card_begin("this-computer");
    card_title("This computer");
    vertical_space(6.0f);
    pages::wrapped_label("Captured activity stays here, encrypted. Client Brief can send only the previewed filed "
                         "summary when you ask it to.",
                         12.0f, p.text_muted, ImGui::CalcItemWidth());
    vertical_space(6.0f);
    pages::wrapped_label(db::data_folder(), 11.5f, p.text_faint, ImGui::CalcItemWidth());
    vertical_space(6.0f);
    theme::label("Quillmere " + std::string(update::APP_VERSION), 11.5f, p.text_faint);
    card_end();
}

}  // namespace

// The calendar card's frame is opened and closed here, while its content comes from the calendar
// page.
void settings_page(AppState& app) {
    recording_card(app.db, app.recorder_wake, app.status_text, app.settings);
    vertical_space(kCardGap);
    card_begin("calendar");
    pages::calendar_settings_card(app);
    card_end();
    vertical_space(kCardGap);
    updates_card(app.status_text, app.update_job, app.update_offer, app.close_requested);
    vertical_space(kCardGap);
    this_computer_card();
    vertical_space(kCardGap);
}

}  // namespace qm
