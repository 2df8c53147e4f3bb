/*
 * Checks JobSlot, which runs a function away from the calling thread and lets a frame loop poll
 * for the result without blocking. A poll reports Empty, Pending, Answer or Disconnected. An
 * answer or a failed worker is reported once, and the slot is then empty. Starting a new job
 * discards whatever the old one returns. poll_until_done stands in for successive frames, and
 * promise gates let the tests decide when a worker may finish.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "main/shell/job_slot.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// Polls until the slot stops reporting Pending, as frames would.
template <class T>
JobPoll<T> poll_until_done(JobSlot<T>& slot) {
    // Up to 5000 polls about 1 ms apart, roughly five seconds, then one last poll whose status the
    // caller checks.
    for (int i = 0; i < 5000; ++i) {
        JobPoll<T> r = slot.poll();
        if (r.status != JobStatus::Pending) return r;
        std::this_thread::sleep_for(1ms);
    }
    return slot.poll();
}

TEST(JobSlot, EmptySlotPollsEmpty) {
    JobSlot<int> slot;
    EXPECT_TRUE(slot.empty());
    EXPECT_EQ(slot.poll().status, JobStatus::Empty);
}

TEST(JobSlot, AnswerIsTakenOnceThenTheSlotIsEmpty) {
    JobSlot<std::string> slot;
    slot.start([] { return std::string("done"); });
    EXPECT_FALSE(slot.empty());
    JobPoll<std::string> first = poll_until_done(slot);
    ASSERT_EQ(first.status, JobStatus::Answer);
    EXPECT_EQ(first.answer, "done");
    EXPECT_TRUE(slot.empty());
    JobPoll<std::string> second = slot.poll();
    EXPECT_EQ(second.status, JobStatus::Empty);
    EXPECT_FALSE(second.answer.has_value());
}

TEST(JobSlot, PollDoesNotWaitForASlowWorker) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    JobSlot<int> slot;
    // The worker blocks on the gate, so the polls below must come back Pending at once. Taking
    // under a second shows that poll does not wait for the worker.
    slot.start([gate] {
        gate.wait();
        return 7;
    });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(slot.poll().status, JobStatus::Pending);
    EXPECT_EQ(slot.poll().status, JobStatus::Pending);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_FALSE(slot.empty());
    release.set_value();
    JobPoll<int> r = poll_until_done(slot);
    ASSERT_EQ(r.status, JobStatus::Answer);
    EXPECT_EQ(r.answer, 7);
}

TEST(JobSlot, WorkerEndingWithoutAnAnswerReadsAsDisconnected) {
    JobSlot<int> slot;
    // A worker that throws ends without an answer. The poll reports Disconnected once, and the
    // slot is then empty.
    slot.start([]() -> int { throw std::runtime_error("no answer"); });
    JobPoll<int> r = poll_until_done(slot);
    EXPECT_EQ(r.status, JobStatus::Disconnected);
    EXPECT_FALSE(r.answer.has_value());
    EXPECT_TRUE(slot.empty());
    EXPECT_EQ(slot.poll().status, JobStatus::Empty);
}

TEST(JobSlot, StartingAgainDropsTheOldAnswer) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> old_finished{false};
    JobSlot<int> slot;
    slot.start([gate, &old_finished] {
        gate.wait();
        old_finished = true;
        return 1;
    });
    // The second start replaces the first while the first worker is still blocked on its gate.
    slot.start([] { return 2; });
    JobPoll<int> r = poll_until_done(slot);
    ASSERT_EQ(r.status, JobStatus::Answer);
    EXPECT_EQ(r.answer, 2);
    release.set_value();
    // Waits until the old worker has returned. The 10 ms pause below gives its answer time to
    // arrive, had the slot still been waiting for it.
    for (int i = 0; i < 5000 && !old_finished; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(old_finished);
    std::this_thread::sleep_for(10ms);
    // The first worker's answer went nowhere: the slot stays empty.
    EXPECT_EQ(slot.poll().status, JobStatus::Empty);
}

}  // namespace
}  // namespace qm
