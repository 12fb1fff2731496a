// GetCANStatus of the serial build: the converter's CAN status through the interface command
// 0x27. The other builds read their driver's status instead and have their own.
#pragma once

#include <cstdint>

#include "canopen/core/master_state.h"

namespace fieldbus::canopen {

// Always sends a new request and waits (no Block argument, no resume of a pending one); the
// reply is keyed by the master's node id and copied unchanged into CanStatus, whatever its
// status.
Result SerialGetCANStatus(MasterState& state, uint8_t InterfaceNo, uint8_t* CanStatus);

}  // namespace fieldbus::canopen
