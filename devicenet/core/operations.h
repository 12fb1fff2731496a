// The DeviceNet command set and the operations every DeviceNet build exports, listed once.
#pragma once

#include <cstdint>
#include <string_view>

#include "fieldbus_api.h"

// Every command: X(Operation, command code, time-out as a multiple of the base time-out,
// parameter bytes of a reply that the operation's decoding reads at fixed offsets). A reply
// announcing fewer parameter bytes than that last column does not carry its operation's fields
// and is refused (DNET_RES_REPLY_TOO_SHORT); 0 for operations that read nothing, or only as
// many bytes as the reply announces (data, records, the identification check).
// The last five exist only in the USB converter build.
#define DEVICENET_COMMANDS(X)              \
    X(GetFirmwareVersion, 1, 1, 4)         \
    X(SetMasterMACID, 2, 1, 0)             \
    X(GetMasterMACID, 3, 1, 2)             \
    X(SetBaudRate, 4, 1, 0)                \
    X(GetBaudRate, 5, 1, 2)                \
    X(AddDevice, 6, 1, 0)                  \
    X(RemoveDevice, 7, 1, 0)               \
    X(AddIOConnection, 8, 1, 0)            \
    X(RemoveIOConnection, 9, 1, 0)         \
    X(StartDevice, 10, 1, 0)               \
    X(StopDevice, 11, 1, 0)                \
    X(StartAllDevice, 12, 1, 0)            \
    X(StopAllDevice, 13, 1, 0)             \
    X(GetAttribute, 14, 1, 2)              \
    X(IsGetAttributeOK, 15, 1, 2)          \
    X(GetAttributeValue, 16, 1, 0)         \
    X(SetAttribute, 17, 1, 0)              \
    X(IsSetAttributeOK, 18, 1, 0)          \
    X(ReadInputData, 19, 1, 0)             \
    X(WriteOutputData, 20, 1, 0)           \
    X(GetMasterStatus, 23, 1, 2)           \
    X(GetSlaveStatus, 24, 1, 2)            \
    X(SearchAllDevices, 25, 1, 2)          \
    X(SearchSpecificDevice, 26, 1, 0)      \
    X(ImportEEPROM, 27, 30, 0)             \
    X(IsSearchOK, 28, 1, 2)                \
    X(GetSearchedDevices, 29, 1, 0)        \
    X(GetDeviceInfoFromScanList, 30, 1, 0) \
    X(GetScanList, 31, 2, 0)               \
    X(ClearAllConfig, 32, 10, 0)           \
    X(SendExplicitMSG, 33, 1, 0)           \
    X(IsExplicitMSGRespOK, 34, 1, 2)       \
    X(GetExplicitMSGRespValue, 35, 1, 2)   \
    X(ReadbackOutputData, 36, 1, 0)        \
    X(ResetFirmware, 21, 0, 0)             \
    X(CheckModule, 22, 1, 0)               \
    X(GetFirmDebugWnd, 50, 1, 0)           \
    X(FirmDebugWndEnable, 51, 1, 0)        \
    X(Load_IntoDownloadMode, 52, 1, 0)

