/* Argument codes of the CANopen libraries (Marlow, PellamU, QuorraW_API).
 *
 * The interface firmware defines these values and the libraries pass them through unchanged;
 * they are the codes of the CANopen master firmware (and of the simulated firmware in sim/).
 * A firmware that answers a value outside its range does so with a status code of its own. */
#ifndef CANOPEN_CODES_H
#define CANOPEN_CODES_H

/* Block, the last argument of most operations. */
#define CANOPEN_NONBLOCKING 0 /* send and return RES_SENT; call again to collect the result */
#define CANOPEN_BLOCKING 1    /* wait for the answer or the function time-out */

/* BaudCode of InitMaster: the CAN bit rate. */
#define CANOPEN_BAUD_10K 0
#define CANOPEN_BAUD_20K 1
#define CANOPEN_BAUD_50K 2
#define CANOPEN_BAUD_125K 3
#define CANOPEN_BAUD_250K 4
#define CANOPEN_BAUD_500K 5
#define CANOPEN_BAUD_800K 6
#define CANOPEN_BAUD_1000K 7

/* Mode of SetMasterMode / GetMasterMode. */
#define CANOPEN_MASTER_MODE_NORMAL 0
#define CANOPEN_MASTER_MODE_LISTEN_ONLY 1 /* the master sends nothing on the bus */

/* AddMode of AddNode. */
#define CANOPEN_ADD_ONLY 0      /* into the node list without asking the node */
#define CANOPEN_ADD_CHECK 1     /* only when the node answers */
#define CANOPEN_ADD_CONFIGURE 2 /* as CHECK, and forget the node's earlier PDO/SYNC/EMCY set-up */

/* State of NMTChangeState: the NMT command (CiA 301 command specifiers). */
#define CANOPEN_NMT_START 0x01
#define CANOPEN_NMT_STOP 0x02
#define CANOPEN_NMT_ENTER_PRE_OPERATIONAL 0x80
#define CANOPEN_NMT_RESET_NODE 0x81
#define CANOPEN_NMT_RESET_COMMUNICATION 0x82

/* State returned by NMTGetState: the node's NMT state (CiA 301 heartbeat states). */
#define CANOPEN_STATE_INITIALISING 0x00
#define CANOPEN_STATE_STOPPED 0x04
#define CANOPEN_STATE_OPERATIONAL 0x05
#define CANOPEN_STATE_PRE_OPERATIONAL 0x7F

/* Error codes of NMT error events (GetNMTError). */
#define CANOPEN_NMT_ERROR_GUARDING_TIMEOUT 1  /* no guarding answer within the life time */
#define CANOPEN_NMT_ERROR_HEARTBEAT_TIMEOUT 2 /* no heartbeat within the consumer time */

#endif
