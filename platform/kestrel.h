/* The PCI CAN board driver (Kestrel).
 *
 * Boards are numbered 0 to 15 in the order the driver finds them in the computer. A CANopen
 * master board's firmware exchanges its messages on port 1 (SendMessage, ReceiveMessage, one
 * interrupt per incoming message); the ports of a CAN board carry raw CAN frames
 * (ConfigurePort, SendFrame, WaitingFrames, ReceiveFrame).
 *
 * Every function returns a 16-bit code, 0 for success, unless shown otherwise; the codes below
 * are those the libraries interpret, any other is the driver's own. On Windows the libraries
 * bind each function by the export ordinal in brackets, on Linux by its name. A real driver built
 * to these signatures replaces the stand-in in sim/kestrel unchanged. */
#ifndef FIELDBUS_PLATFORM_KESTREL_H
#define FIELDBUS_PLATFORM_KESTREL_H

#include <stdint.h>

#include "fieldbus_api.h"

/* Boards a computer holds: numbers 0 to KESTREL_BOARD_COUNT - 1. */
#define KESTREL_BOARD_COUNT 16
/* The port on which a CANopen master board's firmware exchanges its messages. */
#define KESTREL_FIRMWARE_PORT 1
/* Largest message in either direction; ReceiveMessage never copies more. */
#define KESTREL_MESSAGE_SIZE 512
/* The interrupt kind of an incoming firmware message. */
#define KESTREL_INT_MESSAGE 209
/* Size of a CAN port's configuration record (ConfigurePort): u32 acceptance code, u32
 * acceptance mask, u8 bit-rate index, u8 first and u8 second bit-timing register. */
#define KESTREL_PORT_RECORD_SIZE 11
/* ReceiveFrame: the 8 data bytes of a frame. */
#define KESTREL_FRAME_DATA_SIZE 8

/* Driver codes. */
#define KESTREL_OK 0
#define KESTREL_NO_BOARD 1          /* no board with that number in the computer */
#define KESTREL_NOT_OPEN 2          /* the board has not been opened (OpenBoard) */
#define KESTREL_INVALID_BOARD 3     /* a board number above 15 */
#define KESTREL_PORT_NOT_READY 7    /* the port has not been set up (ResetPort, StartPort) */
#define KESTREL_SEND_TIMEOUT 23     /* the board did not take the message in time */
#define KESTREL_NO_MESSAGE 25       /* ReceiveMessage or ReceiveFrame: nothing waits */
#define KESTREL_INVALID_ARGUMENT 27 /* a port, length or pointer the driver refuses */

FIELDBUS_BEGIN_DECL

/* Called on the driver's own thread, once per board interrupt, with the board number and the
 * interrupt kind (KESTREL_INT_MESSAGE for each incoming firmware message). */
typedef void(FIELDBUS_CALL* KestrelCallback)(uint8_t board, uint8_t kind);

/* [2] Opens the board (an open board stays open). */
FIELDBUS_API uint16_t FIELDBUS_CALL Kestrel_OpenBoard(uint8_t board) FIELDBUS_NOEXCEPT;
/* [3] Closes the board: its ports stop, its callback is removed; once it returns, the callback
 * is not running and is not called again (unless CloseBoard is called from the callback). */
FIELDBUS_API uint16_t FIELDBUS_CALL Kestrel_CloseBoard(uint8_t board) FIELDBUS_NOEXCEPT;
/* [4] Six 32-bit values describing the board (what they mean is the driver's). */
FIELDBUS_API uint16_t FIELDBUS_CALL Kestrel_GetBoardInfo(uint8_t board, uint32_t* info1,
                                                         uint32_t* info2, uint32_t* info3,
                                                         uint32_t* info4, uint32_t* info5,
                                                         uint32_t* info6) FIELDBUS_NOEXCEPT;
