// Control of the simulated CAN interfaces behind libBrisa_CAN.so: interfaces of one or two ports
// by interface number, each port a CanPort on its own simulated bus.
#pragma once

#include <cstdint>

#include "platform/brisa_can.h"
#include "sim/can_bus/can_bus.h"
#include "sim/sim_api.h"

namespace fieldbus::sim::brisa {

// An interface of `ports` ports (1 or 2) at `board`, closed.
FIELDBUS_SIM_API void InsertInterface(uint8_t board, uint8_t ports);
FIELDBUS_SIM_API void Reset();
// InitDLL fails with BRISA_ERR_NO_INTERFACE while the interface driver is missing.
FIELDBUS_SIM_API void SetDriverMissing(bool missing);
FIELDBUS_SIM_API can::CanPort& Port(uint8_t board, uint8_t port);
FIELDBUS_SIM_API bool IsOpen(uint8_t board);
// The configuration of the interface's last Open.
FIELDBUS_SIM_API BrisaCanConfig LastConfig(uint8_t board);

}  // namespace fieldbus::sim::brisa
