// The single-recorder lock: "recording.lock" in the data folder names the process that records,
// and that process holds an exclusive lock on the file for as long as it lives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace qm::capture {

// Owns the lock file once this process has written it. The file is deleted when the recorder
// ends, asked to or by a failure that unwinds out of it; a process that is killed leaves it
// behind, and the lock on it ends with the process in every case.
struct RecordingLock {
    std::string path;  // empty once moved from
    platform::LockedFile file;

    RecordingLock(std::string lock_path, platform::LockedFile locked) : path(std::move(lock_path)), file(locked) {}
    RecordingLock(RecordingLock&& other) noexcept : path(std::move(other.path)), file(other.file) {
        other.path.clear();
        other.file = {};
    }
    RecordingLock& operator=(RecordingLock&&) = delete;
    RecordingLock(const RecordingLock&) = delete;
    RecordingLock& operator=(const RecordingLock&) = delete;
    ~RecordingLock();
};

// <data folder>/recording.lock
std::string recording_lock_path();
// Takes the lock for process self and writes its id as the file's whole content. Absent when
// another live recorder holds it (its file is left as it was), when what stands at path is not
// a regular file, or when the file cannot be opened or written; in those last cases the sentence
// that says so goes to refusal. Never waits, whatever stands there.
std::optional<RecordingLock> take_recording_lock(const std::string& path, uint32_t self,
                                                 std::string* refusal = nullptr);

}  // namespace qm::capture
