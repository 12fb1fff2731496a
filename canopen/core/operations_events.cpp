// Callbacks, event getters and the master's answers to requests addressed to it.
#include <algorithm>
#include <cstring>

#include "canopen/core/boot_up_operations.h"
#include "canopen/core/operations.h"
#include "canopen/core/request.h"

namespace fieldbus::canopen {

namespace {

// The callback kinds that only make sense when the master has a node id of its own.
bool IsResponderKind(EventKind k) {
    // Emcy and NmtError are missing from this list on purpose of the rule: their callbacks can be
    // installed and removed even while MasterKey yields 0.
    return k == EventKind::MasterReadSdo || k == EventKind::MasterWriteSdo ||
           k == EventKind::MasterRxPdo || k == EventKind::MasterRemotePdo;
}

Result InstallCallback(MasterState& state, uint8_t interfaceNo, EventKind kind,
                       FieldbusCallback callback) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, interfaceNo, ifx);
    if (r != kOk) return r;
    auto& entry = state.Callback(kind, ifx);
    // An installed callback is never replaced: remove it first.
    if (entry.load(std::memory_order_acquire) != nullptr) return kOk;
    if (IsResponderKind(kind) && MasterKey(state, ifx) == 0) return kMasterNodeZero;
    entry.store(callback, std::memory_order_release);
    return kOk;
}

// Removing is idempotent: clearing an entry that is already empty returns kOk as well. Responder
// kinds go through the same master test as in InstallCallback, and a failed test leaves the entry
// as it was.
Result RemoveCallback(MasterState& state, uint8_t interfaceNo, EventKind kind) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, interfaceNo, ifx);
    if (r != kOk) return r;
    if (IsResponderKind(kind) && MasterKey(state, ifx) == 0) return kMasterNodeZero;
    state.Callback(kind, ifx).store(nullptr, std::memory_order_release);
    return kOk;
}

// Takes the oldest record of a ring; kNoData when it is empty.
Result TakeEvent(MasterState& state, EventKind kind, uint8_t* interfaceNo,
                 EventRing::Record& record) {
    if (interfaceNo == nullptr) return kInvalidArgument;
    return state.Ring(kind).Take(record) ? kOk : kNoData;
}

// The getter's result once it has written the record's outputs: its interface's number, or
// kNoData when that interface is no longer open (the record is consumed either way).
Result EventInterface(MasterState& state, const EventRing::Record& record, uint8_t* interfaceNo) {
    // Byte 0 of a record holds the interface index, not the number the caller knows, so the number
    // is looked up when the event is read. If the lookup fails, *interfaceNo keeps its old value
    // although the getter has already written its other outputs.
    uint8_t number = 0;
    if (!EventInterfaceNo(state, record[0], number)) return kNoData;
    *interfaceNo = number;
    return kOk;
}

Result SendMasterAnswer(MasterState& state, uint8_t ifx, uint8_t code,
                        const RequestBuffer& request) {
    Reply reply;
    return Outcome(Run(state, ifx, code, 0, request, 1, reply, {.alwaysSend = true}), reply);
}

}  // namespace

bool EventInterfaceNo(MasterState& state, uint8_t interfaceIndex, uint8_t& interfaceNo) {
    return state.transport().InterfaceNoOf(interfaceIndex, interfaceNo);
}

#define CANOPEN_CALLBACK_PAIR(install, remove, kind)                                     \
    Result install(MasterState& state, uint8_t InterfaceNo, FieldbusCallback Callback) { \
        return InstallCallback(state, InterfaceNo, kind, Callback);                      \
    }                                                                                    \
    Result remove(MasterState& state, uint8_t InterfaceNo) {                             \
        return RemoveCallback(state, InterfaceNo, kind);                                 \
    }
CANOPEN_CALLBACK_PAIR(InstallBootUpISR, RemoveBootUpISR, EventKind::BootUp)
CANOPEN_CALLBACK_PAIR(InstallEMCYISR, RemoveEMCYISR, EventKind::Emcy)
CANOPEN_CALLBACK_PAIR(InstallNMTErrISR, RemoveNMTErrISR, EventKind::NmtError)
CANOPEN_CALLBACK_PAIR(InstallReadSDOISR, RemoveReadSDOISR, EventKind::MasterReadSdo)
CANOPEN_CALLBACK_PAIR(InstallWriteSDOISR, RemoveWriteSDOISR, EventKind::MasterWriteSdo)
CANOPEN_CALLBACK_PAIR(InstallRxPDOISR, RemoveRxPDOISR, EventKind::MasterRxPdo)
CANOPEN_CALLBACK_PAIR(InstallRemotePDOISR, RemoveRemotePDOISR, EventKind::MasterRemotePdo)
#undef CANOPEN_CALLBACK_PAIR

Result GetBootUpNodeAfterAdd(MasterState& state, uint8_t* InterfaceNo, uint8_t* NodeId) {
    if (NodeId == nullptr) return kInvalidArgument;
    EventRing::Record record;
    Result r = TakeEvent(state, EventKind::BootUp, InterfaceNo, record);
    if (r != kOk) return r;
    *NodeId = record[1];
    return EventInterface(state, record, InterfaceNo);
}

Result GetEMCYData(MasterState& state, uint8_t* InterfaceNo, uint8_t* NodeId, uint8_t* EmcyData) {
    // The getters test their own output pointers first and leave InterfaceNo to TakeEvent, so
    // every null pointer is rejected while the record is still in the ring.
    if (NodeId == nullptr || EmcyData == nullptr) return kInvalidArgument;
    EventRing::Record record;
    Result r = TakeEvent(state, EventKind::Emcy, InterfaceNo, record);
    if (r != kOk) return r;
    *NodeId = record[1];
    // Always 8 bytes, the full data length of a CANopen emergency message, so EmcyData needs room
    // for 8. In the record they follow the interface index (byte 0) and the node id (byte 1).
    std::memcpy(EmcyData, &record[2], 8);
    return EventInterface(state, record, InterfaceNo);
}

