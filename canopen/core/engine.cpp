#include "canopen/core/engine.h"

#include <algorithm>
#include <array>

#include "platform/byte_order.h"

namespace fieldbus::canopen {

Result ResolveInterface(MasterState& state, uint8_t interfaceNo, uint8_t& interfaceIndex) {
    uint8_t index = 0;
    Result r = state.transport().Resolve(interfaceNo, index);
    if (r != kOk) return r;
    // The range check comes before the index is used for the master lookup. The output parameter
    // is written only on success.
    if (index >= state.traits().interfaceCount) return kNotInitialised;
    if (!state.MasterInitialised(index)) return kNotInitialised;
    interfaceIndex = index;
    return kOk;
}

namespace {

uint32_t TimeoutOf(MasterState& state, uint8_t interfaceIndex) {
    return state.FunctionTimeout(interfaceIndex).load(std::memory_order_relaxed);
}

// Time left until a wait that started at `since` has run longer than `timeout`: the wait looks
// again at the latest then.
uint32_t TimeLeft(MasterState& state, uint32_t since, uint32_t timeout) {
    const uint32_t elapsed = state.clock().TickMs() - since;
    return elapsed > timeout ? 0 : timeout - elapsed + 1;
}

// Puts a new request into the slot (under its lock): whatever it held is dropped.
uint32_t Reserve(MasterState& state, ResponseSlot& slot, std::span<const uint8_t> payload,
                 bool blocking) {
    slot.Clear();
    slot.sentTick = state.clock().TickMs();
    slot.pending = 1;
    slot.blockingCall = blocking ? 1 : 0;
    SdoObject object;
    if (RequestedSdoObject(payload, object)) {
        slot.hasObject = 1;
        slot.objectIndex = object.index;
        slot.objectSubIndex = object.subIndex;
    }
    return ++slot.request;
}

// Whether a call that would send `payload` asks for the object of the slot's pending request.
// Only SDO reads and writes name objects; a request that names none matches any.
bool SameObject(const ResponseSlot& slot, std::span<const uint8_t> payload) {
    SdoObject object;
    if (!slot.hasObject || !RequestedSdoObject(payload, object)) return true;
    return object == SdoObject{slot.objectIndex, slot.objectSubIndex};
}

// A blocking call lets go of the slot while its request stays pending (a transport failure, or
// a resumed call that returns early): the request then waits like a non-blocking one.
void ReleaseHold(MasterState& state, const SlotKey& key, ResponseSlot& slot, uint32_t request) {
    {
        std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
        if (slot.request == request) slot.blockingCall = 0;
    }
    state.waiter().NotifySlot(key.interfaceIndex, &slot);
}

}  // namespace

SlotClaim ClaimSlot(MasterState& state, const SlotKey& key, std::span<const uint8_t> payload,
                    uint8_t block, bool alwaysSend) {
    SlotClaim claim;
    ResponseSlot* slot = state.Slot(key);
    if (slot == nullptr) {
        claim.result = kOutOfRange;
        return claim;
    }
    const bool blocking = alwaysSend || block != 0;
    const uint32_t start = state.clock().TickMs();
    SlotQueue& waiters = state.SlotWaiters(key.interfaceIndex);
    uint32_t ticket = 0;  // this call's place among the slot's waiters, once it waits
    for (;;) {
        const uint64_t mark = state.waiter().MarkSlot(key.interfaceIndex, slot);
        const uint32_t timeout = TimeoutOf(state, key.interfaceIndex);
        uint32_t otherLeft = 0;  // until the other call's non-blocking request has timed out
        {
            std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
            bool take = slot->pending == 0;
            if (!take && slot->blockingCall == 0) {
                if (!alwaysSend && SameObject(*slot, payload)) {
                    if (blocking) slot->blockingCall = 1;
                    waiters.Leave(ticket);
                    claim.kind = SlotClaim::Kind::Resume;
                    claim.request = slot->request;
                    return claim;
                }
                otherLeft = TimeLeft(state, slot->sentTick, timeout);
                // A request without a Block argument has no earlier call of its own to collect.
                take = alwaysSend || otherLeft == 0;
            }
            // A slot that comes free goes to the call that has waited for it longest.
            if (take && !waiters.MayTake(slot, ticket)) take = false;
            if (take) {
                waiters.Leave(ticket);
                claim.kind = SlotClaim::Kind::Send;
                claim.request = Reserve(state, *slot, payload, blocking);
                return claim;
            }
            if (blocking && ticket == 0) ticket = waiters.Join(slot);
        }
        if (!blocking) {
            claim.result = kPending;
            return claim;
        }
        const uint32_t ownLeft = TimeLeft(state, start, timeout);
        if (ownLeft == 0) {
            if (ticket != 0) {
                {
                    std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
                    waiters.Leave(ticket);
                }
                // The next waiter may have been waiting behind this call for a free slot.
                state.waiter().NotifySlot(key.interfaceIndex, slot);
            }
            claim.result = kTimeout;
            return claim;
        }
        const uint32_t deadline = otherLeft != 0 ? std::min(ownLeft, otherLeft) : ownLeft;
        state.waiter().WaitSlot(key.interfaceIndex, slot, mark, state.traits().waitSleepMs,
                                deadline);
    }
}

Result TransmitRequest(MasterState& state, const SlotKey& key, uint32_t request,
                       std::span<const uint8_t> payload, bool block) {
    ResponseSlot* slot = state.Slot(key);
    if (slot == nullptr) return kOutOfRange;
    {
        std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
        if (slot->request == request) slot->sentTick = state.clock().TickMs();
    }
    const Result r = state.transport().Send(key.interfaceIndex, payload, block);
    if (r != kOk) ReleaseHold(state, key, *slot, request);
    return r;
}

Result SendRequest(MasterState& state, const SlotKey& key, std::span<const uint8_t> payload,
                   bool block, uint32_t* request) {
    ResponseSlot* slot = state.Slot(key);
    if (slot == nullptr) return kOutOfRange;
    uint32_t number = 0;
    {
        std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
        number = Reserve(state, *slot, payload, block);
    }
    if (request != nullptr) *request = number;
    return TransmitRequest(state, key, number, payload, block);
}

Result ResultPoll(MasterState& state, const SlotKey& key) {
    if (!state.traits().usesResultPoll) return kOk;
    // 0x60, the polled code, then its key: one byte, or two for a COB-ID command.
    constexpr size_t kPollHeader = 2;
    std::array<uint8_t, kPollHeader + 2> payload{cmd::ResultPoll, key.code, 0, 0};
    size_t length = 0;
    if (IsNodeCode(key.code) || IsEventRangeCode(key.code)) {
        payload[kPollHeader] = ServiceIndex(key.code) >= 0 ? 0 : static_cast<uint8_t>(key.key);
        length = kPollHeader + 1;
    } else if (IsCobIdCode(key.code)) {
        PutU16(payload.data() + kPollHeader, key.key);
        length = kPollHeader + 2;
    } else {
        return kInvalidCommand;
    }
    Result r = state.transport().Send(key.interfaceIndex, std::span(payload.data(), length), true);
    if (r != kOk) {
        ResponseSlot* slot = state.Slot(key);
        if (slot != nullptr) {
            std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
            slot->Clear();
        }
        state.waiter().NotifySlot(key.interfaceIndex, slot);
    }
    return r;
}

Result WaitResult(MasterState& state, const SlotKey& key, Reply& reply, const uint32_t* request) {
    ResponseSlot* slot = state.Slot(key);
    if (slot == nullptr) return kTimeout;
    const Result r = [&]() -> Result {
        const uint32_t timeout = TimeoutOf(state, key.interfaceIndex);
        const bool busyMeansPoll = state.traits().usesResultPoll;

        std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
        // The call's request was forgotten (RemoveNode, ShutdownMaster) and the slot taken by
        // a later one, which is not this call's to collect.
        if (request != nullptr && slot->request != *request) return kTimeout;
        // Elapsed time in modular arithmetic: correct across the 2^32 wrap of the tick counter.
        const uint32_t elapsed = state.clock().TickMs() - slot->sentTick;
        uint8_t status = slot->status;
        if (status == kStatusBusy && !busyMeansPoll) status = kStatusNone;

        if (status == kStatusNone) {
            // A slot that is no longer pending (reset by RemoveNode or ShutdownMaster) cannot be
            // answered any more.
            if (slot->pending == 0 || elapsed > timeout) {
                slot->Clear();
                return kTimeout;
            }
            return kPending;
        }
        if (status == kStatusBusy) {
            if (elapsed <= timeout) {
                slot->status = kStatusNone;
                return kSent;
            }
            slot->Clear();
            return kTimeout;
        }

        reply.status = status;
        if (ServiceIndex(key.code) >= 0) {
            reply.length = 1;
            reply.data = std::make_unique<uint8_t[]>(1);
            reply.data[0] = slot->serviceByte;
        } else {
            reply.length = slot->dataLength;
            reply.data.reset(slot->data);  // the reply takes over the buffer
            slot->data = nullptr;
        }
        slot->Clear();
        return kOk;
    }();
    // A slot that was let go may be what another call waits for.
    if (r == kOk || r == kTimeout) state.waiter().NotifySlot(key.interfaceIndex, slot);
    return r;
}

bool IsPending(MasterState& state, const SlotKey& key) {
    ResponseSlot* slot = state.Slot(key);
    if (slot == nullptr) return false;
    std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
    return slot->pending != 0;
}

namespace {

// Between two looks at the slot of a call's request: until the dispatcher writes the slot, or at
// the latest when the request's time-out is due. A non-blocking call, which returns right after,
// pauses no longer than the build's literal pause.
void PauseFor(MasterState& state, const SlotKey& key, uint64_t mark, bool blocking = true) {
    const uint32_t sleepMs = state.traits().waitSleepMs;
    uint32_t deadline = 0;
    ResponseSlot* slot = state.Slot(key);
    if (slot != nullptr) {
        std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
        deadline = TimeLeft(state, slot->sentTick, TimeoutOf(state, key.interfaceIndex));
    }
    if (!blocking) deadline = std::min(deadline, sleepMs);
    state.waiter().WaitSlot(key.interfaceIndex, slot, mark, sleepMs, deadline);
}

}  // namespace

Result ResumePath(MasterState& state, const SlotKey& key, uint8_t block, ResumeRule rule,
                  Reply& reply, const uint32_t* request) {
    // A blocking call that returns while the request is still pending lets go of the slot.
    auto release = [&](Result r) {
        if (block != 0 && request != nullptr)
            if (ResponseSlot* slot = state.Slot(key)) ReleaseHold(state, key, *slot, *request);
        return r;
    };
    for (;;) {
        const uint64_t mark = state.waiter().MarkSlot(key.interfaceIndex, state.Slot(key));
        Result r = WaitResult(state, key, reply, request);
        if (r == kOk) return kOk;
        if (r == kSent) {
            Result poll = ResultPoll(state, key);
            if (poll != kOk) return poll;
            if (rule == ResumeRule::PendingOnBusy) return release(kPending);
            PauseFor(state, key, mark, block != 0);
            if (block == 0) return kPending;
            continue;
        }
        if (r == kPending) {
            if (block == 0) return kPending;
            PauseFor(state, key, mark);
            continue;
        }
        return r;
    }
}

Result SendPath(MasterState& state, const SlotKey& key, std::span<const uint8_t> payload,
                uint8_t block) {
    Result r = SendRequest(state, key, payload, block != 0);
    if (r != kOk) return r;
    return ResultPoll(state, key);
}

Result BlockingWait(MasterState& state, const SlotKey& key, Reply& reply, const uint32_t* request) {
    for (;;) {
        const uint64_t mark = state.waiter().MarkSlot(key.interfaceIndex, state.Slot(key));
        Result r = WaitResult(state, key, reply, request);
        if (r == kOk) {
            if (reply.status != kStatusBusy) return kOk;
            PauseFor(state, key, mark);
            continue;
        }
        if (r == kSent) {
            Result poll = ResultPoll(state, key);
            if (poll != kOk) return poll;
            PauseFor(state, key, mark);
            continue;
        }
        if (r == kPending) {
            PauseFor(state, key, mark);
            continue;
        }
        return r;
    }
}

Result RunCommand(MasterState& state, const Command& command, Reply& reply) {
    const SlotKey& key = command.slot;
    const SlotClaim claim =
        ClaimSlot(state, key, command.payload, command.block, command.alwaysSend);
    if (claim.kind == SlotClaim::Kind::Done) return claim.result;
    if (claim.kind == SlotClaim::Kind::Resume)
        return ResumePath(state, key, command.block, command.resume, reply, &claim.request);
    const bool blocking = command.alwaysSend || command.block != 0;
    Result r = TransmitRequest(state, key, claim.request, command.payload, blocking);
    if (r == kOk) r = ResultPoll(state, key);
    if (r != kOk) return r;
    if (!blocking) return kSent;
    return BlockingWait(state, key, reply, &claim.request);
}

}  // namespace fieldbus::canopen
