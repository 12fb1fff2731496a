// The operations of the PCI-board build that read the driver directly, without a request to the
// firmware: board enumeration and the CAN status. They return the driver's own codes unchanged;
// a board number above 15 is refused with kInvalidPort and an output pointer that is null with
// kInvalidArgument, without calling the driver.
#pragma once

#include <cstdint>

#include "canopen/core/result_codes.h"

namespace fieldbus::canopen {

uint16_t PciTotalBoard();
Result PciGetBoardSwitchNo(uint8_t InterfaceNo, uint8_t* SwitchNo);
Result PciGetBoardInf(uint8_t InterfaceNo, uint32_t* Info1, uint32_t* Info2, uint32_t* Info3,
                      uint32_t* Info4, uint32_t* Info5, uint32_t* Info6);
Result PciGetCANStatus(uint8_t InterfaceNo, uint8_t* CanStatus);

}  // namespace fieldbus::canopen
