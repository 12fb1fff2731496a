/** \file
 * PellamU: CANopen master access through a PCI CANopen master board (driver Kestrel).
 *
 * InterfaceNo is the board number, 0 to 15, in the order the driver finds the boards
 * (Pellam_TotalBoard says how many there are). A number above 15 is refused with
 * RES_INVALID_PORT: nothing is sent and the driver is not called.
 *
 * Arguments that recur: NodeId is a node id (1 to 127); CobId an 11-bit COB-ID; Index and
 * SubIndex an object of the node's dictionary; RxTx 0 for a receive PDO of the node, 1 for a
 * transmit PDO; Data and DataLen data bytes and their number (an output DataLen receives the
 * number delivered); Count and CobIdList a number of COB-IDs and their list; Callback a
 * FieldbusCallback; Block the blocking mode (below: CANOPEN_BLOCKING, CANOPEN_NONBLOCKING).
 * Values the firmware defines are passed through unchanged (CanopenCodes.h names those with a
 * fixed meaning).
 *
 * Results: every function returns a result code of CanopenResults.h, or a status code of the
 * board's firmware for the command, passed through unchanged, or a driver code mapped as below.
 * Outputs are written only on success unless a function says otherwise.
 *
 * Driver failures (opening the board, sending a request, closing it) are mapped: driver code 1
 * (no such board in the computer) -> RES_NO_BOARD, 2 (board not open) -> RES_NOT_INITIALISED, 3
 * (board number refused) -> RES_INVALID_PORT, 7 (port not set up) -> RES_NOT_INITIALISED, 23
 * (the board did not take the message) -> RES_TIMEOUT, 25 (nothing to receive) ->
 * RES_READ_FAILED, 27 (an argument the driver refuses) -> RES_MAILBOX_FULL (6); any other driver
 * code -> RES_TIMEOUT. A request whose send
 * failed stays outstanding: the next call of that operation with the same key waits for it
 * (and ends in RES_TIMEOUT unless an answer comes). A failed send also writes the debugger line
 * "SendCmd Err = <driver code>, <command code in hex>" (on Linux on standard error when
 * FIELDBUS_DEBUG_OUTPUT is set). Pellam_TotalBoard, Pellam_GetBoardSwitchNo, Pellam_GetBoardInf
 * and Pellam_GetCANStatus return the driver's own codes unchanged.
 *
 * Blocking: Block = 0 makes a call non-blocking: it sends the request and returns RES_SENT (41);
 * call it again with the same arguments to collect the result: RES_PENDING (40) while no answer
 * has come, then the final result. Any other Block value waits until the answer or until the
 * board's function time-out (1000 ms unless changed by Pellam_SetFunctionTimeout). A "still
 * running" answer of the firmware (status 40) is simply waited on; no further request is sent.
 * Waits do not sleep: they give up the processor between looks.
 *
 * Pacing: the requests of one board leave one at a time, each at least 1 ms after the board's
 * previous one when sent by a blocking call, at least 0.4 ms after it when sent by a
 * non-blocking call. Different boards send independently.
 *
 * Limits: node ids 1 to 127 (0 for network-wide commands where the firmware accepts it) and
 * COB-IDs 0 to 2046 as wait keys; a larger key returns RES_OUT_OF_RANGE and sends nothing.
 * Variable parts beyond what the protocol carries return RES_INVALID_LENGTH; a null pointer
 * where the function needs one returns RES_INVALID_ARGUMENT; nothing is sent in either case.
 *
 * Buffers: data the board returns "unchanged" (node lists, NMT states) is at most 252 bytes;
 * SDOReadData's Data must hold 1023 bytes, SDOWriteData's RespData 248, PDO data buffers 8
 * bytes, GetMultiPDOData's DataAll 400 bytes (8 per PDO).
 *
 * Threads: replies arrive on the driver's own callback thread. Each initialised board has an
 * event thread of the library that polls the board for network events (Pellam_CheckNetworkEvent,
 * about every millisecond) and calls the installed callbacks on that thread, once per reported
 * event kind, in the order boot-up, EMCY, NMT error, read-SDO, write-SDO, remote-PDO, Rx-PDO.
 * Because replies come in on the driver's thread, a callback may call Pellam_ResponseMasterSDO
 * or Pellam_ResponseMasterPDO and receive their replies. A callback should drain its event ring
 * with the matching getter until RES_NO_DATA: it is called again only when the board reports
 * new events of its kind.
 *
 * Calls from several threads: calls of the same board, command and node (or COB-ID) share one
 * wait slot, by the rule Marlow.h gives (the same in every CANopen library of this family). A
 * blocking call holds it until its result; another thread's call waits for it and then sends
 * its own request (Block != 0) or returns RES_PENDING without sending (Block = 0). A pending
 * non-blocking request is collected only by a call for the same object (SDO: the same Index and
 * SubIndex), and SDO replies are matched by node, index and sub-index.
 */
