// A virtual clock for tests of code that waits through an os::Clock: time moves only when the
// code sleeps (a yield counts as 1 ms), or when the test or a fake moves it, so time-outs run at
// once and always take the same virtual time. Single-threaded use.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/os/clock.h"

namespace fieldbus::test {

class VirtualClock final : public os::Clock {
  public:
    uint32_t TickMs() override { return now; }
    void SleepMs(uint32_t ms) override {
        Advance(ms == 0 ? 1 : ms);
        ++sleeps;
        sleptMs += ms;
    }
    // Moves time on without a sleep of the code under test (a fake that waits, for instance).
    void Advance(uint32_t ms) {
        now += ms;
        if (onAdvance) onAdvance();
    }

    // Starts near the 2^32 wrap, so time-outs are measured across it.
    uint32_t now = 0xFFFFFF00u;
    unsigned sleeps = 0;
    uint64_t sleptMs = 0;
    std::function<void()> onAdvance;
};

}  // namespace fieldbus::test
