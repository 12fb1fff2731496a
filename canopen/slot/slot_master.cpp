#include "canopen/slot/slot_master.h"

#include "canopen/core/engine.h"
#include "canopen/core/request.h"
#include "platform/sable.h"

namespace fieldbus::canopen {

namespace {

// The callbacks that ShutdownMaster removes: all but the boot-up callback.
constexpr EventKind kRemovedAtShutdown[] = {
    EventKind::Emcy,           EventKind::NmtError,    EventKind::MasterReadSdo,
    EventKind::MasterWriteSdo, EventKind::MasterRxPdo, EventKind::MasterRemotePdo,
};

// The slot stays bound only while its initialisation can still be answered.
void ReleaseAfterFailedInit(MasterState& state, SlotTransport& transport, const SlotKey& key) {
    transport.CloseAckEvent(key.interfaceIndex);
    transport.ReleaseSlot(key.interfaceIndex);
    // Nothing can answer the request of a released slot: the next InitMaster binds afresh
    // instead of waiting on it.
    if (ResponseSlot* slot = state.Slot(key)) {
        std::lock_guard<std::mutex> guard(state.SlotLock(key.interfaceIndex));
        slot->Clear();
    }
}

}  // namespace

Result SlotInitMaster(MasterState& state, SlotTransport& transport, uint8_t slot,
                      uint8_t MasterNode, uint8_t BaudCode, uint8_t Block) {
    ConsoleTrace("Quorra_InitMaster In\n");
    if (slot >= kSlotCount) return kInvalidPort;
    const SlotKey key{slot, cmd::InitMaster, MasterNode};
    if (state.Slot(key) == nullptr) return kOutOfRange;  // node id above 127: no slot to wait in

    Reply reply;
    if (IsPending(state, key)) {
        Result r = ResumePath(state, key, Block, ResumeRule::Standard, reply);
        if (r != kOk) return r;
        if (reply.status == kOk) state.MasterNodeId(slot).store(MasterNode);
        return reply.status;
    }

    ConsoleTrace("Section Function In\n");
    ConsoleTrace("SableW Function In\n");
    const uint16_t opened = transport.OpenSlot(slot);
    ConsoleTrace("SableW Function Out %d\n", static_cast<int>(opened));
    if (opened != 0) return MapDriverResult(opened);

    if (transport.EventThreadRunning(slot)) transport.StopEventThread(slot);
    transport.CreateAckEvent(slot);

    RequestBuffer request(cmd::InitMaster);
    request.Byte(MasterNode).Byte(BaudCode);
    ConsoleTrace("SendCmd In %d\n", static_cast<int>(slot));
    SendRequest(state, key, request.View(), true);
    const uint16_t sent = SlotTransport::LastSendCode();
    // A missing acknowledgement is no failure here: the wait for the reply decides.
    if (sent != 0 && sent != kTimeout) {
        ConsoleTrace("SendCmd Err %d %d\n", static_cast<int>(sent), static_cast<int>(slot));
        ReleaseAfterFailedInit(state, transport, key);
        return MapDriverResult(sent);
    }
    ConsoleTrace("SendCmd Out %d\n", static_cast<int>(sent));
    if (Block == 0) return kSent;

    Result r = BlockingWait(state, key, reply);
    if (r != kOk) {
        ReleaseAfterFailedInit(state, transport, key);
        ConsoleTrace("Check Timeout %d\n", static_cast<int>(r));
        return r;
    }
    if (reply.status == kOk) {
        state.MasterNodeId(slot).store(MasterNode);
        transport.StartEventThread(slot);
    }
    ConsoleTrace("InitialMaster OK %d\n", static_cast<int>(reply.status));
    return reply.status;
}

Result SlotShutdownMaster(MasterState& state, SlotTransport& transport, uint8_t slot) {
    if (slot >= kSlotCount) return kInvalidPort;
    static constexpr uint8_t kShutdown[] = {cmd::ShutdownMaster};
    transport.SendPayload(slot, kShutdown);
    transport.StopEventThread(slot);
    transport.CloseAckEvent(slot);
    transport.ReleaseSlot(slot);
    state.MasterNodeId(slot).store(kNoMasterNode);
    for (EventKind kind : kRemovedAtShutdown) state.Callback(kind, slot).store(nullptr);
    state.ResetInterfaceSlots(slot);
    transport.ResetPdoRecordMap(slot);
    state.DiscardEventsExceptBootUp();
    return kOk;
}

Result SlotGetCANStatus(uint8_t slot, uint8_t* CanStatus) {
    if (CanStatus == nullptr) return kInvalidArgument;
    uint8_t status = 0;
    const uint16_t code = Sable_Status(slot, &status);
    if (code == 0) *CanStatus = status;
    return code;
}

}  // namespace fieldbus::canopen
