// The boot-up operations of the builds whose interfaces hold their network events until asked
// (the PCI-board and slot-module builds), listed once in the form of shared_operations.h. Each
// of those builds expands the list into its prefixed extern "C" exports; the serial build has
// none of them.
#pragma once

#include <cstdint>

#include "canopen/core/master_state.h"
#include "canopen/core/shared_operations.h"
#include "fieldbus_api.h"

#define CANOPEN_BOOT_UP_OPERATIONS(X)                                                              \
    X(InstallBootUpISR, (uint8_t InterfaceNo, FieldbusCallback Callback), (InterfaceNo, Callback)) \
    X(RemoveBootUpISR, (uint8_t InterfaceNo), (InterfaceNo))                                       \
    X(GetBootUpNodeAfterAdd, (uint8_t * InterfaceNo, uint8_t * NodeId), (InterfaceNo, NodeId))     \
    X(MasterSendBootupMsg, (uint8_t InterfaceNo, uint8_t Block), (InterfaceNo, Block))

namespace fieldbus::canopen {

// InstallBootUpISR / RemoveBootUpISR: the boot-up kind's callback, by the rules of the other
// callbacks (an installed one is kept until removed). It is never removed by a shutdown.
// GetBootUpNodeAfterAdd: the oldest boot-up record of any interface; kNoData when none.
// MasterSendBootupMsg: the master sends its own boot-up message (request 0x49 on the boot-up
// message slot, answered by a status or a data reply).
#define CANOPEN_DECLARE_BOOT_UP_OPERATION(name, params, args) \
    Result name(MasterState& state, FIELDBUS_UNPACK params);
CANOPEN_BOOT_UP_OPERATIONS(CANOPEN_DECLARE_BOOT_UP_OPERATION)
#undef CANOPEN_DECLARE_BOOT_UP_OPERATION

}  // namespace fieldbus::canopen
