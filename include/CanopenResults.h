/* Result codes of the CANopen master libraries (Marlow, PellamU, QuorraW_API).
 *
 * Every operation returns one of these, or a status code of the interface firmware for the
 * command, passed through unchanged. */
#ifndef CANOPEN_RESULTS_H
#define CANOPEN_RESULTS_H

/** Success. */
#define RES_OK 0
/** PCI build: there is no board with that number in the computer (driver code 1). */
#define RES_NO_BOARD 1
/** Opening the interface failed (serial: port open, time-outs or line settings failed). */
#define RES_PORT_OPEN_FAILED 2
/** Interface number rejected (serial: 0; slot build: slot 8 or more). */
#define RES_INVALID_PORT 3
/** Eight interfaces have already been opened in this process (serial build). */
#define RES_TOO_MANY_INTERFACES 4
/** Slot build: the slot-module driver refused the message because the module's mailbox was
 *  full (driver code 27). PCI build: the board driver refused the call's arguments (driver
 *  code 27). */
#define RES_MAILBOX_FULL 6
/** Interface not open, or its master not initialised. */
#define RES_NOT_INITIALISED 7
/** A master-as-responder feature was asked for while the master has node id 0. */
#define RES_MASTER_NODE_ZERO 9
/** Result poll for a command code outside the known ranges. */
#define RES_INVALID_COMMAND 13
/** Transport read failed or returned no bytes (transport-internal; slot build: the driver had
 *  no message, driver code 25). */
#define RES_READ_FAILED 14
/** No event queued, no data yet, or no segment file. */
#define RES_NO_DATA 15
/** The response buffer could not be allocated, or the segment file could not be created or
 *  opened. */
#define RES_NO_MEMORY 16
/** An SDO upload delivered more data than announced; a segment-file offset at or beyond its end;
 *  also: a node id above 127 or a COB-ID above 2046 (no response slot exists for such a key;
 *  nothing is sent). */
#define RES_OUT_OF_RANGE 22
/** The SDO transfer was aborted; the 4-byte abort code is in the first four bytes of the data
 *  buffer. */
#define RES_SDO_ABORT 25
/** No final response within the function time-out. */
#define RES_TIMEOUT 35
/** A data length the protocol cannot carry: ResponseMasterSDO read answer not 1 to 4 bytes,
 *  SDOWriteData over 248 bytes, PDO data over 8 bytes, more than 8 PDO mapping entries, more than
 *  125 polled COB-IDs. Nothing is sent. */
#define RES_INVALID_LENGTH 36
/** A pointer the operation needs (an output, or input data of non-zero length) is null. Nothing
 *  is sent. */
#define RES_INVALID_ARGUMENT 37
/** The transport wrote fewer bytes than asked. */
#define RES_WRITE_INCOMPLETE 38
/** The transport write failed. */
#define RES_WRITE_FAILED 39
/** Request outstanding, no final response yet (non-blocking use): call again. */
#define RES_PENDING 40
/** Request sent: call again with the same arguments for the result (non-blocking use). */
#define RES_SENT 41
/** EDS_Load: the EDS file cannot be opened or read, or is empty; also a path that does not fit
 *  (over 255 narrow characters, or UTF-16 text without a narrow form). Nothing is sent. */
#define RES_EDS_FILE 50
/** EDS_Load: the [1000] section has no DefaultValue (the node stays added), or the DefaultValue
 *  of [1005] or [1014] is unusable: a malformed $NODEID expression, more than 99 characters, or
 *  more than 9 characters in front of "+". */
#define RES_EDS_VALUE 51

#endif
