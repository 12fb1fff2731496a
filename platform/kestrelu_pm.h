/* The PCI power-meter board library KestrelU_PM: a PCI CAN board whose firmware polls the power
 * meters on its bus and answers the host with their status and values. Boards are numbered 0 to
 * 15; every function returns a 16-bit code, 0 for success. Bound by name. A real library built
 * to these signatures replaces the stand-in in sim/kestrelu_pm unchanged. */
#ifndef FIELDBUS_PLATFORM_KESTRELU_PM_H
#define FIELDBUS_PLATFORM_KESTRELU_PM_H

#include <stdint.h>

#include "fieldbus_api.h"

#define KESTRELPM_BOARD_COUNT 16
/** The board did not answer in time (it is closed by its users and opened again). */
#define KESTRELPM_NO_REPLY 10023
/** Stand-in codes: board number above 15; no board at that number; not activated; meter ID not
 *  on the board's bus; value index beyond the meter's values; auto-response not started. */
#define KESTRELPM_ERR_BOARD_NUMBER 10001
#define KESTRELPM_ERR_NO_BOARD 10002
#define KESTRELPM_ERR_NOT_ACTIVE 10003
#define KESTRELPM_ERR_NO_METER 10004
#define KESTRELPM_ERR_VALUE_INDEX 10005
#define KESTRELPM_ERR_NOT_STARTED 10006
#define KESTRELPM_ERR_ARGUMENT 10007

FIELDBUS_BEGIN_DECL

/** Opens the board. */
FIELDBUS_API uint16_t FIELDBUS_CALL KestrelPM_ActiveBoard(uint8_t board) FIELDBUS_NOEXCEPT;
/** Starts the firmware's automatic polling of the meters. */
FIELDBUS_API uint16_t FIELDBUS_CALL KestrelPM_StartAutoResp(uint8_t board) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL KestrelPM_CloseBoard(uint8_t board) FIELDBUS_NOEXCEPT;
/** The board's CAN status byte (0: bus fine). */
FIELDBUS_API uint16_t FIELDBUS_CALL KestrelPM_GetCANStatus(uint8_t board,
                                                           uint8_t* status) FIELDBUS_NOEXCEPT;
/** A meter's status byte (0: answering, no fault). */
FIELDBUS_API uint16_t FIELDBUS_CALL
KestrelPM_GetPowerMeterStatus(uint8_t board, uint8_t meterId, uint8_t* status) FIELDBUS_NOEXCEPT;
/** Value `valueIndex` of a meter, as the firmware last collected it. */
FIELDBUS_API uint16_t FIELDBUS_CALL KestrelPM_ReadData(uint8_t board, uint8_t meterId,
                                                       uint16_t valueIndex,
                                                       float* value) FIELDBUS_NOEXCEPT;

FIELDBUS_END_DECL

#endif
