// Control of the simulated PCI CAN boards behind libVantor.so: boards of two or four ports, each
// port a CanPort on its own simulated bus (replaceable, so ports can share one).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/can_bus/can_bus.h"
#include "sim/sim_api.h"

namespace fieldbus::sim::vantor {

struct PortState {
    bool started = false;
    bool configured = false;
    std::array<uint8_t, 11> record{};  // the last configuration record
};

// A board of `ports` ports (1 to 4) at `board` (0 to 15), closed.
FIELDBUS_SIM_API void InsertBoard(uint8_t board, uint8_t ports);
// No boards, no journal.
FIELDBUS_SIM_API void Reset();
FIELDBUS_SIM_API can::CanPort& Port(uint8_t board, uint8_t port);
FIELDBUS_SIM_API PortState StateOf(uint8_t board, uint8_t port);
FIELDBUS_SIM_API bool IsOpen(uint8_t board);
FIELDBUS_SIM_API bool IsEnabled(uint8_t board);
// The driver calls kept for TakeCalls: the newest this many (a ring, so an HMI session that
// polls the boards for hours stays at constant memory).
inline constexpr size_t kCallRecords = 4096;

// The driver calls made since the last call, oldest first, as "Name board [port]" lines: at most
// the newest kCallRecords.
FIELDBUS_SIM_API std::vector<std::string> TakeCalls();

}  // namespace fieldbus::sim::vantor
