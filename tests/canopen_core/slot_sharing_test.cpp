// One response slot shared by several calls: a blocking call holds its slot, a non-blocking
// request holds it until collected or timed out, and no call collects a reply for another
// object. The single-threaded cases run in virtual time (a call made from inside another call's
// wait); the threaded ones run against an interface that answers from a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "canopen/core/engine.h"
#include "canopen/core/operations.h"
#include "platform/byte_order.h"
#include "tests/support/canopen_fakes.h"

namespace fieldbus::canopen {
namespace {

using testing::Bytes;
using testing::CoreWorld;

constexpr uint8_t kNode = 5;

// The data reply of a read of (index, sub-index): the value names the object it belongs to.
Bytes ReadReply(uint16_t index, uint8_t sub) {
    return {0x10,
            kNode,
            0,
            0x43,
            static_cast<uint8_t>(index),
            static_cast<uint8_t>(index >> 8),
            sub,
            static_cast<uint8_t>(index),
            static_cast<uint8_t>(index >> 8),
            sub,
            0x5A};
}

bool IsReadOf(const Bytes& p, uint16_t index) {
    return p.size() == 5 && p[0] == 0x10 && p[2] == static_cast<uint8_t>(index) &&
           p[3] == static_cast<uint8_t>(index >> 8);
}

unsigned ReadsSent(const CoreWorld& w, uint16_t index) {
    unsigned n = 0;
    for (const Bytes& p : w.transport.sent) n += IsReadOf(p, index) ? 1 : 0;
    return n;
}

struct Read {
    uint32_t length = 0;
    uint8_t data[1024] = {};
    Result Call(CoreWorld& w, uint16_t index, uint8_t block) {
        return SDOReadData(*w.state, 1, kNode, index, 0, &length, data, block);
    }
    bool HoldsValueOf(uint16_t index) const {
        return length == 4 && data[0] == static_cast<uint8_t>(index) &&
               data[1] == static_cast<uint8_t>(index >> 8);
    }
};

TEST(SlotSharing, NonBlockingRequestOfAnotherObjectIsNeitherCollectedNorReplaced) {
    CoreWorld world;
    Read a, b;
    EXPECT_EQ(a.Call(world, 0x2000, 0), kSent);
    EXPECT_EQ(b.Call(world, 0x2001, 0), kPending);
    world.Reply(ReadReply(0x2000, 0));
    EXPECT_EQ(b.Call(world, 0x2001, 0), kPending);
    EXPECT_EQ(ReadsSent(world, 0x2001), 0u);
    EXPECT_EQ(a.Call(world, 0x2000, 0), kOk);
    EXPECT_TRUE(a.HoldsValueOf(0x2000));
    EXPECT_EQ(b.Call(world, 0x2001, 0), kSent);
}

TEST(SlotSharing, NonBlockingRequestFreesItsSlotOnceItsTimeOutHasPassed) {
    CoreWorld world;
    Read a, b;
    EXPECT_EQ(a.Call(world, 0x2000, 0), kSent);
    world.clock.now += kDefaultFunctionTimeoutMs;
    EXPECT_EQ(b.Call(world, 0x2001, 0), kPending);  // not yet past
    world.clock.now += 1;
    EXPECT_EQ(b.Call(world, 0x2001, 0), kSent);
    world.Reply(ReadReply(0x2000, 0));  // late: dropped
    world.Reply(ReadReply(0x2001, 0));
    EXPECT_EQ(b.Call(world, 0x2001, 0), kOk);
    EXPECT_TRUE(b.HoldsValueOf(0x2001));
}

TEST(SlotSharing, BlockingCallWaitsForAnotherObjectsRequestThenSendsItsOwn) {
    CoreWorld world;
    Read a, b;
    EXPECT_EQ(a.Call(world, 0x2000, 0), kSent);
    Result collected = kSent;
    world.clock.onSleep = [&] {
        // While the blocking read waits for the slot, the first read's reply comes and is
        // collected by its own caller.
        if (world.clock.sleeps != 3) return;
        world.Reply(ReadReply(0x2000, 0));
        collected = a.Call(world, 0x2000, 0);
    };
    world.transport.onSend = [&](uint8_t, const Bytes& p) {
        if (IsReadOf(p, 0x2001)) world.Reply(ReadReply(0x2001, 0));
    };
    EXPECT_EQ(b.Call(world, 0x2001, 1), kOk);
    EXPECT_TRUE(b.HoldsValueOf(0x2001));
    EXPECT_EQ(collected, kOk);
    EXPECT_TRUE(a.HoldsValueOf(0x2000));
    EXPECT_EQ(ReadsSent(world, 0x2001), 1u);
}

TEST(SlotSharing, CallsThatFindABlockingCallNeitherCollectNorSend) {
    CoreWorld world;
    Read waiting, same, other;
    std::vector<Result> seen;
    world.clock.onSleep = [&] {
        if (world.clock.sleeps != 2) return;
        // The reply has come; other calls find it before the blocking call's next look.
        world.Reply(ReadReply(0x2000, 0));
        seen.push_back(same.Call(world, 0x2000, 0));
        seen.push_back(other.Call(world, 0x2001, 0));
        uint16_t version = 0;
        seen.push_back(GetFirmwareVersion(*world.state, 1, &version, 0));
    };
    EXPECT_EQ(waiting.Call(world, 0x2000, 1), kOk);
    EXPECT_TRUE(waiting.HoldsValueOf(0x2000));
    // The other command's slot was free; the read's slot was left to the blocking call.
    EXPECT_EQ(seen, (std::vector<Result>{kPending, kPending, kSent}));
    EXPECT_EQ(ReadsSent(world, 0x2000), 1u);
    EXPECT_EQ(ReadsSent(world, 0x2001), 0u);
}

TEST(SlotSharing, BlockingCallThatWaitsForASlotGivesUpAtItsOwnTimeOut) {
    CoreWorld world;
    SetFunctionTimeout(*world.state, 1, 50);
    Read holder, late;
    world.clock.onSleep = [&] {
        if (world.clock.sleeps == 1) {
            const uint32_t start = world.clock.now;
            EXPECT_EQ(late.Call(world, 0x2001, 1), kTimeout);
            EXPECT_LE(world.clock.now - start, 52u);
        }
    };
    EXPECT_EQ(holder.Call(world, 0x2000, 1), kTimeout);
    EXPECT_EQ(ReadsSent(world, 0x2001), 0u);
}

// An interface on a thread of its own: every SDO read and firmware-version request is answered
// a little later, as a converter would, with a value that names what was asked.
class ThreadedInterface final : public Transport {
  public:
    ThreadedInterface() : thread_([this] { Serve(); }) {}
    ~ThreadedInterface() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

