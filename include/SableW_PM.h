/** \file
 * SableW_PM (ARM controllers, Windows CE): access to a power-meter gateway module in a controller
 * slot (0 to 7). The gateway's firmware polls the CAN power meters named in its meter-ID list and
 * keeps their latest values in the module's dual-port memory: one 150-byte record per meter with
 * 36 values of 4 bytes (little-endian) and a status byte. The library configures the gateway
 * through command frames and reads the meter records straight out of that memory.
 *
 * Arguments that recur: Slot is the controller slot (0 to 7); MeterID a meter's ID as the
 * gateway's meter-ID list has it; Status, Value, BaudRate and Time the value a function sets or
 * delivers, as its comment says.
 *
 * Results: every function returns a signed 32-bit result, SABLEPM_RES_OK (0) for success, or:
 *  - one of the SABLEPM_RES_ codes below;
 *  - the 16-bit error code of the gateway firmware, unchanged, when the gateway answered a
 *    command with an error reply (the library does not interpret these codes);
 *  - for the dual-port memory reads of the meter-data functions, the driver's code unchanged;
 *  - SablePM_GetFirmwareVersion returns the version word on success, SablePM_GetDLLVersion 257.
 *
 * Outputs go into caller-owned variables and buffers and are written only on success; the count
 * and length outputs of SablePM_GetPMIDs, SablePM_ReadAllData_BYTE and SablePM_ReadAllData_FLOAT
 * are set to 0 on every failure. A null pointer where a function needs one returns
 * SABLEPM_RES_INVALID_ARGUMENT before anything is sent or read.
 *
 * Blocking: a command function sends its frame and waits for the reply up to 500 ms, polling
 * every 1 ms, and sends it once more when none came: at most about 1 s. A meter-data function
 * blocks only for its memory accesses (and, the first time after the list changed, the reading
 * of the list). The module functions block as their driver calls and, in SablePM_ActiveModule,
 * the version query.
 *
 * Threading: every function may be called from any thread. One library-wide lock serialises
 * every command function, SablePM_ResetFirmware and every meter-data function, across all
 * slots: a command that waits for a silent gateway holds up every other such call for that
 * time. SablePM_TotalModule, SablePM_ActiveModule, SablePM_CloseModule and SablePM_GetDLLVersion
 * do not take it (the version query inside SablePM_ActiveModule does). The library starts no
 * threads.
 *
 * Meter map: the library finds a meter's record through a map from meter ID to record index,
 * one per slot, read from the gateway's list in its memory on the first meter-data call that
 * needs it and read again after SablePM_SetPMIDs, a successful SablePM_GetPMIDs or
 * SablePM_ResetFirmware on that slot. While the memory holds no valid list (a count of 0 or
 * above 45) it is read again at every meter-data call.
 *
 * Order of use: SablePM_TotalModule, SablePM_ActiveModule for each slot, command and meter-data
 * functions, SablePM_CloseModule. */
#ifndef SABLEW_PM_H
#define SABLEW_PM_H

#include <stdint.h>

#include "fieldbus_api.h"

/* --- result codes ---------------------------------------------------------------------------- */

/** Success. */
#define SABLEPM_RES_OK 0
/** The meter ID is not in the gateway's meter-ID list (also while the gateway's memory holds no
 *  valid list). Nothing is read. */
#define SABLEPM_RES_NO_METER 1000
/** SablePM_ReadData with a value index above 35. Nothing is read. */
#define SABLEPM_RES_BAD_VALUE_INDEX 1001
/** A pointer the function needs is null (an output, or the ID list of SablePM_SetPMIDs with a
 *  nonzero count), or a meter-data function names a slot above 7. Nothing is sent or read. */
#define SABLEPM_RES_INVALID_ARGUMENT 1002
/** SablePM_GetPMIDs: the gateway's reply announces more meter IDs than SABLEPM_MAX_METER_IDS or
 *  than the reply holds. Nothing is copied and the count is 0. */
#define SABLEPM_RES_REPLY_TOO_LONG 1003
/** An operating-system service the library needs failed (its lock could not be taken). Nothing
 *  was done. */
