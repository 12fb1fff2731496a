// The core's names for the result codes of DevicenetResults.h.
#pragma once

#include <cstdint>

#include "DevicenetResults.h"

namespace fieldbus::devicenet {

using Result = uint16_t;

inline constexpr Result kOk = DNET_RES_OK;
inline constexpr Result kWrongIdentification = DNET_RES_WRONG_IDENTIFICATION;
inline constexpr Result kAreaBound = DNET_RES_AREA_BOUND;
inline constexpr Result kRequestTooLong = DNET_RES_REQUEST_TOO_LONG;
inline constexpr Result kReplyTooLong = DNET_RES_REPLY_TOO_LONG;
inline constexpr Result kReplyTooShort = DNET_RES_REPLY_TOO_SHORT;
inline constexpr Result kInvalidArgument = DNET_RES_INVALID_ARGUMENT;
inline constexpr Result kSerialUnbound = DNET_RES_SERIAL_UNBOUND;
inline constexpr Result kSystemError = DNET_RES_SYSTEM_ERROR;
inline constexpr Result kDriverBase = DNET_RES_DRIVER_BASE;
inline constexpr Result kNoReply = DNET_RES_NO_REPLY;

// Shifts a driver's code into the range starting at kDriverBase. The sum is cut to 16 bits, so a
// large code wraps around; code 0 gives kDriverBase itself.
inline Result DriverError(uint16_t driverCode) {
    return static_cast<Result>(kDriverBase + driverCode);
}

}  // namespace fieldbus::devicenet
