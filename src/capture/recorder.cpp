#include "capture/recorder.h"

#include <memory>
#include <variant>

#include "capture/recorder_loop.h"
#include "capture/recording_lock.h"
#include "db/db.h"
#include "platform/platform.h"

namespace qm::capture {
namespace {

struct SamplerCloser {
    void operator()(platform::Sampler* sampler) const { platform::sampler_close(sampler); }
};

}  // namespace

void run_recorder(WakeReceiver wake) {
    auto lock = take_recording_lock(recording_lock_path(), platform::current_process_id());
    if (!lock) return;
    auto opened = db::open_database();
    if (!std::holds_alternative<db::Db>(opened)) return;  // the lock goes with it
    // The loop never ends by itself. A failure that escapes it is caught here first, so the lock
    // is unwound and deleted even where nobody above catches.
    try {
        db::Db& db = std::get<db::Db>(opened);
        // The same few statements run every second; preparing them each time cost a third of
        // the recorder's time.
        db::keep_statements(db);
        // A commit a second does not need its own sync to disk: in write-ahead-log mode a power
        // cut can lose only the last few seconds, never the file, and recording stays nearly free.
        db::run_statement(db, "PRAGMA synchronous=NORMAL", {});
        const std::unique_ptr<platform::Sampler, SamplerCloser> sampler(platform::sampler_open());
        platform::Sampler* const s = sampler.get();
        const RecorderIo io{
            platform::unix_now,
            [s] { return platform::seconds_since_input(s); },
            [s] { return platform::foreground_sample(s); },
            [] { platform::sleep_seconds(1); },
        };
        LoopState state = initial_loop_state(db);
        for (;;) recorder_pass(state, db, wake, io);
    } catch (...) {
        lock.reset();
        throw;
    }
}

void recorder_thread(WakeReceiver wake) {
    try {
        run_recorder(std::move(wake));
    } catch (...) {
        // Only the recorder ends; the window beside it goes on without recording.
    }
}

}  // namespace qm::capture
