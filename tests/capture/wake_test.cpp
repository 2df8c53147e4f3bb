#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "capture/wake.h"

namespace qm::capture {
namespace {

TEST(WakeChannel, EachMessageIsTakenOnce) {
    auto [sender, receiver] = make_wake_channel();
    EXPECT_FALSE(wake_poll(receiver));
    wake_send(sender);
    wake_send(sender);
    wake_send(sender);
    EXPECT_TRUE(wake_poll(receiver));
    EXPECT_TRUE(wake_poll(receiver));
    EXPECT_TRUE(wake_poll(receiver));
    EXPECT_FALSE(wake_poll(receiver));
}

TEST(WakeChannel, CopiesShareOneChannel) {
    auto [sender, receiver] = make_wake_channel();
    const WakeSender copy = sender;
    WakeReceiver moved = std::move(receiver);
    wake_send(copy);
    EXPECT_TRUE(wake_poll(moved));
    EXPECT_FALSE(wake_poll(moved));
}

TEST(WakeChannel, SeparateChannelsDoNotMix) {
    auto [sender_a, receiver_a] = make_wake_channel();
    auto [sender_b, receiver_b] = make_wake_channel();
    wake_send(sender_a);
    EXPECT_FALSE(wake_poll(receiver_b));
    EXPECT_TRUE(wake_poll(receiver_a));
}

TEST(WakeChannel, ClosedOrEmptyEndsCountAsNoMessage) {
    WakeReceiver receiver;
    {
        auto channel = make_wake_channel();
        receiver = channel.second;
    }  // the sender is gone
    EXPECT_FALSE(wake_poll(receiver));
    WakeReceiver empty;
    EXPECT_FALSE(wake_poll(empty));
    wake_send(WakeSender{});  // must not crash
}

TEST(WakeChannel, MessagesFromManyThreadsAreAllDelivered) {
    auto [sender, receiver] = make_wake_channel();
    constexpr int kThreads = 8;
    constexpr int kEach = 1000;
    std::vector<std::thread> threads;
    int taken = 0;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([s = sender] {
            for (int i = 0; i < kEach; ++i) wake_send(s);
        });
    }
    // Taking while sending goes on, as the recorder does.
    for (int i = 0; i < 100; ++i) taken += wake_poll(receiver) ? 1 : 0;
    for (auto& thread : threads) thread.join();
    while (wake_poll(receiver)) ++taken;
    EXPECT_EQ(taken, kThreads * kEach);
}

}  // namespace
}  // namespace qm::capture
