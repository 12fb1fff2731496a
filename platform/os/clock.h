// Time as a library's waits see it: a millisecond tick counter and sleeps, behind one small
// interface so that the logic around a wait can run against a virtual clock in tests.
#pragma once

#include <cstdint>

#include "platform/os/os.h"

namespace fieldbus::os {

class Clock {
  public:
    virtual ~Clock() = default;
    // Milliseconds, 32-bit, wrapping (compare through ElapsedMs).
    virtual uint32_t TickMs() = 0;
    // Sleeps `ms` milliseconds; 0 gives up the rest of the time slice.
    virtual void SleepMs(uint32_t ms) = 0;
};

// The operating system's tick counter and sleeps.
class SystemClock final : public Clock {
  public:
    uint32_t TickMs() override { return TickCountMs(); }
    void SleepMs(uint32_t ms) override { os::SleepMs(ms); }
};

}  // namespace fieldbus::os
