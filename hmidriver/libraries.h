// The board libraries the back-ends call, as tables of functions. The deliverable fills them with
// the libraries it is linked against (calder_exports.cpp); tests fill them with fakes. A kind
// whose library is absent from the build has a table of null functions and fails its opens.
#pragma once

#include <cstdint>

#include "fieldbus_api.h"

namespace fieldbus::calder {

// Tessel and Orrin: the same operations, called the same way, by board number.
struct DevicenetLibrary {
    uint16_t(FIELDBUS_CALL* ActiveModule)(uint8_t board) = nullptr;
    uint16_t(FIELDBUS_CALL* CloseModule)(uint8_t board) = nullptr;
    uint16_t(FIELDBUS_CALL* GetMasterStatus)(uint8_t board) = nullptr;
    uint16_t(FIELDBUS_CALL* StartAllDevice)(uint8_t board) = nullptr;
    uint16_t(FIELDBUS_CALL* ReadInputData)(uint8_t board, uint8_t macId, uint8_t conType,
                                           uint16_t* length, uint8_t* data) = nullptr;
    uint16_t(FIELDBUS_CALL* WriteOutputData)(uint8_t board, uint8_t macId, uint8_t conType,
                                             uint16_t length, const uint8_t* data) = nullptr;
    uint16_t(FIELDBUS_CALL* ReadbackOutputData)(uint8_t board, uint8_t macId, uint8_t conType,
                                                uint16_t* length, uint8_t* data) = nullptr;
    // The pauses of the open (status re-reads, the devices' start).
    void (*SleepMs)(uint32_t ms) = nullptr;
};

// Marlow and PellamU: the CANopen operations the driver uses.
struct CanopenLibrary {
    uint16_t(FIELDBUS_CALL* InitMaster)(uint8_t board, uint8_t masterNode, uint8_t baudCode,
                                        uint8_t block) = nullptr;
    uint16_t(FIELDBUS_CALL* ShutdownMaster)(uint8_t board) = nullptr;
    uint16_t(FIELDBUS_CALL* AddNode)(uint8_t board, uint8_t node, uint8_t mode, uint16_t value1,
                                     uint16_t value2, uint8_t block) = nullptr;
    uint16_t(FIELDBUS_CALL* NMTChangeState)(uint8_t board, uint8_t node, uint8_t state,
                                            uint8_t block) = nullptr;
    uint16_t(FIELDBUS_CALL* SDOReadData)(uint8_t board, uint8_t node, uint16_t index,
                                         uint8_t subIndex, uint32_t* length, uint8_t* data,
                                         uint8_t block) = nullptr;
    uint16_t(FIELDBUS_CALL* SDOWriteData)(uint8_t board, uint8_t node, uint16_t index,
                                          uint8_t subIndex, uint32_t length, const uint8_t* data,
                                          uint16_t* respLength, uint8_t* respData,
                                          uint8_t block) = nullptr;
    uint16_t(FIELDBUS_CALL* PDOWrite)(uint8_t board, uint16_t cobId, uint8_t writeParam,
                                      uint8_t length, const uint8_t* data, uint8_t block) = nullptr;
    uint16_t(FIELDBUS_CALL* PDORemote)(uint8_t board, uint16_t cobId, uint8_t* length,
                                       uint8_t* data, uint8_t block) = nullptr;
    uint16_t(FIELDBUS_CALL* InstallPDO_List)(uint8_t board, uint8_t node, uint16_t cobId,
                                             uint8_t rxTx, uint16_t pdoNo, uint8_t txType,
                                             uint16_t eventTimer, uint8_t entryCount,
                                             const uint32_t* entries, uint8_t block) = nullptr;
};

// The serial-port library, with its line receive.
struct SerialPortLibrary {
    uint16_t(FIELDBUS_CALL* Open)(uint8_t port, uint32_t baud, uint8_t dataBits, uint8_t parity,
                                  uint8_t stopBits) = nullptr;
    uint16_t(FIELDBUS_CALL* Close)(uint8_t port) = nullptr;
    uint16_t(FIELDBUS_CALL* Send)(uint8_t port, const uint8_t* data, uint32_t count) = nullptr;
    uint16_t(FIELDBUS_CALL* ReceiveLine)(uint8_t port, char* buffer, uint32_t timeoutMs,
                                         uint32_t capacity, uint32_t* received) = nullptr;
    uint32_t(FIELDBUS_CALL* BytesWaiting)(uint8_t port) = nullptr;
    // Sleeps between the attempts of the line-speed search.
    void (*SleepMs)(uint32_t ms) = nullptr;
};

struct PowerMeterLibrary {
    uint16_t(FIELDBUS_CALL* ActiveBoard)(uint8_t board) = nullptr;
    uint16_t(FIELDBUS_CALL* StartAutoResp)(uint8_t board) = nullptr;
    uint16_t(FIELDBUS_CALL* CloseBoard)(uint8_t board) = nullptr;
    uint16_t(FIELDBUS_CALL* GetCANStatus)(uint8_t board, uint8_t* status) = nullptr;
    uint16_t(FIELDBUS_CALL* GetPowerMeterStatus)(uint8_t board, uint8_t meterId,
                                                 uint8_t* status) = nullptr;
    uint16_t(FIELDBUS_CALL* ReadData)(uint8_t board, uint8_t meterId, uint16_t valueIndex,
                                      float* value) = nullptr;
};

// A PCI CAN board library. Vantor's open runs open board, then per port reset, clear,
// configure (when the record is not all zero) and start, then enable; Kestrel's runs open
// board, then for port 1 reset and configure.
struct PciCanLibrary {
    uint16_t(FIELDBUS_CALL* OpenBoard)(uint8_t board) = nullptr;
    uint16_t(FIELDBUS_CALL* CloseBoard)(uint8_t board) = nullptr;
    uint16_t(FIELDBUS_CALL* ResetPort)(uint8_t board, uint8_t port) = nullptr;
    uint16_t(FIELDBUS_CALL* ClearPort)(uint8_t board, uint8_t port) = nullptr;  // Vantor only
    uint16_t(FIELDBUS_CALL* ConfigurePort)(uint8_t board, uint8_t port,
                                           const uint8_t* record) = nullptr;
    uint16_t(FIELDBUS_CALL* StartPort)(uint8_t board, uint8_t port) = nullptr;  // Vantor only
    uint16_t(FIELDBUS_CALL* EnableBoard)(uint8_t board) = nullptr;              // Vantor only
    uint32_t(FIELDBUS_CALL* WaitingFrames)(uint8_t board, uint8_t port) = nullptr;
    uint16_t(FIELDBUS_CALL* ReceiveFrame)(uint8_t board, uint8_t port, uint8_t* idFormat,
                                          uint32_t* id, uint8_t* remote, uint8_t* length,
                                          uint8_t* data8, uint32_t* word1,
                                          uint32_t* word2) = nullptr;
    uint16_t(FIELDBUS_CALL* SendFrame)(uint8_t board, uint8_t port, uint8_t idFormat, uint32_t id,
                                       uint8_t remote, uint8_t length,
                                       const uint8_t* data8) = nullptr;
};

// The CBrisa_CAN objects, one per board number, reached by board number.
struct BrisaCanConfigValues {
    uint8_t board = 0;
    uint8_t portCount = 0;
    uint32_t bitRate1 = 0;
    uint32_t bitRate2 = 0;
};
struct BrisaMessageValues {
    uint8_t idFormat = 0;
    uint8_t remote = 0;
    uint8_t length = 0;
    uint32_t id = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint8_t data[8] = {};
};
struct BrisaCanLibrary {
    uint16_t (*InitDLL)(uint8_t board) = nullptr;
    uint16_t (*Open)(uint8_t board, const BrisaCanConfigValues& config) = nullptr;
    uint16_t (*Close)(uint8_t board) = nullptr;
    uint16_t (*Send)(uint8_t board, uint8_t port, const BrisaMessageValues& message) = nullptr;
    uint16_t (*Receive)(uint8_t board, uint8_t port, BrisaMessageValues& message) = nullptr;
    uint16_t (*WaitingCount)(uint8_t board, uint8_t port, uint32_t* count) = nullptr;
};

struct Libraries {
    DevicenetLibrary tessel;
    DevicenetLibrary orrin;
    CanopenLibrary marlow;
    CanopenLibrary pellam;
    SerialPortLibrary serial;
    PowerMeterLibrary powerMeter;
    PciCanLibrary vantor;
    PciCanLibrary kestrel;
    BrisaCanLibrary brisa;
};

}  // namespace fieldbus::calder
