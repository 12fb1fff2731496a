/* The PCI DeviceNet master board library Orrin. Its operations are called exactly like the
 * DeviceNet operations of Tessel.h with the same ordinals (Windows: bound by ordinal; Linux: by
 * name); the board number comes first. Every function returns a 16-bit result as in
 * DevicenetResults.h: 0, a status word where the operation delivers one, the firmware's error
 * code, or ORRIN_ERR_ codes of the library itself. Read buffers receive at most
 * ORRIN_MAX_DATA bytes. A real library built to these signatures replaces the stand-in in
 * sim/orrin unchanged. */
#ifndef FIELDBUS_PLATFORM_ORRIN_H
#define FIELDBUS_PLATFORM_ORRIN_H

#include <stdint.h>

#include "fieldbus_api.h"

#define ORRIN_BOARD_COUNT 16
#define ORRIN_MAX_DATA 512
/** No board at that number (or above ORRIN_BOARD_COUNT - 1). */
#define ORRIN_ERR_NO_BOARD 10002
/** The board is not activated. */
#define ORRIN_ERR_NOT_ACTIVE 10003
/** The board's firmware did not answer in time. */
#define ORRIN_ERR_NO_REPLY 10023
/** A null pointer or a data block too long. */
#define ORRIN_ERR_ARGUMENT 10007

/* Export ordinals (Windows). */
#define ORRIN_ORDINAL_ACTIVE_MODULE 20
#define ORRIN_ORDINAL_CLOSE_MODULE 30
#define ORRIN_ORDINAL_GET_MASTER_STATUS 120
#define ORRIN_ORDINAL_ADD_DEVICE 130
#define ORRIN_ORDINAL_ADD_IO_CONNECTION 150
#define ORRIN_ORDINAL_START_ALL_DEVICE 170
#define ORRIN_ORDINAL_READ_INPUT_DATA 210
#define ORRIN_ORDINAL_WRITE_OUTPUT_DATA 220
#define ORRIN_ORDINAL_READBACK_OUTPUT_DATA 400

FIELDBUS_BEGIN_DECL

FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_ActiveModule(uint8_t Board) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_CloseModule(uint8_t Board) FIELDBUS_NOEXCEPT;
/** Status word: 0 when the master reports no fault. */
FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_GetMasterStatus(uint8_t Board) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_AddDevice(uint8_t Board, uint8_t MACID,
                                                    uint16_t DeviceWord) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_AddIOConnection(uint8_t Board, uint8_t MACID,
                                                          uint8_t ConType, uint16_t InputLen,
                                                          uint16_t OutputLen,
                                                          uint16_t EPR) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_StartAllDevice(uint8_t Board) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_ReadInputData(uint8_t Board, uint8_t MACID,
                                                        uint8_t ConType, uint16_t* Length,
                                                        uint8_t* Data) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_WriteOutputData(uint8_t Board, uint8_t MACID,
                                                          uint8_t ConType, uint16_t Length,
                                                          const uint8_t* Data) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Orrin_ReadbackOutputData(uint8_t Board, uint8_t MACID,
                                                             uint8_t ConType, uint16_t* Length,
                                                             uint8_t* Data) FIELDBUS_NOEXCEPT;

FIELDBUS_END_DECL

#endif
