// The operations that every CANopen build exports, listed once. Each entry is
//   X(Name, (parameters), (arguments))
// with the parameters in the order of the operation tables. operations.h declares them in the
// core (with the state object in front); each build expands the list into its prefixed
// extern "C" exports.
#pragma once

#include <cstdint>

#include "fieldbus_api.h"

#define FIELDBUS_UNPACK(...) __VA_ARGS__

#define CANOPEN_SHARED_OPERATIONS(X)                                                               \
    X(SetMasterMode, (uint8_t InterfaceNo, uint8_t Mode, uint8_t Block),                           \
      (InterfaceNo, Mode, Block))                                                                  \
    X(GetMasterMode, (uint8_t InterfaceNo, uint8_t * Mode, uint8_t Block),                         \
      (InterfaceNo, Mode, Block))                                                                  \
    X(GetFirmwareVersion, (uint8_t InterfaceNo, uint16_t * Version, uint8_t Block),                \
      (InterfaceNo, Version, Block))                                                               \
    X(AddNode,                                                                                     \
      (uint8_t InterfaceNo, uint8_t NodeId, uint8_t AddMode, uint16_t AddValue1,                   \
       uint16_t AddValue2, uint8_t Block),                                                         \
      (InterfaceNo, NodeId, AddMode, AddValue1, AddValue2, Block))                                 \
    X(RemoveNode, (uint8_t InterfaceNo, uint8_t NodeId, uint8_t Block),                            \
      (InterfaceNo, NodeId, Block))                                                                \
    X(ScanNode,                                                                                    \
      (uint8_t InterfaceNo, uint8_t ScanArg1, uint8_t ScanArg2, uint8_t * NodeList,                \
       uint8_t Block),                                                                             \
      (InterfaceNo, ScanArg1, ScanArg2, NodeList, Block))                                          \
    X(GetNodeList, (uint8_t InterfaceNo, uint8_t * NodeList, uint8_t Block),                       \
      (InterfaceNo, NodeList, Block))                                                              \
    X(NMTChangeState, (uint8_t InterfaceNo, uint8_t NodeId, uint8_t State, uint8_t Block),         \
      (InterfaceNo, NodeId, State, Block))                                                         \
    X(NMTGetState, (uint8_t InterfaceNo, uint8_t NodeId, uint8_t * State, uint8_t Block),          \
      (InterfaceNo, NodeId, State, Block))                                                         \
    X(NMTGuarding,                                                                                 \
      (uint8_t InterfaceNo, uint8_t NodeId, uint16_t GuardTime, uint8_t LifeTimeFactor,            \
       uint8_t Block),                                                                             \
      (InterfaceNo, NodeId, GuardTime, LifeTimeFactor, Block))                                     \
    X(NMTHeartbeat,                                                                                \
      (uint8_t InterfaceNo, uint8_t NodeId, uint16_t HeartbeatValue1, uint16_t HeartbeatValue2,    \
       uint8_t Block),                                                                             \
      (InterfaceNo, NodeId, HeartbeatValue1, HeartbeatValue2, Block))                              \
    X(SDOReadData,                                                                                 \
      (uint8_t InterfaceNo, uint8_t NodeId, uint16_t Index, uint8_t SubIndex, uint32_t * DataLen,  \
       uint8_t * Data, uint8_t Block),                                                             \
      (InterfaceNo, NodeId, Index, SubIndex, DataLen, Data, Block))                                \
    X(SDOReadFile,                                                                                 \
      (uint8_t InterfaceNo, uint8_t NodeId, uint16_t Index, uint8_t SubIndex, uint32_t Offset,     \
       uint32_t Length, uint32_t * ReadLen, uint8_t * Data),                                       \
      (InterfaceNo, NodeId, Index, SubIndex, Offset, Length, ReadLen, Data))                       \
    X(SDOWriteData,                                                                                \
      (uint8_t InterfaceNo, uint8_t NodeId, uint16_t Index, uint8_t SubIndex, uint32_t DataLen,    \
       const uint8_t* Data, uint16_t* RespLen, uint8_t* RespData, uint8_t Block),                  \
      (InterfaceNo, NodeId, Index, SubIndex, DataLen, Data, RespLen, RespData, Block))             \
    X(SDOAbortTransmit,                                                                            \
      (uint8_t InterfaceNo, uint8_t NodeId, uint16_t Index, uint8_t SubIndex, uint32_t AbortCode,  \
       uint8_t Block),                                                                             \
      (InterfaceNo, NodeId, Index, SubIndex, AbortCode, Block))                                    \
    X(PDOWrite,                                                                                    \
      (uint8_t InterfaceNo, uint16_t CobId, uint8_t WriteParam, uint8_t DataLen,                   \
       const uint8_t* Data, uint8_t Block),                                                        \
      (InterfaceNo, CobId, WriteParam, DataLen, Data, Block))                                      \
    X(PDORemote,                                                                                   \
      (uint8_t InterfaceNo, uint16_t CobId, uint8_t * DataLen, uint8_t * Data, uint8_t Block),     \
      (InterfaceNo, CobId, DataLen, Data, Block))                                                  \
    X(SetPDORemotePolling,                                                                         \
      (uint8_t InterfaceNo, uint8_t Count, const uint16_t* CobIdList, uint16_t PollParam,          \
       uint8_t Block),                                                                             \
      (InterfaceNo, Count, CobIdList, PollParam, Block))                                           \
    X(GetPDOLastData,                                                                              \
      (uint8_t InterfaceNo, uint16_t CobId, uint8_t * IsNew, uint8_t * DataLen, uint8_t * Data,    \
       uint8_t Block),                                                                             \
      (InterfaceNo, CobId, IsNew, DataLen, Data, Block))                                           \
    X(GetMultiPDOData,                                                                             \
      (uint8_t InterfaceNo, uint8_t Count, const uint16_t* CobIdList, uint8_t* IsNewList,          \
       uint8_t* DataLenList, uint8_t* DataAll, uint8_t Block),                                     \
      (InterfaceNo, Count, CobIdList, IsNewList, DataLenList, DataAll, Block))                     \
    X(GetRxPDOID,                                                                                  \
      (uint8_t InterfaceNo, uint8_t NodeId, uint8_t * Count, uint16_t * CobIdList, uint8_t Block), \
      (InterfaceNo, NodeId, Count, CobIdList, Block))                                              \
    X(GetTxPDOID,                                                                                  \
      (uint8_t InterfaceNo, uint8_t NodeId, uint8_t * Count, uint16_t * CobIdList, uint8_t Block), \
      (InterfaceNo, NodeId, Count, CobIdList, Block))                                              \
    X(InstallPDO,                                                                                  \
      (uint8_t InterfaceNo, uint8_t NodeId, uint16_t CobId, uint8_t RxTx, uint16_t PdoNo,          \
       uint8_t Block),                                                                             \
      (InterfaceNo, NodeId, CobId, RxTx, PdoNo, Block))                                            \
    X(DynamicPDO,                                                                                  \
      (uint8_t InterfaceNo, uint8_t NodeId, uint16_t CobId, uint8_t DynByte1, uint8_t DynByte2,    \
       uint32_t Entry, uint8_t Block),                                                             \
      (InterfaceNo, NodeId, CobId, DynByte1, DynByte2, Entry, Block))                              \
    X(RemovePDO,                                                                                   \
      (uint8_t InterfaceNo, uint8_t NodeId, uint16_t PdoWord, uint8_t PdoByte, uint8_t Block),     \
      (InterfaceNo, NodeId, PdoWord, PdoByte, Block))                                              \
    X(ChangePDOID, (uint8_t InterfaceNo, uint16_t CobId, uint16_t NewCobId, uint8_t Block),        \
      (InterfaceNo, CobId, NewCobId, Block))                                                       \
    X(GetPDOMapInfo,                                                                               \
      (uint8_t InterfaceNo, uint16_t CobId, uint16_t * MapWord1, uint8_t * MapByte1,               \
       uint8_t * MapByte2, uint16_t * MapWord2, uint8_t * EntryCount, uint32_t * EntryList,        \
       uint8_t Block),                                                                             \
      (InterfaceNo, CobId, MapWord1, MapByte1, MapByte2, MapWord2, EntryCount, EntryList, Block))  \
    X(InstallPDO_List,                                                                             \
      (uint8_t InterfaceNo, uint8_t NodeId, uint16_t CobId, uint8_t RxTx, uint16_t PdoNo,          \
       uint8_t TxType, uint16_t EventTimer, uint8_t EntryCount, const uint32_t* EntryList,         \
       uint8_t Block),                                                                             \
      (InterfaceNo, NodeId, CobId, RxTx, PdoNo, TxType, EventTimer, EntryCount, EntryList, Block)) \
    X(RemovePDO_List,                                                                              \
      (uint8_t InterfaceNo, uint8_t NodeId, uint16_t PdoWord, uint8_t PdoByte, uint8_t Block),     \
      (InterfaceNo, NodeId, PdoWord, PdoByte, Block))                                              \
    X(PDOUseEntry, (uint8_t InterfaceNo, uint16_t CobId, uint8_t EntryCount, uint8_t Block),       \
      (InterfaceNo, CobId, EntryCount, Block))                                                     \
    X(PDOTxType, (uint8_t InterfaceNo, uint16_t CobId, uint8_t TxType, uint8_t Block),             \
      (InterfaceNo, CobId, TxType, Block))                                                         \
    X(PDOEventTimer, (uint8_t InterfaceNo, uint16_t CobId, uint16_t EventTimer, uint8_t Block),    \
      (InterfaceNo, CobId, EventTimer, Block))                                                     \
    X(ChangeSYNCID, (uint8_t InterfaceNo, uint8_t NodeId, uint16_t CobId, uint8_t Block),          \
      (InterfaceNo, NodeId, CobId, Block))                                                         \
    X(SetSYNC_List, (uint8_t InterfaceNo, uint8_t NodeId, uint16_t CobId, uint8_t Block),          \
      (InterfaceNo, NodeId, CobId, Block))                                                         \
    X(GetSYNCID, (uint8_t InterfaceNo, uint8_t NodeId, uint16_t * CobId, uint8_t Block),           \
      (InterfaceNo, NodeId, CobId, Block))                                                         \
    X(SendSYNCMsg,                                                                                 \
      (uint8_t InterfaceNo, uint16_t CobId, uint16_t Period, uint32_t SyncCount, uint8_t Block),   \
      (InterfaceNo, CobId, Period, SyncCount, Block))                                              \
    X(GetCyclicSYNCInfo,                                                                           \
      (uint8_t InterfaceNo, uint16_t * CobIdList, uint16_t * PeriodList, uint32_t * SyncCountList, \
       uint8_t Block),                                                                             \
      (InterfaceNo, CobIdList, PeriodList, SyncCountList, Block))                                  \
    X(ChangeEMCYID, (uint8_t InterfaceNo, uint8_t NodeId, uint16_t CobId, uint8_t Block),          \
      (InterfaceNo, NodeId, CobId, Block))                                                         \
    X(SetEMCY_List, (uint8_t InterfaceNo, uint8_t NodeId, uint16_t CobId, uint8_t Block),          \
      (InterfaceNo, NodeId, CobId, Block))                                                         \
    X(GetEMCYID, (uint8_t InterfaceNo, uint8_t NodeId, uint16_t * CobId, uint8_t Block),           \
      (InterfaceNo, NodeId, CobId, Block))                                                         \
    X(ReadLastEMCY,                                                                                \
      (uint8_t InterfaceNo, uint8_t NodeId, uint8_t * IsNew, uint8_t * EmcyData, uint8_t Block),   \
      (InterfaceNo, NodeId, IsNew, EmcyData, Block))                                               \
    X(InstallEMCYISR, (uint8_t InterfaceNo, FieldbusCallback Callback), (InterfaceNo, Callback))   \
    X(RemoveEMCYISR, (uint8_t InterfaceNo), (InterfaceNo))                                         \
    X(InstallNMTErrISR, (uint8_t InterfaceNo, FieldbusCallback Callback), (InterfaceNo, Callback)) \
    X(RemoveNMTErrISR, (uint8_t InterfaceNo), (InterfaceNo))                                       \
    X(GetEMCYData, (uint8_t * InterfaceNo, uint8_t * NodeId, uint8_t * EmcyData),                  \
      (InterfaceNo, NodeId, EmcyData))                                                             \
    X(GetNMTError, (uint8_t * InterfaceNo, uint8_t * NodeId, uint8_t * ErrCode),                   \
      (InterfaceNo, NodeId, ErrCode))                                                              \
    X(InstallReadSDOISR, (uint8_t InterfaceNo, FieldbusCallback Callback),                         \
      (InterfaceNo, Callback))                                                                     \
    X(RemoveReadSDOISR, (uint8_t InterfaceNo), (InterfaceNo))                                      \
    X(InstallWriteSDOISR, (uint8_t InterfaceNo, FieldbusCallback Callback),                        \
      (InterfaceNo, Callback))                                                                     \
    X(RemoveWriteSDOISR, (uint8_t InterfaceNo), (InterfaceNo))                                     \
    X(InstallRxPDOISR, (uint8_t InterfaceNo, FieldbusCallback Callback), (InterfaceNo, Callback))  \
    X(RemoveRxPDOISR, (uint8_t InterfaceNo), (InterfaceNo))                                        \
    X(InstallRemotePDOISR, (uint8_t InterfaceNo, FieldbusCallback Callback),                       \
      (InterfaceNo, Callback))                                                                     \
    X(RemoveRemotePDOISR, (uint8_t InterfaceNo), (InterfaceNo))                                    \
    X(GetMasterReadSDOEvent, (uint8_t * InterfaceNo, uint16_t * Index, uint8_t * SubIndex),        \
      (InterfaceNo, Index, SubIndex))                                                              \
    X(GetMasterWriteSDOEvent,                                                                      \
      (uint8_t * InterfaceNo, uint16_t * Index, uint8_t * SubIndex, uint8_t * DataLen,             \
       uint8_t * Data),                                                                            \
      (InterfaceNo, Index, SubIndex, DataLen, Data))                                               \
    X(ResponseMasterSDO,                                                                           \
      (uint8_t InterfaceNo, uint8_t IsWriteAck, uint16_t Index, uint8_t SubIndex, uint8_t DataLen, \
       const uint8_t* Data),                                                                       \
      (InterfaceNo, IsWriteAck, Index, SubIndex, DataLen, Data))                                   \
    X(GetMasterRemotePDOEvent, (uint8_t * InterfaceNo, uint16_t * CobId), (InterfaceNo, CobId))    \
    X(GetMasterRxPDOEvent,                                                                         \
      (uint8_t * InterfaceNo, uint16_t * CobId, uint8_t * DataLen, uint8_t * Data),                \
      (InterfaceNo, CobId, DataLen, Data))                                                         \
    X(ResponseMasterPDO,                                                                           \
      (uint8_t InterfaceNo, uint16_t CobId, uint8_t DataLen, const uint8_t* Data),                 \
      (InterfaceNo, CobId, DataLen, Data))
