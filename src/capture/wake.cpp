/*
 * Both ends share one WakeState: each send adds one to the counter, each successful poll takes
 * one, and stop is a separate flag.
 */
#include "capture/wake.h"

namespace qm::capture {

std::pair<WakeSender, WakeReceiver> make_wake_channel() {
    auto state = std::make_shared<WakeState>();
    return {WakeSender{state}, WakeReceiver{state}};
}

void wake_send(const WakeSender& sender) {
    if (sender.state) sender.state->pending.fetch_add(1, std::memory_order_release);
}

bool wake_poll(WakeReceiver& receiver) {
    if (!receiver.state) return false;
    uint64_t pending = receiver.state->pending.load(std::memory_order_acquire);
    while (pending > 0) {
        // On failure compare_exchange_weak reloads pending, so the loop retries with the fresh
        // count and never goes below zero; two sends let exactly two polls return true.
        if (receiver.state->pending.compare_exchange_weak(pending, pending - 1, std::memory_order_acq_rel)) {
            return true;
        }
    }
    return false;
}

void wake_stop(const WakeSender& sender) {
    if (sender.state) sender.state->stop.store(true, std::memory_order_release);
}

bool wake_stopped(const WakeReceiver& receiver) {
    return receiver.state && receiver.state->stop.load(std::memory_order_acquire);
}

}  // namespace qm::capture
