// PDO operations: configuring a node's PDOs, writing, requesting and reading process data.
#include <algorithm>

#include "canopen/core/operations.h"
#include "canopen/core/request.h"

namespace fieldbus::canopen {

namespace {

constexpr uint8_t kNoPdoDataYet = 0xFF;
constexpr uint32_t kCobIdBytes = 2;
// GetPDOMapInfo: u16, u8, u8, u16 and the entry count, then the mapping entries (u32 each).
constexpr uint32_t kMapInfoHeader = 7;
constexpr uint32_t kMappingEntryBytes = 4;

// Reads a list of COB-IDs (u16 each) out of the reply; written whatever the status.
Result PdoIdList(MasterState& state, uint8_t interfaceNo, uint8_t code, uint8_t nodeId,
                 uint8_t* count, uint16_t* cobIds, uint8_t block) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, interfaceNo, ifx);
    if (r != kOk) return r;
    if (count == nullptr || cobIds == nullptr) return kInvalidArgument;
    RequestBuffer request(code);
    request.Byte(nodeId);
    Reply reply;
    r = Run(state, ifx, code, nodeId, request, block, reply);
    if (r != kOk) return r;
    const uint32_t n = reply.HeldLength() / kCobIdBytes;
    *count = static_cast<uint8_t>(n);
    for (uint32_t i = 0; i < n; ++i) cobIds[i] = reply.U16(kCobIdBytes * i);
    return reply.status;
}

}  // namespace

Result InstallPDO(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t CobId,
                  uint8_t RxTx, uint16_t PdoNo, uint8_t Block) {
    RequestBuffer request(cmd::InstallPDO);
    request.Byte(NodeId).U16(CobId).Byte(RxTx).U16(PdoNo);
    // Waits under the node id although the request also names a COB-ID. InstallPDO_List and the
    // remove commands do the same, whereas the commands that alter an existing PDO wait under its
    // COB-ID.
    return StatusCommand(state, InterfaceNo, cmd::InstallPDO, NodeId, false, request, Block);
}

Result InstallPDO_List(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t CobId,
                       uint8_t RxTx, uint16_t PdoNo, uint8_t TxType, uint16_t EventTimer,
                       uint8_t EntryCount, const uint32_t* EntryList, uint8_t Block) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    if (EntryCount > kMaxMappingEntries) return kInvalidLength;
    if (EntryList == nullptr && EntryCount > 0) return kInvalidArgument;
    RequestBuffer request(cmd::InstallPDO_List);
    request.Byte(NodeId)
        .U16(CobId)
        .Byte(RxTx)
        .U16(PdoNo)
        .Byte(TxType)
        .U16(EventTimer)
        .Byte(EntryCount);
    for (uint8_t i = 0; i < EntryCount; ++i) request.U32(EntryList[i]);
    Reply reply;
    return Outcome(Run(state, ifx, cmd::InstallPDO_List, NodeId, request, Block, reply), reply);
}

Result RemovePDO(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t PdoWord,
                 uint8_t PdoByte, uint8_t Block) {
    // Sends the same fields as RemovePDO_List; only the command code tells the two apart, and with
    // it the slot each one waits in.
    RequestBuffer request(cmd::RemovePDO);
    request.Byte(NodeId).U16(PdoWord).Byte(PdoByte);
    return StatusCommand(state, InterfaceNo, cmd::RemovePDO, NodeId, false, request, Block);
}

Result RemovePDO_List(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t PdoWord,
                      uint8_t PdoByte, uint8_t Block) {
    RequestBuffer request(cmd::RemovePDO_List);
    request.Byte(NodeId).U16(PdoWord).Byte(PdoByte);
    return StatusCommand(state, InterfaceNo, cmd::RemovePDO_List, NodeId, false, request, Block);
}

Result GetRxPDOID(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint8_t* Count,
                  uint16_t* CobIdList, uint8_t Block) {
    return PdoIdList(state, InterfaceNo, cmd::GetRxPDOID, NodeId, Count, CobIdList, Block);
}

Result GetTxPDOID(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint8_t* Count,
                  uint16_t* CobIdList, uint8_t Block) {
    return PdoIdList(state, InterfaceNo, cmd::GetTxPDOID, NodeId, Count, CobIdList, Block);
}

Result DynamicPDO(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t CobId,
                  uint8_t DynByte1, uint8_t DynByte2, uint32_t Entry, uint8_t Block) {
    RequestBuffer request(cmd::DynamicPDO);
    request.Byte(NodeId).U16(CobId).Byte(DynByte1).Byte(DynByte2).U32(Entry);
    // The key is the COB-ID, not the node id that leads the request. A wait under NodeId would
    // look in a different slot.
    return StatusCommand(state, InterfaceNo, cmd::DynamicPDO, CobId, false, request, Block);
}

