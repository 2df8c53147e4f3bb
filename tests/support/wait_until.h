// Waiting for a state a test expects, with a deadline, instead of sleeping a fixed time.
#pragma once

#include <functional>

namespace qm::test {

// Polls done until it holds or timeout_ms passes; whether it held.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000);

}  // namespace qm::test
