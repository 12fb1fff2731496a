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

// Sharing one slot between calls (several threads may call operations that use the same
// interface, command and key):
// - A blocking call holds its slot from its request until its result (or time-out). Another
//   call that finds the slot held does not touch it: a blocking one waits for the slot, then
//   makes its own request; a non-blocking one returns kPending without sending.
// - A non-blocking request holds its slot until its result is collected or its time-out has
//   passed. A later call for the same object (for SDO reads and writes: the same index and
//   sub-index; for every other command the slot names the object) takes the resume path and
//   collects it. A call for another object does not collect it: a blocking one waits for the
//   slot, a non-blocking one returns kPending without sending; once the request's time-out has
//   passed, the slot is free for the other call.
// - Blocking calls that wait for a slot get it in the order they began to wait (SlotQueue): a
//   call that has just let go of the slot waits behind them, and a non-blocking call finding
//   the slot free while others wait for it returns kPending.
// - A call that waits for a slot gives up with kTimeout when the slot stays taken for its own
//   FunctionTimeout; once it has sent, its request has the whole FunctionTimeout again.

// What a call does with its slot. kind Send: the slot is reserved for the call's new request
// (number `request`); Resume: the call collects the pending request `request` (a blocking call
// now holds it); Done: the call ends with `result` (kPending, kTimeout) without sending.
struct SlotClaim {
    enum class Kind : uint8_t { Send, Resume, Done };
    Kind kind = Kind::Done;
    Result result = kOk;
    uint32_t request = 0;
};

// Applies the sharing rules for a call that would send `payload` (waiting for the slot when the
// call blocks). `alwaysSend`: the operation never resumes a pending request.
SlotClaim ClaimSlot(MasterState& state, const SlotKey& slot, std::span<const uint8_t> payload,
                    uint8_t block, bool alwaysSend = false);

// Hands the request reserved by ClaimSlot to the transport (SentTick is taken now). A transport
// failure is returned and leaves the slot pending, no longer held by a blocking call.
Result TransmitRequest(MasterState& state, const SlotKey& slot, uint32_t request,
                       std::span<const uint8_t> payload, bool block);

// Marks the slot pending with the current tick (whatever it held) and hands the payload to the
// transport: ClaimSlot's reservation without its rules, then TransmitRequest. A transport
// failure is returned and leaves the slot pending. `request`, when given, receives the
// request's number.
Result SendRequest(MasterState& state, const SlotKey& slot, std::span<const uint8_t> payload,
                   bool block, uint32_t* request = nullptr);

// Asks the interface for the result of the outstanding command (request 0x60). A build without
// result polls returns kOk at once. A failed write clears the slot and is returned.
Result ResultPoll(MasterState& state, const SlotKey& slot);

// One look at a slot, never sleeping: kOk (complete; `reply` filled, slot cleared), kPending
// (nothing yet, time left), kSent (the interface is busy: poll again) or kTimeout (slot cleared).
// With `request`, a slot that has been reset and taken by a later request answers kTimeout and
// is left to that request.
Result WaitResult(MasterState& state, const SlotKey& slot, Reply& reply,
                  const uint32_t* request = nullptr);

bool IsPending(MasterState& state, const SlotKey& slot);

enum class ResumeRule : uint8_t {
    Standard,
    // A resumed call that meets a busy answer polls once more and returns kPending at once,
    // whatever its Block argument.
    PendingOnBusy,
};

// Step 3 of the template, for a slot that is already pending.
Result ResumePath(MasterState& state, const SlotKey& slot, uint8_t block, ResumeRule rule,
                  Reply& reply, const uint32_t* request = nullptr);
// Step 4 without its non-blocking return: SendRequest, then ResultPoll.
Result SendPath(MasterState& state, const SlotKey& slot, std::span<const uint8_t> payload,
                uint8_t block);
// Step 5: waits until the reply is complete, or fails.
Result BlockingWait(MasterState& state, const SlotKey& slot, Reply& reply,
                    const uint32_t* request = nullptr);

struct Command {
    SlotKey slot;
    std::span<const uint8_t> payload;
    uint8_t block = 1;
    // Operations without a Block argument always send and wait, never looking for a pending
    // request first.
    bool alwaysSend = false;
    ResumeRule resume = ResumeRule::Standard;
};

// Steps 2 to 5 of the command template under the sharing rules above (the caller has resolved
// the interface). kOk means the reply is complete and in `reply` (its status may be non-zero);
// anything else is the result.
Result RunCommand(MasterState& state, const Command& command, Reply& reply);

}  // namespace fieldbus::canopen