Result ChangePDOID(MasterState& state, uint8_t InterfaceNo, uint16_t CobId, uint16_t NewCobId,
                   uint8_t Block) {
    RequestBuffer request(cmd::ChangePDOID);
    request.U16(CobId).U16(NewCobId);
    // The interface's reply carries the new identifier, so the wait is under it.
    return StatusCommand(state, InterfaceNo, cmd::ChangePDOID, NewCobId, false, request, Block);
}

Result PDOUseEntry(MasterState& state, uint8_t InterfaceNo, uint16_t CobId, uint8_t EntryCount,
                   uint8_t Block) {
    RequestBuffer request(cmd::PDOUseEntry);
    request.U16(CobId).Byte(EntryCount);
    // Like the two setters below, this has no node id to send: the COB-ID alone names the PDO and
    // is also the key of the wait.
    return StatusCommand(state, InterfaceNo, cmd::PDOUseEntry, CobId, false, request, Block);
}

Result PDOTxType(MasterState& state, uint8_t InterfaceNo, uint16_t CobId, uint8_t TxType,
                 uint8_t Block) {
    RequestBuffer request(cmd::PDOTxType);
    request.U16(CobId).Byte(TxType);
    return StatusCommand(state, InterfaceNo, cmd::PDOTxType, CobId, false, request, Block);
}

Result PDOEventTimer(MasterState& state, uint8_t InterfaceNo, uint16_t CobId, uint16_t EventTimer,
                     uint8_t Block) {
    RequestBuffer request(cmd::PDOEventTimer);
    request.U16(CobId).U16(EventTimer);
    // The timer is sent as given, with no range test or unit conversion on this side.
    return StatusCommand(state, InterfaceNo, cmd::PDOEventTimer, CobId, false, request, Block);
}

Result GetPDOMapInfo(MasterState& state, uint8_t InterfaceNo, uint16_t CobId, uint16_t* MapWord1,
                     uint8_t* MapByte1, uint8_t* MapByte2, uint16_t* MapWord2, uint8_t* EntryCount,
                     uint32_t* EntryList, uint8_t Block) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    if (!MapWord1 || !MapByte1 || !MapByte2 || !MapWord2 || !EntryCount || !EntryList)
        return kInvalidArgument;
    RequestBuffer request(cmd::GetPDOMapInfo);
    request.U16(CobId);
    Reply reply;
    r = Run(state, ifx, cmd::GetPDOMapInfo, CobId, request, Block, reply);
    if (r != kOk) return r;
    if (reply.status != kOk) return reply.status;
    *MapWord1 = reply.U16(0);
    *MapByte1 = reply.At(2);
    *MapByte2 = reply.At(3);
    *MapWord2 = reply.U16(4);
    // Only the entries the reply really carries are copied, whatever count it announces.
    const uint32_t held = reply.HeldLength();
    const uint32_t present =
        held > kMapInfoHeader ? (held - kMapInfoHeader) / kMappingEntryBytes : 0;
    const uint32_t k = std::min<uint32_t>(reply.At(kMapInfoHeader - 1), present);
    *EntryCount = static_cast<uint8_t>(k);
    for (uint32_t i = 0; i < k; ++i)
        EntryList[i] = reply.U32(kMapInfoHeader + kMappingEntryBytes * i);
    return kOk;
}

Result PDOWrite(MasterState& state, uint8_t InterfaceNo, uint16_t CobId, uint8_t WriteParam,
                uint8_t DataLen, const uint8_t* Data, uint8_t Block) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    if (DataLen > kMaxPdoBytes) return kInvalidLength;
    if (Data == nullptr && DataLen > 0) return kInvalidArgument;
    RequestBuffer request(cmd::PDOWrite);
    // DataLen goes in front of the bytes so that the receiver knows how many follow; an empty PDO
    // sends a 0 and no data.
    request.U16(CobId).Byte(WriteParam).Byte(DataLen).Bytes(Data, DataLen);
    Reply reply;
    return Outcome(Run(state, ifx, cmd::PDOWrite, CobId, request, Block, reply), reply);
}

Result PDORemote(MasterState& state, uint8_t InterfaceNo, uint16_t CobId, uint8_t* DataLen,
                 uint8_t* Data, uint8_t Block) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    if (DataLen == nullptr || Data == nullptr) return kInvalidArgument;
    RequestBuffer request(cmd::PDORemote);
    request.U16(CobId);
    // The command template, with the build's trace points around the send and the wait.
    const SlotKey key{ifx, cmd::PDORemote, CobId};
    if (state.Slot(key) == nullptr) return kOutOfRange;
    Transport& transport = state.transport();
    Reply reply;
    if (IsPending(state, key)) {
        r = ResumePath(state, key, Block, ResumeRule::Standard, reply);
    } else {
        transport.Trace(TracePoint::RemoteSendIn, 0);
        r = SendPath(state, key, request.View(), Block);
        if (r != kOk) {
            transport.Trace(TracePoint::RemoteSendFailed, r);
            return r;
        }
        transport.Trace(TracePoint::RemoteSendOut, 0);
        if (Block == 0) return kSent;
        r = BlockingWait(state, key, reply);
        if (r != kOk) transport.Trace(TracePoint::RemoteWaitFailed, r);
    }
    if (r != kOk) return r;
    transport.Trace(TracePoint::RemoteReply, reply.status);
    *DataLen = static_cast<uint8_t>(CopyReply(reply, 0, Data, kMaxPdoBytes));
    return reply.status;
}

