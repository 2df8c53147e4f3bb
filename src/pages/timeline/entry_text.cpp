/*
 * Builds the Timeline's display text for a block: a label from its kind or app name, and its filed
 * project, with the task added when that project lists it.
 */
#include "pages/timeline/entry_text.h"


namespace qm::timeline {

std::string block_label(const db::Chunk& block) {
    if (block.kind == "idle") return "Away";
    if (block.kind == "untracked") return "Not recorded";
    return block.app;
}

std::optional<std::string> block_project_text(const db::Chunk& block, const std::vector<db::Project>& projects) {
    if (!block.project_id) return std::nullopt;
    for (const db::Project& p : projects) {
        // The first project with a matching id decides the result.
        if (p.id != *block.project_id) continue;
        if (block.task_id) {
            for (const db::Task& t : p.tasks) {
                if (t.id == *block.task_id) return p.name + " \u00b7 " + t.name;
            }
        }
        // A task id the project does not list falls back to the project name alone.
        return p.name;
    }
    return std::nullopt;
}

}  // namespace qm::timeline
