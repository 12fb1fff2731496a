/* The PCI CAN board library Vantor: two-port and four-port boards, numbered 0 to 15, ports 1 to 4.
 * Bound by ordinal on Windows (the ordinal in brackets), by name on Linux. Every function returns
 * a 16-bit code, 0 for success, unless shown otherwise. A real library built to these signatures
 * replaces the stand-in in sim/vantor unchanged.
 *
 *   [3]  open the board          [4]  close it
 *   [8]  reset a port (stops it, forgets its configuration)
 *   [9]  empty a port's receive and send queues
 *   [10] configure a port (platform/can_port_config.h record)
 *   [11] start a port            [14] enable the board's interrupts: the board runs
 *   [19] frames waiting on a port (a count, not a code)
 *   [28] send a frame            [29] receive the oldest waiting frame
 * A port must be started before it sends or receives; an unconfigured port runs at 125 kbit/s and
 * accepts all frames. */
#ifndef FIELDBUS_PLATFORM_VANTOR_H
#define FIELDBUS_PLATFORM_VANTOR_H

#include <stdint.h>

#include "fieldbus_api.h"
#include "platform/can_port_config.h"

#define VANTOR_BOARD_COUNT 16
#define VANTOR_MAX_PORTS 4

/* Stand-in codes. */
#define VANTOR_ERR_NO_BOARD 2
#define VANTOR_ERR_NOT_OPEN 3
#define VANTOR_ERR_PORT 4
#define VANTOR_ERR_PORT_STOPPED 5
#define VANTOR_ERR_NO_FRAME 6
#define VANTOR_ERR_ARGUMENT 7
#define VANTOR_ERR_CONFIG 8
#define VANTOR_ERR_ALREADY_OPEN 9

#define VANTOR_ORDINAL_OPEN_BOARD 3
#define VANTOR_ORDINAL_CLOSE_BOARD 4
#define VANTOR_ORDINAL_RESET_PORT 8
#define VANTOR_ORDINAL_CLEAR_PORT 9
#define VANTOR_ORDINAL_CONFIGURE_PORT 10
#define VANTOR_ORDINAL_START_PORT 11
#define VANTOR_ORDINAL_ENABLE_BOARD 14
#define VANTOR_ORDINAL_WAITING_FRAMES 19
#define VANTOR_ORDINAL_SEND_FRAME 28
#define VANTOR_ORDINAL_RECEIVE_FRAME 29

FIELDBUS_BEGIN_DECL

FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_OpenBoard(uint8_t board) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_CloseBoard(uint8_t board) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_ResetPort(uint8_t board, uint8_t port) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_ClearPort(uint8_t board, uint8_t port) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_ConfigurePort(uint8_t board, uint8_t port,
                                                         const uint8_t* record) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_StartPort(uint8_t board, uint8_t port) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_EnableBoard(uint8_t board) FIELDBUS_NOEXCEPT;
/** Frames waiting on the port; 0 for a port that is not running. */
FIELDBUS_API uint32_t FIELDBUS_CALL Vantor_WaitingFrames(uint8_t board,
                                                         uint8_t port) FIELDBUS_NOEXCEPT;
/** data8 holds `length` (at most CAN_FRAME_MAX_DATA) bytes; none are read for a remote frame. */
FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_SendFrame(uint8_t board, uint8_t port, uint8_t idFormat,
                                                     uint32_t id, uint8_t remote, uint8_t length,
                                                     const uint8_t* data8) FIELDBUS_NOEXCEPT;
/** The oldest frame: data8 receives CAN_FRAME_MAX_DATA bytes (unused ones 0); word1 the frame's
 *  receive time stamp in ms, word2 its sequence number on the port. */
FIELDBUS_API uint16_t FIELDBUS_CALL Vantor_ReceiveFrame(uint8_t board, uint8_t port,
                                                        uint8_t* idFormat, uint32_t* id,
                                                        uint8_t* remote, uint8_t* length,
                                                        uint8_t* data8, uint32_t* word1,
                                                        uint32_t* word2) FIELDBUS_NOEXCEPT;

FIELDBUS_END_DECL

#endif
