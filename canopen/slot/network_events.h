// The operations of this build that work on the module's dual-port memory or bypass the response
// slots: the network-event check, the fast PDO write and the fast multi-PDO read.
#pragma once

#include <cstdint>

#include "canopen/core/master_state.h"
#include "canopen/slot/slot_transport.h"

namespace fieldbus::canopen {

// Event area of the module's dual-port memory.
inline constexpr uint16_t kEventBusy = 6000;
inline constexpr uint16_t kEventRequest = 6001;
inline constexpr uint16_t kEventFlags = 6002;
inline constexpr uint16_t kEventLength = 6003;
inline constexpr uint16_t kEventRecords = 6004;
inline constexpr unsigned kEventBufferSize = 100;
inline constexpr unsigned kEventBusyLooks = 1000;
// PDO area.
inline constexpr uint16_t kPdoAreaBusy = 0;
inline constexpr uint16_t kPdoAreaRequest = 1;
inline constexpr uint16_t kFirstPdoRecord = 2;
inline constexpr uint16_t kPdoRecordSize = 11;
// The last record whose 11 bytes all have 16-bit offsets.
inline constexpr unsigned kLastAddressablePdoRecord =
    (0xFFFFu - kFirstPdoRecord - (kPdoRecordSize - 1u)) / kPdoRecordSize;
inline constexpr unsigned kRecordBusyLooks = 5;

Result SlotCheckNetworkEvent(MasterState& state, uint8_t slot, uint8_t* Flags, uint8_t Block);
Result SlotPDOWrite_Fast(MasterState& state, SlotTransport& transport, uint8_t slot, uint16_t CobId,
                         uint8_t WriteParam, uint8_t DataLen, const uint8_t* Data);
Result SlotGetMultiPDOData_Fast(MasterState& state, SlotTransport& transport, uint8_t slot,
                                uint8_t Count, const uint16_t* CobIdList, uint8_t* DataLenList,
                                uint8_t* DataAll);

}  // namespace fieldbus::canopen
