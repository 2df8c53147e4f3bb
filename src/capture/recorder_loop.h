// One pass of the recording loop, over state the recorder owns and a few replaceable queries.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "capture/wake.h"
#include "db/db.h"
#include "platform/platform.h"

namespace qm::capture {

// What one pass saw: the window's program path, application name, title, and the entry kind.
struct Sample {
    std::string exe;
    std::string app;
    std::string title;
    std::string kind;
};

// The entry the recorder may extend.
struct OpenChunk {
    std::string exe;
    std::string title;
    std::string kind;
    int64_t id = 0;
    int64_t last_end = 0;  // the end this recorder last wrote
};

struct LoopState {
    int64_t idle_limit = 300;
    bool strict = false;
    bool paused = false;
    std::optional<OpenChunk> open;
    int counter = 0;  // 0, 1, 2, 0, ...: settings are re-read on 0
    int failed_writes = 0;      // passes in a row whose write did not land
    bool failures_told = false;  // this run of failures has been told
    // The last away time the platform gave, and the uptime it was asked at.
    bool away_known = false;
    int64_t away = 0;
    int64_t away_asked_at = 0;
};

// Passes in a row whose write fails before the recorder says that it records nothing.
inline constexpr int kFailedWritesToTell = 3;

// The platform queries of a pass; tests script them.
struct RecorderIo {
    std::function<int64_t()> now;
    std::function<int64_t()> uptime;  // whole seconds on a clock that never goes back
    std::function<int64_t()> away;
    std::function<std::optional<platform::WindowSample>()> sample;
    std::function<void()> sleep;  // one second
    // Says something the user must know (one sentence); may be empty.
    std::function<void(const std::string&)> tell;
};

// Equal program paths, titles and kinds; the application name is not compared.
bool same_sample(const Sample& sample, const OpenChunk& open);
// The state the loop starts from: fresh settings, no open entry.
LoopState initial_loop_state(db::Db& db);
// One pass, ending with one sleep.
void recorder_pass(LoopState& state, db::Db& db, WakeReceiver& wake, const RecorderIo& io);

}  // namespace qm::capture
