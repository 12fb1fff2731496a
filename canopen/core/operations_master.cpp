// Master, node and NMT operations.
#include "canopen/core/boot_up_operations.h"
#include "canopen/core/operations.h"
#include "canopen/core/request.h"

namespace fieldbus::canopen {

uint16_t GetVersion(MasterState& state) {
    return state.traits().version;
}

void SetFunctionTimeout(MasterState& state, uint8_t InterfaceNo, uint32_t TimeoutMs) {
    uint8_t ifx = 0;
    Result r = state.traits().functionTimeoutNeedsMaster
                   ? ResolveInterface(state, InterfaceNo, ifx)
                   : state.transport().Resolve(InterfaceNo, ifx);
    if (r != kOk || ifx >= state.traits().interfaceCount) return;
    state.FunctionTimeout(ifx).store(TimeoutMs, std::memory_order_relaxed);
    // Waits already running take the new value on their next look: wake them for it.
    state.waiter().Notify(ifx);
}

Result SetMasterMode(MasterState& state, uint8_t InterfaceNo, uint8_t Mode, uint8_t Block) {
    RequestBuffer request(cmd::SetMasterMode);
    request.Byte(Mode);
    return StatusCommand(state, InterfaceNo, cmd::SetMasterMode, 0, true, request, Block);
}

Result GetMasterMode(MasterState& state, uint8_t InterfaceNo, uint8_t* Mode, uint8_t Block) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    if (Mode == nullptr) return kInvalidArgument;
    Reply reply;
    r = Run(state, ifx, cmd::GetMasterMode, MasterKey(state, ifx),
            RequestBuffer(cmd::GetMasterMode), Block, reply);
    if (r != kOk) return r;
    if (reply.status == kOk) *Mode = reply.At(0);
    return reply.status;
}

Result GetFirmwareVersion(MasterState& state, uint8_t InterfaceNo, uint16_t* Version,
                          uint8_t Block) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    if (Version == nullptr) return kInvalidArgument;
    Reply reply;
    r = Run(state, ifx, cmd::GetFirmwareVersion, MasterKey(state, ifx),
            RequestBuffer(cmd::GetFirmwareVersion), Block, reply);
    if (r != kOk) return r;
    if (reply.status == kOk) *Version = reply.U16(0);
    return reply.status;
}

Result AddNode(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint8_t AddMode,
               uint16_t AddValue1, uint16_t AddValue2, uint8_t Block) {
    RequestBuffer request(cmd::AddNode);
    request.Byte(NodeId).Byte(AddMode).U16(AddValue1).U16(AddValue2);
    // Adding a node overrides the resume rule with PendingOnBusy; the neighbouring commands leave
    // it at its default.
    return StatusCommand(state, InterfaceNo, cmd::AddNode, NodeId, false, request, Block,
                         {.resume = ResumeRule::PendingOnBusy});
}

Result RemoveNode(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint8_t Block) {
    // Written out instead of using StatusCommand because the resolved index is needed again after
    // the reply, to reset the node's slots.
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    RequestBuffer request(cmd::RemoveNode);
    request.Byte(NodeId);
    Reply reply;
    r = Run(state, ifx, cmd::RemoveNode, NodeId, request, Block, reply);
    // Leaving here keeps the node's slots as they are, so a call that obtained no reply discards
    // nothing that is still outstanding.
    if (r != kOk) return r;
    // The node is gone from the interface: whatever was outstanding for it is forgotten.
    state.ResetNodeSlots(ifx, NodeId);
    return reply.status;
}

Result ScanNode(MasterState& state, uint8_t InterfaceNo, uint8_t ScanArg1, uint8_t ScanArg2,
                uint8_t* NodeList, uint8_t Block) {
    RequestBuffer request(cmd::ScanNode);
    request.Byte(ScanArg1).Byte(ScanArg2);
    // Uses key 0, since a scan concerns the whole interface and not one node. No buffer size is
    // passed along, so NodeList must have room for whatever the reply can carry.
    return CopyCommand(state, InterfaceNo, cmd::ScanNode, 0, request, NodeList, Block);
}

Result GetNodeList(MasterState& state, uint8_t InterfaceNo, uint8_t* NodeList, uint8_t Block) {
    return CopyCommand(state, InterfaceNo, cmd::GetNodeList, 0, RequestBuffer(cmd::GetNodeList),
                       NodeList, Block);
}

Result NMTChangeState(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint8_t State,
                      uint8_t Block) {
    RequestBuffer request(cmd::NMTChangeState);
    request.Byte(NodeId).Byte(State);
    // The node id appears twice with different roles: in the request it tells the interface which
    // node to address, and as the key it selects the slot in which the reply is awaited.
    return StatusCommand(state, InterfaceNo, cmd::NMTChangeState, NodeId, false, request, Block);
}

Result NMTGetState(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint8_t* State,
                   uint8_t Block) {
    RequestBuffer request(cmd::NMTGetState);
    request.Byte(NodeId);
    // The reply is copied to State as bytes, without being interpreted here.
    return CopyCommand(state, InterfaceNo, cmd::NMTGetState, NodeId, request, State, Block);
}

Result NMTGuarding(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t GuardTime,
                   uint8_t LifeTimeFactor, uint8_t Block) {
    RequestBuffer request(cmd::NMTGuarding);
    // The fields have no tags, so their order and widths are the format: node id (1 byte), guard
    // time (2), life time factor (1).
    request.Byte(NodeId).U16(GuardTime).Byte(LifeTimeFactor);
    return StatusCommand(state, InterfaceNo, cmd::NMTGuarding, NodeId, false, request, Block);
}

Result NMTHeartbeat(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId,
                    uint16_t HeartbeatValue1, uint16_t HeartbeatValue2, uint8_t Block) {
    RequestBuffer request(cmd::NMTHeartbeat);
    request.Byte(NodeId).U16(HeartbeatValue1).U16(HeartbeatValue2);
    return StatusCommand(state, InterfaceNo, cmd::NMTHeartbeat, NodeId, false, request, Block);
}

Result MasterSendBootupMsg(MasterState& state, uint8_t InterfaceNo, uint8_t Block) {
    return StatusCommand(state, InterfaceNo, cmd::MasterSendBootupMsg, 0, true,
                         RequestBuffer(cmd::MasterSendBootupMsg), Block);
}

}  // namespace fieldbus::canopen