#ifndef PELLAMU_H
#define PELLAMU_H

#include "CanopenCodes.h"
#include "CanopenResults.h"
#include "fieldbus_api.h"

FIELDBUS_BEGIN_DECL

/* --- Library, boards and master ---------------------------------------------------------- */

/** The library version: 202. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetVersion(void) FIELDBUS_NOEXCEPT;

/** The number of boards in the computer, as the driver reports it. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_TotalBoard(void) FIELDBUS_NOEXCEPT;
/** The board's switch number. Returns the driver's code; SwitchNo is written on 0. Needs no
 *  InitMaster. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetBoardSwitchNo(uint8_t InterfaceNo,
                                                            uint8_t* SwitchNo) FIELDBUS_NOEXCEPT;
/** The six information values of the board (their meaning is the driver's). Returns the
 *  driver's code; the six values are written on 0. Needs no InitMaster. Info1, Info2, Info3,
 *  Info4, Info5 and Info6 receive them. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetBoardInf(uint8_t InterfaceNo, uint32_t* Info1,
                                                       uint32_t* Info2, uint32_t* Info3,
                                                       uint32_t* Info4, uint32_t* Info5,
                                                       uint32_t* Info6) FIELDBUS_NOEXCEPT;
/** The CAN controller state of the board's port 1 (one byte), read from the driver: no request
 *  to the firmware and no initialised master needed, though the driver may refuse a board that
 *  InitMaster has not opened (driver code 2). Returns the driver's code; CanStatus is written
 *  on 0. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetCANStatus(uint8_t InterfaceNo,
                                                        uint8_t* CanStatus) FIELDBUS_NOEXCEPT;

/** Sets the time-out of every later wait on the board, initialised or not (boards 0 to 15;
 *  others are ignored). It survives ShutdownMaster and a new InitMaster. TimeoutMs: the time-out
 *  in milliseconds. Returns nothing. */
FIELDBUS_API void FIELDBUS_CALL Pellam_SetFunctionTimeout(uint8_t InterfaceNo,
                                                          uint32_t TimeoutMs) FIELDBUS_NOEXCEPT;

