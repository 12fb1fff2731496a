// Node configuration from an EDS file (EDS_Load of every CANopen build).
#pragma once

#include <cstdint>

#include "master_state.h"

namespace fieldbus::canopen {

Result EdsLoad(MasterState& state, uint8_t InterfaceNo, uint8_t NodeId, const void* Path,
               uint16_t AddValue1, uint16_t AddValue2, uint8_t Block);

}  // namespace fieldbus::canopen
