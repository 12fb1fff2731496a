// The trace message identifier of every Tessel operation. The filter library decides per
// identifier whether routine lines are written; an operation's exchange writes its own lines under
// the operation's identifier.
#pragma once

#include <cstdint>

#include "devicenet/core/operations.h"

namespace fieldbus::devicenet::usb {

// Used both for the CheckModule operation and for the CheckRet lines written while looking for
// converters in download mode.
inline constexpr uint16_t kIdIdentification = 1;  // identification check and enumeration
inline constexpr uint16_t kIdResetFirmware = 51;
// These four belong to the loader frames. Such frames do not pass through the core as an
// Operation, so the loader functions name their identifiers directly instead of calling MessageId.
inline constexpr uint16_t kIdLoadGetFirmwareInfo = 70;
inline constexpr uint16_t kIdLoadInDownloadMode = 71;
inline constexpr uint16_t kIdLoadSendFirmwareInfo = 72;
inline constexpr uint16_t kIdLoadSendFirmwareData = 73;

// Identifiers are not unique, so the mapping cannot be turned round to find an operation from its
// number. The switch has no default label, which lets a compiler with switch warnings on point out
// an enumerator without a case.
constexpr uint16_t MessageId(Operation op) {
    switch (op) {
        case Operation::GetFirmwareVersion:
            return 0;
        case Operation::SetMasterMACID:
            return 2;
        case Operation::SetBaudRate:
            return 3;
        case Operation::AddDevice:
            return 4;
        case Operation::RemoveDevice:
            return 5;
        case Operation::RemoveIOConnection:
            return 6;
        case Operation::AddIOConnection:
            return 8;
        case Operation::StartDevice:
            return 11;
        case Operation::StopDevice:
            return 12;
        case Operation::StartAllDevice:
            return 13;
        case Operation::StopAllDevice:
            return 14;
        case Operation::GetAttribute:
            return 15;
        case Operation::GetAttributeValue:
            return 16;
        case Operation::SetAttribute:
            return 17;
        case Operation::IsSetAttributeOK:
            return 18;
        case Operation::IsGetAttributeOK:
            return 19;
        // 19 is shared by IsGetAttributeOK, ReadInputData, IsExplicitMSGRespOK and
        // ReadbackOutputData, so a filter setting for it affects the routine lines of all four.
        case Operation::ReadInputData:
            return 19;
        case Operation::WriteOutputData:
            return 20;
        case Operation::ImportEEPROM:
            return 24;
        case Operation::SearchSpecificDevice:
            return 25;
        case Operation::GetSlaveStatus:
            return 36;
        case Operation::SearchAllDevices:
            return 37;
        case Operation::IsSearchOK:
            return 38;
        case Operation::GetSearchedDevices:
            return 39;
        case Operation::GetMasterMACID:
            return 44;
        case Operation::GetBaudRate:
            return 45;
        case Operation::GetMasterStatus:
            return 46;
        case Operation::GetDeviceInfoFromScanList:
            return 50;
        case Operation::GetScanList:
            return 67;
        case Operation::ClearAllConfig:
            return 68;
        // Explicit messages reuse the attribute identifiers: sending shares 17 with SetAttribute,
        // and fetching the response value shares 16 with GetAttributeValue.
        case Operation::SendExplicitMSG:
            return 17;
        case Operation::IsExplicitMSGRespOK:
            return 19;
        case Operation::GetExplicitMSGRespValue:
            return 16;
        case Operation::ReadbackOutputData:
            return 19;
        // Both debug-window operations share 0 with GetFirmwareVersion.
        case Operation::GetFirmDebugWnd:
            return 0;
        case Operation::FirmDebugWndEnable:
            return 0;
        case Operation::ResetFirmware:
            return kIdResetFirmware;
        case Operation::CheckModule:
            return kIdIdentification;
        // Unlike the other loader operations, this one is an ordinary command run by the core, so
        // its identifier comes from here.
        case Operation::Load_IntoDownloadMode:
            return 69;
    }
    // Reached only by a value that matches no case; it then shares identifier 0.
    return 0;
}

}  // namespace fieldbus::devicenet::usb
