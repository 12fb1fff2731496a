/* Dorvan_XPe (x86 controllers, Windows XP Embedded) and Dorvan_CE (ARM controllers, Windows CE):
 * access to a DeviceNet master module in a controller slot (0 to 7).
 *
 * Both libraries export the same functions: Dorvan_XPe with fixed ordinals, Dorvan_CE by name.
 * Every function returns a 16-bit result (DevicenetResults.h). Outputs go into caller-owned
 * variables and buffers; on failure every length or count output is set to 0 and nothing else
 * is written. A null pointer that an operation needs (an output, or input data of nonzero
 * length) gives DNET_RES_INVALID_ARGUMENT before anything is sent. Read buffers of the data
 * operations receive at most DORVAN_MAX_REPLY_DATA bytes; the arrays of a listing operation hold
 * every record one reply can carry (DORVAN_MAX_SCAN_LIST_RECORDS, DORVAN_MAX_CONNECTION_RECORDS,
 * DORVAN_MAX_SEARCH_RECORDS entries).
 *
 * Order of use: Dorvan_TotalDorvanModule, Dorvan_ActiveModule for each slot, command and area
 * operations, Dorvan_CloseModule. One library-wide lock serialises the command and area
 * operations of all slots. */
#ifndef DORVAN_H
#define DORVAN_H

#include <stdint.h>

#include "DevicenetCodes.h"
#include "DevicenetResults.h"
#include "fieldbus_api.h"

/** Largest data block a read operation delivers (the 1024-byte reply buffer less the frame
 *  header). */
#define DORVAN_MAX_REPLY_DATA 1018
/** Entries each array of a listing operation must hold: the records that one reply's 1018 data
 *  bytes carry, less the two bytes that follow the records. Dorvan_GetScanList (8-byte
 *  records), Dorvan_GetDeviceInfoFromScanList (7 bytes), Dorvan_GetSearchedDevices (6 bytes). */
#define DORVAN_MAX_SCAN_LIST_RECORDS 127
#define DORVAN_MAX_CONNECTION_RECORDS 145
#define DORVAN_MAX_SEARCH_RECORDS 169
/** Size of each process-data area in the module's shared memory; its last byte is the area's
 *  host flag. */
#define DORVAN_AREA_SIZE 3500

FIELDBUS_BEGIN_DECL

/* --- modules ------------------------------------------------------------------------------ */

/** Lists the slots holding a DeviceNet master module, ascending, in Slots (8 entries). Returns 0.
 */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_TotalDorvanModule(uint8_t* Count,
                                                             uint8_t* Slots) FIELDBUS_NOEXCEPT;
