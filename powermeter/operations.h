// The operations SableW_PM exports, listed once: X(Name, (parameters), (arguments)). The library
// class declares a member for each, the exports expand the list into SablePM_ functions.
#pragma once

#include <cstdint>

#define SABLEPM_OPERATIONS(X)                                                                 \
    X(TotalModule, (uint8_t * Count, uint8_t * Slots), (Count, Slots))                        \
    X(ActiveModule, (uint8_t Slot), (Slot))                                                   \
    X(CloseModule, (uint8_t Slot), (Slot))                                                    \
    X(ResetFirmware, (uint8_t Slot), (Slot))                                                  \
    X(GetDLLVersion, (void), ())                                                              \
    X(GetFirmwareVersion, (uint8_t Slot), (Slot))                                             \
    X(SetPMIDs, (uint8_t Slot, uint8_t Count, const uint8_t* IDs), (Slot, Count, IDs))        \
    X(GetPMIDs, (uint8_t Slot, uint8_t * Count, uint8_t * IDs), (Slot, Count, IDs))           \
    X(SetBaudRate, (uint8_t Slot, uint8_t BaudRate), (Slot, BaudRate))                        \
    X(GetBaudRate, (uint8_t Slot, uint8_t * BaudRate), (Slot, BaudRate))                      \
    X(SetAutoRespTime, (uint8_t Slot, uint32_t Time), (Slot, Time))                           \
    X(GetAutoRespTime, (uint8_t Slot, uint8_t * Time), (Slot, Time))                          \
    X(GetCANStatus, (uint8_t Slot, uint8_t * Status), (Slot, Status))                         \
    X(StartAutoResp, (uint8_t Slot), (Slot))                                                  \
    X(StopAutoResp, (uint8_t Slot), (Slot))                                                   \
    X(GetPowerMeterStatus, (uint8_t Slot, uint8_t MeterID, uint8_t * Status),                 \
      (Slot, MeterID, Status))                                                                \
    X(ReadData, (uint8_t Slot, uint8_t MeterID, uint16_t Index, uint32_t * Value),            \
      (Slot, MeterID, Index, Value))                                                          \
    X(ReadAllData_BYTE, (uint8_t Slot, uint8_t MeterID, uint16_t * Length, uint8_t * Buffer), \
      (Slot, MeterID, Length, Buffer))                                                        \
    X(ReadAllData_FLOAT, (uint8_t Slot, uint8_t MeterID, uint16_t * Count, float* Buffer),    \
      (Slot, MeterID, Count, Buffer))
