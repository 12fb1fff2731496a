/** \file
 * Marlow: CANopen master access through a USB-to-CAN converter (a virtual COM port).
 *
 * InterfaceNo is the COM port number (1 to 255; 0 is invalid). On Linux COM port n is the path
 * in FIELDBUS_COM_PATTERN with its %d replaced by n (unset: /dev/ttyS<n-1>).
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
 * converter firmware for the command, passed through unchanged. Outputs are written only on
 * success unless a function says otherwise.
 *
 * Blocking: Block = 0 makes a call non-blocking: it sends the request and returns RES_SENT (41);
 * call it again with the same arguments to collect the result: RES_PENDING (40) while no answer
 * has come, then the final result. Any other Block value waits until the answer or until the
 * interface's function time-out (1000 ms unless changed by Marlow_SetFunctionTimeout).
 *
 * Limits: node ids 1 to 127 (0 for network-wide commands where the firmware accepts it) and
 * COB-IDs 0 to 2046 as wait keys; a larger key returns RES_OUT_OF_RANGE and sends nothing.
 * Variable parts beyond what the protocol carries return RES_INVALID_LENGTH; a null pointer
 * where the function needs one returns RES_INVALID_ARGUMENT; nothing is sent in either case.
 *
 * Buffers: data the converter returns "unchanged" (node lists, NMT states, CAN status) is at
 * most 252 bytes; SDOReadData's Data must hold 1023 bytes, SDOWriteData's RespData 248, PDO
 * data buffers 8 bytes.
 *
 * Waiting: a blocking call sleeps until its reply has been received (the reader wakes it) or
 * its time-out has come; the reader sleeps on the port until bytes arrive, and sends the event
 * poll every 2 ms. FIELDBUS_WAIT_STRATEGY=polling, set before the library is loaded, selects
 * the literal polling instead (every wait looks at its slot each 1 ms; the reader reads,
 * then sleeps 1 ms): the same results and the same bytes on the line, at a coarser pace.
 *
 * Threads: one reader thread per open COM port receives replies and fires the callbacks.
 * Callbacks run on that thread: a callback must not wait for a reply of its own interface
 * (ResponseMasterSDO/PDO called from it time out); answer from another thread.
 *
 * Calls from several threads (the same rule holds in every CANopen library of this family):
 * calls of the same interface, command and node (or COB-ID) share one wait slot.
 * - A blocking call holds the slot from its request until its result. Another thread's call
 *   that finds it held waits for it to finish and then makes its own request (Block != 0), or
 *   returns RES_PENDING without sending (Block = 0).
 * - A non-blocking request holds the slot until its result is collected or its function
 *   time-out has passed. A call for the same object (SDOReadData/SDOWriteData: the same Index
 *   and SubIndex; other functions: the same node or COB-ID) collects it as a repeated call
 *   does. A call for another object never collects it: it waits for the slot (Block != 0) or
 *   returns RES_PENDING without sending (Block = 0). Once that request's time-out has passed the
 *   slot is free for the other call, and its result, if still uncollected, is dropped.
 * - Calls waiting for a slot get it in the order they began to wait: a thread that has just
 *   finished with the slot waits behind them, and a non-blocking call that finds the slot free
 *   while other calls wait for it returns RES_PENDING.
 * - A call that waits for a slot returns RES_TIMEOUT when the slot stays taken for its own
 *   function time-out; once it has sent, its request has the whole time-out again (so such a
 *   call may take up to twice the time-out).
 * SDO replies are matched by node, index and sub-index: a late reply for an earlier request of
 * another object (after a time-out) is ignored.
 */
#ifndef MARLOW_H
#define MARLOW_H

#include "CanopenCodes.h"
#include "CanopenResults.h"
#include "fieldbus_api.h"

FIELDBUS_BEGIN_DECL

/* --- Library and master ---------------------------------------------------------------- */

