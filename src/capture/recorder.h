// The recorder: once a second, what is in front of the user goes into the store.
#pragma once

#include "capture/wake.h"

namespace qm::capture {

// Records for as long as the process lives. Returns only when another live recorder holds the
// lock, the lock file cannot be written, or the store cannot be opened.
void run_recorder(WakeReceiver wake);
// Body of the recorder thread beside the window: a failure that escapes the loop ends only
// the recorder, never the window.
void recorder_thread(WakeReceiver wake);

}  // namespace qm::capture