/** Opens the board through the driver (open, port reset, port start, callback; the first
 *  failing step ends it, mapped), sends the initialisation with the master's node id (0 = the
 *  master takes no node id; above 127: RES_OUT_OF_RANGE) and the bit-rate code, and starts the
 *  board's event thread before the answer has come. Returns RES_OK at once, without calling
 *  the driver, when the master is already initialised (whatever the arguments). Otherwise a
 *  mapped driver code, RES_TIMEOUT, or the firmware status. A failed initialisation leaves the
 *  board open and its event thread running idle; the next call opens the board again.
 *  MasterNode: the master's own node id; BaudCode: the CAN bit rate (CANOPEN_BAUD_). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_InitMaster(uint8_t InterfaceNo, uint8_t MasterNode,
                                                      uint8_t BaudCode,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;

/** Sends the shutdown (not awaited; a failed send returns its mapped code and changes
 *  nothing), stops the board's event thread, removes the EMCY, NMT error, read-SDO, write-SDO,
 *  Rx-PDO and remote-PDO callbacks (the boot-up callback stays), forgets every outstanding
 *  request of the board, empties the event rings of all boards (boot-up events excepted) and
 *  closes the board: the result is the close's mapped driver code. RES_NOT_INITIALISED when the
 *  master is not initialised. The function time-out stays. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_ShutdownMaster(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;

/** Polls the board for network events (request 0x40): the events it holds are filed into the
 *  event rings, and EventFlags gets the kinds that arrived (0x40 boot-up, 0x20 EMCY, 0x10 NMT
 *  error, 0x08 read-SDO, 0x04 write-SDO, 0x02 remote-PDO, 0x01 Rx-PDO; 0 when there were none).
 *  The board's event thread calls this continuously; an application that calls it too takes
 *  the events it gets (callbacks fire only for the event thread's polls): a blocking call keeps
 *  the board's poll to itself until its answer, a non-blocking call made while a blocking one
 *  runs returns RES_PENDING without sending. Always paced as a blocking send. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_CheckNetworkEvent(uint8_t InterfaceNo,
                                                             uint8_t* EventFlags,
                                                             uint8_t Block) FIELDBUS_NOEXCEPT;

/** Sets the master's mode: Mode CANOPEN_MASTER_MODE_NORMAL, or CANOPEN_MASTER_MODE_LISTEN_ONLY
 *  (the master sends nothing on the bus); the firmware takes the value as it is. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_SetMasterMode(uint8_t InterfaceNo, uint8_t Mode,
                                                         uint8_t Block) FIELDBUS_NOEXCEPT;
/** The master's mode (CANOPEN_MASTER_MODE_) into *Mode, written on status 0. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetMasterMode(uint8_t InterfaceNo, uint8_t* Mode,
                                                         uint8_t Block) FIELDBUS_NOEXCEPT;
/** The interface firmware's version word into *Version, written on status 0. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetFirmwareVersion(uint8_t InterfaceNo,
                                                              uint16_t* Version,
                                                              uint8_t Block) FIELDBUS_NOEXCEPT;

/** Configures node NodeId from its EDS file, as Marlow_EDS_Load does (see Marlow.h for the
 *  walk, the Path forms and the results), with these differences: InterfaceNo is the board
 *  number and only boards 0 to 7 can load (8 or more: RES_INVALID_PORT); an uninitialised
 *  master is not refused up front: the load starts and ends with the RES_NOT_INITIALISED of
 *  AddNode. A synchronous call that waits for a running load gives up the processor between
 *  looks. AddValue1 and AddValue2 go to AddNode unchanged. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_EDS_Load(uint8_t InterfaceNo, uint8_t NodeId,
                                                    const void* Path, uint16_t AddValue1,
                                                    uint16_t AddValue2,
                                                    uint8_t Block) FIELDBUS_NOEXCEPT;

/* --- Nodes and NMT --------------------------------------------------------------------- */

