#include "capture/recording_lock.h"

#include "db/db.h"

namespace qm::capture {

RecordingLock::~RecordingLock() {
    // Deleted before it is unlocked, so nobody takes a lock on a file that is about to vanish
    // without noticing (the taker checks the name still leads to what it locked).
    if (!path.empty()) platform::remove_file(path);
    platform::unlock_file(file);
}

std::string recording_lock_path() { return platform::join_path(db::data_folder(), "recording.lock"); }

std::optional<RecordingLock> take_recording_lock(const std::string& path, uint32_t self, std::string* refusal) {
    // Liveness is the lock itself, not the id or any clock: a holder that ended, however it
    // ended, has let go of it, and one that lives cannot be taken over.
    platform::LockedFile file;
    std::string why;
    const platform::LockOutcome outcome = platform::lock_file(path, 0600, file, &why);
    if (outcome == platform::LockOutcome::Refused && refusal)
        *refusal = "Not recording: the lock file " + path + " cannot be used: " + why;
    if (outcome != platform::LockOutcome::Locked) return std::nullopt;
    if (!platform::rewrite_locked_file(file, std::to_string(self))) {
        platform::unlock_file(file);
        if (refusal) *refusal = "Not recording: the lock file " + path + " cannot be written";
        return std::nullopt;
    }
    return RecordingLock(path, file);
}

}  // namespace qm::capture
