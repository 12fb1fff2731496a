// The boards of the simulation setting (FIELDBUS_SIM_PCI_BOARDS, FIELDBUS_SIM_PCI_NODES; see
// README.md), handed to `insert` one by one; nothing when the setting is unset or unusable.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "sim/kestrel/pci_board.h"

namespace fieldbus::sim::kestrel {

void InsertEnvironmentBoards(const std::function<void(uint8_t, std::shared_ptr<PciBoard>)>& insert);

}  // namespace fieldbus::sim::kestrel
