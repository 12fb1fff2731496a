#include "canopen/core/engine.h"

#include <array>

#include "platform/byte_order.h"

namespace fieldbus::canopen {

Result ResolveInterface(MasterState& state, uint8_t interfaceNo, uint8_t& interfaceIndex) {
    uint8_t index = 0;
    Result r = state.transport().Resolve(interfaceNo, index);
    if (r != kOk) return r;
    if (index >= state.traits().interfaceCount) return kNotInitialised;
    if (!state.MasterInitialised(index)) return kNotInitialised;
    interfaceIndex = index;
    return kOk;
}

Result SendRequest(MasterState& state, const SlotKey& key, std::span<const uint8_t> payload,
                   bool block) {
    ResponseSlot* slot = state.Slot(key);
    if (slot == nullptr) return kOutOfRange;
    {
        std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
        slot->Clear();
        slot->sentTick = state.clock().TickMs();
        slot->pending = 1;
    }
    return state.transport().Send(key.interfaceIndex, payload, block);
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
        if (ResponseSlot* slot = state.Slot(key)) {
            std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
            slot->Clear();
        }
    }
    return r;
}

Result WaitResult(MasterState& state, const SlotKey& key, Reply& reply) {
    ResponseSlot* slot = state.Slot(key);
    if (slot == nullptr) return kTimeout;
    const uint32_t timeout =
        state.FunctionTimeout(key.interfaceIndex).load(std::memory_order_relaxed);
    const bool busyMeansPoll = state.traits().usesResultPoll;

    std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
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
}

bool IsPending(MasterState& state, const SlotKey& key) {
    ResponseSlot* slot = state.Slot(key);
    if (slot == nullptr) return false;
    std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
    return slot->pending != 0;
}

namespace {
void Pause(MasterState& state, const SlotKey& key) {
    state.waiter().Pause(key.interfaceIndex, state.traits().waitSleepMs);
}
}  // namespace

Result ResumePath(MasterState& state, const SlotKey& key, uint8_t block, ResumeRule rule,
                  Reply& reply) {
    for (;;) {
        Result r = WaitResult(state, key, reply);
        if (r == kOk) return kOk;
        if (r == kSent) {
            Result poll = ResultPoll(state, key);
            if (poll != kOk) return poll;
            if (rule == ResumeRule::PendingOnBusy) return kPending;
            Pause(state, key);
            if (block == 0) return kPending;
            continue;
        }
        if (r == kPending) {
            if (block == 0) return kPending;
            Pause(state, key);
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

Result BlockingWait(MasterState& state, const SlotKey& key, Reply& reply) {
    for (;;) {
        Result r = WaitResult(state, key, reply);
        if (r == kOk) {
            if (reply.status != kStatusBusy) return kOk;
            Pause(state, key);
            continue;
        }
        if (r == kSent) {
            Result poll = ResultPoll(state, key);
            if (poll != kOk) return poll;
            Pause(state, key);
            continue;
        }
        if (r == kPending) {
            Pause(state, key);
            continue;
        }
        return r;
    }
}

Result RunCommand(MasterState& state, const Command& command, Reply& reply) {
    const SlotKey& key = command.slot;
    if (state.Slot(key) == nullptr) return kOutOfRange;
    if (!command.alwaysSend && IsPending(state, key))
        return ResumePath(state, key, command.block, command.resume, reply);
    Result r = SendPath(state, key, command.payload, command.alwaysSend ? 1 : command.block);
    if (r != kOk) return r;
    if (!command.alwaysSend && command.block == 0) return kSent;
    return BlockingWait(state, key, reply);
}

}  // namespace fieldbus::canopen
