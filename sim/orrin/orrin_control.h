// Control of the simulated PCI DeviceNet master boards behind libOrrin.so: each board runs a
// DeviceNet master firmware that answers the command frames the library sends (in practice
// sim/devicenet_module's DevicenetMasterModule with its slaves, through slot_module_firmware.h).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "sim/sim_api.h"

namespace fieldbus::sim::orrin {

// A board's firmware: one command frame in, its reply frame out (empty: it does not answer).
using Firmware = std::function<std::vector<uint8_t>(std::span<const uint8_t> frame)>;

// Puts a board with this firmware at `board` (0 to 15), not activated.
FIELDBUS_SIM_API void InsertBoard(uint8_t board, Firmware firmware);
FIELDBUS_SIM_API void Reset();
FIELDBUS_SIM_API bool IsActive(uint8_t board);
// Command frames sent to the board so far.
FIELDBUS_SIM_API unsigned Commands(uint8_t board);

}  // namespace fieldbus::sim::orrin
