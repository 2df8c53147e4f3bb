/*
 * Polls done every 20 ms until it returns true or timeout_ms has passed. done is checked before
 * the deadline, so it runs at least once even with a zero timeout.
 */
#include "support/wait_until.h"

#include <chrono>
#include <thread>

namespace qm::test {

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace qm::test
