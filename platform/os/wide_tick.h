// A 64-bit millisecond count made from a 32-bit tick that wraps every 2^32 ms (about 49.7
// days), such as the Windows tick count. Each reading adds the modular difference to the last
// one, so the count goes on past every wrap as long as two readings are less than 2^32 ms
// apart. The first reading starts the count at the 32-bit tick itself. Safe to read from any
// number of threads without a lock: a reading that loses the race to publish takes the newer
// value and reads the tick again, so the count never goes back.
#pragma once

#include <atomic>
#include <cstdint>

namespace fieldbus::os {

class WideTick {
  public:
    // `read32` returns the current 32-bit tick; it is called after the last published count
    // has been loaded, so its reading is never older than the one that produced that count.
    template <typename Read32>
    uint64_t Now(Read32&& read32) {
        uint64_t last = last_.load(std::memory_order_acquire);
        for (;;) {
            const uint32_t now = read32();
            const uint64_t next = last + static_cast<uint32_t>(now - static_cast<uint32_t>(last));
            if (next == last) return last;
            if (last_.compare_exchange_weak(last, next, std::memory_order_acq_rel,
                                            std::memory_order_acquire))
                return next;
        }
    }

  private:
    static_assert(std::atomic<uint64_t>::is_always_lock_free,
                  "a 64-bit tick needs lock-free 64-bit atomics");
    std::atomic<uint64_t> last_{0};
};

}  // namespace fieldbus::os