    void Attach(MasterState& state) { state_.store(&state); }

    Result Resolve(uint8_t interfaceNo, uint8_t& interfaceIndex) override {
        if (interfaceNo != 1) return kNotInitialised;
        interfaceIndex = 0;
        return kOk;
    }
    bool InterfaceNoOf(uint8_t interfaceIndex, uint8_t& interfaceNo) override {
        interfaceNo = 1;
        return interfaceIndex == 0;
    }
    Result Send(uint8_t, std::span<const uint8_t> payload, bool) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.emplace_back(payload.begin(), payload.end());
        }
        cv_.notify_all();
        return kOk;
    }

  private:
    void Serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            const Bytes p = queue_.front();
            queue_.pop_front();
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            Bytes reply;
            if (p.size() == 5 && p[0] == 0x10) reply = ReadReply(GetU16(&p[2]), p[4]);
            if (p.size() == 1 && p[0] == 0x05) reply = {0x05, 0x7F, 0x00, 0x34, 0x12};
            if (MasterState* state = state_.load(); state != nullptr && !reply.empty())
                Dispatch(*state, 0, reply);
            lock.lock();
        }
    }

    std::atomic<MasterState*> state_{nullptr};
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Bytes> queue_;
    bool stop_ = false;
    std::thread thread_;
};

