// Time and waiting, injected into the core so that tests run in virtual time.
//
// Every wait of the core goes through a Waiter: look at the slot, then Pause. The literal
// strategy sleeps (or yields) for the build's sleep length; a wake-up strategy may block until
// the dispatcher calls Notify, without any change to the operations.
#pragma once

#include <cstdint>

#include "platform/os/clock.h"

namespace fieldbus::canopen {

// The tick counter and sleeps of platform/os, shared with the other libraries.
using Clock = os::Clock;

class Waiter {
  public:
    virtual ~Waiter() = default;
    // Called between two looks at a slot of `interfaceIndex`.
    virtual void Pause(uint8_t interfaceIndex, uint32_t sleepMs) = 0;
    // Called by the dispatcher after it has written a slot of `interfaceIndex`.
    virtual void Notify(uint8_t interfaceIndex) { (void)interfaceIndex; }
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

SystemClock& TheSystemClock();

}  // namespace fieldbus::canopen
