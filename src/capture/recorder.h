// The recorder: once a second, what is in front of the user goes into the store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "capture/wake.h"

namespace qm::capture {

enum class RecorderEnd : uint8_t {
    // Another live recorder holds the lock, or the store cannot be opened: nothing to tell.
    GaveWay,
    // It cannot or must not record and has told why: the data folder is not the user's, the lock
    // file is refused or cannot be written, or every second recorded would be unreadable later.
    Refused,
    // It was asked to end (wake_stop, or a termination signal) and has closed its store.
    Stopped,
};

// Receives the sentences the user must see (one at a time, no line break).
using RecorderTell = std::function<void(const std::string&)>;

// Records until it is asked to end; returns at once when it cannot or may not record.
RecorderEnd run_recorder(WakeReceiver wake, const RecorderTell& tell);
// Body of the recorder thread beside the window: a failure that escapes the loop ends only
// the recorder, never the window.
RecorderEnd recorder_thread(WakeReceiver wake, const RecorderTell& tell);

}  // namespace qm::capture