// The state is large: on the heap. The interface is declared last, so that its thread has
// stopped before the state goes.
//
// A call that finds the shared slot taken waits for it up to its own time-out; the waiting
// calls get it in turn, but on a loaded machine seven other threads' reads can take longer than
// the default second. The function time-out here is far beyond the whole case, so that only a
// lost or misdirected reply fails it, never the machine's speed.
struct ThreadedWorld {
    static constexpr uint32_t kTimeoutMs = 120000;
    ThreadedWorld()
        : waiter(TheSystemClock()),
          state(std::make_unique<MasterState>(kSerialTraits, iface, TheSystemClock(), waiter)) {
        iface.Attach(*state);
        state->MasterNodeId(0).store(0x7F);
        SetFunctionTimeout(*state, 1, kTimeoutMs);
    }
    PollingWaiter waiter;
    std::unique_ptr<MasterState> state;
    ThreadedInterface iface;
};

template <typename Body>
void OnThreads(unsigned count, Body body) {
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < count; ++t) threads.emplace_back(body, t);
    for (std::thread& t : threads) t.join();
}

TEST(SlotSharingThreads, ThreadsReadingDifferentObjectsOfOneNodeEachGetTheirOwnValue) {
    ThreadedWorld world;
    std::atomic<unsigned> wrong{0}, failed{0};
    OnThreads(8, [&](unsigned t) {
        for (unsigned i = 0; i < 40; ++i) {
            const auto index = static_cast<uint16_t>(0x2000 + t);
            const auto sub = static_cast<uint8_t>(i % 4);
            uint32_t length = 0;
            uint8_t data[1024] = {};
            if (SDOReadData(*world.state, 1, kNode, index, sub, &length, data, 1) != kOk) {
                ++failed;
                continue;
            }
            if (length != 4 || GetU16(data) != index || data[2] != sub) ++wrong;
        }
    });
    EXPECT_EQ(failed.load(), 0u);
    EXPECT_EQ(wrong.load(), 0u);
}

// A slot that comes free goes to the call that has waited for it longest: a thread reading
// back to back never takes the slot straight back from a call that waits for it. The one
// waiting read gets its value within a function time-out of many reads' length while the other
// thread keeps reading, however the threads are scheduled.
TEST(SlotSharingThreads, ACallWaitingForTheSlotGetsItBeforeTheThreadThatLetItGo) {
    ThreadedWorld world;
    SetFunctionTimeout(*world.state, 1, 1000);
    std::atomic<bool> waiterDone{false};
    std::atomic<unsigned> busyReads{0};
    std::thread busy([&] {
        // Stops once the other call is answered, or after far more reads than it takes.
        for (unsigned i = 0; i < 200000 && !waiterDone.load(); ++i) {
            uint32_t length = 0;
            uint8_t data[1024] = {};
            SDOReadData(*world.state, 1, kNode, 0x2000, 0, &length, data, 1);
            busyReads.fetch_add(1);
        }
    });
    while (busyReads.load() < 20) std::this_thread::yield();
    uint32_t length = 0;
    uint8_t data[1024] = {};
    const Result r = SDOReadData(*world.state, 1, kNode, 0x2001, 0, &length, data, 1);
    waiterDone = true;
    busy.join();
    EXPECT_EQ(r, kOk);
    EXPECT_TRUE(length == 4 && GetU16(data) == 0x2001);
}

TEST(SlotSharingThreads, ThreadsAskingForTheFirmwareVersionAtOnceAllGetIt) {
    ThreadedWorld world;
    std::atomic<unsigned> failed{0};
    OnThreads(8, [&](unsigned) {
        for (unsigned i = 0; i < 25; ++i) {
            uint16_t version = 0;
            if (GetFirmwareVersion(*world.state, 1, &version, 1) != kOk || version != 0x1234)
                ++failed;
        }
    });
    EXPECT_EQ(failed.load(), 0u);
}

}  // namespace
}  // namespace fieldbus::canopen
