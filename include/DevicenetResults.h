/* Result codes of the DeviceNet master libraries (Dorvan_XPe, Dorvan_CE, Tessel).
 *
 * Every operation returns a 16-bit result. Besides the codes below an operation returns:
 *  - the 16-bit error code of the interface firmware, unchanged, when the firmware answered with
 *    an error reply (the library does not interpret these codes);
 *  - for the operations that deliver a status word (GetMasterMACID, GetBaudRate,
 *    GetMasterStatus, GetSlaveStatus, GetAttribute, IsGetAttributeOK, IsExplicitMSGRespOK,
 *    GetExplicitMSGRespValue, SearchAllDevices, IsSearchOK; ClearAllConfig in Tessel) that word
 *    on success, and GetFirmwareVersion the version word: their callers tell data from a failure
 *    by its meaning. */
#ifndef DEVICENET_RESULTS_H
#define DEVICENET_RESULTS_H

/** Success. */
#define DNET_RES_OK 0
/** The device on a COM port answered the identification command with a wrong identification
 *  (Tessel). */
#define DNET_RES_WRONG_IDENTIFICATION 1004
/** A process-data area access would cross the end of the 3500-byte area (offset + length above
 *  3500). Nothing is accessed. */
#define DNET_RES_AREA_BOUND 1200
/** A request beyond the payload capacity of a command frame: more than 500 output bytes
 *  (WriteOutputData), more than 400 value or data bytes (SetAttribute, SendExplicitMSG), more
 *  than 1008 MAC IDs (SearchSpecificDevice), more than 126 scan-list records (ImportEEPROM),
 *  more than 1488 data bytes in a firmware data block (Tessel_Load_SendFirmwareData). Nothing is
 *  sent. */
#define DNET_RES_REQUEST_TOO_LONG 1201
/** The reply announces more parameter bytes than the library's reply buffer holds; nothing is
 *  copied and every length or count output is 0. Tessel reads no parameter byte of such a reply
 *  (above 513 bytes, above 509 for a loader reply) and fails the exchange with this code. */
#define DNET_RES_REPLY_TOO_LONG 1202
/** No longer returned: the arrays of the listing operations are sized (DORVAN_MAX_*_RECORDS,
 *  TESSEL_MAX_*_RECORDS) for every record one reply can carry, and all of them are delivered. A
 *  reply announcing more than the reply buffer holds is DNET_RES_REPLY_TOO_LONG. The number stays
 *  reserved. */
#define DNET_RES_TOO_MANY_RECORDS 1203
/** Tessel: the serial-port library, or the one of its functions that the operation needs, could
 *  not be bound when the library was loaded (see the load message). Nothing is sent. */
#define DNET_RES_SERIAL_UNBOUND 1204
/** A pointer the operation needs is null: an output (a count, length, array, data buffer or
 *  firmware information field), or input data of nonzero length (data bytes, MAC IDs, the
 *  arrays of ImportEEPROM, a firmware name). This implies a bug in the caller. Nothing is sent
 *  and nothing else is written; a count or length output that was given is set to 0, as on
 *  every failure. */
#define DNET_RES_INVALID_ARGUMENT 1205
/** The system could not provide what the operation needed (memory, the library lock): the
 *  operation ended where that happened, so a request may have been sent and outputs may be
 *  partly written. The library stays usable. */
#define DNET_RES_SYSTEM_ERROR 1206
/** The reply announces fewer parameter bytes than the fields its operation reads (the version
 *  digits of GetFirmwareVersion, a status word): nothing is written to the outputs, every length
 *  or count output is 0. An error reply carrying code 0 counts as two parameter bytes. */
#define DNET_RES_REPLY_TOO_SHORT 1207
/** The transport's driver or serial library reported error n: the result is 10000 + n. */
#define DNET_RES_DRIVER_BASE 10000
/** No reply within the command time-out (slot-module libraries). */
#define DNET_RES_NO_REPLY 10023

/** Request capacities (see DNET_RES_REQUEST_TOO_LONG). The entries of the arrays of the listing
 *  operations depend on the library's reply buffer: DORVAN_MAX_*_RECORDS in Dorvan.h,
 *  TESSEL_MAX_*_RECORDS in Tessel.h. */
#define DNET_MAX_IMPORT_RECORDS 126
#define DNET_MAX_OUTPUT_DATA 500
#define DNET_MAX_MESSAGE_DATA 400
#define DNET_MAX_SEARCH_MACIDS 1008

#endif
