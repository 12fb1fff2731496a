// The CANopen operations of the core, each taking the library's state object first. The
// shared ones come from one list (shared_operations.h); GetVersion and SetFunctionTimeout are
// here too because every build exports them, though with build-specific ordinals.
#pragma once

#include <cstdint>

#include "canopen/core/master_state.h"
#include "canopen/core/shared_operations.h"

namespace fieldbus::canopen {

#define CANOPEN_DECLARE_OPERATION(name, params, args) \
    Result name(MasterState& state, FIELDBUS_UNPACK params);
CANOPEN_SHARED_OPERATIONS(CANOPEN_DECLARE_OPERATION)
#undef CANOPEN_DECLARE_OPERATION

uint16_t GetVersion(MasterState& state);
void SetFunctionTimeout(MasterState& state, uint8_t InterfaceNo, uint32_t TimeoutMs);

// The operation's InterfaceNo of an event record's interface index; false when that interface
// is no longer open.
bool EventInterfaceNo(MasterState& state, uint8_t interfaceIndex, uint8_t& interfaceNo);

}  // namespace fieldbus::canopen
