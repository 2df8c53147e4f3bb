// A private session bus with a stand-in for the desktop portal's settings, so the program's
// reading of the light or dark preference meets a real bus and a real answer.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace qm::test {

struct FakePortal {
    enum class Answer : uint8_t {
        ReadOne,       // ReadOne answers the number in one variant
        ReadOnly,      // ReadOne is unknown; Read answers it in two variants, as older portals do
        WrongType,     // ReadOne answers a text instead of a number
        NotFound,      // ReadOne answers the portal's error for an unknown setting
        Absent,        // the bus runs, but no portal owns the name
    };

    std::string address;  // the bus's address, empty when it did not start
    pid_t bus_pid = -1;

    // Starts a bus under folder and serves color-scheme = value there in the given form.
    FakePortal(const std::string& folder, uint32_t value, Answer answer = Answer::ReadOne);
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    bool ok() const { return serving_.load(); }
    // Number of method calls the portal has answered so far.
    int calls() const { return calls_.load(); }
    // The number later answers give.
    void set_value(uint32_t value) { value_.store(value); }

private:
    void serve(Answer answer);
    std::atomic<uint32_t> value_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> serving_{false};
    std::atomic<int> calls_{0};
    std::thread thread_;
};

}  // namespace qm::test
