// The C functions of one DeviceNet build under their operation names: Dorvan_XPe or Dorvan_CE
// (a slot module; both export the same names, so they are loaded at run time, never linked) or
// Tessel (the USB converter). Loaded from the library beside the tool with os::DynamicLibrary.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Dorvan.h"
#include "Tessel.h"
#include "platform/os/os.h"

namespace fieldbus::tools {

// The lists stay one operation a line.
// clang-format off

// Operations every DeviceNet build exports, with the same parameters.
#define FIELDBUS_TOOL_DEVICENET_OPERATIONS(X) \
    X(ActiveModule)                           \
    X(CloseModule)                            \
    X(ResetFirmware)                          \
    X(GetDLLVersion)                          \
    X(GetFirmwareVersion)                     \
    X(SetMasterMACID)                         \
    X(GetMasterMACID)                         \
    X(SetBaudRate)                            \
    X(GetBaudRate)                            \
    X(GetMasterStatus)                        \
    X(GetSlaveStatus)                         \
    X(StartDevice)                            \
    X(StopDevice)                             \
    X(StartAllDevice)                         \
    X(StopAllDevice)                          \
    X(AddDevice)                              \
    X(RemoveDevice)                           \
    X(AddIOConnection)                        \
    X(RemoveIOConnection)                     \
    X(ClearAllConfig)                         \
    X(GetDeviceInfoFromScanList)              \
    X(GetScanList)                            \
    X(ImportEEPROM)                           \
    X(ReadInputData)                          \
    X(WriteOutputData)                        \
    X(ReadbackOutputData)                     \
    X(GetAttribute)                           \
    X(IsGetAttributeOK)                       \
    X(GetAttributeValue)                      \
    X(SetAttribute)                           \
    X(IsSetAttributeOK)                       \
    X(SendExplicitMSG)                        \
    X(IsExplicitMSGRespOK)                    \
    X(GetExplicitMSGRespValue)                \
    X(SearchAllDevices)                       \
    X(SearchSpecificDevice)                   \
    X(IsSearchOK)                             \
    X(GetSearchedDevices)

// Operations of the slot builds only.
#define FIELDBUS_TOOL_DORVAN_OPERATIONS(X) \
    X(TotalDorvanModule)                   \
    X(ReadInputArea)                       \
    X(WriteOutputArea)                     \
    X(ReadbackOutputArea)

// Operations of the USB build only.
#define FIELDBUS_TOOL_TESSEL_OPERATIONS(X) \
    X(TotalTesselModule)                   \
    X(Load_IntoDownloadMode)               \
    X(Load_InDownloadMode)                 \
    X(Load_TotalInDownloadModule)          \
    X(Load_GetFirmwareInfo)                \
    X(Load_SendFirmwareInfo)               \
    X(Load_SendFirmwareData)               \
    X(Load_CalculatedCRC)                  \
    X(GetFirmDebugWnd)                     \
    X(FirmDebugWndEnable)

// clang-format on

enum class DevicenetBuild { DorvanXpe, DorvanCe, Tessel };

// Entries a listing array holds in the tool: more than any build delivers in one reply.
inline constexpr size_t kMaxListRecords = 256;

struct DevicenetApi {
    DevicenetBuild build = DevicenetBuild::DorvanCe;
    std::string prefix;   // "Dorvan" or "Tessel"
    std::string library;  // "libDorvan_CE.so"
#define FIELDBUS_TOOL_DEVICENET_POINTER(name) decltype(&Dorvan_##name) name = nullptr;
    FIELDBUS_TOOL_DEVICENET_OPERATIONS(FIELDBUS_TOOL_DEVICENET_POINTER)
    FIELDBUS_TOOL_DORVAN_OPERATIONS(FIELDBUS_TOOL_DEVICENET_POINTER)
#undef FIELDBUS_TOOL_DEVICENET_POINTER
#define FIELDBUS_TOOL_TESSEL_POINTER(name) decltype(&Tessel_##name) name = nullptr;
    FIELDBUS_TOOL_TESSEL_OPERATIONS(FIELDBUS_TOOL_TESSEL_POINTER)
#undef FIELDBUS_TOOL_TESSEL_POINTER
    bool SlotBuild() const {
        return build != DevicenetBuild::Tessel;
    }
};

// Loads the build's library and binds every operation; nullptr with the reason in `error`.
std::unique_ptr<DevicenetApi> LoadDevicenetApi(DevicenetBuild build, std::string& error);

}  // namespace fieldbus::tools