/** Opens the slot and starts the module firmware when it does not answer (then waits 2 s). */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ActiveModule(uint8_t Slot) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_CloseModule(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Restarts the module firmware through the loader steps (no wait afterwards). */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ResetFirmware(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** 17 (Dorvan_XPe) or 33 (Dorvan_CE). */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetDLLVersion(void) FIELDBUS_NOEXCEPT;
/** The firmware version word (four hexadecimal digits). */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetFirmwareVersion(uint8_t Slot) FIELDBUS_NOEXCEPT;

/* --- master configuration and scan list ----------------------------------------------------- */

FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_SetMasterMACID(uint8_t Slot,
                                                          uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Status word: the master's MAC ID. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetMasterMACID(uint8_t Slot) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_SetBaudRate(uint8_t Slot,
                                                       uint8_t BaudRate) FIELDBUS_NOEXCEPT;
/** Status word: the baud-rate code. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetBaudRate(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Status word: the master's status, 0 when it reports no fault. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetMasterStatus(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Status word: the slave's status. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetSlaveStatus(uint8_t Slot,
                                                          uint8_t MACID) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_StartDevice(uint8_t Slot,
                                                       uint8_t MACID) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_StopDevice(uint8_t Slot,
                                                      uint8_t MACID) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_StartAllDevice(uint8_t Slot) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_StopAllDevice(uint8_t Slot) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_AddDevice(uint8_t Slot, uint8_t MACID,
                                                     uint16_t DeviceWord) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_RemoveDevice(uint8_t Slot,
                                                        uint8_t MACID) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_AddIOConnection(uint8_t Slot, uint8_t MACID,
                                                           uint8_t ConType, uint16_t InputLen,
                                                           uint16_t OutputLen,
                                                           uint16_t EPR) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_RemoveIOConnection(uint8_t Slot, uint8_t MACID,
                                                              uint8_t ConType) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ClearAllConfig(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** The connections of one slave: Count records into the four arrays
 *  (DORVAN_MAX_CONNECTION_RECORDS each). */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetDeviceInfoFromScanList(
    uint8_t Slot, uint8_t MACID, uint16_t* Count, uint8_t* ConTypes, uint16_t* InputLens,
    uint16_t* OutputLens, uint16_t* EPRs) FIELDBUS_NOEXCEPT;
/** Every configured connection: Count records into the five arrays
 *  (DORVAN_MAX_SCAN_LIST_RECORDS each). */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetScanList(uint8_t Slot, uint16_t* Count,
                                                       uint8_t* MACIDs, uint8_t* ConTypes,
                                                       uint16_t* InputLens, uint16_t* OutputLens,
                                                       uint16_t* EPRs) FIELDBUS_NOEXCEPT;
/** Hands the firmware a whole scan list of Count records (at most DNET_MAX_IMPORT_RECORDS). */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ImportEEPROM(
    uint8_t Slot, uint16_t Count, const uint8_t* MACIDs, const uint8_t* ConTypes,
    const uint16_t* InputLens, const uint16_t* OutputLens, const uint16_t* EPRs) FIELDBUS_NOEXCEPT;

/* --- I/O data ------------------------------------------------------------------------------- */

FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ReadInputData(uint8_t Slot, uint8_t MACID,
                                                         uint8_t ConType, uint16_t* Length,
                                                         uint8_t* Data) FIELDBUS_NOEXCEPT;
/** At most DNET_MAX_OUTPUT_DATA bytes. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_WriteOutputData(uint8_t Slot, uint8_t MACID,
                                                           uint8_t ConType, uint16_t Length,
                                                           const uint8_t* Data) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ReadbackOutputData(uint8_t Slot, uint8_t MACID,
                                                              uint8_t ConType, uint16_t* Length,
                                                              uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Direct access to the process-data areas (offsets relative to each area; offset + length at
 *  most DORVAN_AREA_SIZE, else DNET_RES_AREA_BOUND). The result is the driver's code unchanged. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ReadInputArea(uint8_t Slot, uint16_t Offset,
                                                         uint16_t Length,
                                                         uint8_t* Data) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_WriteOutputArea(uint8_t Slot, uint16_t Offset,
                                                           uint16_t Length,
                                                           const uint8_t* Data) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ReadbackOutputArea(uint8_t Slot, uint16_t Offset,
                                                              uint16_t Length,
                                                              uint8_t* Data) FIELDBUS_NOEXCEPT;

/* --- attributes, explicit messages, search (request, completion query, fetch) --------------- */

/** Status word. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetAttribute(uint8_t Slot, uint8_t MACID,
                                                        uint8_t ClassID, uint8_t InstanceID,
                                                        uint8_t AttributeID) FIELDBUS_NOEXCEPT;
/** Status word. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_IsGetAttributeOK(uint8_t Slot,
                                                            uint8_t MACID) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetAttributeValue(uint8_t Slot, uint8_t MACID,
                                                             uint16_t* Length,
                                                             uint8_t* Data) FIELDBUS_NOEXCEPT;
/** At most DNET_MAX_MESSAGE_DATA value bytes. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_SetAttribute(uint8_t Slot, uint8_t MACID,
                                                        uint8_t ClassID, uint8_t InstanceID,
                                                        uint8_t AttributeID, uint16_t Length,
                                                        const uint8_t* Data) FIELDBUS_NOEXCEPT;
/** 0 once the attribute is written, else the firmware's code. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_IsSetAttributeOK(uint8_t Slot,
                                                            uint8_t MACID) FIELDBUS_NOEXCEPT;
/** At most DNET_MAX_MESSAGE_DATA data bytes. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_SendExplicitMSG(uint8_t Slot, uint8_t MACID,
                                                           uint8_t ServiceCode, uint8_t ClassID,
                                                           uint8_t InstanceID, uint16_t Length,
                                                           const uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Status word. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_IsExplicitMSGRespOK(uint8_t Slot,
                                                               uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Status word of the response; its data into Data. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetExplicitMSGRespValue(uint8_t Slot, uint8_t MACID,
                                                                   uint16_t* Length,
                                                                   uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Status word. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_SearchAllDevices(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** At most DNET_MAX_SEARCH_MACIDS MAC IDs. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Dorvan_SearchSpecificDevice(uint8_t Slot, uint16_t Count, const uint8_t* MACIDs) FIELDBUS_NOEXCEPT;
/** Status word. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_IsSearchOK(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Count search records into the four arrays (DORVAN_MAX_SEARCH_RECORDS each). */
FIELDBUS_API uint16_t FIELDBUS_CALL
Dorvan_GetSearchedDevices(uint8_t Slot, uint16_t* Count, uint8_t* MACIDs, uint8_t* ConTypes,
                          uint16_t* InputLens, uint16_t* OutputLens) FIELDBUS_NOEXCEPT;

FIELDBUS_END_DECL

#endif
