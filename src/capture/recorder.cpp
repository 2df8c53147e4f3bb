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

RecorderEnd run_recorder(WakeReceiver wake, const RecorderTell& tell) {
    // Not even the lock file goes into a folder that another account controls.
    if (auto why = db::data_folder_refusal(db::data_folder())) {
        tell("Not recording: " + *why);
        return RecorderEnd::Refused;
    }
    std::string refusal;
    auto lock = take_recording_lock(recording_lock_path(), platform::current_process_id(), &refusal);
    if (!lock) {
        if (refusal.empty()) return RecorderEnd::GaveWay;
        tell(refusal);
        return RecorderEnd::Refused;
    }
    auto opened = db::open_database();
    // In each case below the lock goes with the return.
    if (const auto* error = std::get_if<db::DbError>(&opened)) {
        if (!error->store_key && !error->folder) return RecorderEnd::GaveWay;
        tell("open database: " + error->message);
        return RecorderEnd::Refused;
    }
    if (const std::string& unkept = std::get<db::Db>(opened).key_unkept; !unkept.empty()) {
        tell("Not recording: a new store key could not be kept, so what it recorded could never be read (" +
             unkept + ")");
        return RecorderEnd::Refused;
    }
    if (const std::string& set_aside = std::get<db::Db>(opened).key_set_aside; !set_aside.empty())
        tell(db::key_set_aside_notice(set_aside));
    // The loop ends only when asked to (the window closed, or the process was told to end), its
    // store then closing so that SQLite folds the log back and removes it. A failure that escapes
    // it is caught here first, so the lock is unwound and deleted even where nobody above catches.
    const auto stopping = [&wake] { return wake_stopped(wake) || platform::termination_requested(); };
    try {
        db::Db& db = std::get<db::Db>(opened);
        // The same few statements run every second; preparing them each time cost a third of
        // the recorder's time.
        db::keep_statements(db);
        // A commit a second does not need its own sync to disk; recording stays nearly free.
        db::skip_commit_sync(db);
        const std::unique_ptr<platform::Sampler, SamplerCloser> sampler(platform::sampler_open());
        platform::Sampler* const s = sampler.get();
        const RecorderIo io{
            platform::unix_now,
            platform::uptime_seconds,
            [s] { return platform::seconds_since_input(s); },
            [s] { return platform::foreground_sample(s); },
            [&stopping] {
                for (int slice = 0; slice < 10 && !stopping(); ++slice) platform::sleep_milliseconds(100);
            },
            tell,
        };
        LoopState state = initial_loop_state(db);
        while (!stopping()) recorder_pass(state, db, wake, io);
    } catch (...) {
        lock.reset();
        throw;
    }
    return RecorderEnd::Stopped;
}

RecorderEnd recorder_thread(WakeReceiver wake, const RecorderTell& tell) {
    try {
        return run_recorder(std::move(wake), tell);
    } catch (...) {
        // Only the recorder ends; the window beside it goes on without recording.
        return RecorderEnd::GaveWay;
    }
}

}  // namespace qm::capture