/** Adds a node to the board's node list. A resumed non-blocking call that meets a busy answer
 *  returns RES_PENDING even with Block not 0. AddMode: CANOPEN_ADD_ONLY, CANOPEN_ADD_CHECK or
 *  CANOPEN_ADD_CONFIGURE; AddValue1 and AddValue2: words the firmware defines, passed through. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_AddNode(uint8_t InterfaceNo, uint8_t NodeId,
                                                   uint8_t AddMode, uint16_t AddValue1,
                                                   uint16_t AddValue2,
                                                   uint8_t Block) FIELDBUS_NOEXCEPT;
/** Removes a node; on the reply, every outstanding request to that node is forgotten. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemoveNode(uint8_t InterfaceNo, uint8_t NodeId,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;
/** Node list bytes copied unchanged (whatever the status). ScanArg1 and ScanArg2: the scan's
 *  arguments as the firmware defines them, passed through; NodeList receives the reply bytes (at
 *  most 252). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_ScanNode(uint8_t InterfaceNo, uint8_t ScanArg1,
                                                    uint8_t ScanArg2, uint8_t* NodeList,
                                                    uint8_t Block) FIELDBUS_NOEXCEPT;
/** The firmware's list of the nodes it looks after: the reply bytes copied unchanged into
 *  NodeList (at most 252), whatever the status. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetNodeList(uint8_t InterfaceNo, uint8_t* NodeList,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sends the NMT command State to the node: CANOPEN_NMT_START, CANOPEN_NMT_STOP,
 *  CANOPEN_NMT_ENTER_PRE_OPERATIONAL, CANOPEN_NMT_RESET_NODE or CANOPEN_NMT_RESET_COMMUNICATION.
 *  Status reply only. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_NMTChangeState(uint8_t InterfaceNo, uint8_t NodeId,
                                                          uint8_t State,
                                                          uint8_t Block) FIELDBUS_NOEXCEPT;
/** NMT state bytes copied unchanged (whatever the status). State receives the reply bytes (at
 *  most 252); State[0] is the node's NMT state (CANOPEN_STATE_). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_NMTGetState(uint8_t InterfaceNo, uint8_t NodeId,
                                                       uint8_t* State,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets up node guarding of the node with GuardTime and LifeTimeFactor, passed to the firmware
 *  unchanged (it defines their units). A node that stops answering is reported as an NMT error
 *  event (CANOPEN_NMT_ERROR_GUARDING_TIMEOUT). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_NMTGuarding(uint8_t InterfaceNo, uint8_t NodeId,
                                                       uint16_t GuardTime, uint8_t LifeTimeFactor,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets up heartbeat monitoring of the node with HeartbeatValue1 and HeartbeatValue2, passed to
 *  the firmware unchanged (it defines their meaning). A heartbeat that stays away is reported as
 *  an NMT error event (CANOPEN_NMT_ERROR_HEARTBEAT_TIMEOUT). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_NMTHeartbeat(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t HeartbeatValue1,
                                                        uint16_t HeartbeatValue2,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;

/* --- SDO ------------------------------------------------------------------------------- */

/** Reads object Index/SubIndex of a node. Values below 1024 bytes come back in Data (which
 *  must hold 1023 bytes) with DataLen their size. Values of 1024 bytes or more stay in the
 *  segment file "<board>_<node>_<INDEX>_<SUB>.seg" in the current directory, which holds the 4
 *  header bytes of the upload (kind 0x41, index, sub-index) and then the value; DataLen is the
 *  value's size and Data is untouched: read the value with Pellam_SDOReadFile. The whole upload
 *  must finish within the function time-out. RES_SDO_ABORT: DataLen 4 and the abort code in
 *  Data[0..3]. Segment files are written and guarded as Marlow.h says under Marlow_SDOReadData:
 *  under "<segment file>.part" until the value is complete, owner-only, never through a
 *  symbolic link, uploads above the upload limit (64 MiB, FIELDBUS_SDO_UPLOAD_LIMIT) refused
 *  with RES_NO_MEMORY. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_SDOReadData(uint8_t InterfaceNo, uint8_t NodeId,
                                                       uint16_t Index, uint8_t SubIndex,
                                                       uint32_t* DataLen, uint8_t* Data,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** Reads Length bytes of a finished large upload's value from Offset (offsets count the
 *  value's bytes: the file's header is skipped): ReadLen = what was there. RES_PENDING while an
 *  upload to that node still runs, RES_NO_DATA without a segment file, RES_OUT_OF_RANGE when
 *  Offset is at or past the value's end. No request is sent. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_SDOReadFile(uint8_t InterfaceNo, uint8_t NodeId,
                                                       uint16_t Index, uint8_t SubIndex,
                                                       uint32_t Offset, uint32_t Length,
                                                       uint32_t* ReadLen,
                                                       uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Writes DataLen (at most 248) bytes; RespData (248 bytes) gets what the board returns.
 *  RES_SDO_ABORT: RespLen 4 and the abort code in RespData[0..3]. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_SDOWriteData(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t Index, uint8_t SubIndex,
                                                        uint32_t DataLen, const uint8_t* Data,
                                                        uint16_t* RespLen, uint8_t* RespData,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;
/** Aborts the SDO transfer of object Index/SubIndex of the node with the abort code AbortCode
 *  (CiA 301 abort codes). Status reply only. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_SDOAbortTransmit(uint8_t InterfaceNo, uint8_t NodeId,
                                                            uint16_t Index, uint8_t SubIndex,
                                                            uint32_t AbortCode,
                                                            uint8_t Block) FIELDBUS_NOEXCEPT;

/* --- PDO ------------------------------------------------------------------------------- */

