/** \file
 * Dorvan_XPe (x86 controllers, Windows XP Embedded) and Dorvan_CE (ARM controllers, Windows CE):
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
 * Arguments that recur: Slot is the controller slot (0 to 7); MACID a slave's MAC ID (0 to 63);
 * ConType a connection type (DNET_CONNECTION_); Data and Length data bytes and their number (an
 * output Length receives the number delivered); Count and the arrays MACIDs, ConTypes, InputLens,
 * OutputLens, EPRs the records of a scan list or a search, entry i of each array belonging to
 * record i (lengths in bytes, EPR the expected packet rate, passed through); ClassID, InstanceID
 * and AttributeID name an attribute of a slave's object.
 *
 * Results: 0 for success; a code of DevicenetResults.h; the firmware's error code, passed
 * through; 10000 + the slot-module driver's code. The status-word operations return the
 * firmware's word on success (DevicenetResults.h lists them).
 *
 * Blocking: a command operation sends one command frame and waits for its reply up to the
 * command time-out (300 ms in Dorvan_XPe, 500 ms in Dorvan_CE; then DNET_RES_NO_REPLY);
 * GetScanList waits up to 2 times, ClearAllConfig 10 times and ImportEEPROM 30 times as long.
 * The attribute, explicit-message and search services never wait for the service itself: the
 * caller polls the completion query, each poll one exchange. The area operations do not wait
 * for the module: they copy to or from its memory.
 *
 * Threads: every function may be called from any thread. One library-wide lock serialises the
 * command and area operations of all slots, so calls from several threads run one after
 * another; a poll loop over a completion query lets other threads' calls in between its polls.
 * The libraries start no threads of their own and take no callbacks.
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

/** Lists the slots holding a DeviceNet master module, ascending, in Slots (8 entries). Returns
 *  0. *Count receives their number. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_TotalDorvanModule(uint8_t* Count,
                                                             uint8_t* Slots) FIELDBUS_NOEXCEPT;
/** Opens the slot and starts the module firmware when it does not answer (then waits 2 s). */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ActiveModule(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Closes the slot through the driver. Returns 0 or 10000 + the driver's code. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_CloseModule(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Restarts the module firmware through the loader steps (no wait afterwards). */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ResetFirmware(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** 17 (Dorvan_XPe) or 33 (Dorvan_CE). */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetDLLVersion(void) FIELDBUS_NOEXCEPT;
/** The firmware version word (four hexadecimal digits). */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetFirmwareVersion(uint8_t Slot) FIELDBUS_NOEXCEPT;

/* --- master configuration and scan list ----------------------------------------------------- */

/** Sets the master's own MAC ID (MACID, 0 to 63). Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_SetMasterMACID(uint8_t Slot,
                                                          uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Status word: the master's MAC ID. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetMasterMACID(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Sets the bus bit rate: BaudRate DNET_BAUD_125K, DNET_BAUD_250K or DNET_BAUD_500K. Returns 0
 *  or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_SetBaudRate(uint8_t Slot,
                                                       uint8_t BaudRate) FIELDBUS_NOEXCEPT;
/** Status word: the baud-rate code. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetBaudRate(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Status word: the master's status, 0 when it reports no fault. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetMasterStatus(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Status word: the slave's status. MACID: the slave. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetSlaveStatus(uint8_t Slot,
                                                          uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Starts the I/O connections of the slave MACID (a slave of the scan list). Returns 0 or a
 *  failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_StartDevice(uint8_t Slot,
                                                       uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Stops the I/O connections of the slave MACID. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_StopDevice(uint8_t Slot,
                                                      uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Starts the I/O connections of every slave in the scan list. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_StartAllDevice(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Stops the I/O connections of every slave. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_StopAllDevice(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Adds the slave MACID to the scan list; DeviceWord is passed to the firmware unchanged (it
 *  defines its meaning). Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_AddDevice(uint8_t Slot, uint8_t MACID,
                                                     uint16_t DeviceWord) FIELDBUS_NOEXCEPT;
/** Removes the slave MACID and its connections from the scan list. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_RemoveDevice(uint8_t Slot,
                                                        uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Adds an I/O connection of the slave MACID to the scan list: ConType (DNET_CONNECTION_),
 *  InputLen and OutputLen its data bytes each way, EPR its expected packet rate (passed
 *  through). Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_AddIOConnection(uint8_t Slot, uint8_t MACID,
                                                           uint8_t ConType, uint16_t InputLen,
                                                           uint16_t OutputLen,
                                                           uint16_t EPR) FIELDBUS_NOEXCEPT;
/** Removes the slave's connection of type ConType from the scan list. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_RemoveIOConnection(uint8_t Slot, uint8_t MACID,
                                                              uint8_t ConType) FIELDBUS_NOEXCEPT;
/** Empties the scan list. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ClearAllConfig(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** The connections of one slave: Count records into the four arrays
 *  (DORVAN_MAX_CONNECTION_RECORDS each). MACID: the slave; ConTypes, InputLens, OutputLens and
 *  EPRs receive the fields of each record. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetDeviceInfoFromScanList(
    uint8_t Slot, uint8_t MACID, uint16_t* Count, uint8_t* ConTypes, uint16_t* InputLens,
    uint16_t* OutputLens, uint16_t* EPRs) FIELDBUS_NOEXCEPT;
/** Every configured connection: Count records into the five arrays
 *  (DORVAN_MAX_SCAN_LIST_RECORDS each). MACIDs, ConTypes, InputLens, OutputLens and EPRs receive
 *  the fields of each record. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetScanList(uint8_t Slot, uint16_t* Count,
                                                       uint8_t* MACIDs, uint8_t* ConTypes,
                                                       uint16_t* InputLens, uint16_t* OutputLens,
                                                       uint16_t* EPRs) FIELDBUS_NOEXCEPT;
/** Hands the firmware a whole scan list of Count records (at most DNET_MAX_IMPORT_RECORDS).
 *  Record i is MACIDs[i], ConTypes[i], InputLens[i], OutputLens[i], EPRs[i]. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ImportEEPROM(
    uint8_t Slot, uint16_t Count, const uint8_t* MACIDs, const uint8_t* ConTypes,
    const uint16_t* InputLens, const uint16_t* OutputLens, const uint16_t* EPRs) FIELDBUS_NOEXCEPT;

/* --- I/O data ------------------------------------------------------------------------------- */

/** The latest input data of the slave's connection ConType: *Length bytes (at most
 *  DORVAN_MAX_REPLY_DATA) into Data. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ReadInputData(uint8_t Slot, uint8_t MACID,
                                                         uint8_t ConType, uint16_t* Length,
                                                         uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Writes Length bytes of Data (at most DNET_MAX_OUTPUT_DATA) as output of the slave MACID's
 *  connection ConType. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_WriteOutputData(uint8_t Slot, uint8_t MACID,
                                                           uint8_t ConType, uint16_t Length,
                                                           const uint8_t* Data) FIELDBUS_NOEXCEPT;
/** The output data last written to the slave's connection ConType, as the firmware holds it:
 *  *Length bytes (at most DORVAN_MAX_REPLY_DATA) into Data. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ReadbackOutputData(uint8_t Slot, uint8_t MACID,
                                                              uint8_t ConType, uint16_t* Length,
                                                              uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Direct access to the process-data areas (offsets relative to each area; offset + length at
 *  most DORVAN_AREA_SIZE, else DNET_RES_AREA_BOUND). The result is the driver's code unchanged.
 *  Reads Length bytes at Offset of the input area into Data. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ReadInputArea(uint8_t Slot, uint16_t Offset,
                                                         uint16_t Length,
                                                         uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Writes Length bytes of Data at Offset of the output area, straight into the module's memory
 *  (no command). */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_WriteOutputArea(uint8_t Slot, uint16_t Offset,
                                                           uint16_t Length,
                                                           const uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Reads Length bytes at Offset of the output area (what the host wrote) into Data, straight out
 *  of the module's memory (no command). */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_ReadbackOutputArea(uint8_t Slot, uint16_t Offset,
                                                              uint16_t Length,
                                                              uint8_t* Data) FIELDBUS_NOEXCEPT;

/* --- attributes, explicit messages, search (request, completion query, fetch) --------------- */

/** Status word. Starts reading attribute AttributeID of instance InstanceID of class ClassID of
 *  the slave MACID; poll Dorvan_IsGetAttributeOK, then fetch with Dorvan_GetAttributeValue. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetAttribute(uint8_t Slot, uint8_t MACID,
                                                        uint8_t ClassID, uint8_t InstanceID,
                                                        uint8_t AttributeID) FIELDBUS_NOEXCEPT;
/** Status word. Whether the attribute read of the slave MACID has completed (the firmware's
 *  word). */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_IsGetAttributeOK(uint8_t Slot,
                                                            uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Fetches the value of the attribute read that Dorvan_GetAttribute started, once
 *  Dorvan_IsGetAttributeOK reports it done: *Length bytes (at most DORVAN_MAX_REPLY_DATA) into
 *  Data. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetAttributeValue(uint8_t Slot, uint8_t MACID,
                                                             uint16_t* Length,
                                                             uint8_t* Data) FIELDBUS_NOEXCEPT;
/** At most DNET_MAX_MESSAGE_DATA value bytes. Starts writing Length value bytes of Data to
 *  attribute AttributeID of instance InstanceID of class ClassID of the slave MACID; poll
 *  Dorvan_IsSetAttributeOK. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_SetAttribute(uint8_t Slot, uint8_t MACID,
                                                        uint8_t ClassID, uint8_t InstanceID,
                                                        uint8_t AttributeID, uint16_t Length,
                                                        const uint8_t* Data) FIELDBUS_NOEXCEPT;
/** 0 once the attribute is written, else the firmware's code. Asks after the attribute write of
 *  the slave MACID. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_IsSetAttributeOK(uint8_t Slot,
                                                            uint8_t MACID) FIELDBUS_NOEXCEPT;
/** At most DNET_MAX_MESSAGE_DATA data bytes. Sends an explicit message to the slave MACID:
 *  service ServiceCode (e.g. DNET_SERVICE_GET_ATTRIBUTE_SINGLE) to instance InstanceID of class
 *  ClassID with Length bytes of Data; poll Dorvan_IsExplicitMSGRespOK, then fetch with
 *  Dorvan_GetExplicitMSGRespValue. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_SendExplicitMSG(uint8_t Slot, uint8_t MACID,
                                                           uint8_t ServiceCode, uint8_t ClassID,
                                                           uint8_t InstanceID, uint16_t Length,
                                                           const uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Status word. Whether the response of the slave MACID has come (the firmware's word). */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_IsExplicitMSGRespOK(uint8_t Slot,
                                                               uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Status word of the response; its data into Data. The response of the slave MACID: *Length
 *  bytes into Data. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_GetExplicitMSGRespValue(uint8_t Slot, uint8_t MACID,
                                                                   uint16_t* Length,
                                                                   uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Status word. Starts a search of the bus for every device; poll Dorvan_IsSearchOK, then fetch
 *  with Dorvan_GetSearchedDevices. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_SearchAllDevices(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** At most DNET_MAX_SEARCH_MACIDS MAC IDs. Starts a search for the Count devices whose MAC IDs
 *  are in MACIDs. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Dorvan_SearchSpecificDevice(uint8_t Slot, uint16_t Count, const uint8_t* MACIDs) FIELDBUS_NOEXCEPT;
/** Status word. The search's state, as the firmware reports it. */
FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_IsSearchOK(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Count search records into the four arrays (DORVAN_MAX_SEARCH_RECORDS each). MACIDs, ConTypes,
 *  InputLens and OutputLens receive the fields of each record. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Dorvan_GetSearchedDevices(uint8_t Slot, uint16_t* Count, uint8_t* MACIDs, uint8_t* ConTypes,
                          uint16_t* InputLens, uint16_t* OutputLens) FIELDBUS_NOEXCEPT;

FIELDBUS_END_DECL

#endif
