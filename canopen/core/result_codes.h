// The result codes of the CANopen core as C++ constants. The values are defined once, in the
// public header CanopenResults.h, which applications see.
#pragma once

#include <cstdint>

#include "CanopenResults.h"

namespace fieldbus::canopen {

using Result = uint16_t;

inline constexpr Result kOk = RES_OK;
inline constexpr Result kNoBoard = RES_NO_BOARD;
inline constexpr Result kPortOpenFailed = RES_PORT_OPEN_FAILED;
inline constexpr Result kInvalidPort = RES_INVALID_PORT;
inline constexpr Result kTooManyInterfaces = RES_TOO_MANY_INTERFACES;
inline constexpr Result kMailboxFull = RES_MAILBOX_FULL;
inline constexpr Result kNotInitialised = RES_NOT_INITIALISED;
inline constexpr Result kMasterNodeZero = RES_MASTER_NODE_ZERO;
inline constexpr Result kInvalidCommand = RES_INVALID_COMMAND;
inline constexpr Result kReadFailed = RES_READ_FAILED;
inline constexpr Result kNoData = RES_NO_DATA;
inline constexpr Result kNoMemory = RES_NO_MEMORY;
inline constexpr Result kOutOfRange = RES_OUT_OF_RANGE;
inline constexpr Result kSdoAbort = RES_SDO_ABORT;
inline constexpr Result kTimeout = RES_TIMEOUT;
inline constexpr Result kInvalidLength = RES_INVALID_LENGTH;
inline constexpr Result kInvalidArgument = RES_INVALID_ARGUMENT;
inline constexpr Result kWriteIncomplete = RES_WRITE_INCOMPLETE;
inline constexpr Result kWriteFailed = RES_WRITE_FAILED;
inline constexpr Result kPending = RES_PENDING;
inline constexpr Result kSent = RES_SENT;
inline constexpr Result kEdsFile = RES_EDS_FILE;
inline constexpr Result kEdsValue = RES_EDS_VALUE;

// Slot status values that are not final results.
inline constexpr uint8_t kStatusNone = 0xFF;  // no response yet
inline constexpr uint8_t kStatusBusy = 40;    // the interface is still executing the command

}  // namespace fieldbus::canopen
