// What the library knows of the power-meter gateway: its command codes and time-out, and the
// layout of the meter records and the meter-ID list in the module's dual-port memory.
#pragma once

#include <cstdint>

#include "SableW_PM.h"

namespace fieldbus::powermeter {

// The gateway's commands, in the DeviceNet command frame ("@", code, "!", length, parameters).
enum class Command : uint8_t {
    GetFirmwareVersion = 1,
    SetPMIDs = 2,
    GetPMIDs = 3,
    SetBaudRate = 4,
    GetBaudRate = 5,
    SetAutoRespTime = 6,
    GetAutoRespTime = 7,
    GetCANStatus = 8,
    StartAutoResp = 9,
    StopAutoResp = 10,
};

// Parameter bytes a reply to `command` must carry: the fields its decoding reads at fixed
// offsets (GetPMIDs reads as many IDs as its reply announces and checks that count itself).
constexpr uint16_t ReplyFields(Command command) {
    switch (command) {
        case Command::GetFirmwareVersion:
        case Command::GetAutoRespTime:
            return 4;
        case Command::GetBaudRate:
        case Command::GetCANStatus:
            return 1;
        default:
            return 0;
    }
}

// The command exchange: one wait of this long per attempt, polling at this interval.
inline constexpr uint32_t kCommandTimeoutMs = 500;
inline constexpr uint32_t kPollIntervalMs = 1;
inline constexpr int kAttemptsPerCommand = 2;

inline constexpr uint16_t kDllVersion = 0x0101;
// The four characters that begin the name of a power-meter gateway module.
inline constexpr const char* kModelCode = SABLE_MODEL_POWER_METER_GATEWAY;

// Meter record k at kRecordSize * k: the values, the status byte, four bytes the library does not
// use, and the lock byte the host holds (0) while it reads the values and releases (255) after.
inline constexpr uint16_t kRecordSize = 150;
inline constexpr uint16_t kValueCount = SABLEPM_VALUE_COUNT;
inline constexpr uint16_t kValueSize = 4;
inline constexpr uint16_t kValuesSize = SABLEPM_RECORD_DATA_SIZE;
inline constexpr uint16_t kStatusOffset = 144;
inline constexpr uint16_t kLockOffset = 149;
inline constexpr uint8_t kHostHolds = 0;
inline constexpr uint8_t kHostReleased = 255;

// The meter-ID list: its count, then the meter ID of record k at kIdListOffset + k.
inline constexpr uint8_t kMaxMeters = SABLEPM_MAX_METERS;
inline constexpr uint16_t kCountOffset = 6750;
inline constexpr uint16_t kIdListOffset = 6751;

static_assert(kValueCount * kValueSize == kValuesSize && kValuesSize <= kStatusOffset);
static_assert(kRecordSize * kMaxMeters <= kCountOffset);

inline constexpr uint16_t RecordOffset(uint8_t record) {
    return static_cast<uint16_t>(kRecordSize * record);
}

}  // namespace fieldbus::powermeter