#define SABLEPM_RES_SYSTEM_ERROR 1004
/** The gateway's reply announces fewer parameter bytes than the fields its function reads (the
 *  version digits, the bit-rate code, the auto-response time, the CAN status). Nothing is written
 *  to the outputs. An error reply carrying code 0 counts as two parameter bytes. */
#define SABLEPM_RES_REPLY_TOO_SHORT 1005
/** The slot-module driver reported error n in a start, reset, close or send step: the result is
 *  10000 + n. */
#define SABLEPM_RES_DRIVER_BASE 10000
/** No reply within 500 ms, twice: the command was sent two times and never answered. */
#define SABLEPM_RES_NO_REPLY 10023

/* --- sizes ----------------------------------------------------------------------------------- */

/** Values per meter, and the bytes they take in a record (4 each, little-endian). */
#define SABLEPM_VALUE_COUNT 36
#define SABLEPM_RECORD_DATA_SIZE 144
/** Meters a gateway holds records for. */
#define SABLEPM_MAX_METERS 45
/** Entries the ID buffer of SablePM_GetPMIDs must hold (the most an 8-bit count can give). */
#define SABLEPM_MAX_METER_IDS 255
/** Entries of the slot array of SablePM_TotalModule. */
#define SABLEPM_MAX_SLOTS 8

/* --- codes of the gateway firmware ---------------------------------------------------------
 * The gateway firmware defines these values; the library passes them through. */

/** BaudRate of SablePM_SetBaudRate and SablePM_GetBaudRate: the bit rate of the meter bus. */
#define SABLEPM_BAUD_10K 0
#define SABLEPM_BAUD_20K 1
#define SABLEPM_BAUD_50K 2
#define SABLEPM_BAUD_125K 3
#define SABLEPM_BAUD_250K 4
#define SABLEPM_BAUD_500K 5
#define SABLEPM_BAUD_800K 6
#define SABLEPM_BAUD_1M 7
/** Status of SablePM_GetPowerMeterStatus: the meter answered the gateway's last poll (any other
 *  value: it did not, or has not been polled yet). */
#define SABLEPM_METER_ANSWERS 0

FIELDBUS_BEGIN_DECL

/* --- modules --------------------------------------------------------------------------------- */

/** Lists the slots that hold a power-meter gateway module (whose name begins with its model
 *  code), ascending: *Count slot numbers into Slots, which must hold SABLEPM_MAX_SLOTS entries.
 *  Returns 0 (SABLEPM_RES_INVALID_ARGUMENT for a null pointer). */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_TotalModule(uint8_t* Count,
                                                       uint8_t* Slots) FIELDBUS_NOEXCEPT;
