/*
 * Builds the prompt for a brief: the trimmed goal, or the default when it is blank, then one line
 * per filed total with project, optional task and formatted duration, in row order.
 */
#include "brief/brief_prompt.h"

#include "text/text.h"

namespace qm::brief {

std::string build_brief_prompt(std::string_view goal, const std::vector<db::FiledTotal>& rows) {
    std::string prompt = "Goal: ";
    std::string trimmed = text::trim(goal);
    prompt += trimmed.empty() ? kDefaultBriefGoal : trimmed;
    prompt += "\n\nApproved filed time only:\n";
    for (const auto& row : rows) {
        prompt += "- Project: ";
        prompt += row.project;
        // Rows without a task leave out the " | Task: " part entirely.
        if (!row.task.empty()) {
            prompt += " | Task: ";
            prompt += row.task;
        }
        prompt += " | Duration: ";
        prompt += db::format_duration(row.seconds);
        prompt += '\n';
    }
    return prompt;
}

}  // namespace qm::brief
