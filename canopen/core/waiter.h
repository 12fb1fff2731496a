// Time and waiting, injected into the core so that tests run in virtual time.
//
// Every wait of the core goes through a Waiter: mark, look at the slot, then Wait. The literal
// strategy sleeps (or yields) for the build's sleep length between looks; the wake-up strategy
// sleeps until the dispatcher (or a call letting go of a slot) calls Notify for the interface,
// or until the waiting call's deadline, without any change to the operations.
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
// job's number). A Wait returns at once when the channel was notified after its mark, else when
// notified, or after `deadlineMs`; it never spins.
class WakeUpWaiter final : public Waiter {
  public:
    static constexpr unsigned kChannels = 16;

    void Pause(uint8_t interfaceIndex, uint32_t sleepMs) override {
        Wait(interfaceIndex, Mark(interfaceIndex), sleepMs, sleepMs);
    }
    void Notify(uint8_t interfaceIndex) override;
    uint64_t Mark(uint8_t interfaceIndex) override;
    bool WakesOnNotify() const override { return true; }
    void Wait(uint8_t interfaceIndex, uint64_t mark, uint32_t sleepMs,
              uint32_t deadlineMs) override;

  private:
    struct Channel {
        std::mutex mutex;
        std::condition_variable changed;
        std::atomic<uint64_t> epoch{0};
        std::atomic<uint32_t> sleepers{0};
    };
    Channel& Of(uint8_t interfaceIndex) { return channels_[interfaceIndex % kChannels]; }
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
