// Time and waiting, injected into the core so that tests run in virtual time.
//
// Every wait of the core goes through a Waiter: mark, look at the slot, then Wait. The literal
// strategy sleeps (or yields) for the build's sleep length between looks; the wake-up strategy
// sleeps until the dispatcher (or a call letting go of a slot) notifies the slot the call waits
// for, or the whole interface, or until the waiting call's deadline, without any change to the
// operations.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/os/clock.h"

namespace fieldbus::canopen {

// The tick counter and sleeps of platform/os, shared with the other libraries.
using Clock = os::Clock;

class Waiter {
  public:
    virtual ~Waiter() = default;
    // Called between two looks at a slot of `interfaceIndex`.
    virtual void Pause(uint8_t interfaceIndex, uint32_t sleepMs) = 0;
    // Called by the dispatcher after it has written a slot of `interfaceIndex`, and by the
    // engine when a call lets go of a slot that others may wait for.
    virtual void Notify(uint8_t interfaceIndex) { (void)interfaceIndex; }

    // Taken before a look: a Notify of the interface after it makes the next Wait return at once.
    virtual uint64_t Mark(uint8_t interfaceIndex) {
        (void)interfaceIndex;
        return 0;
    }
    // True for a strategy that sleeps until notified (the transports then wait on their
    // hardware likewise instead of polling it).
    virtual bool WakesOnNotify() const { return false; }

    // Between two looks, with what the caller knows: `sleepMs` is the build's pause of the
    // literal strategy, `deadlineMs` the time left until the caller must look again whatever
    // happens (its time-out). The literal strategy pauses; a wake-up strategy sleeps until a
    // Notify after `mark`, or until the deadline.
    virtual void Wait(uint8_t interfaceIndex, uint64_t mark, uint32_t sleepMs,
                      uint32_t deadlineMs) {
        (void)mark;
        (void)deadlineMs;
        Pause(interfaceIndex, sleepMs);
    }

    // The same for a wait on one response slot of the interface (`slot`: its address). A
    // NotifySlot of that slot or a Notify of the whole interface ends such a wait; a NotifySlot
    // also ends the interface's waits. So a call waiting for its own slot is not woken by the
    // replies other calls (an event thread's polls, say) receive meanwhile. A strategy without
    // channels per slot treats these as the interface's.
    virtual uint64_t MarkSlot(uint8_t interfaceIndex, const void* slot) {
        (void)slot;
        return Mark(interfaceIndex);
    }
    virtual void NotifySlot(uint8_t interfaceIndex, const void* slot) {
        (void)slot;
        Notify(interfaceIndex);
    }
    virtual void WaitSlot(uint8_t interfaceIndex, const void* slot, uint64_t mark, uint32_t sleepMs,
                          uint32_t deadlineMs) {
        (void)slot;
        Wait(interfaceIndex, mark, sleepMs, deadlineMs);
    }
};

using SystemClock = os::SystemClock;

// The literal polling strategy: one look, then a sleep of the build's length.
class PollingWaiter final : public Waiter {
  public:
    explicit PollingWaiter(Clock& clock) : clock_(clock) {}
    void Pause(uint8_t, uint32_t sleepMs) override { clock_.SleepMs(sleepMs); }

  private:
    Clock& clock_;
};

// The wake-up strategy: one channel per interface (waits of EDS jobs use the channel of their
// job's number), and in each channel lanes for the waits on single slots (slots are spread over
// the lanes by address; two slots that share a lane only wake each other's waits). A Wait
// returns at once when its lane (or the interface's) was notified after its mark, else when
// notified, or after `deadlineMs`; it never spins.
class WakeUpWaiter final : public Waiter {
  public:
    static constexpr unsigned kChannels = 16;
    static constexpr unsigned kSlotLanes = 32;

    void Pause(uint8_t interfaceIndex, uint32_t sleepMs) override {
        Wait(interfaceIndex, Mark(interfaceIndex), sleepMs, sleepMs);
    }
    void Notify(uint8_t interfaceIndex) override;
    uint64_t Mark(uint8_t interfaceIndex) override;
    bool WakesOnNotify() const override { return true; }
    void Wait(uint8_t interfaceIndex, uint64_t mark, uint32_t sleepMs,
              uint32_t deadlineMs) override;
    uint64_t MarkSlot(uint8_t interfaceIndex, const void* slot) override;
    void NotifySlot(uint8_t interfaceIndex, const void* slot) override;
    void WaitSlot(uint8_t interfaceIndex, const void* slot, uint64_t mark, uint32_t sleepMs,
                  uint32_t deadlineMs) override;

  private:
    struct Lane {
        std::mutex mutex;
        std::condition_variable changed;
        std::atomic<uint64_t> epoch{0};
        std::atomic<uint32_t> sleepers{0};
    };
    struct Channel {
        Lane interface;  // every notify of the interface, of a slot or of all
        std::array<Lane, kSlotLanes> slots;
    };
    Channel& Of(uint8_t interfaceIndex) { return channels_[interfaceIndex % kChannels]; }
    static Lane& LaneOf(Channel& channel, const void* slot);
    static void Advance(Lane& lane);
    static void Sleep(Lane& lane, uint64_t mark, uint32_t deadlineMs);
    std::array<Channel, kChannels> channels_;
};

// The waiting strategy of a library's state: wake-up unless the environment variable
// FIELDBUS_WAIT_STRATEGY is "polling" when the state is created (the literal 1 ms / yield
// polling, kept for comparison).
enum class WaitStrategy : uint8_t { WakeUp, Polling };
inline constexpr const char* kWaitStrategyVariable = "FIELDBUS_WAIT_STRATEGY";
WaitStrategy WaitStrategyFromEnvironment();
std::unique_ptr<Waiter> MakeWaiter(WaitStrategy strategy, Clock& clock);

SystemClock& TheSystemClock();

}  // namespace fieldbus::canopen
