// The interface command protocol: command codes, which slot table each code uses, the size of
// its key, and the limits of the variable request parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_order.h"

namespace fieldbus::canopen {

// Limits of the host tables.
inline constexpr unsigned kMaxInterfaces = 16;  // serial and slot builds use 8, the PCI build 16
inline constexpr uint8_t kMaxNodeId = 127;
inline constexpr uint16_t kMaxCobId = 2046;
inline constexpr unsigned kNodeKeys = 128;
inline constexpr unsigned kCobIdKeys = 2047;

// Node-keyed commands occupy codes 0x01..0x27, COB-ID-keyed commands 0x30..0x39.
inline constexpr uint8_t kFirstNodeCode = 0x01;
inline constexpr uint8_t kLastNodeCode = 0x27;
inline constexpr uint8_t kFirstCobIdCode = 0x30;
inline constexpr uint8_t kLastCobIdCode = 0x39;
// The event poll 0x40 and the codes after it up to 0x48 (the master's answers 0x41, 0x42): their
// result polls carry a one-byte key, 0x00 for the service commands.
inline constexpr uint8_t kFirstEventRangeCode = 0x40;
inline constexpr uint8_t kLastEventRangeCode = 0x48;
inline constexpr unsigned kNodeCodes = kLastNodeCode - kFirstNodeCode + 1;
inline constexpr unsigned kCobIdCodes = kLastCobIdCode - kFirstCobIdCode + 1;

namespace cmd {
inline constexpr uint8_t InitMaster = 0x02;
inline constexpr uint8_t ShutdownMaster = 0x03;
inline constexpr uint8_t GetFirmwareVersion = 0x05;
inline constexpr uint8_t SetMasterMode = 0x06;
inline constexpr uint8_t GetMasterMode = 0x07;
inline constexpr uint8_t ScanNode = 0x08;
inline constexpr uint8_t GetNodeList = 0x09;
inline constexpr uint8_t AddNode = 0x0A;
inline constexpr uint8_t RemoveNode = 0x0B;
inline constexpr uint8_t NMTGuarding = 0x0C;
inline constexpr uint8_t NMTHeartbeat = 0x0D;
inline constexpr uint8_t NMTChangeState = 0x0E;
inline constexpr uint8_t NMTGetState = 0x0F;
inline constexpr uint8_t SDOReadData = 0x10;
inline constexpr uint8_t SDOWriteData = 0x11;
inline constexpr uint8_t SDOAbortTransmit = 0x12;
inline constexpr uint8_t InstallPDO = 0x13;
inline constexpr uint8_t RemovePDO = 0x14;
inline constexpr uint8_t GetRxPDOID = 0x15;
inline constexpr uint8_t GetTxPDOID = 0x16;
inline constexpr uint8_t ChangeSYNCID = 0x17;
inline constexpr uint8_t ChangeEMCYID = 0x18;
inline constexpr uint8_t GetSYNCID = 0x19;
inline constexpr uint8_t GetEMCYID = 0x1A;
inline constexpr uint8_t ReadLastEMCY = 0x1B;
inline constexpr uint8_t InstallPDO_List = 0x1C;
inline constexpr uint8_t RemovePDO_List = 0x1D;
inline constexpr uint8_t SetSYNC_List = 0x1E;
inline constexpr uint8_t SetEMCY_List = 0x1F;
inline constexpr uint8_t GetCyclicSYNCInfo = 0x20;
inline constexpr uint8_t NextSegment = 0x22;
inline constexpr uint8_t SetPDORemotePolling = 0x23;
inline constexpr uint8_t GetMultiPDOData = 0x24;
inline constexpr uint8_t GetCANStatus = 0x27;
inline constexpr uint8_t PdoRecordMap = 0x28;
inline constexpr uint8_t PDOWrite = 0x30;
inline constexpr uint8_t PDORemote = 0x31;
inline constexpr uint8_t ChangePDOID = 0x32;
inline constexpr uint8_t DynamicPDO = 0x33;
inline constexpr uint8_t PDOUseEntry = 0x34;
inline constexpr uint8_t PDOTxType = 0x35;
inline constexpr uint8_t PDOEventTimer = 0x36;
inline constexpr uint8_t GetPDOMapInfo = 0x37;
inline constexpr uint8_t GetPDOLastData = 0x38;
inline constexpr uint8_t SendSYNCMsg = 0x39;
inline constexpr uint8_t EventPoll = 0x40;
inline constexpr uint8_t ResponseMasterSDO = 0x41;
inline constexpr uint8_t ResponseMasterPDO = 0x42;
inline constexpr uint8_t MasterSendBootupMsg = 0x49;
inline constexpr uint8_t ResultPoll = 0x60;
}  // namespace cmd

// The one parameter byte of a GetCANStatus request.
inline constexpr uint8_t kCanStatusParameter = 0x00;

// Service slots hold no key: one per interface for each of these codes.
inline constexpr uint8_t kServiceCodes[] = {cmd::EventPoll, cmd::ResponseMasterSDO,
                                            cmd::ResponseMasterPDO, cmd::MasterSendBootupMsg};
inline constexpr unsigned kServiceSlotCount = sizeof(kServiceCodes);

inline constexpr bool IsNodeCode(uint8_t c) {
    return c >= kFirstNodeCode && c <= kLastNodeCode;
}
inline constexpr bool IsCobIdCode(uint8_t c) {
    return c >= kFirstCobIdCode && c <= kLastCobIdCode;
}
inline constexpr bool IsEventRangeCode(uint8_t c) {
    return c >= kFirstEventRangeCode && c <= kLastEventRangeCode;
}
// Index of a service code in kServiceCodes, or -1.
inline constexpr int ServiceIndex(uint8_t c) {
    for (unsigned i = 0; i < kServiceSlotCount; ++i)
        if (kServiceCodes[i] == c) return static_cast<int>(i);
    return -1;
}

// Variable request parts: the protocol's length byte bounds every payload to 255 bytes.
inline constexpr unsigned kMaxPayload = 255;
inline constexpr unsigned kMaxSdoWriteBytes = 248;  // 7 + n <= 255
inline constexpr unsigned kMaxPdoBytes = 8;         // a CAN data field
inline constexpr unsigned kMaxMappingEntries = 8;   // 11 + 4k
inline constexpr unsigned kMaxPolledCobIds = 125;   // 4 + 2k <= 255

// Byte 0 of a reply: bit 7 marks a status reply, the other bits are the command code.
inline constexpr uint8_t kStatusReplyBit = 0x80;
inline constexpr uint8_t kReplyCodeBits = 0x7F;
// Bytes in front of the reply data: code, key, a reserved byte; the key of a COB-ID command is
// two bytes. The event reply has its code, two ignored bytes and the event flags.
inline constexpr size_t kNodeReplyHeader = 3;
inline constexpr size_t kCobIdReplyHeader = 4;
inline constexpr size_t kEventReplyHeader = 4;

// Size of an SDO upload from which on the value is kept in a segment file.
inline constexpr uint32_t kSegmentFileThreshold = 1024;

// Kind bytes of the SDO reply record.
inline constexpr uint8_t kSdoKindAbort = 0x80;
inline constexpr uint8_t kSdoKindFirstSegment = 0x41;
inline constexpr uint8_t kSdoKindNextSegment = 0x00;

// ResponseMasterSDO (CiA 301 command specifiers): 0x60 acknowledges a write; a read is answered
// with an expedited upload of at most four bytes.
inline constexpr uint8_t kSdoWriteAckSpecifier = 0x60;
inline constexpr uint8_t kMaxExpeditedBytes = 4;

// SDO requests and replies name their object: request code, node, index (u16), sub-index; reply
// record kind, index (u16), sub-index.
inline constexpr bool NamesSdoObject(uint8_t c) {
    return c == cmd::SDOReadData || c == cmd::SDOWriteData;
}
inline constexpr unsigned kSdoRequestObjectEnd = 5;  // code, node, index, sub-index
inline constexpr unsigned kSdoRecordHeader = 4;      // kind, index, sub-index

struct SdoObject {
    uint16_t index = 0;
    uint8_t subIndex = 0;
    bool operator==(const SdoObject&) const = default;
};

// The object an SDO request payload names; false for other payloads.
inline bool RequestedSdoObject(std::span<const uint8_t> payload, SdoObject& object) {
    if (payload.size() < kSdoRequestObjectEnd || !NamesSdoObject(payload[0])) return false;
    object.index = GetU16(&payload[2]);
    object.subIndex = payload[4];
    return true;
}

}  // namespace fieldbus::canopen