/** Writes a PDO of at most 8 data bytes. WriteParam: a byte the firmware defines, passed
 *  through. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_PDOWrite(uint8_t InterfaceNo, uint16_t CobId,
                                                    uint8_t WriteParam, uint8_t DataLen,
                                                    const uint8_t* Data,
                                                    uint8_t Block) FIELDBUS_NOEXCEPT;
/** Requests a remote PDO; its data bytes (at most 8) and count are written whatever the status. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_PDORemote(uint8_t InterfaceNo, uint16_t CobId,
                                                     uint8_t* DataLen, uint8_t* Data,
                                                     uint8_t Block) FIELDBUS_NOEXCEPT;
/** At most 125 COB-IDs. The interface requests the Count remote PDOs of CobIdList periodically;
 *  PollParam: the polling parameter the firmware defines, passed through. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_SetPDORemotePolling(uint8_t InterfaceNo, uint8_t Count,
                                                               const uint16_t* CobIdList,
                                                               uint16_t PollParam,
                                                               uint8_t Block) FIELDBUS_NOEXCEPT;
/** The last received data of a PDO; RES_NO_DATA when none has been received yet. IsNew receives
 *  the firmware's flag telling new data from data already read. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetPDOLastData(uint8_t InterfaceNo, uint16_t CobId,
                                                          uint8_t* IsNew, uint8_t* DataLen,
                                                          uint8_t* Data,
                                                          uint8_t Block) FIELDBUS_NOEXCEPT;
/** The last data of up to 50 PDOs (COB-IDs beyond the 50th are not requested): n flags, n
 *  lengths, then the data bytes back to back in DataAll (400 bytes suffice); as many data bytes
 *  as the board's one reply carries. IsNewList receives the n flags, DataLenList the n lengths. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetMultiPDOData(uint8_t InterfaceNo, uint8_t Count,
                                                           const uint16_t* CobIdList,
                                                           uint8_t* IsNewList, uint8_t* DataLenList,
                                                           uint8_t* DataAll,
                                                           uint8_t Block) FIELDBUS_NOEXCEPT;
/** Count and COB-IDs of a node's receive / transmit PDOs, written whatever the status.
 *  CobIdList must hold 126 entries (the most one reply can carry). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetRxPDOID(uint8_t InterfaceNo, uint8_t NodeId,
                                                      uint8_t* Count, uint16_t* CobIdList,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;
/** As Pellam_GetRxPDOID, for the node's transmit PDOs: Count and CobIdList (126 entries) are
 *  written whatever the status. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetTxPDOID(uint8_t InterfaceNo, uint8_t NodeId,
                                                      uint8_t* Count, uint16_t* CobIdList,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;
/** RxTx: 0 = a receive PDO of the node, 1 = a transmit PDO. PdoNo: the PDO's number, 1 to 512. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_InstallPDO(uint8_t InterfaceNo, uint8_t NodeId,
                                                      uint16_t CobId, uint8_t RxTx, uint16_t PdoNo,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;
/** Changes the mapping of the node's PDO CobId while it runs: DynByte1, DynByte2 and the mapping
 *  entry Entry (CiA 301 mapping format) are passed to the firmware unchanged. Waits under CobId. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_DynamicPDO(uint8_t InterfaceNo, uint8_t NodeId,
                                                      uint16_t CobId, uint8_t DynByte1,
                                                      uint8_t DynByte2, uint32_t Entry,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;
/** Removes a PDO of the node (the counterpart of Pellam_InstallPDO); PdoWord and PdoByte select
 *  it as the firmware defines, passed through. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemovePDO(uint8_t InterfaceNo, uint8_t NodeId,
                                                     uint16_t PdoWord, uint8_t PdoByte,
                                                     uint8_t Block) FIELDBUS_NOEXCEPT;
/** Waits under NewCobId: a resumed non-blocking call must pass the same NewCobId. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_ChangePDOID(uint8_t InterfaceNo, uint16_t CobId,
                                                       uint16_t NewCobId,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** EntryCount is the number of entries the reply carries (never more than it holds);
 *  EntryList must hold 61 entries (the most one reply can carry). MapWord1, MapByte1, MapByte2
 *  and MapWord2 receive the reply's first fields, as the firmware defines them. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetPDOMapInfo(uint8_t InterfaceNo, uint16_t CobId,
                                                         uint16_t* MapWord1, uint8_t* MapByte1,
                                                         uint8_t* MapByte2, uint16_t* MapWord2,
                                                         uint8_t* EntryCount, uint32_t* EntryList,
                                                         uint8_t Block) FIELDBUS_NOEXCEPT;
/** Installs a PDO with at most 8 mapping entries (CiA 301 mapping format, passed through).
 *  TxType: the transmission type; EventTimer: the event timer; EntryCount entries in EntryList;
 *  PdoNo 1 to 512. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_InstallPDO_List(uint8_t InterfaceNo, uint8_t NodeId,
                                                           uint16_t CobId, uint8_t RxTx,
                                                           uint16_t PdoNo, uint8_t TxType,
                                                           uint16_t EventTimer, uint8_t EntryCount,
                                                           const uint32_t* EntryList,
                                                           uint8_t Block) FIELDBUS_NOEXCEPT;
/** Removes a PDO of the node (the counterpart of Pellam_InstallPDO_List); PdoWord and PdoByte
 *  select it as the firmware defines, passed through. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemovePDO_List(uint8_t InterfaceNo, uint8_t NodeId,
                                                          uint16_t PdoWord, uint8_t PdoByte,
                                                          uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets how many of the PDO's mapping entries are in use: EntryCount. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_PDOUseEntry(uint8_t InterfaceNo, uint16_t CobId,
                                                       uint8_t EntryCount,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets the PDO's transmission type TxType (CiA 301 values, passed through). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_PDOTxType(uint8_t InterfaceNo, uint16_t CobId,
                                                     uint8_t TxType,
                                                     uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets the PDO's event timer EventTimer (CiA 301 value, passed through). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_PDOEventTimer(uint8_t InterfaceNo, uint16_t CobId,
                                                         uint16_t EventTimer,
                                                         uint8_t Block) FIELDBUS_NOEXCEPT;

/* --- SYNC and EMCY --------------------------------------------------------------------- */

