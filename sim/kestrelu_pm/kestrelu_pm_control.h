// Control of the simulated PCI power-meter boards behind libKestrelU_PM.so: each board's firmware
// holds the meters it polls on its CAN bus, with their status and values.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/sim_api.h"

namespace fieldbus::sim::kestrelpm {

// A board at `board` (0 to 15) without meters.
FIELDBUS_SIM_API void InsertBoard(uint8_t board);
FIELDBUS_SIM_API void Reset();
// A meter on the board's bus with its status byte and values (by value index).
FIELDBUS_SIM_API void SetMeter(uint8_t board, uint8_t meterId, uint8_t status,
                               const std::vector<float>& values);
FIELDBUS_SIM_API void SetCanStatus(uint8_t board, uint8_t status);
// A silent board answers no call (each reports KESTRELPM_NO_REPLY) until it speaks again.
FIELDBUS_SIM_API void SetSilent(uint8_t board, bool silent);
FIELDBUS_SIM_API bool IsActive(uint8_t board);
FIELDBUS_SIM_API bool AutoResponding(uint8_t board);
FIELDBUS_SIM_API unsigned Activations(uint8_t board);
FIELDBUS_SIM_API unsigned Closes(uint8_t board);

}  // namespace fieldbus::sim::kestrelpm
