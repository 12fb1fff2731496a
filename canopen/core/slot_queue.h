// The blocking calls of one interface that wait for a response slot another call holds, in the
// order they began to wait. A slot that comes free goes to the first of its waiters, so a call
// that has just let go of a slot cannot take it straight back while others wait for it, and no
// waiter runs into its time-out while the slot keeps changing hands. Fixed size, no allocation;
// read and written only under the interface's slot lock.
#pragma once

#include <array>
#include <cstdint>

#include "canopen/core/response_slot.h"

namespace fieldbus::canopen {

class SlotQueue {
  public:
    static constexpr unsigned kCapacity = 32;

    // Puts a waiter for `slot` at the end; its ticket, or 0 when the queue is full (such a call
    // then waits unordered, after every queued waiter of its slot).
    uint32_t Join(const ResponseSlot* slot) {
        if (count_ == kCapacity) return 0;
        if (++lastTicket_ == 0) ++lastTicket_;
        entries_[count_++] = Entry{slot, lastTicket_};
        return lastTicket_;
    }

    // Takes a waiter out (ticket 0: nothing to do).
    void Leave(uint32_t ticket) {
        if (ticket == 0) return;
        for (unsigned i = 0; i < count_; ++i) {
            if (entries_[i].ticket != ticket) continue;
            for (unsigned j = i + 1; j < count_; ++j) entries_[j - 1] = entries_[j];
            --count_;
            return;
        }
    }

    // Whether the call holding `ticket` (0: not queued) may take `slot` now: no other waiter
    // for it began to wait earlier.
    bool MayTake(const ResponseSlot* slot, uint32_t ticket) const {
        for (unsigned i = 0; i < count_; ++i)
            if (entries_[i].slot == slot) return entries_[i].ticket == ticket && ticket != 0;
        return true;
    }

  private:
    struct Entry {
        const ResponseSlot* slot;
        uint32_t ticket;
    };
    std::array<Entry, kCapacity> entries_{};
    unsigned count_ = 0;
    uint32_t lastTicket_ = 0;
};

}  // namespace fieldbus::canopen
