// InitMaster and ShutdownMaster of the serial build: they open and close the COM port and start
// and stop its reader around the core's command steps.
#pragma once

#include "canopen/core/master_state.h"
#include "canopen/serial/serial_transport.h"

namespace fieldbus::canopen {

Result SerialInitMaster(MasterState& state, SerialTransport& transport, uint8_t InterfaceNo,
                        uint8_t MasterNode, uint8_t BaudCode, uint8_t Block);
Result SerialShutdownMaster(MasterState& state, SerialTransport& transport, uint8_t InterfaceNo);

}  // namespace fieldbus::canopen
