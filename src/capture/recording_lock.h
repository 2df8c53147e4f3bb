// The single-recorder lock: "recording.lock" in the data folder names the process that records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qm::capture {

// Owns the lock file once this process has written it. The recorder never stops in an orderly
// way, so the file is deleted only when a failure unwinds out of the recorder.
struct RecordingLock {
    std::string path;  // empty once moved from

    explicit RecordingLock(std::string lock_path) : path(std::move(lock_path)) {}
    RecordingLock(RecordingLock&& other) noexcept : path(std::move(other.path)) { other.path.clear(); }
    RecordingLock& operator=(RecordingLock&&) = delete;
    RecordingLock(const RecordingLock&) = delete;
    RecordingLock& operator=(const RecordingLock&) = delete;
    ~RecordingLock();
};

// <data folder>/recording.lock
std::string recording_lock_path();
// The process id a lock file holds: white space around an optional "+" and decimal digits that
// fit in 32 bits; absent for anything else.
std::optional<uint32_t> parse_lock_pid(std::string_view content);
// Takes the lock for process self. Absent when another live recorder holds it or the file cannot
// be written; in both cases a file that was there is left as it was.
std::optional<RecordingLock> take_recording_lock(const std::string& path, uint32_t self);

}  // namespace qm::capture
