// Reply payload builders and protocol constants shared by the firmware's source files.
#pragma once

#include "sim/canopen/bytes.h"

namespace fieldbus::sim::canopen {

constexpr size_t kMaxReplyPayload = 255;
constexpr uint8_t kMaxNodeId = 127;
constexpr size_t kMaxPdoData = 8;           // a CAN data field
constexpr uint8_t kStatusReplyFlag = 0x80;  // bit 7 of byte 0: a status reply

// Node-keyed commands occupy codes 0x01..0x27, COB-ID-keyed commands 0x30..0x39.
constexpr bool IsNodeCommand(uint8_t code) {
    return code >= 0x01 && code <= 0x27;
}
constexpr bool IsCobCommand(uint8_t code) {
    return code >= 0x30 && code <= 0x39;
}
constexpr uint8_t kMaxSegmentData = 244;   // 255 - 11 bytes of segment header
constexpr size_t kMaxWholeSdoValue = 248;  // 255 - 7 bytes of SDO reply header
constexpr uint16_t kMaxCobId = 0x7FF;

// CiA 301 SDO command specifiers, as the firmware puts them into kind bytes and records.
namespace sdo_cs {
constexpr uint8_t kFollowingSegment = 0x00;   // kind of the second and later upload segments
constexpr uint8_t kDownloadExpedited = 0x23;  // | (4 - n) << 2
constexpr uint8_t kUploadRequest = 0x40;
constexpr uint8_t kFirstSegment = 0x41;     // initiate upload response, size indicated
constexpr uint8_t kWholeValue = 0x42;       // a value of 0 or 5..248 bytes in one reply
constexpr uint8_t kUploadExpedited = 0x43;  // | (4 - n) << 2
constexpr uint8_t kDownloadResponse = 0x60;
constexpr uint8_t kAbort = 0x80;
// Expedited transfers carry 4 - n in bits 2..3 for n = 1..4 data bytes.
constexpr uint8_t kExpeditedSizeMask = 0xF3;
constexpr uint8_t Expedited(uint8_t specifier, size_t n) {
    return static_cast<uint8_t>(specifier | ((4 - n) << 2));
}
constexpr size_t ExpeditedSize(uint8_t specifier) {
    return 4 - ((specifier >> 2) & 3);
}
}  // namespace sdo_cs

namespace reply {
// A status reply: 4 bytes, or 5 for the COB-ID commands 0x30..0x39.
Bytes Status(uint8_t code, uint16_t key, uint8_t status);
// A data reply: the header of the command's form, then `data` (cut to fit 255 bytes).
Bytes Data(uint8_t code, uint16_t key, ByteView data);
}  // namespace reply

}  // namespace fieldbus::sim::canopen
