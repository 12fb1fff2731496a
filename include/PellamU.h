/* PellamU: CANopen master access through a PCI CANopen master board (driver Kestrel).
 *
 * InterfaceNo is the board number, 0 to 15, in the order the driver finds the boards
 * (Pellam_TotalBoard says how many there are). A number above 15 is refused with
 * RES_INVALID_PORT: nothing is sent and the driver is not called.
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
 *  driver's code; the six values are written on 0. Needs no InitMaster. */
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
 *  others are ignored). It survives ShutdownMaster and a new InitMaster. */
FIELDBUS_API void FIELDBUS_CALL Pellam_SetFunctionTimeout(uint8_t InterfaceNo,
                                                          uint32_t TimeoutMs) FIELDBUS_NOEXCEPT;

/** Opens the board through the driver (open, port reset, port start, callback; the first
 *  failing step ends it, mapped), sends the initialisation with the master's node id (0 = the
 *  master takes no node id; above 127: RES_OUT_OF_RANGE) and the bit-rate code, and starts the
 *  board's event thread before the answer has come. Returns RES_OK at once, without calling
 *  the driver, when the master is already initialised (whatever the arguments). Otherwise a
 *  mapped driver code, RES_TIMEOUT, or the firmware status. A failed initialisation leaves the
 *  board open and its event thread running idle; the next call opens the board again. */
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

FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_SetMasterMode(uint8_t InterfaceNo, uint8_t Mode,
                                                         uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetMasterMode(uint8_t InterfaceNo, uint8_t* Mode,
                                                         uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetFirmwareVersion(uint8_t InterfaceNo,
                                                              uint16_t* Version,
                                                              uint8_t Block) FIELDBUS_NOEXCEPT;

/** Configures node NodeId from its EDS file, as Marlow_EDS_Load does (see Marlow.h for the
 *  walk, the Path forms and the results), with these differences: InterfaceNo is the board
 *  number and only boards 0 to 7 can load (8 or more: RES_INVALID_PORT); an uninitialised
 *  master is not refused up front: the load starts and ends with the RES_NOT_INITIALISED of
 *  AddNode. A synchronous call that waits for a running load gives up the processor between
 *  looks. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_EDS_Load(uint8_t InterfaceNo, uint8_t NodeId,
                                                    const void* Path, uint16_t AddValue1,
                                                    uint16_t AddValue2,
                                                    uint8_t Block) FIELDBUS_NOEXCEPT;

/* --- Nodes and NMT --------------------------------------------------------------------- */

/** Adds a node to the board's node list. A resumed non-blocking call that meets a busy answer
 *  returns RES_PENDING even with Block not 0. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_AddNode(uint8_t InterfaceNo, uint8_t NodeId,
                                                   uint8_t AddMode, uint16_t AddValue1,
                                                   uint16_t AddValue2,
                                                   uint8_t Block) FIELDBUS_NOEXCEPT;
/** Removes a node; on the reply, every outstanding request to that node is forgotten. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemoveNode(uint8_t InterfaceNo, uint8_t NodeId,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;
/** Node list bytes copied unchanged (whatever the status). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_ScanNode(uint8_t InterfaceNo, uint8_t ScanArg1,
                                                    uint8_t ScanArg2, uint8_t* NodeList,
                                                    uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetNodeList(uint8_t InterfaceNo, uint8_t* NodeList,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_NMTChangeState(uint8_t InterfaceNo, uint8_t NodeId,
                                                          uint8_t State,
                                                          uint8_t Block) FIELDBUS_NOEXCEPT;
/** NMT state bytes copied unchanged (whatever the status). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_NMTGetState(uint8_t InterfaceNo, uint8_t NodeId,
                                                       uint8_t* State,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_NMTGuarding(uint8_t InterfaceNo, uint8_t NodeId,
                                                       uint16_t GuardTime, uint8_t LifeTimeFactor,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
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
 *  Data[0..3]. */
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
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_SDOAbortTransmit(uint8_t InterfaceNo, uint8_t NodeId,
                                                            uint16_t Index, uint8_t SubIndex,
                                                            uint32_t AbortCode,
                                                            uint8_t Block) FIELDBUS_NOEXCEPT;

/* --- PDO ------------------------------------------------------------------------------- */

/** Writes a PDO of at most 8 data bytes. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_PDOWrite(uint8_t InterfaceNo, uint16_t CobId,
                                                    uint8_t WriteParam, uint8_t DataLen,
                                                    const uint8_t* Data,
                                                    uint8_t Block) FIELDBUS_NOEXCEPT;
/** Requests a remote PDO; its data bytes (at most 8) and count are written whatever the status. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_PDORemote(uint8_t InterfaceNo, uint16_t CobId,
                                                     uint8_t* DataLen, uint8_t* Data,
                                                     uint8_t Block) FIELDBUS_NOEXCEPT;
/** At most 125 COB-IDs. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_SetPDORemotePolling(uint8_t InterfaceNo, uint8_t Count,
                                                               const uint16_t* CobIdList,
                                                               uint16_t PollParam,
                                                               uint8_t Block) FIELDBUS_NOEXCEPT;
/** The last received data of a PDO; RES_NO_DATA when none has been received yet. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetPDOLastData(uint8_t InterfaceNo, uint16_t CobId,
                                                          uint8_t* IsNew, uint8_t* DataLen,
                                                          uint8_t* Data,
                                                          uint8_t Block) FIELDBUS_NOEXCEPT;
/** The last data of up to 50 PDOs (COB-IDs beyond the 50th are not requested): n flags, n
 *  lengths, then the data bytes back to back in DataAll (400 bytes suffice); as many data bytes
 *  as the board's one reply carries. */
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
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetTxPDOID(uint8_t InterfaceNo, uint8_t NodeId,
                                                      uint8_t* Count, uint16_t* CobIdList,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;
/** RxTx: 0 = a receive PDO of the node, 1 = a transmit PDO. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_InstallPDO(uint8_t InterfaceNo, uint8_t NodeId,
                                                      uint16_t CobId, uint8_t RxTx, uint16_t PdoNo,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_DynamicPDO(uint8_t InterfaceNo, uint8_t NodeId,
                                                      uint16_t CobId, uint8_t DynByte1,
                                                      uint8_t DynByte2, uint32_t Entry,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemovePDO(uint8_t InterfaceNo, uint8_t NodeId,
                                                     uint16_t PdoWord, uint8_t PdoByte,
                                                     uint8_t Block) FIELDBUS_NOEXCEPT;
/** Waits under NewCobId: a resumed non-blocking call must pass the same NewCobId. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_ChangePDOID(uint8_t InterfaceNo, uint16_t CobId,
                                                       uint16_t NewCobId,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** EntryCount is the number of entries the reply carries (never more than it holds);
 *  EntryList must hold 61 entries (the most one reply can carry). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetPDOMapInfo(uint8_t InterfaceNo, uint16_t CobId,
                                                         uint16_t* MapWord1, uint8_t* MapByte1,
                                                         uint8_t* MapByte2, uint16_t* MapWord2,
                                                         uint8_t* EntryCount, uint32_t* EntryList,
                                                         uint8_t Block) FIELDBUS_NOEXCEPT;
/** Installs a PDO with at most 8 mapping entries (CiA 301 mapping format, passed through). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_InstallPDO_List(uint8_t InterfaceNo, uint8_t NodeId,
                                                           uint16_t CobId, uint8_t RxTx,
                                                           uint16_t PdoNo, uint8_t TxType,
                                                           uint16_t EventTimer, uint8_t EntryCount,
                                                           const uint32_t* EntryList,
                                                           uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemovePDO_List(uint8_t InterfaceNo, uint8_t NodeId,
                                                          uint16_t PdoWord, uint8_t PdoByte,
                                                          uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_PDOUseEntry(uint8_t InterfaceNo, uint16_t CobId,
                                                       uint8_t EntryCount,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_PDOTxType(uint8_t InterfaceNo, uint16_t CobId,
                                                     uint8_t TxType,
                                                     uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_PDOEventTimer(uint8_t InterfaceNo, uint16_t CobId,
                                                         uint16_t EventTimer,
                                                         uint8_t Block) FIELDBUS_NOEXCEPT;

/* --- SYNC and EMCY --------------------------------------------------------------------- */

FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_ChangeSYNCID(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t CobId,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_SetSYNC_List(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t CobId,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetSYNCID(uint8_t InterfaceNo, uint8_t NodeId,
                                                     uint16_t* CobId,
                                                     uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets one of the board's five cyclic SYNC entries. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_SendSYNCMsg(uint8_t InterfaceNo, uint16_t CobId,
                                                       uint16_t Period, uint32_t SyncCount,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** The five cyclic SYNC entries (arrays of 5), written whatever the status (zeros on a status
 *  reply). */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetCyclicSYNCInfo(uint8_t InterfaceNo,
                                                             uint16_t* CobIdList,
                                                             uint16_t* PeriodList,
                                                             uint32_t* SyncCountList,
                                                             uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_ChangeEMCYID(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t CobId,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_SetEMCY_List(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t CobId,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetEMCYID(uint8_t InterfaceNo, uint8_t NodeId,
                                                     uint16_t* CobId,
                                                     uint8_t Block) FIELDBUS_NOEXCEPT;
/** The node's last emergency message (8 bytes); RES_NO_DATA when it has sent none. IsNew is
 *  always 0 while an EMCY callback is installed for the board. */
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

FIELDBUS_API uint16_t FIELDBUS_CALL
Pellam_InstallEMCYISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemoveEMCYISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL
Pellam_InstallNMTErrISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemoveNMTErrISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
/** The oldest EMCY event of any board: its board number, node and 8 bytes. RES_NO_DATA when
 *  none. */
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetEMCYData(uint8_t* InterfaceNo, uint8_t* NodeId,
                                                       uint8_t* EmcyData) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_GetNMTError(uint8_t* InterfaceNo, uint8_t* NodeId,
                                                       uint8_t* ErrCode) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL
Pellam_InstallReadSDOISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemoveReadSDOISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL
Pellam_InstallWriteSDOISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemoveWriteSDOISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL
Pellam_InstallRxPDOISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Pellam_RemoveRxPDOISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL
Pellam_InstallRemotePDOISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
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
FIELDBUS_API uint16_t FIELDBUS_CALL
Pellam_GetMasterRemotePDOEvent(uint8_t* InterfaceNo, uint16_t* CobId) FIELDBUS_NOEXCEPT;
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
