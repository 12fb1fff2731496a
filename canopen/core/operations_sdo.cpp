// SDO operations: reading and writing a node's object dictionary, large uploads in segment files.
#include <algorithm>

#include "canopen/core/dispatcher.h"
#include "canopen/core/operations.h"
#include "canopen/core/request.h"
#include "platform/os/os.h"

namespace fieldbus::canopen {

namespace {

constexpr uint32_t kAbortCodeBytes = 4;
// A value kept in memory is below the segment-file threshold.
constexpr uint32_t kMaxInMemoryValue = kSegmentFileThreshold - 1;

// The abort code of an aborted transfer: record bytes 4 to 7, as they arrived.
void CopyAbortCode(const Reply& reply, uint8_t* out) {
    for (uint32_t i = 0; i < kAbortCodeBytes; ++i) out[i] = reply.At(kSdoRecordHeader + i);
}

uint32_t RecordValueLength(const Reply& reply, uint32_t limit) {
    uint32_t held = reply.HeldLength();
    return std::min(held > kSdoRecordHeader ? held - kSdoRecordHeader : 0, limit);
}

}  // namespace

Result SDOReadData(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t Index,
                   uint8_t SubIndex, uint32_t* DataLen, uint8_t* Data, uint8_t Block) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    if (DataLen == nullptr || Data == nullptr) return kInvalidArgument;
    RequestBuffer request(cmd::SDOReadData);
    request.Byte(NodeId).U16(Index).Byte(SubIndex);
    Reply reply;
    r = Run(state, ifx, cmd::SDOReadData, NodeId, request, Block, reply);
    if (r != kOk) return r;
    if (reply.status != kOk) return reply.status;

    if (!reply.InMemory()) {
        // A large upload: the value is in the segment file, read with SDOReadFile.
        const uint32_t header = state.traits().segmentFileHasHeader ? kSdoRecordHeader : 0;
        *DataLen = reply.length >= header ? reply.length - header : 0;
        return kOk;
    }
    if (reply.At(0) == kSdoKindAbort) {
        *DataLen = kAbortCodeBytes;
        CopyAbortCode(reply, Data);
        return kSdoAbort;
    }
    const uint32_t n = RecordValueLength(reply, kMaxInMemoryValue);
    *DataLen = n;
    CopyReply(reply, kSdoRecordHeader, Data, n);
    return kOk;
}

Result SDOReadFile(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t Index,
                   uint8_t SubIndex, uint32_t Offset, uint32_t Length, uint32_t* ReadLen,
                   uint8_t* Data) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    if (NodeId > kMaxNodeId) return kOutOfRange;
    if (ReadLen == nullptr || (Data == nullptr && Length > 0)) return kInvalidArgument;
    if (IsPending(state, SlotKey{ifx, cmd::SDOReadData, NodeId})) return kPending;

    auto file = os::File::OpenExclusive(SegmentFileName(ifx, NodeId, Index, SubIndex),
                                        os::FileMode::ReadExisting);
    if (!file) return kNoData;
    // Offsets count data bytes; where the build keeps the upload header in the file, it is
    // skipped.
    const uint64_t position =
        uint64_t{Offset} + (state.traits().segmentFileHasHeader ? kSdoRecordHeader : 0);
    const long long size = file->Size();
    if (size < 0 || position >= static_cast<uint64_t>(size)) return kOutOfRange;
    const uint64_t available = static_cast<uint64_t>(size) - position;
    const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(Length, available));
    const long long got = file->ReadAt(position, Data, wanted);
    if (got < 0) return kNoData;
    *ReadLen = static_cast<uint32_t>(got);
    return kOk;
}

Result SDOWriteData(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t Index,
                    uint8_t SubIndex, uint32_t DataLen, const uint8_t* Data, uint16_t* RespLen,
                    uint8_t* RespData, uint8_t Block) {
    uint8_t ifx = 0;
    Result r = ResolveInterface(state, InterfaceNo, ifx);
    if (r != kOk) return r;
    if (DataLen > kMaxSdoWriteBytes) return kInvalidLength;
    if ((Data == nullptr && DataLen > 0) || RespLen == nullptr || RespData == nullptr)
        return kInvalidArgument;
    RequestBuffer request(cmd::SDOWriteData);
    request.Byte(NodeId)
        .U16(Index)
        .Byte(SubIndex)
        .U16(static_cast<uint16_t>(DataLen))
        .Bytes(Data, DataLen);
    Reply reply;
    r = Run(state, ifx, cmd::SDOWriteData, NodeId, request, Block, reply);
    if (r != kOk) return r;
    if (reply.status != kOk) return reply.status;
    // A download counts as aborted when bit 7 of the kind byte is set.
    if ((reply.At(0) & kSdoKindAbort) != 0) {
        *RespLen = kAbortCodeBytes;
        CopyAbortCode(reply, RespData);
        return kSdoAbort;
    }
    const uint32_t n = RecordValueLength(reply, kMaxSdoWriteBytes);
    *RespLen = static_cast<uint16_t>(n);
    CopyReply(reply, kSdoRecordHeader, RespData, n);
    return kOk;
}

Result SDOAbortTransmit(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, uint16_t Index,
                        uint8_t SubIndex, uint32_t AbortCode, uint8_t Block) {
    RequestBuffer request(cmd::SDOAbortTransmit);
    request.Byte(NodeId).U16(Index).Byte(SubIndex).U32(AbortCode);
    // Waits in the slot of its own command code, separate from the slot of the transfer it names.
    return StatusCommand(state, InterfaceNo, cmd::SDOAbortTransmit, NodeId, false, request, Block);
}

}  // namespace fieldbus::canopen
