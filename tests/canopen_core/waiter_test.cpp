// The waiting strategies behind the core's waits: the wake-up strategy sleeps until it is
// notified or its deadline has come, and the engine hands every wait the deadline it must look
// again by (so a wait never spins); the strategy is chosen by the environment.
#include "canopen/core/waiter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "canopen/core/engine.h"
#include "canopen/core/operations.h"
#include "tests/support/canopen_fakes.h"

namespace fieldbus::canopen {
namespace {

using testing::Bytes;
using testing::FakeClock;
using testing::RecordingTransport;

TEST(WakeUpWaiter, ANotifyAfterTheMarkEndsTheWaitAtOnce) {
    WakeUpWaiter waiter;
    const uint64_t mark = waiter.Mark(3);
    waiter.Notify(3);
    const auto start = std::chrono::steady_clock::now();
    waiter.Wait(3, mark, 1, 60'000);  // a lost notify would sleep a minute
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Another interface's notify does not count for this one: the wait runs to its deadline.
    const uint64_t again = waiter.Mark(3);
    waiter.Notify(4);
    waiter.Wait(3, again, 1, 1);
    EXPECT_EQ(waiter.Mark(3), again);
}

TEST(WakeUpWaiter, ANotifyFromAnotherThreadWakesASleeper) {
    WakeUpWaiter waiter;
    const uint64_t mark = waiter.Mark(0);
    std::thread notifier([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        waiter.Notify(0);
    });
    const auto start = std::chrono::steady_clock::now();
    waiter.Wait(0, mark, 1, 60'000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    notifier.join();
}

// Waits on single slots: a slot's wait ends on a notify of that slot or of the whole interface,
// not on another slot's; a notify of any slot ends the interface's waits.
TEST(WakeUpWaiter, ASlotsWaitEndsOnItsOwnSlotOrTheInterfaceButNotOnAnotherSlot) {
    constexpr uint8_t kIfx = 2;
    WakeUpWaiter waiter;
    std::array<int, 64> slots{};
    const void* mine = &slots[0];
    // A slot in another lane than `mine` (lanes are shared by address; 64 candidates, 32 lanes).
    const void* other = nullptr;
    for (int& candidate : slots) {
        if (&candidate == mine) continue;
        const uint64_t m = waiter.MarkSlot(kIfx, mine);
        waiter.NotifySlot(kIfx, &candidate);
        if (waiter.MarkSlot(kIfx, mine) == m) {
            other = &candidate;
            break;
        }
    }
    ASSERT_NE(other, nullptr);

    auto endsAtOnce = [&](const std::function<void()>& notify, auto wait) {
        notify();
        const auto start = std::chrono::steady_clock::now();
        wait(60'000);  // a lost notify would sleep a minute
        return std::chrono::steady_clock::now() - start < std::chrono::seconds(30);
    };
    {
        const uint64_t mark = waiter.MarkSlot(kIfx, mine);
        EXPECT_TRUE(endsAtOnce([&] { waiter.NotifySlot(kIfx, mine); },
                               [&](uint32_t d) { waiter.WaitSlot(kIfx, mine, mark, 1, d); }))
            << "its own slot";
    }
    {
        const uint64_t mark = waiter.MarkSlot(kIfx, mine);
        EXPECT_TRUE(endsAtOnce([&] { waiter.Notify(kIfx); },
                               [&](uint32_t d) { waiter.WaitSlot(kIfx, mine, mark, 1, d); }))
            << "the whole interface";
    }
    {
        const uint64_t mark = waiter.Mark(kIfx);
        EXPECT_TRUE(endsAtOnce([&] { waiter.NotifySlot(kIfx, other); },
                               [&](uint32_t d) { waiter.Wait(kIfx, mark, 1, d); }))
            << "an interface's wait, on any of its slots";
    }
    // Another slot's notify, or another interface's, leaves the wait to its deadline.
    const uint64_t mark = waiter.MarkSlot(kIfx, mine);
    waiter.NotifySlot(kIfx, other);
    waiter.NotifySlot(kIfx + 1, mine);
    waiter.Notify(kIfx + 1);
    waiter.WaitSlot(kIfx, mine, mark, 1, 1);
    EXPECT_EQ(waiter.MarkSlot(kIfx, mine), mark);
}

TEST(WakeUpWaiter, ASlotNotifyFromAnotherThreadWakesTheSlotsSleeper) {
    WakeUpWaiter waiter;
    int slot = 0;
    const uint64_t mark = waiter.MarkSlot(1, &slot);
    std::thread notifier([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        waiter.NotifySlot(1, &slot);
    });
    const auto start = std::chrono::steady_clock::now();
    waiter.WaitSlot(1, &slot, mark, 1, 60'000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    notifier.join();
}

TEST(WaitStrategy, WakeUpUnlessTheEnvironmentAsksForPolling) {
    ::unsetenv(kWaitStrategyVariable);
    EXPECT_EQ(WaitStrategyFromEnvironment(), WaitStrategy::WakeUp);
    ::setenv(kWaitStrategyVariable, "polling", 1);
    EXPECT_EQ(WaitStrategyFromEnvironment(), WaitStrategy::Polling);
    FakeClock clock;
    EXPECT_NE(dynamic_cast<PollingWaiter*>(MakeWaiter(WaitStrategyFromEnvironment(), clock).get()),
              nullptr);
    ::setenv(kWaitStrategyVariable, "wakeup", 1);
    EXPECT_EQ(WaitStrategyFromEnvironment(), WaitStrategy::WakeUp);
    ::unsetenv(kWaitStrategyVariable);
}

// The wake-up strategy in virtual time: it records the deadline of each wait; the test's hook
// plays what happens meanwhile; a notify (after the mark) ends the wait at once, otherwise the
// wait lasts until its deadline.
class DeadlineWaiter final : public Waiter {
  public:
    explicit DeadlineWaiter(FakeClock& clock) : clock_(clock) {}
    void Pause(uint8_t, uint32_t sleepMs) override { clock_.SleepMs(sleepMs); }
    void Notify(uint8_t) override { ++epoch_; }
    uint64_t Mark(uint8_t) override { return epoch_; }
    void Wait(uint8_t, uint64_t mark, uint32_t, uint32_t deadlineMs) override {
        if (epoch_ != mark) return;
        deadlines.push_back(deadlineMs);
        if (clock_.onSleep) clock_.onSleep();
        if (epoch_ == mark) clock_.now += deadlineMs;
    }
    std::vector<uint32_t> deadlines;

  private:
    FakeClock& clock_;
    uint64_t epoch_ = 0;
};

struct DeadlineWorld {
    DeadlineWorld()
        : waiter(clock),
          state(std::make_unique<MasterState>(kSerialTraits, transport, clock, waiter)) {
        transport.open[0] = true;
        state->MasterNodeId(0).store(0x7F);
    }
    FakeClock clock;
    RecordingTransport transport;
    DeadlineWaiter waiter;
    std::unique_ptr<MasterState> state;
};

TEST(WaitDeadlines, AnUnansweredBlockingCallSleepsOnceUntilItsTimeOut) {
    DeadlineWorld world;
    uint8_t mode = 0;
    const uint32_t start = world.clock.now;
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 1), kTimeout);
    EXPECT_EQ(world.waiter.deadlines, (std::vector<uint32_t>{kDefaultFunctionTimeoutMs + 1}));
    EXPECT_EQ(world.clock.now - start, kDefaultFunctionTimeoutMs + 1);
}

TEST(WaitDeadlines, ABusyAnswerIsPolledAgainAndTheWaitKeepsTheRequestsDeadline) {
    DeadlineWorld world;
    unsigned polls = 0;
    world.transport.onSend = [&](uint8_t, const Bytes& p) {
        if (p == Bytes{0x60, 0x07, 0x7F} && ++polls == 1)
            Dispatch(*world.state, 0, Bytes{0x87, 0x7F, 0x00, 0x28});
    };
    // The reply comes 300 ms into the second wait.
    world.clock.onSleep = [&] {
        if (world.waiter.deadlines.size() != 1) return;
        world.clock.now += 300;
        Dispatch(*world.state, 0, Bytes{0x07, 0x7F, 0x00, 0x02});
    };
    uint8_t mode = 0;
    const uint32_t start = world.clock.now;
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 1), kOk);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(polls, 2u);
    // One wait, told the request's time-out; woken by the reply.
    EXPECT_EQ(world.waiter.deadlines, (std::vector<uint32_t>{kDefaultFunctionTimeoutMs + 1}));
    EXPECT_EQ(world.clock.now - start, 300u);
}

TEST(WaitDeadlines, ANonBlockingCallNeverWaitsLongerThanTheLiteralPause) {
    DeadlineWorld world;
    uint8_t mode = 0;
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 0), kSent);
    Dispatch(*world.state, 0, Bytes{0x87, 0x7F, 0x00, 0x28});
    EXPECT_EQ(GetMasterMode(*world.state, 1, &mode, 0), kPending);
    for (uint32_t d : world.waiter.deadlines) EXPECT_LE(d, kSerialTraits.waitSleepMs);
}

// A blocking call through the wake-up strategy against an interface that answers from another
// thread a little later: woken by the reply, not by a time-out.
TEST(WakeUpWaiter, ABlockingCallIsWokenByItsReply) {
    RecordingTransport transport;
    transport.open[0] = true;
    auto state = std::make_unique<MasterState>(kSerialTraits, transport, TheSystemClock());
    state->MasterNodeId(0).store(0x7F);
    SetFunctionTimeout(*state, 1, 60'000);
    std::thread reply;
    transport.onSend = [&](uint8_t, const Bytes& p) {
        if (p != Bytes{0x60, 0x07, 0x7F}) return;
        reply = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Dispatch(*state, 0, Bytes{0x07, 0x7F, 0x00, 0x02});
        });
    };
    uint8_t mode = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(GetMasterMode(*state, 1, &mode, 1), kOk);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(mode, 2);
    reply.join();
}

}  // namespace
}  // namespace fieldbus::canopen
