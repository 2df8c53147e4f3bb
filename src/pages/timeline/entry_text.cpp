#include "pages/timeline/entry_text.h"

#include "text/text.h"

namespace qm::timeline {
namespace {

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// Byte length of the text without its last code point.
std::size_t without_last_char(std::string_view utf8) {
    std::size_t n = utf8.size();
    if (n == 0) return 0;
    --n;
    while (n > 0 && is_continuation(utf8[n])) --n;
    return n;
}

}  // namespace

std::string first_chars(std::string_view utf8, std::size_t n) {
    std::size_t i = 0;
    std::size_t count = 0;
    while (i < utf8.size()) {
        if (!is_continuation(utf8[i])) {
            if (count == n) break;
            ++count;
        }
        ++i;
    }
    return std::string(utf8.substr(0, i));
}

std::string fit_with_ellipsis(std::string_view text, float max_width,
                              const std::function<float(std::string_view)>& width_of) {
    if (width_of(text) <= max_width) return std::string(text);
    std::string_view rest = text;
    while (!rest.empty()) {
        rest = rest.substr(0, without_last_char(rest));
        if (width_of(std::string(rest) + "...") <= max_width) break;
    }
    std::string out = std::string(rest);
    // Drop trailing white space only (the leading side must stay as typed).
    while (!out.empty()) {
        const std::size_t cut = without_last_char(out);
        if (!text::is_blank(std::string_view(out).substr(cut))) break;
        out.resize(cut);
    }
    return out + "...";
}

std::string block_label(const db::Chunk& block) {
    if (block.kind == "idle") return "Away";
    if (block.kind == "untracked") return "Not recorded";
    return block.app;
}

std::optional<std::string> block_project_text(const db::Chunk& block, const std::vector<db::Project>& projects) {
    if (!block.project_id) return std::nullopt;
    for (const db::Project& p : projects) {
        if (p.id != *block.project_id) continue;
        if (block.task_id) {
            for (const db::Task& t : p.tasks) {
                if (t.id == *block.task_id) return p.name + " \u00b7 " + t.name;
            }
        }
        return p.name;
    }
    return std::nullopt;
}

}  // namespace qm::timeline
