/*
 * Holds the Client Brief page's logic without drawing: the button's label and its enabled rule,
 * the background request kept in a JobSlot, and the stored API key. generate_clicked trims and
 * checks the key, stores it encrypted when Remember is on, then starts a worker. Each frame,
 * brief_answer_poll takes the worker's result into either the draft or the status line.
 */
#include "pages/brief/brief.h"

#include <imgui.h>

#include <utility>

#include "db/settings.h"
#include "text/text.h"

namespace qm::pages {

std::string brief_count_line(std::size_t rows, Period period) {
    // One row gives "1 filed line in …"; three rows give "3 filed lines in …".
    return std::to_string(rows) + " filed line" + (rows == 1 ? "" : "s") + " in " + period_label(period) + ".";
}

const char* generate_label(bool writing) { return writing ? "Writing your brief\u2026" : "Generate Client Brief"; }

// Enabled only while no request runs and at least one row exists.
bool generate_enabled(bool writing, std::size_t rows) { return !writing && rows > 0; }

void brief_answer_poll(JobSlot<brief::BriefResult>& brief_job, std::string& brief_draft, std::string& status_text) {
    JobPoll<brief::BriefResult> polled = brief_job.poll();
    switch (polled.status) {
        case JobStatus::Empty:
        case JobStatus::Pending: return;
        case JobStatus::Answer:
            // A draft replaces the draft text. Any other answer is a message shown in the status
            // line, and the existing draft is kept.
            if (polled.answer->is_draft) {
                brief_draft = std::move(polled.answer->text);
                status_text = "Your client brief is ready to review.";
            } else {
                status_text = std::move(polled.answer->text);
            }
            return;
        case JobStatus::Disconnected: status_text = "The Client Brief request stopped before it finished."; return;
    }
}

void start_brief(JobSlot<brief::BriefResult>& brief_job, std::string key, std::string prompt,
                 brief::BriefEndpoint endpoint) {
    // The lambda takes its own moved copies of key, prompt and endpoint, so the worker does not
    // depend on the caller's strings.
    brief_job.start_worker([key = std::move(key), prompt = std::move(prompt), endpoint = std::move(endpoint)](
                               const std::function<void(brief::BriefResult)>& send) {
        brief::brief_worker(send, key, prompt, endpoint);
    });
}

void generate_clicked(db::Db& db, BriefState& brief, const std::string& prompt, std::string& status_text,
                      const brief::BriefEndpoint& endpoint) {
    std::string key = text::trim(brief.brief_key);
    // A key that is empty after trimming starts nothing and stores nothing.
    if (key.empty()) {
        status_text = "Add your own OpenAI API key before generating a Client Brief.";
        return;
    }
    // The key is stored before the request starts.
    if (brief.remember_brief_key) db::set_encrypted_setting(db, kBriefKeySetting, key);
    start_brief(brief.brief_job, std::move(key), prompt, endpoint);
    status_text = "Writing a brief from the preview you approved.";
}

void remember_changed(db::Db& db, bool now_on) {
    // Turning Remember on stores nothing here; the key is stored at the next press of Generate.
    if (!now_on) db::delete_setting(db, kBriefKeySetting);
}

void forget_saved_key(db::Db& db, BriefState& brief, std::string& status_text) {
    db::delete_setting(db, kBriefKeySetting);
    brief.brief_key.clear();
    brief.remember_brief_key = false;
    status_text = "The saved API key was removed from this computer.";
}

void copy_draft(const std::string& brief_draft, std::string& status_text) {
    ImGui::SetClipboardText(brief_draft.c_str());
    status_text = "Draft copied.";
}

}  // namespace qm::pages
