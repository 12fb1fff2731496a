// The 32-bit tick widened to 64 bits, against a tick source the test sets.
#include "platform/os/wide_tick.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace fieldbus::os {
namespace {

struct Reading {
    uint32_t tick;
    uint64_t count;
};
struct Case {
    const char* name;
    std::vector<Reading> readings;
};

class WideTickCases : public ::testing::TestWithParam<Case> {};

TEST_P(WideTickCases, EachReadingGivesTheWidenedCount) {
    WideTick wide;
    for (const Reading& reading : GetParam().readings) {
        EXPECT_EQ(wide.Now([&] { return reading.tick; }), reading.count) << "tick " << reading.tick;
    }
}

constexpr uint64_t kWrap = uint64_t{1} << 32;

INSTANTIATE_TEST_SUITE_P(
    Readings, WideTickCases,
    ::testing::Values(
        // The first reading starts the count at the tick itself, zero included.
        Case{"StartsAtTheTick", {{1234, 1234}, {1234, 1234}, {5000, 5000}}},
        Case{"StartsAtZero", {{0, 0}, {0, 0}, {7, 7}}},
        Case{"GoesOnPastAWrap",
             {{0xFFFFFFF0u, 0xFFFFFFF0u},
              {0xFFFFFFFFu, 0xFFFFFFFFu},
              {0, kWrap},
              {0x10, kWrap + 0x10}}},
        // Readings just under 2^32 ms apart still count every millisecond.
        Case{"LongGapsBetweenReadings",
             {{100, 100},
              {99, 99 + kWrap},
              {98, 98 + 2 * kWrap},
              {0x80000000u, 0x80000000u + 2 * kWrap},
              {5, 5 + 3 * kWrap}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Threads that move the tick on and read the count at once, through many wraps. Each moves
// the tick by far less than 2^32 / threads before it reads, so no reading is 2^32 ms or more
// after the one behind the last published count, and the widened count must be exact: each
// reading lies between the true time before and after it, never goes back, and the last one
// equals the true time.
TEST(WideTick, ConcurrentReadersGetTheTrueTimeThroughManyWraps) {
    constexpr int kThreads = 8;
    constexpr int kReadings = 20000;
    constexpr uint64_t kMaxStep = uint64_t{1} << 26;
    std::atomic<uint64_t> trueTime{0xFFFF0000u};
    auto read32 = [&] { return static_cast<uint32_t>(trueTime.load()); };
    WideTick wide;
    ASSERT_EQ(wide.Now(read32), trueTime.load());  // the count starts just before a wrap
    std::atomic<int> outOfRange{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937_64 random(t);
            std::uniform_int_distribution<uint64_t> step(0, kMaxStep);
            uint64_t previous = 0;
            for (int i = 0; i < kReadings; ++i) {
                trueTime.fetch_add(step(random));
                uint64_t before = trueTime.load();
                uint64_t count = wide.Now(read32);
                uint64_t after = trueTime.load();
                if (count < previous || count < before || count > after) ++outOfRange;
                previous = count;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(outOfRange.load(), 0);
    EXPECT_EQ(wide.Now(read32), trueTime.load());
    EXPECT_GT(trueTime.load(), 1000 * kWrap);  // the readings crossed many wraps
}

}  // namespace
}  // namespace fieldbus::os
