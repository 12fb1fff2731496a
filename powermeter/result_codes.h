// The library's names for the result codes of SableW_PM.h.
#pragma once

#include <cstdint>

#include "SableW_PM.h"

namespace fieldbus::powermeter {

using Result = int32_t;

inline constexpr Result kOk = SABLEPM_RES_OK;
inline constexpr Result kNoMeter = SABLEPM_RES_NO_METER;
inline constexpr Result kBadValueIndex = SABLEPM_RES_BAD_VALUE_INDEX;
inline constexpr Result kInvalidArgument = SABLEPM_RES_INVALID_ARGUMENT;
inline constexpr Result kReplyTooLong = SABLEPM_RES_REPLY_TOO_LONG;
inline constexpr Result kReplyTooShort = SABLEPM_RES_REPLY_TOO_SHORT;
inline constexpr Result kSystemError = SABLEPM_RES_SYSTEM_ERROR;
inline constexpr Result kDriverBase = SABLEPM_RES_DRIVER_BASE;
inline constexpr Result kNoReply = SABLEPM_RES_NO_REPLY;

inline Result DriverError(uint16_t driverCode) {
    return kDriverBase + driverCode;
}

}  // namespace fieldbus::powermeter
