// SYNC and EMCY operations.
#include "canopen/core/operations.h"
#include "canopen/core/request.h"

namespace fieldbus::canopen {

namespace {

// Builds SYNC and EMCY requests, runs them through the shared command template and decodes the
// replies into the caller's variables. Operations that pair one node with a COB-ID differ only in
// command code and pass through two local helpers; the others build their own payloads. Functions
// with outputs keep one order: resolve the interface, check the output pointers, run the command,
// then decode. A bad interface is therefore reported ahead of a null pointer, and neither case
// sends anything.
constexpr uint8_t kNoEmcyYet = 0xFF;
// The decoding loop runs this many times whatever the reply holds, so each of the caller's three
// arrays needs room for five elements.
constexpr unsigned kCyclicSyncEntries = 5;
// One record is a 16-bit COB-ID at offset 0, a 16-bit period at 2 and a 32-bit count at 4: 2 + 2 +
// 4 = 8 bytes. Five records take 40 bytes.
constexpr unsigned kCyclicSyncRecord = 8;
// Upper bound of what is copied to the caller, who must supply at least this much room. The flag
// byte in front is not counted, so a full reply has 9 data bytes.
constexpr uint32_t kEmcyBytes = 8;

// Sends four bytes: the code, the node, then the COB-ID low byte first. ChangeSYNCID (0x17) for
// node 5 with COB-ID 0x0080 gives 17 05 80 00. The result is the failure of the run if there was
// one, otherwise the firmware status.
Result SetNodeCobId(MasterState& state, uint8_t interfaceNo, uint8_t code, uint8_t nodeId,
                    uint16_t cobId, uint8_t block) {
    RequestBuffer request(code);
    request.Byte(nodeId).U16(cobId);
    // Passing false keeps nodeId as the slot key; true would replace it with the master's own node
    // ID. The key thus names the same node as the payload, and requests for different nodes wait
    // on different slots.
    return StatusCommand(state, interfaceNo, code, nodeId, false, request, block);
}

// Reads one COB-ID for a node. The caller's variable is written only if both the run and the
// firmware status are kOk; on any other result it keeps its old value.
Result GetNodeCobId(MasterState& state, uint8_t interfaceNo, uint8_t code, uint8_t nodeId,
                    uint16_t* cobId, uint8_t block) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, interfaceNo, ifx);
    if (r != kOk) return r;
    // Checked before Run so that a call with nowhere to put the answer never reaches the
    // interface.
    if (cobId == nullptr) return kInvalidArgument;
    RequestBuffer request(code);
    request.Byte(nodeId);
    Reply reply;
    r = Run(state, ifx, code, nodeId, request, block, reply);
    if (r != kOk) return r;
    // The value is little-endian at the start of the data: bytes 85 00 give 0x0085. A reply
    // shorter than two bytes decodes with zeros for the part that is absent.
    if (reply.status == kOk) *cobId = reply.U16(0);
    return reply.status;
}

}  // namespace

Result ChangeSYNCID(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t CobId,
                    uint8_t Block) {
    return SetNodeCobId(state, InterfaceNo, cmd::ChangeSYNCID, NodeId, CobId, Block);
}
Result SetSYNC_List(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t CobId,
                    uint8_t Block) {
    return SetNodeCobId(state, InterfaceNo, cmd::SetSYNC_List, NodeId, CobId, Block);
}
Result ChangeEMCYID(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t CobId,
                    uint8_t Block) {
    return SetNodeCobId(state, InterfaceNo, cmd::ChangeEMCYID, NodeId, CobId, Block);
}
Result SetEMCY_List(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t CobId,
                    uint8_t Block) {
    return SetNodeCobId(state, InterfaceNo, cmd::SetEMCY_List, NodeId, CobId, Block);
}
Result GetSYNCID(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t* CobId,
                 uint8_t Block) {
    return GetNodeCobId(state, InterfaceNo, cmd::GetSYNCID, NodeId, CobId, Block);
}
Result GetEMCYID(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t* CobId,
                 uint8_t Block) {
    return GetNodeCobId(state, InterfaceNo, cmd::GetEMCYID, NodeId, CobId, Block);
}

// Keyed by COB-ID instead of node, because code 0x39 lies in the COB-ID range 0x30..0x39. The
// payload is 9 bytes: COB-ID 0x0080, period 100 and count 0 give 39 80 00 64 00 00 00 00 00.
Result SendSYNCMsg(MasterState& state, uint8_t InterfaceNo, uint16_t CobId, uint16_t Period,
                   uint32_t SyncCount, uint8_t Block) {
    RequestBuffer request(cmd::SendSYNCMsg);
    request.U16(CobId).U16(Period).U32(SyncCount);
    return StatusCommand(state, InterfaceNo, cmd::SendSYNCMsg, CobId, false, request, Block);
}

Result GetCyclicSYNCInfo(MasterState& state, uint8_t InterfaceNo, uint16_t* CobIdList,
                         uint16_t* PeriodList, uint32_t* SyncCountList, uint8_t Block) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    if (!CobIdList || !PeriodList || !SyncCountList) return kInvalidArgument;
    Reply reply;
    r = Run(state, ifx, cmd::GetCyclicSYNCInfo, 0, RequestBuffer(cmd::GetCyclicSYNCInfo), Block,
            reply);
    if (r != kOk) return r;
    // Written whatever the status; a status reply reads as zeros.
    for (unsigned i = 0; i < kCyclicSyncEntries; ++i) {
        const uint32_t at = i * kCyclicSyncRecord;
        CobIdList[i] = reply.U16(at);
        PeriodList[i] = reply.U16(at + 2);
        SyncCountList[i] = reply.U32(at + 4);
    }
    return reply.status;
}

// The reply data are a flag byte followed by the emergency bytes. Both outputs are written only on
// the path that returns kOk. Whether a callback is installed is looked up after the reply has
// arrived, for this interface only, and affects just IsNew: the emergency bytes are delivered
// either way.
Result ReadLastEMCY(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint8_t* IsNew,
                    uint8_t* EmcyData, uint8_t Block) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    if (IsNew == nullptr || EmcyData == nullptr) return kInvalidArgument;
    RequestBuffer request(cmd::ReadLastEMCY);
    request.Byte(NodeId);
    Reply reply;
    r = Run(state, ifx, cmd::ReadLastEMCY, NodeId, request, Block, reply);
    if (r != kOk) return r;
    // Unlike GetCyclicSYNCInfo, a failed status returns before any output is written.
    if (reply.status != kOk) return reply.status;
    const uint8_t flag = reply.At(0);
    // The command itself succeeded here, but there is no emergency to hand over, so the caller
    // gets kNoData and untouched outputs. An empty reply does not take this branch, because its
    // flag reads as 0.
    if (flag == kNoEmcyYet) return kNoData;
    // With an EMCY callback installed the application takes emergencies from the ring, so the
    // flag is not reported as new here.
    const bool callbackInstalled =
        state.Callback(EventKind::Emcy, ifx).load(std::memory_order_acquire) != nullptr;
    *IsNew = callbackInstalled ? 0 : flag;
    // Offset 1 skips the flag. CopyReply copies only what the reply holds and does not pad: with 6
    // data bytes, 5 are copied and the last 3 of EmcyData keep their old contents.
    CopyReply(reply, 1, EmcyData, kEmcyBytes);
    return kOk;
}

}  // namespace fieldbus::canopen
