// Time and waiting, injected into the core so that tests run in virtual time.
//
// Every wait of the core goes through a Waiter: look at the slot, then Pause. The literal
// strategy sleeps (or yields) for the build's sleep length; a wake-up strategy may block until
// the dispatcher calls Notify, without any change to the operations.
#pragma once

#include <cstdint>

namespace fieldbus::canopen {

class Clock {
  public:
    virtual ~Clock() = default;
    // Milliseconds, 32-bit, wrapping.
    virtual uint32_t TickMs() = 0;
    // Sleeps `ms` milliseconds; 0 yields.
    virtual void SleepMs(uint32_t ms) = 0;
};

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

// The operating system's tick counter and sleeps.
class SystemClock final : public Clock {
  public:
    uint32_t TickMs() override;
    void SleepMs(uint32_t ms) override;
};

// The literal polling strategy: one look, then a sleep of the build's length.
class PollingWaiter final : public Waiter {
  public:
    explicit PollingWaiter(Clock& clock) : clock_(clock) {}
    void Pause(uint8_t, uint32_t sleepMs) override { clock_.SleepMs(sleepMs); }

  private:
    Clock& clock_;
};

SystemClock& TheSystemClock();

}  // namespace fieldbus::canopen
