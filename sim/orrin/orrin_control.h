// Control of the simulated PCI DeviceNet master boards behind libOrrin.so: each board runs a
// DeviceNet master firmware (a sable::SlotModule, such as sim/devicenet_module's
// DevicenetMasterModule with its slaves), which answers the command frames the library sends.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/sable/slot_module.h"
#include "sim/sim_api.h"

namespace fieldbus::sim::orrin {

// Puts a board with this firmware at `board` (0 to 15); its firmware starts at once.
FIELDBUS_SIM_API void InsertBoard(uint8_t board, std::shared_ptr<sable::SlotModule> firmware);
FIELDBUS_SIM_API void Reset();
FIELDBUS_SIM_API bool IsActive(uint8_t board);
// Command frames sent to the board so far.
FIELDBUS_SIM_API unsigned Commands(uint8_t board);

}  // namespace fieldbus::sim::orrin
