/** \file
 * Tessel (x86 Windows): access to a DeviceNet master converter attached by USB, seen as a
 * virtual COM port; the module number of every function is the COM port number (1 to 254).
 *
 * Exported with fixed ordinals (Tessel.def; other programs import by ordinal). Every function
 * returns a 16-bit result (DevicenetResults.h); a serial-port library failure n inside an
 * exchange is 10000 + n (a receive time-out included), DNET_RES_SERIAL_UNBOUND when the serial
 * library or the function needed could not be bound at load. A reply whose bytes stop coming
 * before all it announced have arrived fails with the receive time-out once the line has been
 * silent for twice the operation's time-out. Outputs go into caller-owned
 * variables and buffers; on failure every length or count output is set to 0 and nothing else is
 * written. A null pointer that an operation needs (an output, or input data of nonzero length)
 * gives DNET_RES_INVALID_ARGUMENT before anything is sent. Read buffers receive at most
 * TESSEL_MAX_REPLY_DATA bytes; the arrays of a listing operation hold every record one reply can
 * carry (TESSEL_MAX_SCAN_LIST_RECORDS, TESSEL_MAX_CONNECTION_RECORDS, TESSEL_MAX_SEARCH_RECORDS
 * entries).
 *
 * At load the library binds the serial-port library ("Tessel_UART.DLL", else "UART.DLL"; a
 * failure shows the message "Load Tessel_UART.dll or UART.dll error(<code>)") and the trace
 * libraries "TRACERY.DLL" and "Trace_MSGID.DLL" (absent: no trace output).
 *
 * Arguments that recur: Port is the COM port number (1 to 254); MACID a slave's MAC ID (0 to 63);
 * ConType a connection type (DNET_CONNECTION_); Data and Length data bytes and their number (an
 * output Length receives the number delivered); Count and the arrays MACIDs, ConTypes, InputLens,
 * OutputLens, EPRs the records of a scan list or a search, entry i of each array belonging to
 * record i (lengths in bytes, EPR the expected packet rate, passed through); ClassID, InstanceID
 * and AttributeID name an attribute of a slave's object.
 *
 * Results: 0 for success; a code of DevicenetResults.h; the firmware's error code, passed
 * through; 10000 + the serial-port library's code. The status-word operations return the
 * firmware's word on success (DevicenetResults.h lists them).
 *
 * Blocking: a command operation sends one command frame and waits for the reply up to the
 * command time-out of 1000 ms (GetScanList 2 times, ClearAllConfig 10 times, ImportEEPROM 30
 * times as long; a reply that stops coming, as said above). The attribute, explicit-message and
 * search services never wait for the service itself: the caller polls the completion query, each
 * poll one exchange. Tessel_Load_CalculatedCRC and Tessel_GetDLLVersion do not block.
 *
 * Threads: every function may be called from any thread. One library-wide lock serialises the
 * command and loader operations of all ports, so calls from several threads run one after
 * another; a poll loop over a completion query lets other threads' calls in between its polls.
 * The library starts no threads of its own and takes no callbacks.
 *
 * Order of use: Tessel_TotalTesselModule (leaves every port closed), Tessel_ActiveModule for the
 * converter's port, command operations, Tessel_CloseModule. One library-wide lock serialises the
 * command and loader operations of all ports. */
#ifndef TESSEL_H
#define TESSEL_H

#include <stdint.h>

#include "DevicenetCodes.h"
#include "DevicenetResults.h"
#include "fieldbus_api.h"

/** Largest data block a read operation delivers: the 519-byte reply buffer less the header. */
#define TESSEL_MAX_REPLY_DATA 513
/** Entries each array of a listing operation must hold: the records that one reply's 513 data
 *  bytes carry, less the two bytes that follow the records. Tessel_GetScanList (8-byte records),
 *  Tessel_GetDeviceInfoFromScanList (7 bytes), Tessel_GetSearchedDevices (6 bytes). */
#define TESSEL_MAX_SCAN_LIST_RECORDS 63
#define TESSEL_MAX_CONNECTION_RECORDS 73
#define TESSEL_MAX_SEARCH_RECORDS 85
/** Entries of the port arrays of the two enumerations (ports 1 to 254). */
#define TESSEL_PORT_COUNT 254
/** Entries of the value array of Tessel_GetFirmDebugWnd. */
#define TESSEL_DEBUG_WINDOW_WORDS 256
/** Characters of a firmware name (not terminated). */
#define TESSEL_FIRMWARE_NAME_SIZE 12
/** Largest data block of Tessel_Load_SendFirmwareData. */
#define TESSEL_MAX_BLOCK_DATA 1488

