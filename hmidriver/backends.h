// The back-ends, one per family of board kinds, each over its library table.
#pragma once

#include <memory>

#include "hmidriver/board_backend.h"
#include "hmidriver/libraries.h"

namespace fieldbus::calder {

// The CANopen state the two CANopen kinds share: the AddNode word set at each open.
struct SharedCanopenState {
    uint16_t addNodeWord = 0;
};

enum class SerialConverterKind { Lorca, BrevikD, Tamsin };
enum class PciCanKind { Vantor2, Vantor4, Kestrel };

std::unique_ptr<BoardBackend> MakePowerMeterBackend(const PowerMeterLibrary& library);
std::unique_ptr<BoardBackend> MakeDevicenetBackend(const DevicenetLibrary& library);
// The CANopen back-ends keep their node and PDO flags and PDO counter until Restart.
std::unique_ptr<BoardBackend> MakeCanopenBackend(const CanopenLibrary& library,
                                                 SharedCanopenState& shared);
std::unique_ptr<BoardBackend> MakeSerialCanBackend(const SerialPortLibrary& library,
                                                   SerialConverterKind kind);
std::unique_ptr<BoardBackend> MakeBrisaCanBackend(const BrisaCanLibrary& library,
                                                  uint8_t portCount);
std::unique_ptr<BoardBackend> MakePciCanBackend(const PciCanLibrary& library, PciCanKind kind);

}  // namespace fieldbus::calder
