// The wake channel: the user interface tells the recorder to re-read its settings.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace qm::capture {

// Messages carry nothing, so an unbounded queue of them is just a count of those not yet taken.
struct WakeState {
    std::atomic<uint64_t> pending{0};
    std::atomic<bool> stop{false};
};

struct WakeSender {
    std::shared_ptr<WakeState> state;
};

struct WakeReceiver {
    std::shared_ptr<WakeState> state;
};

std::pair<WakeSender, WakeReceiver> make_wake_channel();
// Never blocks; a sender without a channel sends nothing.
void wake_send(const WakeSender& sender);
// Takes one waiting message; false when none was waiting.
bool wake_poll(WakeReceiver& receiver);
// Asks the recorder to end after its current pass, closing its store; the window does so as it
// closes, so that the store's log is folded back and removed.
void wake_stop(const WakeSender& sender);
bool wake_stopped(const WakeReceiver& receiver);

}  // namespace qm::capture