FIELDBUS_BEGIN_DECL

/* --- converters ------------------------------------------------------------------------------ */

/** Lists the COM ports (1 to 254) whose device answers the identification command as a
 *  converter, ascending, in Ports (TESSEL_PORT_COUNT entries). All ports are closed afterwards.
 *  Returns 0. *Count receives their number. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_TotalTesselModule(uint8_t* Count,
                                                             uint8_t* Ports) FIELDBUS_NOEXCEPT;
/** Opens the COM port at 921600 bit/s, 8 data bits; sends nothing. 0 or 10000 + the serial
 *  library's code. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_ActiveModule(uint8_t Port) FIELDBUS_NOEXCEPT;
/** Closes it; the serial library's code unchanged. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_CloseModule(uint8_t Port) FIELDBUS_NOEXCEPT;
/** Sends the firmware reset command; no reply is awaited. Returns 0. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_ResetFirmware(uint8_t Port) FIELDBUS_NOEXCEPT;
/** 304. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_GetDLLVersion(void) FIELDBUS_NOEXCEPT;
/** The firmware version word (four hexadecimal digits). */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_GetFirmwareVersion(uint8_t Port) FIELDBUS_NOEXCEPT;

/* --- master configuration and scan list ----------------------------------------------------- */

/** Sets the master's own MAC ID (MACID, 0 to 63). Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_SetMasterMACID(uint8_t Port,
                                                          uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Status word: the master's MAC ID. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_GetMasterMACID(uint8_t Port) FIELDBUS_NOEXCEPT;
/** Sets the bus bit rate: BaudRate DNET_BAUD_125K, DNET_BAUD_250K or DNET_BAUD_500K. Returns 0
 *  or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_SetBaudRate(uint8_t Port,
                                                       uint8_t BaudRate) FIELDBUS_NOEXCEPT;
/** Status word: the baud-rate code. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_GetBaudRate(uint8_t Port) FIELDBUS_NOEXCEPT;
/** Status word: the master's status, 0 when it reports no fault. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_GetMasterStatus(uint8_t Port) FIELDBUS_NOEXCEPT;
/** Status word: the slave's status. MACID: the slave. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_GetSlaveStatus(uint8_t Port,
                                                          uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Starts the I/O connections of the slave MACID (a slave of the scan list). Returns 0 or a
 *  failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_StartDevice(uint8_t Port,
                                                       uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Stops the I/O connections of the slave MACID. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_StopDevice(uint8_t Port,
                                                      uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Starts the I/O connections of every slave in the scan list. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_StartAllDevice(uint8_t Port) FIELDBUS_NOEXCEPT;
/** Stops the I/O connections of every slave. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_StopAllDevice(uint8_t Port) FIELDBUS_NOEXCEPT;
/** Adds the slave MACID to the scan list; DeviceWord is passed to the firmware unchanged (it
 *  defines its meaning). Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_AddDevice(uint8_t Port, uint8_t MACID,
                                                     uint16_t DeviceWord) FIELDBUS_NOEXCEPT;
/** Removes the slave MACID and its connections from the scan list. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_RemoveDevice(uint8_t Port,
                                                        uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Adds an I/O connection of the slave MACID to the scan list: ConType (DNET_CONNECTION_),
 *  InputLen and OutputLen its data bytes each way, EPR its expected packet rate (passed
 *  through). Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_AddIOConnection(uint8_t Port, uint8_t MACID,
                                                           uint8_t ConType, uint16_t InputLen,
                                                           uint16_t OutputLen,
                                                           uint16_t EPR) FIELDBUS_NOEXCEPT;
/** Removes the slave's connection of type ConType from the scan list. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_RemoveIOConnection(uint8_t Port, uint8_t MACID,
                                                              uint8_t ConType) FIELDBUS_NOEXCEPT;
/** Status word of the reply (Tessel returns it on success). */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_ClearAllConfig(uint8_t Port) FIELDBUS_NOEXCEPT;
/** The connections of one slave: Count records into the four arrays
 *  (TESSEL_MAX_CONNECTION_RECORDS each). MACID: the slave; ConTypes, InputLens, OutputLens and
 *  EPRs receive the fields of each record. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_GetDeviceInfoFromScanList(
    uint8_t Port, uint8_t MACID, uint16_t* Count, uint8_t* ConTypes, uint16_t* InputLens,
    uint16_t* OutputLens, uint16_t* EPRs) FIELDBUS_NOEXCEPT;
/** Every configured connection: Count records into the five arrays
 *  (TESSEL_MAX_SCAN_LIST_RECORDS each). MACIDs, ConTypes, InputLens, OutputLens and EPRs receive
 *  the fields of each record. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_GetScanList(uint8_t Port, uint16_t* Count,
                                                       uint8_t* MACIDs, uint8_t* ConTypes,
                                                       uint16_t* InputLens, uint16_t* OutputLens,
                                                       uint16_t* EPRs) FIELDBUS_NOEXCEPT;
/** Hands the firmware a whole scan list of Count records (at most DNET_MAX_IMPORT_RECORDS).
 *  Record i is MACIDs[i], ConTypes[i], InputLens[i], OutputLens[i], EPRs[i]. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_ImportEEPROM(
    uint8_t Port, uint16_t Count, const uint8_t* MACIDs, const uint8_t* ConTypes,
    const uint16_t* InputLens, const uint16_t* OutputLens, const uint16_t* EPRs) FIELDBUS_NOEXCEPT;

/* --- I/O data ------------------------------------------------------------------------------- */

