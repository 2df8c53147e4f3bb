#include "capture/recorder_loop.h"

#include <algorithm>

#include "db/entries.h"
#include "db/settings.h"

namespace qm::capture {
namespace {

// Below this, a missed second or two of sampling still counts as the same stretch.
constexpr int64_t kMinGapSeconds = 60;

void read_settings(LoopState& state, db::Db& db) {
    state.idle_limit = db::idle_seconds(db);
    state.strict = db::allowlist_mode_enabled(db);
    const bool was_paused = state.paused;
    state.paused = db::recording_paused(db);
    if (state.paused && !was_paused) state.open.reset();
}

Sample build_sample(db::Db& db, const LoopState& state, platform::WindowSample window) {
    const auto level = db::app_level(db, window.exe);
    if ((level && *level == db::AppLevel::Never) || (!level && state.strict)) return {{}, {}, {}, "untracked"};
    if (level && *level == db::AppLevel::AppOnly) return {std::move(window.exe), std::move(window.app), {}, "activity"};
    return {std::move(window.exe), std::move(window.app), std::move(window.title), "activity"};
}

// After a long gap (a suspended computer) or a clock that went back, the open entry must not be
// stretched over time nobody saw.
bool extendable(const LoopState& state, int64_t now) {
    const int64_t last_end = state.open->last_end;
    return now >= last_end && now - last_end <= std::max(state.idle_limit, kMinGapSeconds);
}

// Away time grows no faster than the clock: an answer of a seconds at uptime u means at most
// a + (t - u) + 1 at uptime t, both being whole seconds cut down. Until that could reach the limit
// the answer cannot change what is recorded, and asking would wake the display server every
// second for nothing.
bool user_away(LoopState& state, const RecorderIo& io) {
    const int64_t t = io.uptime();
    if (state.away_known && t >= state.away_asked_at &&
        state.away + (t - state.away_asked_at) + 1 < state.idle_limit) {
        return false;
    }
    state.away = io.away();
    state.away_asked_at = t;
    state.away_known = true;
    return state.away >= state.idle_limit;
}

enum class Write : uint8_t { None, Landed, Failed };

Write record(LoopState& state, db::Db& db, Sample sample, int64_t now) {
    if (state.open && same_sample(sample, *state.open) && extendable(state, now)) {
        if (now == state.open->last_end) return Write::None;  // already covered
        // No row changed: the entry was deleted, split or erased meanwhile, so start afresh.
        if (db::extend_chunk(db, state.open->id, now, state.open->last_end)) {
            state.open->last_end = now;
            return Write::Landed;
        }
    }
    state.open.reset();
    const auto id = db::insert_captured_chunk(db, now - 1, now, sample.exe, sample.app, sample.title, sample.kind);
    if (!id) return Write::Failed;
    state.open = OpenChunk{std::move(sample.exe), std::move(sample.title), std::move(sample.kind), *id, now};
    return Write::Landed;
}

// A store that refuses every write (read-only, full, damaged) would otherwise leave the user
// believing time is recorded. Said once per run of failures; a write that lands ends the run.
void note_write(LoopState& state, db::Db& db, const RecorderIo& io, Write write) {
    if (write == Write::Landed) {
        state.failed_writes = 0;
        state.failures_told = false;
        return;
    }
    if (write != Write::Failed) return;
    if (++state.failed_writes < kFailedWritesToTell || state.failures_told) return;
    state.failures_told = true;
    if (io.tell) io.tell("Recording is not saved: the store refuses every write (" + db::last_error_text(db) + ")");
}

}  // namespace

bool same_sample(const Sample& sample, const OpenChunk& open) {
    return sample.exe == open.exe && sample.title == open.title && sample.kind == open.kind;
}

LoopState initial_loop_state(db::Db& db) {
    LoopState state;
    state.idle_limit = db::idle_seconds(db);
    state.strict = db::allowlist_mode_enabled(db);
    state.paused = db::recording_paused(db);
    return state;
}

void recorder_pass(LoopState& state, db::Db& db, WakeReceiver& wake, const RecorderIo& io) {
    if (wake_poll(wake) || state.counter == 0) {
        read_settings(state, db);
        state.counter = 0;
    }
    state.counter = state.counter == 2 ? 0 : state.counter + 1;
    if (state.paused) {
        io.sleep();
        return;
    }
    const int64_t now = io.now();
    if (user_away(state, io)) {
        note_write(state, db, io, record(state, db, {{}, {}, {}, "idle"}, now));
    } else if (auto window = io.sample()) {
        note_write(state, db, io, record(state, db, build_sample(db, state, std::move(*window)), now));
    } else {
        // No window may mean no display: the away time given meanwhile (0, as the platform cannot
        // tell) must not stand for long once a display answers again.
        state.away_known = false;
    }
    io.sleep();
}

}  // namespace qm::capture