/** Opens the slot through the driver, then asks the firmware for its version; only when that
 *  gets no reply (SABLEPM_RES_NO_REPLY, about 1 s) is the firmware started. A firmware that
 *  answers, even with an error reply, is left running. Returns 0 or 10000 + the driver's code. */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_ActiveModule(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Closes the slot through the driver. Returns 0 or 10000 + the driver's code. */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_CloseModule(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Restarts the gateway firmware through the driver's loader steps, stopping at the first that
 *  fails, and makes the slot's meter map be read again. Returns 0 or 10000 + the driver's code.
 *  No wait afterwards. */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_ResetFirmware(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** The library's version: 257 (0x0101). */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_GetDLLVersion(void) FIELDBUS_NOEXCEPT;

/* --- gateway commands -------------------------------------------------------------------------
 * Each sends one command frame and waits for the reply as described above. Results: 0, the
 * firmware's error code, 10000 + the driver's code of a failed send, SABLEPM_RES_NO_REPLY,
 * SABLEPM_RES_REPLY_TOO_SHORT. */

/** The firmware version word, four hexadecimal digits (command 1); or a failure code. */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_GetFirmwareVersion(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Sets the gateway's meter-ID list to the Count IDs at IDs, in record order (command 2). The
 *  gateway defines which lists it takes (it holds records for SABLEPM_MAX_METERS meters). The
 *  slot's meter map is read again afterwards, whatever the outcome. */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_SetPMIDs(uint8_t Slot, uint8_t Count,
                                                    const uint8_t* IDs) FIELDBUS_NOEXCEPT;
/** The gateway's meter-ID list (command 3): *Count IDs into IDs, which must hold
 *  SABLEPM_MAX_METER_IDS bytes. On success the slot's meter map is read again afterwards; on
 *  failure *Count is 0. */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_GetPMIDs(uint8_t Slot, uint8_t* Count,
                                                    uint8_t* IDs) FIELDBUS_NOEXCEPT;
/** Sets the bit-rate code of the gateway's meter bus (command 4; SABLEPM_BAUD_ codes). */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_SetBaudRate(uint8_t Slot,
                                                       uint8_t BaudRate) FIELDBUS_NOEXCEPT;
/** The bit-rate code of the gateway's meter bus into *BaudRate (command 5). */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_GetBaudRate(uint8_t Slot,
                                                       uint8_t* BaudRate) FIELDBUS_NOEXCEPT;
/** Sets the gateway's auto-response time, the period of its polling (command 6, sent
 *  little-endian; the gateway defines its unit). */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_SetAutoRespTime(uint8_t Slot,
                                                           uint32_t Time) FIELDBUS_NOEXCEPT;
/** The auto-response time as the gateway sends it (command 7): 4 bytes into Time, little-endian
 *  (the low byte first). */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_GetAutoRespTime(uint8_t Slot,
                                                           uint8_t* Time) FIELDBUS_NOEXCEPT;
/** The gateway's CAN status byte (command 8; 0 when the gateway reports no fault). */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_GetCANStatus(uint8_t Slot,
                                                        uint8_t* Status) FIELDBUS_NOEXCEPT;
/** Starts the gateway's automatic polling of its meters, every auto-response time (command 9). */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_StartAutoResp(uint8_t Slot) FIELDBUS_NOEXCEPT;
/** Stops it (command 10): the records keep the values of the last poll. */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_StopAutoResp(uint8_t Slot) FIELDBUS_NOEXCEPT;

/* --- meter data ---------------------------------------------------------------------------------
 * Each looks the meter up in the slot's meter map (reading the map first if needed):
 * SABLEPM_RES_NO_METER when it is not listed. Values are read with the record's lock byte held
 * (written 0 before and 255 after, so the gateway does not change them meanwhile); the result is
 * the driver's code of the read, unchanged. A failing read of the gateway's list while the map
 * is read returns that driver code too. */

/** The meter's status byte as the gateway keeps it (0 when the meter answers; the gateway defines
 *  the other values), read without the lock byte. */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_GetPowerMeterStatus(uint8_t Slot, uint8_t MeterID,
                                                               uint8_t* Status) FIELDBUS_NOEXCEPT;
/** One 32-bit value of the meter, Index 0 to 35 (SABLEPM_RES_BAD_VALUE_INDEX above). */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_ReadData(uint8_t Slot, uint8_t MeterID, uint16_t Index,
                                                    uint32_t* Value) FIELDBUS_NOEXCEPT;
/** All 36 values as the record holds them: SABLEPM_RECORD_DATA_SIZE bytes into Buffer, value v at
 *  4 v, little-endian; *Length is 144. */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_ReadAllData_BYTE(uint8_t Slot, uint8_t MeterID,
                                                            uint16_t* Length,
                                                            uint8_t* Buffer) FIELDBUS_NOEXCEPT;
/** All 36 values, each taken as a 32-bit IEEE floating-point number: SABLEPM_VALUE_COUNT entries
 *  into Buffer; *Count is 36. */
FIELDBUS_API int32_t FIELDBUS_CALL SablePM_ReadAllData_FLOAT(uint8_t Slot, uint8_t MeterID,
                                                             uint16_t* Count,
                                                             float* Buffer) FIELDBUS_NOEXCEPT;

FIELDBUS_END_DECL

#endif