/* [10] First set-up step of a port: stops it and drops what waits in it. */
FIELDBUS_API uint16_t FIELDBUS_CALL Kestrel_ResetPort(uint8_t board,
                                                      uint8_t port) FIELDBUS_NOEXCEPT;
/* [50] Second set-up step of a firmware port: messages flow from now on. */
FIELDBUS_API uint16_t FIELDBUS_CALL Kestrel_StartPort(uint8_t board,
                                                      uint8_t port) FIELDBUS_NOEXCEPT;
/* [11] Configures and starts a CAN port with a KESTREL_PORT_RECORD_SIZE-byte record. */
FIELDBUS_API uint16_t FIELDBUS_CALL Kestrel_ConfigurePort(uint8_t board, uint8_t port,
                                                          const uint8_t* record) FIELDBUS_NOEXCEPT;
/* [48] Installs (or replaces) the board's interrupt callback; the board must be open. */
FIELDBUS_API uint16_t FIELDBUS_CALL Kestrel_InstallCallback(uint8_t board, KestrelCallback callback)
    FIELDBUS_NOEXCEPT;
/* [47] Sends one message of 1 to KESTREL_MESSAGE_SIZE bytes on a firmware port. */
FIELDBUS_API uint16_t FIELDBUS_CALL Kestrel_SendMessage(uint8_t board, uint8_t port,
                                                        const uint8_t* buffer,
                                                        uint32_t length) FIELDBUS_NOEXCEPT;
/* [46] Copies the oldest waiting message into a KESTREL_MESSAGE_SIZE-byte buffer and writes its
 * length; KESTREL_NO_MESSAGE while none waits. */
FIELDBUS_API uint16_t FIELDBUS_CALL Kestrel_ReceiveMessage(uint8_t board, uint8_t port,
                                                           uint8_t* buffer,
                                                           uint32_t* length) FIELDBUS_NOEXCEPT;
/* [14] The CAN status of a port; its low byte is the CAN controller's state. */
FIELDBUS_API uint16_t FIELDBUS_CALL Kestrel_GetCANStatus(uint8_t board, uint8_t port,
                                                         uint32_t* status) FIELDBUS_NOEXCEPT;
/* [53] The board's switch number (its low byte). */
FIELDBUS_API uint16_t FIELDBUS_CALL Kestrel_GetSwitchNo(uint8_t board,
                                                        uint32_t* switchNo) FIELDBUS_NOEXCEPT;
/* [56] The number of boards in the computer. */
FIELDBUS_API uint16_t FIELDBUS_CALL Kestrel_TotalBoard(void) FIELDBUS_NOEXCEPT;
/* [15] The number of raw CAN frames waiting on a CAN port (0 on any failure). */
FIELDBUS_API uint32_t FIELDBUS_CALL Kestrel_WaitingFrames(uint8_t board,
                                                          uint8_t port) FIELDBUS_NOEXCEPT;
/* [17] Takes the oldest raw CAN frame of a CAN port: ID format (0 = 11-bit, 1 = 29-bit), ID,
 * remote flag, data length, KESTREL_FRAME_DATA_SIZE data bytes and two words of the driver's. */
FIELDBUS_API uint16_t FIELDBUS_CALL Kestrel_ReceiveFrame(uint8_t board, uint8_t port,
                                                         uint8_t* idFormat, uint32_t* id,
                                                         uint8_t* remote, uint8_t* length,
                                                         uint8_t* data8, uint32_t* word1,
                                                         uint32_t* word2) FIELDBUS_NOEXCEPT;
/* [19] Sends one raw CAN frame on a CAN port. */
FIELDBUS_API uint16_t FIELDBUS_CALL Kestrel_SendFrame(uint8_t board, uint8_t port, uint8_t idFormat,
                                                      uint32_t id, uint8_t remote, uint8_t length,
                                                      const uint8_t* data8) FIELDBUS_NOEXCEPT;

FIELDBUS_END_DECL

#endif