Result GetNMTError(MasterState& state, uint8_t* InterfaceNo, uint8_t* NodeId, uint8_t* ErrCode) {
    if (NodeId == nullptr || ErrCode == nullptr) return kInvalidArgument;
    EventRing::Record record;
    Result r = TakeEvent(state, EventKind::NmtError, InterfaceNo, record);
    // With an empty ring the call ends here and none of the outputs are touched.
    if (r != kOk) return r;
    *NodeId = record[1];
    *ErrCode = record[2];
    return EventInterface(state, record, InterfaceNo);
}

Result GetMasterReadSDOEvent(MasterState& state, uint8_t* InterfaceNo, uint16_t* Index,
                             uint8_t* SubIndex) {
    if (Index == nullptr || SubIndex == nullptr) return kInvalidArgument;
    EventRing::Record record;
    Result r = TakeEvent(state, EventKind::MasterReadSdo, InterfaceNo, record);
    if (r != kOk) return r;
    *Index = GetU16(&record[2]);
    *SubIndex = record[4];
    return EventInterface(state, record, InterfaceNo);
}

Result GetMasterWriteSDOEvent(MasterState& state, uint8_t* InterfaceNo, uint16_t* Index,
                              uint8_t* SubIndex, uint8_t* DataLen, uint8_t* Data) {
    if (!Index || !SubIndex || !DataLen || !Data) return kInvalidArgument;
    EventRing::Record record;
    Result r = TakeEvent(state, EventKind::MasterWriteSdo, InterfaceNo, record);
    if (r != kOk) return r;
    // The dispatcher files only counts of 4 to 8, so at most 4 data bytes follow.
    const uint8_t count = std::clamp<uint8_t>(record[1], kWriteSdoHeader, kMaxWriteSdoCount);
    *Index = GetU16(&record[3]);
    *SubIndex = record[5];
    *DataLen = static_cast<uint8_t>(count - kWriteSdoHeader);
    std::memcpy(Data, &record[6], count - kWriteSdoHeader);
    return EventInterface(state, record, InterfaceNo);
}

Result GetMasterRemotePDOEvent(MasterState& state, uint8_t* InterfaceNo, uint16_t* CobId) {
    if (CobId == nullptr) return kInvalidArgument;
    EventRing::Record record;
    Result r = TakeEvent(state, EventKind::MasterRemotePdo, InterfaceNo, record);
    if (r != kOk) return r;
    *CobId = GetU16(&record[1]);
    return EventInterface(state, record, InterfaceNo);
}

Result GetMasterRxPDOEvent(MasterState& state, uint8_t* InterfaceNo, uint16_t* CobId,
                           uint8_t* DataLen, uint8_t* Data) {
    if (!CobId || !DataLen || !Data) return kInvalidArgument;
    EventRing::Record record;
    Result r = TakeEvent(state, EventKind::MasterRxPdo, InterfaceNo, record);
    if (r != kOk) return r;
    // Record layout: COB-ID in bytes 1 and 2, length in byte 3, data from byte 4. The cap keeps
    // the copy within kMaxPdoBytes whatever length was recorded; bytes of Data past the count are
    // not cleared.
    const uint8_t count = std::min<uint8_t>(record[3], kMaxPdoBytes);
    *CobId = GetU16(&record[1]);
    *DataLen = count;
    std::memcpy(Data, &record[4], count);
    return EventInterface(state, record, InterfaceNo);
}

Result ResponseMasterSDO(MasterState& state, uint8_t InterfaceNo, uint8_t IsWriteAck,
                         uint16_t Index, uint8_t SubIndex, uint8_t DataLen, const uint8_t* Data) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    // The SDO command specifier of the answer: download acknowledgement, or an expedited
    // upload response with the data size indicated.
    uint8_t specifier = kSdoWriteAckSpecifier;
    if (IsWriteAck == 0) {
        static constexpr uint8_t kUploadSpecifier[] = {0, 0x4F, 0x4B, 0x47, 0x43};
        if (DataLen < 1 || DataLen > kMaxExpeditedBytes) return kInvalidLength;
        specifier = kUploadSpecifier[DataLen];
    }
    const uint8_t carried = std::min<uint8_t>(DataLen, kMaxExpeditedBytes);
    if (Data == nullptr && IsWriteAck == 0) return kInvalidArgument;
    RequestBuffer request(cmd::ResponseMasterSDO);
    request.Byte(specifier).U16(Index).Byte(SubIndex);
    for (uint8_t i = 0; i < kMaxExpeditedBytes; ++i)
        request.Byte(Data != nullptr && i < carried ? Data[i] : 0);
    return SendMasterAnswer(state, ifx, cmd::ResponseMasterSDO, request);
}

Result ResponseMasterPDO(MasterState& state, uint8_t InterfaceNo, uint16_t CobId, uint8_t DataLen,
                         const uint8_t* Data) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    if (DataLen > kMaxPdoBytes) return kInvalidLength;
    // A null Data is accepted for an empty PDO, where DataLen is 0 and no byte has to be read.
    if (Data == nullptr && DataLen > 0) return kInvalidArgument;
    RequestBuffer request(cmd::ResponseMasterPDO);
    request.U16(CobId).Byte(DataLen).Bytes(Data, DataLen);
    return SendMasterAnswer(state, ifx, cmd::ResponseMasterPDO, request);
}

}  // namespace fieldbus::canopen