// The operations whose algorithm is the same in every DeviceNet build:
//   X(Name, (parameters), (arguments))
// The module number comes first; a build expands the list into its prefixed extern "C" exports,
// each calling the core's member of the same name.
#define DEVICENET_SHARED_OPERATIONS(X)                                                             \
    X(GetDLLVersion, (void), ())                                                                   \
    X(GetFirmwareVersion, (uint8_t Module), (Module))                                              \
    X(SetMasterMACID, (uint8_t Module, uint8_t MACID), (Module, MACID))                            \
    X(GetMasterMACID, (uint8_t Module), (Module))                                                  \
    X(SetBaudRate, (uint8_t Module, uint8_t BaudRate), (Module, BaudRate))                         \
    X(GetBaudRate, (uint8_t Module), (Module))                                                     \
    X(GetMasterStatus, (uint8_t Module), (Module))                                                 \
    X(GetSlaveStatus, (uint8_t Module, uint8_t MACID), (Module, MACID))                            \
    X(StartDevice, (uint8_t Module, uint8_t MACID), (Module, MACID))                               \
    X(StopDevice, (uint8_t Module, uint8_t MACID), (Module, MACID))                                \
    X(StartAllDevice, (uint8_t Module), (Module))                                                  \
    X(StopAllDevice, (uint8_t Module), (Module))                                                   \
    X(AddDevice, (uint8_t Module, uint8_t MACID, uint16_t DeviceWord),                             \
      (Module, MACID, DeviceWord))                                                                 \
    X(RemoveDevice, (uint8_t Module, uint8_t MACID), (Module, MACID))                              \
    X(AddIOConnection,                                                                             \
      (uint8_t Module, uint8_t MACID, uint8_t ConType, uint16_t InputLen, uint16_t OutputLen,      \
       uint16_t EPR),                                                                              \
      (Module, MACID, ConType, InputLen, OutputLen, EPR))                                          \
    X(RemoveIOConnection, (uint8_t Module, uint8_t MACID, uint8_t ConType),                        \
      (Module, MACID, ConType))                                                                    \
    X(ClearAllConfig, (uint8_t Module), (Module))                                                  \
    X(GetDeviceInfoFromScanList,                                                                   \
      (uint8_t Module, uint8_t MACID, uint16_t * Count, uint8_t * ConTypes, uint16_t * InputLens,  \
       uint16_t * OutputLens, uint16_t * EPRs),                                                    \
      (Module, MACID, Count, ConTypes, InputLens, OutputLens, EPRs))                               \
    X(GetScanList,                                                                                 \
      (uint8_t Module, uint16_t * Count, uint8_t * MACIDs, uint8_t * ConTypes,                     \
       uint16_t * InputLens, uint16_t * OutputLens, uint16_t * EPRs),                              \
      (Module, Count, MACIDs, ConTypes, InputLens, OutputLens, EPRs))                              \
    X(ImportEEPROM,                                                                                \
      (uint8_t Module, uint16_t Count, const uint8_t* MACIDs, const uint8_t* ConTypes,             \
       const uint16_t* InputLens, const uint16_t* OutputLens, const uint16_t* EPRs),               \
      (Module, Count, MACIDs, ConTypes, InputLens, OutputLens, EPRs))                              \
    X(ReadInputData,                                                                               \
      (uint8_t Module, uint8_t MACID, uint8_t ConType, uint16_t * Length, uint8_t * Data),         \
      (Module, MACID, ConType, Length, Data))                                                      \
    X(WriteOutputData,                                                                             \
      (uint8_t Module, uint8_t MACID, uint8_t ConType, uint16_t Length, const uint8_t* Data),      \
      (Module, MACID, ConType, Length, Data))                                                      \
    X(ReadbackOutputData,                                                                          \
      (uint8_t Module, uint8_t MACID, uint8_t ConType, uint16_t * Length, uint8_t * Data),         \
      (Module, MACID, ConType, Length, Data))                                                      \
    X(GetAttribute,                                                                                \
      (uint8_t Module, uint8_t MACID, uint8_t ClassID, uint8_t InstanceID, uint8_t AttributeID),   \
      (Module, MACID, ClassID, InstanceID, AttributeID))                                           \
    X(IsGetAttributeOK, (uint8_t Module, uint8_t MACID), (Module, MACID))                          \
    X(GetAttributeValue, (uint8_t Module, uint8_t MACID, uint16_t * Length, uint8_t * Data),       \
      (Module, MACID, Length, Data))                                                               \
    X(SetAttribute,                                                                                \
      (uint8_t Module, uint8_t MACID, uint8_t ClassID, uint8_t InstanceID, uint8_t AttributeID,    \
       uint16_t Length, const uint8_t* Data),                                                      \
      (Module, MACID, ClassID, InstanceID, AttributeID, Length, Data))                             \
    X(IsSetAttributeOK, (uint8_t Module, uint8_t MACID), (Module, MACID))                          \
    X(SendExplicitMSG,                                                                             \
      (uint8_t Module, uint8_t MACID, uint8_t ServiceCode, uint8_t ClassID, uint8_t InstanceID,    \
       uint16_t Length, const uint8_t* Data),                                                      \
      (Module, MACID, ServiceCode, ClassID, InstanceID, Length, Data))                             \
    X(IsExplicitMSGRespOK, (uint8_t Module, uint8_t MACID), (Module, MACID))                       \
    X(GetExplicitMSGRespValue, (uint8_t Module, uint8_t MACID, uint16_t * Length, uint8_t * Data), \
      (Module, MACID, Length, Data))                                                               \
    X(SearchAllDevices, (uint8_t Module), (Module))                                                \
    X(SearchSpecificDevice, (uint8_t Module, uint16_t Count, const uint8_t* MACIDs),               \
      (Module, Count, MACIDs))                                                                     \
    X(IsSearchOK, (uint8_t Module), (Module))                                                      \
    X(GetSearchedDevices,                                                                          \
      (uint8_t Module, uint16_t * Count, uint8_t * MACIDs, uint8_t * ConTypes,                     \
       uint16_t * InputLens, uint16_t * OutputLens),                                               \
      (Module, Count, MACIDs, ConTypes, InputLens, OutputLens))

#define DEVICENET_UNPACK(...) __VA_ARGS__

namespace fieldbus::devicenet {

enum class Operation : uint8_t {
#define DEVICENET_ENUM(name, code, factor, fields) name,
    DEVICENET_COMMANDS(DEVICENET_ENUM)
#undef DEVICENET_ENUM
};

struct CommandInfo {
    uint8_t code;
    uint8_t timeoutFactor;
    uint8_t replyFields;    // parameter bytes the decoding reads at fixed offsets
    // The view refers to a string literal made by the # operator, so it stays valid for as long as
    // the library is loaded and nobody has to free it.
    std::string_view name;  // the operation's name without prefix, as diagnostics print it
};

inline constexpr CommandInfo kCommands[] = {
#define DEVICENET_INFO(name, code, factor, fields) {code, factor, fields, #name},
    DEVICENET_COMMANDS(DEVICENET_INFO)
#undef DEVICENET_INFO
};

// Looks the row up directly by the enumerator's value, without a range check, so op must be a real
// enumerator. A command code cast to Operation goes wrong in two ways: 21 would fetch the row of
// GetSlaveStatus, whose code is 24, and 50 lies beyond the last row, 38. The reference points into
// the static table and may be kept.
constexpr const CommandInfo& Info(Operation op) {
    return kCommands[static_cast<size_t>(op)];
}
// Gives diagnostics the bare operation name, such as "GetScanList", without the prefix a build
// puts before its exports.
constexpr std::string_view Name(Operation op) {
    return Info(op).name;
}

}  // namespace fieldbus::devicenet
