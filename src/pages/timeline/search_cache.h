// The search box's text searched as a background job: at most one job at a time, a newer text
// asked for when the running job answers, the store's changes searched again while hits are shown.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.h"
#include "db/entries.h"
#include "main/shell/timeline_state.h"

namespace qm::timeline {

inline constexpr std::size_t kSearchLimit = 200;
// How long a search may run before the page says it is searching.
inline constexpr std::chrono::milliseconds kSearchMoment{250};

struct SearchView {
    const SearchAnswer* shown = nullptr;  // the last answer, perhaps of an earlier text
    bool searching = false;               // a job for another text has run longer than a moment
};

// Takes the job's answer when there is one, starts a job when the text or the store changed, and
// never waits. A job that only follows a change of the store waits until four times the last
// job's length has passed since it answered, so a search left on screen while the recorder writes
// costs a fraction of a core.
SearchView search_step(SearchState& state, db::Db& db, std::string_view query,
                       std::chrono::steady_clock::time_point now);

}  // namespace qm::timeline