Result GetPDOLastData(MasterState& state, uint8_t InterfaceNo, uint16_t CobId, uint8_t* IsNew,
                      uint8_t* DataLen, uint8_t* Data, uint8_t Block) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    if (IsNew == nullptr || DataLen == nullptr || Data == nullptr) return kInvalidArgument;
    RequestBuffer request(cmd::GetPDOLastData);
    request.U16(CobId);
    Reply reply;
    r = Run(state, ifx, cmd::GetPDOLastData, CobId, request, Block, reply);
    if (r != kOk) return r;
    if (reply.status != kOk) return reply.status;
    // Tested only after the status, because byte 0 has this meaning only in a successful reply. On
    // kNoData the three outputs stay untouched. Otherwise byte 0 is the flag and the PDO data
    // starts at byte 1.
    if (reply.At(0) == kNoPdoDataYet) return kNoData;
    *IsNew = reply.At(0);
    *DataLen = static_cast<uint8_t>(CopyReply(reply, 1, Data, kMaxPdoBytes));
    return kOk;
}

Result SetPDORemotePolling(MasterState& state, uint8_t InterfaceNo, uint8_t Count,
                           const uint16_t* CobIdList, uint16_t PollParam, uint8_t Block) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    // Too long a list is refused as a whole here, while GetMultiPDOData shortens it to its limit.
    if (Count > kMaxPolledCobIds) return kInvalidLength;
    if (CobIdList == nullptr && Count > 0) return kInvalidArgument;
    RequestBuffer request(cmd::SetPDORemotePolling);
    request.Byte(Count);
    for (uint8_t i = 0; i < Count; ++i) request.U16(CobIdList[i]);
    // The parameter comes after the list, so its position depends on the count: with 3 COB-IDs it
    // follows the count byte and 6 list bytes.
    request.U16(PollParam);
    Reply reply;
    return Outcome(Run(state, ifx, cmd::SetPDORemotePolling, 0, request, Block, reply), reply);
}

Result GetMultiPDOData(MasterState& state, uint8_t InterfaceNo, uint8_t Count,
                       const uint16_t* CobIdList, uint8_t* IsNewList, uint8_t* DataLenList,
                       uint8_t* DataAll, uint8_t Block) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    const uint8_t limit = state.traits().multiPdoLimit;
    // A count above the build's limit is cut without an error. With a limit of 10 and a Count of
    // 12, the last two COB-IDs are not requested and their places in the output lists stay
    // unwritten.
    const uint8_t count = std::min(Count, limit);
    if ((CobIdList == nullptr && count > 0) || !IsNewList || !DataLenList || !DataAll)
        return kInvalidArgument;
    RequestBuffer request(cmd::GetMultiPDOData);
    request.Byte(count);
    for (uint8_t i = 0; i < count; ++i) request.U16(CobIdList[i]);
    // Has to be read before Run, which may change the slot. It records whether the coming reply
    // answers this call's list or an earlier one.
    const bool resumed = IsPending(state, SlotKey{ifx, cmd::GetMultiPDOData, 0});
    Reply reply;
    r = Run(state, ifx, cmd::GetMultiPDOData, 0, request, Block, reply);
    if (r != kOk) return r;
    if (reply.status != kOk) return reply.status;
    // A resumed call does not know the request's count; it takes the reply's, bounded by the
    // limit the request itself obeyed.
    const uint32_t n = resumed ? std::min<uint32_t>(reply.At(0), limit) : count;
    // The reply is laid out by field, not by PDO: the count, then n flags, then n lengths, then
    // the data. For n = 3 the flags are at bytes 1 to 3, the lengths at 4 to 6, and the data
    // starts at 7. A wrong n would therefore shift every field after the flags.
    for (uint32_t i = 0; i < n; ++i) {
        IsNewList[i] = reply.At(1 + i);
        DataLenList[i] = reply.At(1 + n + i);
    }
    // Each PDO occupies a full block of kMaxPdoBytes, however short its length, so the data of PDO
    // i starts at DataAll + i * kMaxPdoBytes and DataAll needs n such blocks.
    CopyReply(reply, 1 + 2 * n, DataAll, n * kMaxPdoBytes);
    return kOk;
}

}  // namespace fieldbus::canopen
