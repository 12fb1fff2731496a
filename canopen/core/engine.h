// The request/response engine on which every command operation is built: interface resolution,
// sending a request into its response slot, the result poll, one look at a slot (WaitResult),
// and the command template with its resume path, send path and blocking wait.
#pragma once

#include <cstdint>
#include <span>

#include "canopen/core/master_state.h"

namespace fieldbus::canopen {

// InterfaceNo -> InterfaceIndex: kInvalidPort, kNotInitialised (not open, or master not
// initialised), or kOk.
Result ResolveInterface(MasterState& state, uint8_t interfaceNo, uint8_t& interfaceIndex);

// Marks the slot pending with the current tick and hands the payload to the transport. A
// transport failure is returned and leaves the slot pending.
Result SendRequest(MasterState& state, const SlotKey& slot, std::span<const uint8_t> payload,
                   bool block);

// Asks the interface for the result of the outstanding command (request 0x60). A build without
// result polls returns kOk at once. A failed write clears the slot and is returned.
Result ResultPoll(MasterState& state, const SlotKey& slot);

// One look at a slot, never sleeping: kOk (complete; `reply` filled, slot cleared), kPending
// (nothing yet, time left), kSent (the interface is busy: poll again) or kTimeout (slot cleared).
Result WaitResult(MasterState& state, const SlotKey& slot, Reply& reply);

bool IsPending(MasterState& state, const SlotKey& slot);

enum class ResumeRule : uint8_t {
    Standard,
    // A resumed call that meets a busy answer polls once more and returns kPending at once,
    // whatever its Block argument.
    PendingOnBusy,
};

// Step 3 of the template, for a slot that is already pending.
Result ResumePath(MasterState& state, const SlotKey& slot, uint8_t block, ResumeRule rule,
                  Reply& reply);
// Step 4 without its non-blocking return: SendRequest, then ResultPoll.
Result SendPath(MasterState& state, const SlotKey& slot, std::span<const uint8_t> payload,
                uint8_t block);
// Step 5: waits until the reply is complete, or fails.
Result BlockingWait(MasterState& state, const SlotKey& slot, Reply& reply);

struct Command {
    SlotKey slot;
    std::span<const uint8_t> payload;
    uint8_t block = 1;
    // Operations without a Block argument always send and wait, never looking for a pending
    // request first.
    bool alwaysSend = false;
    ResumeRule resume = ResumeRule::Standard;
};

// Steps 2 to 5 of the command template (the caller has resolved the interface). kOk means the
// reply is complete and in `reply` (its status may be non-zero); anything else is the result.
Result RunCommand(MasterState& state, const Command& command, Reply& reply);

}  // namespace fieldbus::canopen
