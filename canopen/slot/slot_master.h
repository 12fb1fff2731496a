// InitMaster, ShutdownMaster and GetCANStatus of the slot-module build.
#pragma once

#include <cstdint>

#include "canopen/core/master_state.h"
#include "canopen/slot/slot_transport.h"

namespace fieldbus::canopen {

Result SlotInitMaster(MasterState& state, SlotTransport& transport, uint8_t slot,
                      uint8_t MasterNode, uint8_t BaudCode, uint8_t Block);
Result SlotShutdownMaster(MasterState& state, SlotTransport& transport, uint8_t slot);
// The driver's CAN status byte; the driver's code unchanged.
Result SlotGetCANStatus(uint8_t slot, uint8_t* CanStatus);

}  // namespace fieldbus::canopen
