#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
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
    slot.start([]() -> int { throw std::runtime_error("no answer"); });
    JobPoll<int> r = poll_until_done(slot);
    EXPECT_EQ(r.status, JobStatus::Disconnected);
    EXPECT_FALSE(r.answer.has_value());
    EXPECT_TRUE(slot.empty());
    EXPECT_EQ(slot.poll().status, JobStatus::Empty);
}

TEST(JobSlot, StartingAgainDropsTheOldAnswer) {
    std::promise<void> release_old;
    std::promise<void> release_new;
    std::promise<void> old_gone;
    std::shared_future<void> old_gate = release_old.get_future().share();
    std::shared_future<void> new_gate = release_new.get_future().share();
    std::future<void> old_thread_done = old_gone.get_future();
    JobSlot<int> slot;
    {
        // Let go of by the first worker's thread only after it has delivered its answer.
        std::shared_ptr<void> token(nullptr, [&old_gone](void*) { old_gone.set_value(); });
        slot.start([old_gate, token] {
            old_gate.wait();
            return 1;
        });
    }
    slot.start([new_gate] {
        new_gate.wait();
        return 2;
    });
    // The first worker answers and ends while the second one still works: a slot that handed the
    // second job the first one's channel would now show that answer or a disconnect.
    release_old.set_value();
    ASSERT_EQ(old_thread_done.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(slot.poll().status, JobStatus::Pending);
    release_new.set_value();
    JobPoll<int> r = poll_until_done(slot);
    ASSERT_EQ(r.status, JobStatus::Answer);
    EXPECT_EQ(r.answer, 2);
    EXPECT_EQ(slot.poll().status, JobStatus::Empty);
}

}  // namespace
}  // namespace qm