/** Changes the COB-ID the node uses for SYNC messages to CobId. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_ChangeSYNCID(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t CobId,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets the node's SYNC COB-ID to CobId with the firmware's list command (Pellam_EDS_Load sends
 *  it the value of the node's object 0x1005). How it differs from Pellam_ChangeSYNCID is the
 *  firmware's. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_SetSYNC_List(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t CobId,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;
/** The node's SYNC COB-ID into *CobId, written on status 0. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetSYNCID(uint8_t InterfaceNo, uint8_t NodeId,
                                                     uint16_t* CobId,
                                                     uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets one of the board's five cyclic SYNC entries. Period and SyncCount are passed through
 *  (the firmware defines their units). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_SendSYNCMsg(uint8_t InterfaceNo, uint16_t CobId,
                                                       uint16_t Period, uint32_t SyncCount,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** The five cyclic SYNC entries (arrays of 5), written whatever the status (zeros on a status
 *  reply). CobIdList, PeriodList and SyncCountList receive the entries. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetCyclicSYNCInfo(uint8_t InterfaceNo,
                                                             uint16_t* CobIdList,
                                                             uint16_t* PeriodList,
                                                             uint32_t* SyncCountList,
                                                             uint8_t Block) FIELDBUS_NOEXCEPT;
/** Changes the COB-ID the node uses for emergency messages to CobId. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_ChangeEMCYID(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t CobId,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets the node's EMCY COB-ID to CobId with the firmware's list command (Pellam_EDS_Load sends
 *  it the value of the node's object 0x1014). How it differs from Pellam_ChangeEMCYID is the
 *  firmware's. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_SetEMCY_List(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t CobId,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;
/** The node's EMCY COB-ID into *CobId, written on status 0. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetEMCYID(uint8_t InterfaceNo, uint8_t NodeId,
                                                     uint16_t* CobId,
                                                     uint8_t Block) FIELDBUS_NOEXCEPT;
/** The node's last emergency message (8 bytes); RES_NO_DATA when it has sent none. IsNew is
 *  always 0 while an EMCY callback is installed for the board. EmcyData receives the 8 bytes. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_ReadLastEMCY(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint8_t* IsNew, uint8_t* EmcyData,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;

/* --- Callbacks and events ---------------------------------------------------------------
 * A callback runs on the board's event thread when the board reports events of its kind (see
 * Threads above); it should drain the ring with the matching getter until RES_NO_DATA. The
 * rings are shared by all boards: a getter returns the oldest event of any board, with its
 * board number as InterfaceNo. An installed callback is never replaced (Install returns RES_OK
 * and keeps the first): remove it first. The read-SDO, write-SDO, Rx-PDO and remote-PDO kinds
 * answer RES_MASTER_NODE_ZERO when the master was initialised with node id 0. ShutdownMaster
 * removes every callback of the board except the boot-up callback. */

