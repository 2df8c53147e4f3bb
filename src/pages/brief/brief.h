// What the Client Brief page says and what its buttons do, without a window.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "brief/brief_request.h"
#include "db/db.h"
#include "db/totals.h"
#include "main/shell/brief_state.h"
#include "main/shell/days.h"
#include "main/shell/job_slot.h"

namespace qm::pages {

// The periods the page offers; Custom is chosen on the Reports page only.
inline constexpr std::array<Period, 5> kBriefPeriods{Period::Today, Period::Yesterday, Period::Last7Days,
                                                     Period::Last30Days, Period::ThisMonth};

inline constexpr const char* kBriefKeySetting = "brief_openai_key";

// "3 filed lines in Last 7 days." ("line" after exactly one).
std::string brief_count_line(std::size_t rows, Period period);
const char* generate_label(bool writing);
bool generate_enabled(bool writing, std::size_t rows);

// Takes at most one answer of the running request, without waiting.
void brief_answer_poll(JobSlot<brief::BriefResult>& brief_job, std::string& brief_draft, std::string& status_text);

// A new worker for this key and prompt; any request already in the slot is dropped.
void start_brief(JobSlot<brief::BriefResult>& brief_job, std::string key, std::string prompt,
                 brief::BriefEndpoint endpoint);

// A press of "Generate Client Brief" with this frame's prompt.
void generate_clicked(db::Db& db, BriefState& brief, const std::string& prompt, std::string& status_text,
                      const brief::BriefEndpoint& endpoint);
// "Remember" was just changed to now_on: turning it off deletes the stored key.
void remember_changed(db::Db& db, bool now_on);
void forget_saved_key(db::Db& db, BriefState& brief, std::string& status_text);
// The whole draft (as edited) to the clipboard through the toolkit.
void copy_draft(const std::string& brief_draft, std::string& status_text);

}  // namespace qm::pages
