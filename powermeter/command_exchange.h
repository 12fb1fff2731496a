// The gateway's command exchange over the slot's mailbox: at most two attempts, each a send and
// a wait of up to 500 ms that polls the mailbox every 1 ms. The time-out is tested after each
// poll before its result, so a reply that a poll brings once the 500 ms have run out counts as
// none.
//
// Threading: called only under the library lock; it takes no lock of its own.
#pragma once

#include <cstdint>
#include <span>

#include "platform/os/clock.h"
#include "platform/slotdriver/slot_driver.h"
#include "powermeter/result_codes.h"

namespace fieldbus::powermeter {

class CommandExchange {
  public:
    CommandExchange(slotdriver::SlotDriver& driver, os::Clock& clock)
        : driver_(driver), clock_(clock) {}

    // Sends `frame` to the gateway in `slot` and leaves its reply in `reply` (SABLE_MAILBOX_SIZE
    // bytes). Returns kOk for a reply that is not an error reply, the firmware's code of an error
    // reply, DriverError of a failed send (no further attempt) or kNoReply.
    Result Exchange(uint8_t slot, std::span<const uint8_t> frame, std::span<uint8_t> reply);

  private:
    // Polls until a reply is there (true) or the time-out has run out (false).
    bool AwaitReply(uint8_t slot, std::span<uint8_t> reply);
    // Empties the mailbox of replies that came after their command had timed out, so that none
    // is taken for the reply of the next frame.
    void DiscardLateReplies(uint8_t slot, std::span<uint8_t> reply);

    slotdriver::SlotDriver& driver_;
    os::Clock& clock_;
};

}  // namespace fieldbus::powermeter
