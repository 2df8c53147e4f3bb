#include "pages/timeline/search_cache.h"

#include <utility>

namespace qm::timeline {
namespace {

void start_search(SearchState& state, db::Db& db, std::string query, int64_t stamp) {
    if (!state.texts) state.texts = std::make_shared<SearchTexts>();
    // The worker gets values only: it opens its own connection and never touches AppState.
    state.job.start([file = db::database_file(db), key = db.key, query = std::move(query), stamp,
                     texts = state.texts] {
        const auto began = std::chrono::steady_clock::now();
        SearchAnswer answer{query, stamp, {}, {}};
        if (auto reader = db::open_reader(file, key)) {
            const std::lock_guard lock(texts->mutex);
            answer.hits = db::search_entries(*reader, query, kSearchLimit, texts->memo, stamp);
        }
        answer.took = std::chrono::steady_clock::now() - began;
        return answer;
    });
}

}  // namespace

SearchView search_step(SearchState& state, db::Db& db, std::string_view query,
                       std::chrono::steady_clock::time_point now) {
    // Taken before any read: a change landing after it moves the stamp again.
    const int64_t stamp = db::change_stamp(db);
    if (state.wanted != query) {
        state.wanted = std::string(query);
        state.wanted_since = now;
    }
    JobPoll<SearchAnswer> poll = state.job.poll();
    if (poll.status == JobStatus::Answer) {
        state.shown = std::move(poll.answer);
        state.answered_at = now;
    }
    const bool same_text = state.shown && state.shown->query == query;
    const bool current = same_text && state.shown->stamp == stamp;
    if (state.job.empty() && !current) {
        const bool waits = same_text && now - state.answered_at < 4 * state.shown->took;
        if (!waits) start_search(state, db, std::string(query), stamp);
    }
    SearchView view;
    view.shown = state.shown ? &*state.shown : nullptr;
    view.searching = !same_text && now - state.wanted_since >= kSearchMoment;
    return view;
}

}  // namespace qm::timeline
