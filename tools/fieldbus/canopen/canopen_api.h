// The C functions of one CANopen build under their operation names, so that every canopen
// subcommand runs unchanged over the serial, slot-module and PCI libraries: the shared list
// of the core, plus the operations that each build exports with its own algorithm. A build
// fills one CanopenApi from its public header (marlow_connection.cpp for Marlow).
#pragma once

#include <cstdint>

#include "canopen/core/boot_up_operations.h"
#include "canopen/core/shared_operations.h"
#include "fieldbus_api.h"

namespace fieldbus::tools {

struct CanopenApi {
    const char* prefix = "";   // "Marlow": the calls are shown as Marlow_SDOReadData(...)
    const char* library = "";  // "libMarlow.so"
#define FIELDBUS_TOOL_CANOPEN_POINTER(name, params, args) \
    uint16_t(FIELDBUS_CALL* name) params = nullptr;
    CANOPEN_SHARED_OPERATIONS(FIELDBUS_TOOL_CANOPEN_POINTER)
#undef FIELDBUS_TOOL_CANOPEN_POINTER
    uint16_t(FIELDBUS_CALL* GetVersion)(void) = nullptr;
    void(FIELDBUS_CALL* SetFunctionTimeout)(uint8_t InterfaceNo, uint32_t TimeoutMs) = nullptr;
    uint16_t(FIELDBUS_CALL* InitMaster)(uint8_t InterfaceNo, uint8_t MasterNode, uint8_t BaudCode,
                                        uint8_t Block) = nullptr;
    uint16_t(FIELDBUS_CALL* ShutdownMaster)(uint8_t InterfaceNo) = nullptr;
    uint16_t(FIELDBUS_CALL* EDS_Load)(uint8_t InterfaceNo, uint8_t NodeId, const void* Path,
                                      uint16_t AddValue1, uint16_t AddValue2,
                                      uint8_t Block) = nullptr;
    // The interface's CAN status bytes (copied unchanged; at most 252 bytes).
    uint16_t(FIELDBUS_CALL* GetCANStatus)(uint8_t InterfaceNo, uint8_t* CanStatus) = nullptr;
    // Builds with boot-up events (slot module, PCI board); null where the build has none.
#define FIELDBUS_TOOL_CANOPEN_BOOT_UP_POINTER(name, params, args) \
    uint16_t(FIELDBUS_CALL* name) params = nullptr;
    CANOPEN_BOOT_UP_OPERATIONS(FIELDBUS_TOOL_CANOPEN_BOOT_UP_POINTER)
#undef FIELDBUS_TOOL_CANOPEN_BOOT_UP_POINTER
};

// Fills a CanopenApi `a` with the exports of the build whose functions carry `Prefix`_ (the
// operations every build has, and the six of its own).
#define FIELDBUS_TOOL_FILL_CANOPEN_API(a, Prefix)              \
    do {                                                       \
        (a).GetVersion = &Prefix##_GetVersion;                 \
        (a).SetFunctionTimeout = &Prefix##_SetFunctionTimeout; \
        (a).InitMaster = &Prefix##_InitMaster;                 \
        (a).ShutdownMaster = &Prefix##_ShutdownMaster;         \
        (a).EDS_Load = &Prefix##_EDS_Load;                     \
        (a).GetCANStatus = &Prefix##_GetCANStatus;             \
    } while (false)

}  // namespace fieldbus::tools