/** Installs Callback for the interface's EMCY events (drain them with Pellam_GetEMCYData).
 *  Called on the thread named under Threads. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Pellam_InstallEMCYISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
/** Removes the interface's EMCY callback. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemoveEMCYISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
/** Installs Callback for the interface's NMT error events (drain them with Pellam_GetNMTError). */
FIELDBUS_API uint16_t FIELDBUS_CALL
Pellam_InstallNMTErrISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
/** Removes the interface's NMT error callback. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemoveNMTErrISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
/** The oldest EMCY event of any board: its board number, node and 8 bytes. RES_NO_DATA when
 *  none. EmcyData receives the 8 bytes. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetEMCYData(uint8_t* InterfaceNo, uint8_t* NodeId,
                                                       uint8_t* EmcyData) FIELDBUS_NOEXCEPT;
/** The oldest NMT error event: its interface into *InterfaceNo, the node into *NodeId and the
 *  error code into *ErrCode (CANOPEN_NMT_ERROR_GUARDING_TIMEOUT,
 *  CANOPEN_NMT_ERROR_HEARTBEAT_TIMEOUT). RES_NO_DATA when none waits. The ring is shared by all
 *  interfaces. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetNMTError(uint8_t* InterfaceNo, uint8_t* NodeId,
                                                       uint8_t* ErrCode) FIELDBUS_NOEXCEPT;
/** Installs Callback for SDO read requests of other nodes to the master's dictionary (drain them
 *  with Pellam_GetMasterReadSDOEvent, answer with Pellam_ResponseMasterSDO).
 *  RES_MASTER_NODE_ZERO when the master has no node id. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Pellam_InstallReadSDOISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
/** Removes the interface's read-SDO callback. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemoveReadSDOISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
/** Installs Callback for SDO writes of other nodes to the master's dictionary (drain them with
 *  Pellam_GetMasterWriteSDOEvent, acknowledge with Pellam_ResponseMasterSDO).
 *  RES_MASTER_NODE_ZERO when the master has no node id. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Pellam_InstallWriteSDOISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
/** Removes the interface's write-SDO callback. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemoveWriteSDOISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
/** Installs Callback for PDOs the master receives (drain them with Pellam_GetMasterRxPDOEvent).
 *  RES_MASTER_NODE_ZERO when the master has no node id. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Pellam_InstallRxPDOISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
/** Removes the interface's Rx-PDO callback. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemoveRxPDOISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
/** Installs Callback for remote requests of the master's PDOs (drain them with
 *  Pellam_GetMasterRemotePDOEvent, answer with Pellam_ResponseMasterPDO). RES_MASTER_NODE_ZERO
 *  when the master has no node id. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Pellam_InstallRemotePDOISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
/** Removes the interface's remote-PDO callback. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemoveRemotePDOISR(uint8_t InterfaceNo)
    FIELDBUS_NOEXCEPT;
/** A request of another node to read object Index/SubIndex of the master: answer it with
 *  Pellam_ResponseMasterSDO (IsWriteAck 0). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetMasterReadSDOEvent(
    uint8_t* InterfaceNo, uint16_t* Index, uint8_t* SubIndex) FIELDBUS_NOEXCEPT;
/** A write of another node to the master's object: DataLen (0 to 4) data bytes; acknowledge
 *  with Pellam_ResponseMasterSDO (IsWriteAck 1). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetMasterWriteSDOEvent(uint8_t* InterfaceNo,
                                                                  uint16_t* Index,
                                                                  uint8_t* SubIndex,
                                                                  uint8_t* DataLen,
                                                                  uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Answers a master SDO event: a write acknowledgement (IsWriteAck not 0) or the object's value
 *  of 1 to 4 bytes (else RES_INVALID_LENGTH, nothing sent). Always sends and waits; may be
 *  called from a callback. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_ResponseMasterSDO(uint8_t InterfaceNo,
                                                             uint8_t IsWriteAck, uint16_t Index,
                                                             uint8_t SubIndex, uint8_t DataLen,
                                                             const uint8_t* Data) FIELDBUS_NOEXCEPT;
/** The oldest remote request of a master PDO: its interface into *InterfaceNo and the COB-ID
 *  into *CobId; answer it with Pellam_ResponseMasterPDO. RES_NO_DATA when none waits. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Pellam_GetMasterRemotePDOEvent(uint8_t* InterfaceNo, uint16_t* CobId) FIELDBUS_NOEXCEPT;
/** The oldest PDO the master received: its interface into *InterfaceNo, the COB-ID into *CobId,
 *  its DataLen data bytes (at most 8) into Data. RES_NO_DATA when none waits. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetMasterRxPDOEvent(uint8_t* InterfaceNo,
                                                               uint16_t* CobId, uint8_t* DataLen,
                                                               uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Answers a remote PDO request with at most 8 data bytes. Always sends and waits; may be
 *  called from a callback. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_ResponseMasterPDO(uint8_t InterfaceNo, uint16_t CobId,
                                                             uint8_t DataLen,
                                                             const uint8_t* Data) FIELDBUS_NOEXCEPT;

/* --- Boot-up ----------------------------------------------------------------------------- */

/** Installs the boot-up callback of the board (only when none is installed: an installed one
 *  stays and RES_OK is returned). It survives ShutdownMaster. RES_INVALID_PORT,
 *  RES_NOT_INITIALISED. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Pellam_InstallBootUpISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
/** Removes the interface's boot-up callback. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemoveBootUpISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
/** The oldest boot-up event of any board: the board number and the node that booted.
 *  RES_NO_DATA when none waits. Boot-up events are never discarded by ShutdownMaster. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetBootUpNodeAfterAdd(uint8_t* InterfaceNo,
                                                                 uint8_t* NodeId) FIELDBUS_NOEXCEPT;
/** Makes the master send its own boot-up message on the bus (request 0x49); returns the
 *  firmware's status. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_MasterSendBootupMsg(uint8_t InterfaceNo,
                                                               uint8_t Block) FIELDBUS_NOEXCEPT;

FIELDBUS_END_DECL

#endif
