// A virtual clock for tests of code that waits through an os::Clock: time moves only when the
// code sleeps (a yield counts as 1 ms), or when the test or a fake moves it, so time-outs run at
// once and always take the same virtual time. Single-threaded use.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/os/clock.h"

namespace fieldbus::test {

class VirtualClock final : public os::Clock {
  public:
    // Starts near the 2^32 wrap unless told otherwise, so time-outs are measured across it.
    explicit VirtualClock(uint32_t start = 0xFFFFFF00u) : now(start) {}
    uint32_t TickMs() override { return now; }
    void SleepMs(uint32_t ms) override {
        Advance(ms == 0 ? 1 : ms);
        ++sleeps;
        sleptMs += ms;
        sleepLog.push_back(ms);
    }
    // Moves time on without a sleep of the code under test (a fake that waits, for instance).
    void Advance(uint32_t ms) {
        now += ms;
        if (onAdvance) onAdvance();
    }

    uint32_t now;
    unsigned sleeps = 0;
    uint64_t sleptMs = 0;
    std::vector<uint32_t> sleepLog;  // every sleep's length, in order
    std::function<void()> onAdvance;
};

}  // namespace fieldbus::test