/** The library version: 200. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetVersion(void) FIELDBUS_NOEXCEPT;

/** Sets the time-out of every later wait on an open, initialised interface (otherwise does
 *  nothing). It survives ShutdownMaster and a new InitMaster. TimeoutMs: the time-out in
 *  milliseconds. Returns nothing. */
FIELDBUS_API void FIELDBUS_CALL Marlow_SetFunctionTimeout(uint8_t InterfaceNo,
                                                          uint32_t TimeoutMs) FIELDBUS_NOEXCEPT;

/** Opens COM port InterfaceNo at 921600 baud (if not open), sends the initialisation with the
 *  master's node id (0 = the master takes no node id) and the bit-rate code, starts the reader.
 *  Returns RES_OK at once when the master is already initialised. RES_INVALID_PORT (0),
 *  RES_PORT_OPEN_FAILED, RES_TOO_MANY_INTERFACES (eight openings per process), write failures,
 *  RES_TIMEOUT, or the firmware status. A failed initialisation leaves the port open.
 *  MasterNode: the master's own node id; BaudCode: the CAN bit rate (CANOPEN_BAUD_). */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_InitMaster(uint8_t InterfaceNo, uint8_t MasterNode,
                                                      uint8_t BaudCode,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;

/** Sends the shutdown (not awaited), stops the reader, forgets every outstanding request of the
 *  interface, empties the event rings of all interfaces (boot-up events excepted) and closes the
 *  port. Callbacks and the function time-out stay. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_ShutdownMaster(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;

/** The converter's CAN status bytes, copied unchanged (whatever the status). Always sends and
 *  waits. CanStatus receives the status bytes (at most 252). */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetCANStatus(uint8_t InterfaceNo,
                                                        uint8_t* CanStatus) FIELDBUS_NOEXCEPT;

/** Sets the master's mode: Mode CANOPEN_MASTER_MODE_NORMAL, or CANOPEN_MASTER_MODE_LISTEN_ONLY
 *  (the master sends nothing on the bus); the firmware takes the value as it is. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_SetMasterMode(uint8_t InterfaceNo, uint8_t Mode,
                                                         uint8_t Block) FIELDBUS_NOEXCEPT;
/** The master's mode (CANOPEN_MASTER_MODE_) into *Mode, written on status 0. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetMasterMode(uint8_t InterfaceNo, uint8_t* Mode,
                                                         uint8_t Block) FIELDBUS_NOEXCEPT;
/** The interface firmware's version word into *Version, written on status 0. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetFirmwareVersion(uint8_t InterfaceNo,
                                                              uint16_t* Version,
                                                              uint8_t Block) FIELDBUS_NOEXCEPT;

/** Configures node NodeId from its EDS file: adds the node (AddNode, mode 2, AddValue1 and
 *  AddValue2 passed through), starts it (NMTChangeState, state 1), sets its SYNC and EMCY
 *  COB-IDs from the DefaultValue of [1005] and [1014] where the file has them, and installs
 *  (InstallPDO_List) the receive PDOs [1400sub1].. and transmit PDOs [1800sub1].. with their
 *  transmission type, event timer and mapping, each walk ending at the first missing COB-ID.
 *  Section names match as written: upper-case hex digits, lower-case "sub". Every step waits
 *  for its reply; nothing is undone on failure.
 *
 *  Path: narrow text when its first two bytes are both non-zero, otherwise UTF-16 text, each
 *  terminated (a NUL byte, a 0 unit). The library reads the first two bytes and then only what
 *  the text's own form shows to be there: a narrow text up to its NUL, a UTF-16 text unit by
 *  unit up to its 0 unit. So a one-character narrow name ("a") is read as UTF-16 and must be
 *  followed by a second NUL byte (four readable bytes, "a\0\0"); a UTF-16 name must begin with a
 *  character up to U+00FF. UTF-16 is converted to UTF-8 on Linux.
 *  The file must be a regular file (a symbolic link to one is followed) of at most 8 MiB; a
 *  directory, device, FIFO or larger file is RES_EDS_FILE, without waiting for it.
 *
 *  Results: RES_OK. RES_INVALID_PORT (port 0), RES_NOT_INITIALISED (port not open, master not
 *  initialised): nothing else happens. RES_INVALID_ARGUMENT: Path is null where a load would
 *  start. RES_EDS_FILE: the file cannot be opened or read, or is empty; also a name that does
 *  not fit, refused rather than cut into another name: over 255 narrow characters, or UTF-16
 *  with a lone surrogate. Nothing is sent then. RES_EDS_VALUE: [1000] has no DefaultValue (the
 *  node stays added), or the [1005] or [1014] value is unusable: a malformed $NODEID
 *  expression, over 99 characters, or over 9 characters in front of "+" (0x0000000180+$NODEID)
 *  - refused, never cut into a different number. Otherwise the failing AddNode, SetSYNC_List
 *  or SetEMCY_List result. In the PDO walks an unusable COB-ID (as above, or above 0x7FF)
 *  skips that PDO, an unusable transmission type, event timer or mapping takes 255, 0 or no
 *  entries, and InstallPDO_List and NMT results are not examined; but a load whose interface
 *  is shut down stops with RES_NOT_INITIALISED. Numbers beyond 32 bits read as 0xFFFFFFFF.
 *
 *  Block = 0: the load runs on the interface's worker thread: RES_SENT when started,
 *  RES_PENDING while it runs, then its result once; the call after that starts a new load.
 *  Block != 0: the load runs on the calling thread; while a load of the interface runs (a
 *  worker, or another thread's), the call waits for it and returns its result instead. A
 *  failed load leaves its result waiting: the next call for the interface, of either kind,
 *  returns it once without loading. A call that returns a waiting result ignores its arguments.
 *
 *  ShutdownMaster during an asynchronous load ends the load at its next step (with
 *  RES_NOT_INITIALISED, or RES_TIMEOUT for a step that was waiting for its reply); its result
 *  is no longer handed out (the port's next InitMaster gives a new interface), and its ended
 *  thread is released when the library is unloaded. Unloading the library stops a running
 *  load at its next step and joins its thread before the library's code goes away. AddValue1 and
 *  AddValue2 go to AddNode unchanged. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_EDS_Load(uint8_t InterfaceNo, uint8_t NodeId,
                                                    const void* Path, uint16_t AddValue1,
                                                    uint16_t AddValue2,
                                                    uint8_t Block) FIELDBUS_NOEXCEPT;

/* --- Nodes and NMT --------------------------------------------------------------------- */

/** Adds a node to the converter's node list. A resumed non-blocking call that meets a busy
 *  answer returns RES_PENDING even with Block not 0. AddMode: CANOPEN_ADD_ONLY,
 *  CANOPEN_ADD_CHECK or CANOPEN_ADD_CONFIGURE; AddValue1 and AddValue2: words the firmware
 *  defines, passed through. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_AddNode(uint8_t InterfaceNo, uint8_t NodeId,
                                                   uint8_t AddMode, uint16_t AddValue1,
                                                   uint16_t AddValue2,
                                                   uint8_t Block) FIELDBUS_NOEXCEPT;
/** Removes a node; on the reply, every outstanding request to that node is forgotten. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_RemoveNode(uint8_t InterfaceNo, uint8_t NodeId,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;
/** Node list bytes copied unchanged (whatever the status). ScanArg1 and ScanArg2: the scan's
 *  arguments as the firmware defines them, passed through; NodeList receives the reply bytes (at
 *  most 252). */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_ScanNode(uint8_t InterfaceNo, uint8_t ScanArg1,
                                                    uint8_t ScanArg2, uint8_t* NodeList,
                                                    uint8_t Block) FIELDBUS_NOEXCEPT;
/** The firmware's list of the nodes it looks after: the reply bytes copied unchanged into
 *  NodeList (at most 252), whatever the status. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetNodeList(uint8_t InterfaceNo, uint8_t* NodeList,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sends the NMT command State to the node: CANOPEN_NMT_START, CANOPEN_NMT_STOP,
 *  CANOPEN_NMT_ENTER_PRE_OPERATIONAL, CANOPEN_NMT_RESET_NODE or CANOPEN_NMT_RESET_COMMUNICATION.
 *  Status reply only. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_NMTChangeState(uint8_t InterfaceNo, uint8_t NodeId,
                                                          uint8_t State,
                                                          uint8_t Block) FIELDBUS_NOEXCEPT;
/** NMT state bytes copied unchanged (whatever the status). State receives the reply bytes (at
 *  most 252); State[0] is the node's NMT state (CANOPEN_STATE_). */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_NMTGetState(uint8_t InterfaceNo, uint8_t NodeId,
                                                       uint8_t* State,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets up node guarding of the node with GuardTime and LifeTimeFactor, passed to the firmware
 *  unchanged (it defines their units). A node that stops answering is reported as an NMT error
 *  event (CANOPEN_NMT_ERROR_GUARDING_TIMEOUT). */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_NMTGuarding(uint8_t InterfaceNo, uint8_t NodeId,
                                                       uint16_t GuardTime, uint8_t LifeTimeFactor,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets up heartbeat monitoring of the node with HeartbeatValue1 and HeartbeatValue2, passed to
 *  the firmware unchanged (it defines their meaning). A heartbeat that stays away is reported as
 *  an NMT error event (CANOPEN_NMT_ERROR_HEARTBEAT_TIMEOUT). */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_NMTHeartbeat(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t HeartbeatValue1,
                                                        uint16_t HeartbeatValue2,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;

/* --- SDO ------------------------------------------------------------------------------- */

/** Reads object Index/SubIndex of a node. Values below 1024 bytes come back in Data (which
 *  must hold 1023 bytes) with DataLen their size. Values of 1024 bytes or more stay in the
 *  segment file "<interface index>_<node>_<INDEX>_<SUB>.seg" in the current directory; DataLen
 *  is then their size and Data is untouched: read them with Marlow_SDOReadFile. RES_SDO_ABORT:
 *  DataLen 4 and the abort code in Data[0..3].
 *  Segment files: while an upload runs it writes "<segment file>.part" and renames it to the
 *  segment file once the value is complete; the object's earlier segment file is removed when
 *  a new upload of it starts, so only a completed upload is ever read back. Files are created
 *  readable and writable by their owner only; a symbolic link (or anything but a regular file)
 *  at either name is never written or read through, nor a file that has another name (a hard
 *  link) written: the upload ends with RES_NO_MEMORY.
 *  An upload whose announced size is above the upload limit is refused with RES_NO_MEMORY
 *  before anything is written: 64 MiB, or the number of bytes in the environment variable
 *  FIELDBUS_SDO_UPLOAD_LIMIT when the library is loaded. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_SDOReadData(uint8_t InterfaceNo, uint8_t NodeId,
                                                       uint16_t Index, uint8_t SubIndex,
                                                       uint32_t* DataLen, uint8_t* Data,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** Reads Length bytes from Offset of a finished large upload: ReadLen = what was there. RES_PENDING
 *  while the upload still runs, RES_NO_DATA without a segment file of a completed upload (also
 *  after an upload that failed or timed out), RES_OUT_OF_RANGE when Offset is at or past its
 *  end. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_SDOReadFile(uint8_t InterfaceNo, uint8_t NodeId,
                                                       uint16_t Index, uint8_t SubIndex,
                                                       uint32_t Offset, uint32_t Length,
                                                       uint32_t* ReadLen,
                                                       uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Writes DataLen (at most 248) bytes; RespData (248 bytes) gets what the interface returns.
 *  RES_SDO_ABORT: RespLen 4 and the abort code in RespData[0..3]. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_SDOWriteData(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t Index, uint8_t SubIndex,
                                                        uint32_t DataLen, const uint8_t* Data,
                                                        uint16_t* RespLen, uint8_t* RespData,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;
/** Aborts the SDO transfer of object Index/SubIndex of the node with the abort code AbortCode
 *  (CiA 301 abort codes). Status reply only. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_SDOAbortTransmit(uint8_t InterfaceNo, uint8_t NodeId,
                                                            uint16_t Index, uint8_t SubIndex,
                                                            uint32_t AbortCode,
                                                            uint8_t Block) FIELDBUS_NOEXCEPT;

/* --- PDO ------------------------------------------------------------------------------- */

/** Writes a PDO of at most 8 data bytes. WriteParam: a byte the firmware defines, passed
 *  through. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_PDOWrite(uint8_t InterfaceNo, uint16_t CobId,
                                                    uint8_t WriteParam, uint8_t DataLen,
                                                    const uint8_t* Data,
                                                    uint8_t Block) FIELDBUS_NOEXCEPT;
/** Requests a remote PDO; its data bytes (at most 8) and count are written whatever the status. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_PDORemote(uint8_t InterfaceNo, uint16_t CobId,
                                                     uint8_t* DataLen, uint8_t* Data,
                                                     uint8_t Block) FIELDBUS_NOEXCEPT;
/** At most 125 COB-IDs. The interface requests the Count remote PDOs of CobIdList periodically;
 *  PollParam: the polling parameter the firmware defines, passed through. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_SetPDORemotePolling(uint8_t InterfaceNo, uint8_t Count,
                                                               const uint16_t* CobIdList,
                                                               uint16_t PollParam,
                                                               uint8_t Block) FIELDBUS_NOEXCEPT;
/** The last received data of a PDO; RES_NO_DATA when none has been received yet. IsNew receives
 *  the firmware's flag telling new data from data already read. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetPDOLastData(uint8_t InterfaceNo, uint16_t CobId,
                                                          uint8_t* IsNew, uint8_t* DataLen,
                                                          uint8_t* Data,
                                                          uint8_t Block) FIELDBUS_NOEXCEPT;
/** The last data of up to 25 PDOs (COB-IDs beyond the 25th are not requested): n flags, n
 *  lengths, then the data bytes back to back in DataAll (8 bytes per PDO suffice). IsNewList
 *  receives the n flags, DataLenList the n lengths. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetMultiPDOData(uint8_t InterfaceNo, uint8_t Count,
                                                           const uint16_t* CobIdList,
                                                           uint8_t* IsNewList, uint8_t* DataLenList,
                                                           uint8_t* DataAll,
                                                           uint8_t Block) FIELDBUS_NOEXCEPT;
/** Count and COB-IDs of a node's receive / transmit PDOs, written whatever the status.
 *  CobIdList must hold 126 entries (the most one reply can carry). */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetRxPDOID(uint8_t InterfaceNo, uint8_t NodeId,
                                                      uint8_t* Count, uint16_t* CobIdList,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;
/** As Marlow_GetRxPDOID, for the node's transmit PDOs: Count and CobIdList (126 entries) are
 *  written whatever the status. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetTxPDOID(uint8_t InterfaceNo, uint8_t NodeId,
                                                      uint8_t* Count, uint16_t* CobIdList,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;
/** RxTx: 0 = a receive PDO of the node, 1 = a transmit PDO. PdoNo: the PDO's number, 1 to 512. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_InstallPDO(uint8_t InterfaceNo, uint8_t NodeId,
                                                      uint16_t CobId, uint8_t RxTx, uint16_t PdoNo,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;
/** Changes the mapping of the node's PDO CobId while it runs: DynByte1, DynByte2 and the mapping
 *  entry Entry (CiA 301 mapping format) are passed to the firmware unchanged. Waits under CobId. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_DynamicPDO(uint8_t InterfaceNo, uint8_t NodeId,
                                                      uint16_t CobId, uint8_t DynByte1,
                                                      uint8_t DynByte2, uint32_t Entry,
                                                      uint8_t Block) FIELDBUS_NOEXCEPT;
/** Removes a PDO of the node (the counterpart of Marlow_InstallPDO); PdoWord and PdoByte select
 *  it as the firmware defines, passed through. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_RemovePDO(uint8_t InterfaceNo, uint8_t NodeId,
                                                     uint16_t PdoWord, uint8_t PdoByte,
                                                     uint8_t Block) FIELDBUS_NOEXCEPT;
/** Waits under NewCobId: a resumed non-blocking call must pass the same NewCobId. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_ChangePDOID(uint8_t InterfaceNo, uint16_t CobId,
                                                       uint16_t NewCobId,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** EntryCount is the number of entries the reply carries (never more than it holds);
 *  EntryList must hold 61 entries (the most one reply can carry). MapWord1, MapByte1, MapByte2
 *  and MapWord2 receive the reply's first fields, as the firmware defines them. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetPDOMapInfo(uint8_t InterfaceNo, uint16_t CobId,
                                                         uint16_t* MapWord1, uint8_t* MapByte1,
                                                         uint8_t* MapByte2, uint16_t* MapWord2,
                                                         uint8_t* EntryCount, uint32_t* EntryList,
                                                         uint8_t Block) FIELDBUS_NOEXCEPT;
/** Installs a PDO with at most 8 mapping entries (CiA 301 mapping format, passed through).
 *  TxType: the transmission type; EventTimer: the event timer; EntryCount entries in EntryList;
 *  PdoNo 1 to 512. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_InstallPDO_List(uint8_t InterfaceNo, uint8_t NodeId,
                                                           uint16_t CobId, uint8_t RxTx,
                                                           uint16_t PdoNo, uint8_t TxType,
                                                           uint16_t EventTimer, uint8_t EntryCount,
                                                           const uint32_t* EntryList,
                                                           uint8_t Block) FIELDBUS_NOEXCEPT;
/** Removes a PDO of the node (the counterpart of Marlow_InstallPDO_List); PdoWord and PdoByte
 *  select it as the firmware defines, passed through. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_RemovePDO_List(uint8_t InterfaceNo, uint8_t NodeId,
                                                          uint16_t PdoWord, uint8_t PdoByte,
                                                          uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets how many of the PDO's mapping entries are in use: EntryCount. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_PDOUseEntry(uint8_t InterfaceNo, uint16_t CobId,
                                                       uint8_t EntryCount,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets the PDO's transmission type TxType (CiA 301 values, passed through). */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_PDOTxType(uint8_t InterfaceNo, uint16_t CobId,
                                                     uint8_t TxType,
                                                     uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets the PDO's event timer EventTimer (CiA 301 value, passed through). */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_PDOEventTimer(uint8_t InterfaceNo, uint16_t CobId,
                                                         uint16_t EventTimer,
                                                         uint8_t Block) FIELDBUS_NOEXCEPT;

/* --- SYNC and EMCY --------------------------------------------------------------------- */

/** Changes the COB-ID the node uses for SYNC messages to CobId. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_ChangeSYNCID(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t CobId,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets the node's SYNC COB-ID to CobId with the firmware's list command (Marlow_EDS_Load sends
 *  it the value of the node's object 0x1005). How it differs from Marlow_ChangeSYNCID is the
 *  firmware's. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_SetSYNC_List(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t CobId,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;
/** The node's SYNC COB-ID into *CobId, written on status 0. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetSYNCID(uint8_t InterfaceNo, uint8_t NodeId,
                                                     uint16_t* CobId,
                                                     uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets one of the converter's five cyclic SYNC entries. Period and SyncCount are passed through
 *  (the firmware defines their units). */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_SendSYNCMsg(uint8_t InterfaceNo, uint16_t CobId,
                                                       uint16_t Period, uint32_t SyncCount,
                                                       uint8_t Block) FIELDBUS_NOEXCEPT;
/** The five cyclic SYNC entries (arrays of 5), written whatever the status (zeros on a status
 *  reply). CobIdList, PeriodList and SyncCountList receive the entries. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetCyclicSYNCInfo(uint8_t InterfaceNo,
                                                             uint16_t* CobIdList,
                                                             uint16_t* PeriodList,
                                                             uint32_t* SyncCountList,
                                                             uint8_t Block) FIELDBUS_NOEXCEPT;
/** Changes the COB-ID the node uses for emergency messages to CobId. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_ChangeEMCYID(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t CobId,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;
/** Sets the node's EMCY COB-ID to CobId with the firmware's list command (Marlow_EDS_Load sends
 *  it the value of the node's object 0x1014). How it differs from Marlow_ChangeEMCYID is the
 *  firmware's. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_SetEMCY_List(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint16_t CobId,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;
/** The node's EMCY COB-ID into *CobId, written on status 0. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetEMCYID(uint8_t InterfaceNo, uint8_t NodeId,
                                                     uint16_t* CobId,
                                                     uint8_t Block) FIELDBUS_NOEXCEPT;
/** The node's last emergency message (8 bytes); RES_NO_DATA when it has sent none. IsNew is
 *  always 0 while an EMCY callback is installed for the interface. EmcyData receives the 8
 *  bytes. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_ReadLastEMCY(uint8_t InterfaceNo, uint8_t NodeId,
                                                        uint8_t* IsNew, uint8_t* EmcyData,
                                                        uint8_t Block) FIELDBUS_NOEXCEPT;

/* --- Callbacks and events ---------------------------------------------------------------
 * A callback fires on the interface's reader thread while its kind's event ring is not empty;
 * it should drain the ring with the matching getter until RES_NO_DATA. The rings are shared by
 * all interfaces: a getter returns the oldest event of any interface, with its InterfaceNo.
 * An installed callback is never replaced (Install returns RES_OK and keeps the first): remove
 * it first. The read-SDO, write-SDO, Rx-PDO and remote-PDO kinds answer RES_MASTER_NODE_ZERO
 * when the master was initialised with node id 0. */

/** Installs Callback for the interface's EMCY events (drain them with Marlow_GetEMCYData).
 *  Called on the thread named under Threads. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Marlow_InstallEMCYISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
/** Removes the interface's EMCY callback. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_RemoveEMCYISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
/** Installs Callback for the interface's NMT error events (drain them with Marlow_GetNMTError). */
FIELDBUS_API uint16_t FIELDBUS_CALL
Marlow_InstallNMTErrISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
/** Removes the interface's NMT error callback. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_RemoveNMTErrISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
/** The oldest EMCY event: its interface, node and 8 bytes. RES_NO_DATA when none; also when
 *  its interface has been shut down meanwhile: the event is consumed and NodeId/EmcyData are
 *  written, InterfaceNo is not. The other event getters behave alike. EmcyData receives the 8
 *  bytes. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetEMCYData(uint8_t* InterfaceNo, uint8_t* NodeId,
                                                       uint8_t* EmcyData) FIELDBUS_NOEXCEPT;
/** The oldest NMT error event: its interface into *InterfaceNo, the node into *NodeId and the
 *  error code into *ErrCode (CANOPEN_NMT_ERROR_GUARDING_TIMEOUT,
 *  CANOPEN_NMT_ERROR_HEARTBEAT_TIMEOUT). RES_NO_DATA when none waits. The ring is shared by all
 *  interfaces. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetNMTError(uint8_t* InterfaceNo, uint8_t* NodeId,
                                                       uint8_t* ErrCode) FIELDBUS_NOEXCEPT;
/** Installs Callback for SDO read requests of other nodes to the master's dictionary (drain them
 *  with Marlow_GetMasterReadSDOEvent, answer with Marlow_ResponseMasterSDO).
 *  RES_MASTER_NODE_ZERO when the master has no node id. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Marlow_InstallReadSDOISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
/** Removes the interface's read-SDO callback. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_RemoveReadSDOISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
/** Installs Callback for SDO writes of other nodes to the master's dictionary (drain them with
 *  Marlow_GetMasterWriteSDOEvent, acknowledge with Marlow_ResponseMasterSDO).
 *  RES_MASTER_NODE_ZERO when the master has no node id. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Marlow_InstallWriteSDOISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
/** Removes the interface's write-SDO callback. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_RemoveWriteSDOISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
/** Installs Callback for PDOs the master receives (drain them with Marlow_GetMasterRxPDOEvent).
 *  RES_MASTER_NODE_ZERO when the master has no node id. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Marlow_InstallRxPDOISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
/** Removes the interface's Rx-PDO callback. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_RemoveRxPDOISR(uint8_t InterfaceNo) FIELDBUS_NOEXCEPT;
/** Installs Callback for remote requests of the master's PDOs (drain them with
 *  Marlow_GetMasterRemotePDOEvent, answer with Marlow_ResponseMasterPDO). RES_MASTER_NODE_ZERO
 *  when the master has no node id. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Marlow_InstallRemotePDOISR(uint8_t InterfaceNo, FieldbusCallback Callback) FIELDBUS_NOEXCEPT;
/** Removes the interface's remote-PDO callback. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_RemoveRemotePDOISR(uint8_t InterfaceNo)
    FIELDBUS_NOEXCEPT;
/** A request of another node to read object Index/SubIndex of the master: answer it with
 *  Marlow_ResponseMasterSDO (IsWriteAck 0). */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetMasterReadSDOEvent(
    uint8_t* InterfaceNo, uint16_t* Index, uint8_t* SubIndex) FIELDBUS_NOEXCEPT;
/** A write of another node to the master's object: DataLen (0 to 4) data bytes; acknowledge
 *  with Marlow_ResponseMasterSDO (IsWriteAck 1). */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetMasterWriteSDOEvent(uint8_t* InterfaceNo,
                                                                  uint16_t* Index,
                                                                  uint8_t* SubIndex,
                                                                  uint8_t* DataLen,
                                                                  uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Answers a master SDO event: a write acknowledgement (IsWriteAck not 0) or the object's value
 *  of 1 to 4 bytes (else RES_INVALID_LENGTH, nothing sent). Always sends and waits. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_ResponseMasterSDO(uint8_t InterfaceNo,
                                                             uint8_t IsWriteAck, uint16_t Index,
                                                             uint8_t SubIndex, uint8_t DataLen,
                                                             const uint8_t* Data) FIELDBUS_NOEXCEPT;
/** The oldest remote request of a master PDO: its interface into *InterfaceNo and the COB-ID
 *  into *CobId; answer it with Marlow_ResponseMasterPDO. RES_NO_DATA when none waits. */
FIELDBUS_API uint16_t FIELDBUS_CALL
Marlow_GetMasterRemotePDOEvent(uint8_t* InterfaceNo, uint16_t* CobId) FIELDBUS_NOEXCEPT;
/** The oldest PDO the master received: its interface into *InterfaceNo, the COB-ID into *CobId,
 *  its DataLen data bytes (at most 8) into Data. RES_NO_DATA when none waits. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_GetMasterRxPDOEvent(uint8_t* InterfaceNo,
                                                               uint16_t* CobId, uint8_t* DataLen,
                                                               uint8_t* Data) FIELDBUS_NOEXCEPT;
/** Answers a remote PDO request with at most 8 data bytes. Always sends and waits. */
FIELDBUS_API uint16_t FIELDBUS_CALL Marlow_ResponseMasterPDO(uint8_t InterfaceNo, uint16_t CobId,
                                                             uint8_t DataLen,
                                                             const uint8_t* Data) FIELDBUS_NOEXCEPT;

FIELDBUS_END_DECL

#endif