/** The latest input data of the slave's connection ConType: *Length bytes (at most
 *  TESSEL_MAX_REPLY_DATA) into Data. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_ReadInputData(uint8_t Port, uint8_t MACID,
                                                         uint8_t ConType, uint16_t* Length,
                                                         uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Writes Length bytes of Data (at most DNET_MAX_OUTPUT_DATA) as output of the slave MACID's
 *  connection ConType. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_WriteOutputData(uint8_t Port, uint8_t MACID,
                                                           uint8_t ConType, uint16_t Length,
                                                           const uint8_t* Data) FIELDBUS_NOEXCEPT;
/** The output data last written to the slave's connection ConType, as the firmware holds it:
 *  *Length bytes (at most TESSEL_MAX_REPLY_DATA) into Data. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_ReadbackOutputData(uint8_t Port, uint8_t MACID,
                                                              uint8_t ConType, uint16_t* Length,
                                                              uint8_t* Data) FIELDBUS_NOEXCEPT;
/* --- attributes, explicit messages, search (request, completion query, fetch) --------------- */

/** Status word. Starts reading attribute AttributeID of instance InstanceID of class ClassID of
 *  the slave MACID; poll Tessel_IsGetAttributeOK, then fetch with Tessel_GetAttributeValue. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_GetAttribute(uint8_t Port, uint8_t MACID,
                                                        uint8_t ClassID, uint8_t InstanceID,
                                                        uint8_t AttributeID) FIELDBUS_NOEXCEPT;
/** Status word. Whether the attribute read of the slave MACID has completed (the firmware's
 *  word). */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_IsGetAttributeOK(uint8_t Port,
                                                            uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Fetches the value of the attribute read that Tessel_GetAttribute started, once
 *  Tessel_IsGetAttributeOK reports it done: *Length bytes (at most TESSEL_MAX_REPLY_DATA) into
 *  Data. Returns 0 or a failure. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_GetAttributeValue(uint8_t Port, uint8_t MACID,
                                                             uint16_t* Length,
                                                             uint8_t* Data) FIELDBUS_NOEXCEPT;
/** At most DNET_MAX_MESSAGE_DATA value bytes. Starts writing Length value bytes of Data to
 *  attribute AttributeID of instance InstanceID of class ClassID of the slave MACID; poll
 *  Tessel_IsSetAttributeOK. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_SetAttribute(uint8_t Port, uint8_t MACID,
                                                        uint8_t ClassID, uint8_t InstanceID,
                                                        uint8_t AttributeID, uint16_t Length,
                                                        const uint8_t* Data) FIELDBUS_NOEXCEPT;
/** 0 once the attribute is written, else the firmware's code. Asks after the attribute write of
 *  the slave MACID. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_IsSetAttributeOK(uint8_t Port,
                                                            uint8_t MACID) FIELDBUS_NOEXCEPT;
/** At most DNET_MAX_MESSAGE_DATA data bytes. Sends an explicit message to the slave MACID:
 *  service ServiceCode (e.g. DNET_SERVICE_GET_ATTRIBUTE_SINGLE) to instance InstanceID of class
 *  ClassID with Length bytes of Data; poll Tessel_IsExplicitMSGRespOK, then fetch with
 *  Tessel_GetExplicitMSGRespValue. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_SendExplicitMSG(uint8_t Port, uint8_t MACID,
                                                           uint8_t ServiceCode, uint8_t ClassID,
                                                           uint8_t InstanceID, uint16_t Length,
                                                           const uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Status word. Whether the response of the slave MACID has come (the firmware's word). */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_IsExplicitMSGRespOK(uint8_t Port,
                                                               uint8_t MACID) FIELDBUS_NOEXCEPT;
/** Status word of the response; its data into Data. The response of the slave MACID: *Length
 *  bytes into Data. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_GetExplicitMSGRespValue(uint8_t Port, uint8_t MACID,
                                                                   uint16_t* Length,
                                                                   uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Status word. Starts a search of the bus for every device; poll Tessel_IsSearchOK, then fetch
 *  with Tessel_GetSearchedDevices. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_SearchAllDevices(uint8_t Port) FIELDBUS_NOEXCEPT;
/** At most DNET_MAX_SEARCH_MACIDS MAC IDs. Starts a search for the Count devices whose MAC IDs
 *  are in MACIDs. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Tessel_SearchSpecificDevice(uint8_t Port, uint16_t Count, const uint8_t* MACIDs) FIELDBUS_NOEXCEPT;
/** Status word. The search's state, as the firmware reports it. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_IsSearchOK(uint8_t Port) FIELDBUS_NOEXCEPT;
/** Count search records into the four arrays (TESSEL_MAX_SEARCH_RECORDS each). MACIDs, ConTypes,
 *  InputLens and OutputLens receive the fields of each record. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Tessel_GetSearchedDevices(uint8_t Port, uint16_t* Count, uint8_t* MACIDs, uint8_t* ConTypes,
                          uint16_t* InputLens, uint16_t* OutputLens) FIELDBUS_NOEXCEPT;

/* --- firmware debug window ------------------------------------------------------------------ */

/** The firmware's debug window: Count 16-bit values (at most TESSEL_DEBUG_WINDOW_WORDS). Values
 *  receives them. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_GetFirmDebugWnd(uint8_t Port, uint16_t* Count,
                                                           uint16_t* Values) FIELDBUS_NOEXCEPT;
/** Controls the debug window; both values are the firmware's. Value and Flag are passed through. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_FirmDebugWndEnable(uint8_t Port, uint16_t Value,
                                                              uint8_t Flag) FIELDBUS_NOEXCEPT;

/* --- firmware loader ------------------------------------------------------------------------- */

/** Sends a converter running its normal firmware into its download mode. Returns 0. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_Load_IntoDownloadMode(uint8_t Port) FIELDBUS_NOEXCEPT;
/** 0 when the converter on the (open) port answers as a loader. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_Load_InDownloadMode(uint8_t Port) FIELDBUS_NOEXCEPT;
/** Lists the COM ports whose converter is in download mode (TESSEL_PORT_COUNT entries); the ports
 *  are closed afterwards. Returns 0. *Count receives their number, Ports the port numbers. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Tessel_Load_TotalInDownloadModule(uint8_t* Count, uint8_t* Ports) FIELDBUS_NOEXCEPT;
/** The present firmware information record: name (TESSEL_FIRMWARE_NAME_SIZE characters, not
 *  terminated), date and time, CRC and size of the image. Outputs untouched on failure. Name,
 *  Year, Month, Day, Hour, Minute, Second, CRC and Size receive the record's fields. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_Load_GetFirmwareInfo(
    uint8_t Port, char* Name, uint8_t* Year, uint8_t* Month, uint8_t* Day, uint8_t* Hour,
    uint8_t* Minute, uint8_t* Second, uint16_t* CRC, uint32_t* Size) FIELDBUS_NOEXCEPT;
/** Writes the information record of the image that follows (Name: TESSEL_FIRMWARE_NAME_SIZE
 *  characters). Name, Year, Month, Day, Hour, Minute, Second: the image's name and build time;
 *  CRC: its CRC-16/XMODEM (Tessel_Load_CalculatedCRC); Size: its size in bytes. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_Load_SendFirmwareInfo(
    uint8_t Port, const char* Name, uint8_t Year, uint8_t Month, uint8_t Day, uint8_t Hour,
    uint8_t Minute, uint8_t Second, uint16_t CRC, uint32_t Size) FIELDBUS_NOEXCEPT;
/** One block of the image (at most TESSEL_MAX_BLOCK_DATA bytes); numbering and block size are
 *  the converter's. Block: the block's number; Data and Length: its bytes. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_Load_SendFirmwareData(uint8_t Port, uint16_t Block,
                                                                 const uint8_t* Data,
                                                                 uint16_t Length) FIELDBUS_NOEXCEPT;
/** CRC-16/XMODEM of Length bytes (0 for none, or for a null Data); no port, no lock. */
FIELDBUS_API uint16_t FIELDBUS_CALL Tessel_Load_CalculatedCRC(const uint8_t* Data,
                                                              uint32_t Length) FIELDBUS_NOEXCEPT;

FIELDBUS_END_DECL

#endif
