// Calder's flat C interface: the one driver instance, created at load over the libraries the
// driver is linked against, with the 256 CBrisa_CAN objects, and the nine UDrv functions.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>

#include "Calder.h"
#include "Marlow.h"
#include "Tessel.h"
#include "hmidriver/driver.h"
#include "hmidriver/pci_bindings.h"
#include "platform/brisa_can.h"
#include "platform/c_boundary.h"
#include "platform/kestrelu_pm.h"
#include "platform/orrin.h"
#include "platform/os/os.h"
#include "platform/uart.h"
#include "platform/vantor.h"

namespace fieldbus::calder {
namespace {

static_assert(sizeof(CalderValueRecord) == kRecordSize);
static_assert(offsetof(CalderValueRecord, value) == kRecordValueOffset);
static_assert(sizeof(BrisaCanMessage) == BRISA_MESSAGE_SIZE);
static_assert(CALDER_MAX_ITEMS == kMaxGroupItems && CALDER_MAX_TEXT_ITEMS == kMaxTextItems);
static_assert(sizeof(kVersionText) == CALDER_VERSION_SIZE);

void Sleep(uint32_t ms) {
    os::SleepMs(ms);
}

std::array<CBrisa_CAN, 256>& BrisaObjects();

uint16_t BrisaInit(uint8_t board) {
    return BrisaObjects()[board].InitDLL();
}
uint16_t BrisaOpen(uint8_t board, const BrisaCanConfigValues& values) {
    BrisaCanConfig config{};
    config.board = values.board;
    config.portCount = values.portCount;
    config.bitRate1 = values.bitRate1;
    config.bitRate2 = values.bitRate2;
    return BrisaObjects()[board].Open(&config);
}
uint16_t BrisaClose(uint8_t board) {
    return BrisaObjects()[board].Close(board);
}
uint16_t BrisaSend(uint8_t board, uint8_t port, const BrisaMessageValues& values) {
    BrisaCanMessage message{};
    message.idFormat = values.idFormat;
    message.remote = values.remote;
    message.length = values.length;
    message.id = values.id;
    std::memcpy(message.data, values.data, sizeof message.data);
    return BrisaObjects()[board].Send(port, &message);
}
uint16_t BrisaReceive(uint8_t board, uint8_t port, BrisaMessageValues& values) {
    BrisaCanMessage message{};
    const uint16_t r = BrisaObjects()[board].Receive(port, &message);
    values.idFormat = message.idFormat;
    values.remote = message.remote;
    values.length = message.length;
    values.id = message.id;
    values.word1 = message.word1;
    values.word2 = message.word2;
    std::memcpy(values.data, message.data, sizeof values.data);
    return r;
}
uint16_t BrisaWaiting(uint8_t board, uint8_t port, uint32_t* count) {
    return BrisaObjects()[board].GetWaitingCount(port, count);
}

Libraries LinkedLibraries() {
    Libraries l;
    l.tessel = {Tessel_ActiveModule,       Tessel_CloseModule,
                Tessel_GetMasterStatus,    Tessel_StartAllDevice,
                Tessel_ReadInputData,      Tessel_WriteOutputData,
                Tessel_ReadbackOutputData, Sleep};
    l.orrin = {
        Orrin_ActiveModule,  Orrin_CloseModule,     Orrin_GetMasterStatus,    Orrin_StartAllDevice,
        Orrin_ReadInputData, Orrin_WriteOutputData, Orrin_ReadbackOutputData, Sleep};
    l.marlow = {Marlow_InitMaster,     Marlow_ShutdownMaster, Marlow_AddNode,
                Marlow_NMTChangeState, Marlow_SDOReadData,    Marlow_SDOWriteData,
                Marlow_PDOWrite,       Marlow_PDORemote,      Marlow_InstallPDO_List};
    l.serial = {Open_Com, Close_Com, Send_Binary, Receive_Line, DataSizeInCom, Sleep};
    l.powerMeter = {KestrelPM_ActiveBoard,  KestrelPM_StartAutoResp,       KestrelPM_CloseBoard,
                    KestrelPM_GetCANStatus, KestrelPM_GetPowerMeterStatus, KestrelPM_ReadData};
    l.vantor = {Vantor_OpenBoard,     Vantor_CloseBoard, Vantor_ResetPort,   Vantor_ClearPort,
                Vantor_ConfigurePort, Vantor_StartPort,  Vantor_EnableBoard, Vantor_WaitingFrames,
                Vantor_ReceiveFrame,  Vantor_SendFrame};
    l.brisa = {BrisaInit, BrisaOpen, BrisaClose, BrisaSend, BrisaReceive, BrisaWaiting};
    BindPciLibraries(l);
    return l;
}

// The library's one state: the interface objects first, so they outlive the driver's closes.
struct CalderLibrary {
    std::array<CBrisa_CAN, 256> brisa;
    Driver driver{LinkedLibraries()};
};

CalderLibrary& Library() {
    return TheLibrary<CalderLibrary>();
}

std::array<CBrisa_CAN, 256>& BrisaObjects() {
    return Library().brisa;
}

// 1 and error 0 on success, else 0 and the code.
int32_t Report(int32_t result, int32_t* error) {
    if (error != nullptr) *error = result;
    return result == kOk ? 1 : 0;
}

}  // namespace
}  // namespace fieldbus::calder

FIELDBUS_CREATE_AT_LOAD(fieldbus::calder::CalderLibrary)

using fieldbus::calder::BoundedText;
using fieldbus::calder::kErrArgument;
using fieldbus::calder::kMaxAddressText;
using fieldbus::calder::kMaxHeaderText;
using fieldbus::calder::kRecordSize;
using fieldbus::calder::Library;
using fieldbus::calder::Report;

// Nothing escapes to the runtime: an exception (none is expected) fails the call.
#define CALDER_GUARDED(expression) FIELDBUS_GUARDED(0, expression)

extern "C" FIELDBUS_API int32_t FIELDBUS_CALL UDrvOpen(int32_t, int32_t, char* version,
                                                       int32_t* error) noexcept {
    CALDER_GUARDED((Library().driver.Open(version), Report(0, error)))
}

extern "C" FIELDBUS_API int32_t FIELDBUS_CALL UDrvClose(void) noexcept {
    CALDER_GUARDED((Library().driver.Close(), 1))
}

extern "C" FIELDBUS_API int32_t FIELDBUS_CALL UDrvGetType(char* header) noexcept {
    CALDER_GUARDED(
        static_cast<int32_t>(Library().driver.GetType(BoundedText(header, kMaxHeaderText))))
}

extern "C" FIELDBUS_API int32_t FIELDBUS_CALL UDrvValidHeader(char* header) noexcept {
    if (header != nullptr &&
        !Library().driver.IsValidHeaderName(BoundedText(header, kMaxHeaderText)))
        std::memcpy(header, fieldbus::calder::kDefaultHeader,
                    sizeof fieldbus::calder::kDefaultHeader);
    return 0;
}

extern "C" FIELDBUS_API int32_t FIELDBUS_CALL UDrvValidAddress(int32_t, char* address) noexcept {
    if (address != nullptr && std::strcmp(address, " ") == 0)
        std::memcpy(address, fieldbus::calder::kDefaultAddress,
                    sizeof fieldbus::calder::kDefaultAddress);
    return 0;
}

extern "C" FIELDBUS_API int32_t FIELDBUS_CALL UDrvReadGroupStart(int32_t, char* header,
                                                                 char** addresses, int32_t count,
                                                                 int32_t* error) noexcept {
    if (header == nullptr || (addresses == nullptr && count > 0))
        return Report(kErrArgument, error);
    const size_t items = count > 0 ? static_cast<size_t>(count) : 0;
    // A missing address is refused like a missing list: read as an empty text it would take
    // the previous address's fields and read a value nobody named.
    for (size_t i = 0; i < items; ++i)
        if (addresses[i] == nullptr) return Report(kErrArgument, error);
    CALDER_GUARDED(
        Report(Library().driver.ReadGroupStart(
                   BoundedText(header, kMaxHeaderText),
                   std::span<const char* const>(static_cast<const char* const*>(addresses), items)),
               error))
}

extern "C" FIELDBUS_API int32_t FIELDBUS_CALL UDrvReadGroupFinish(void* values, int32_t count,
                                                                  int32_t* error) noexcept {
    if (values == nullptr && count > 0) return Report(kErrArgument, error);
    // One record beyond the group's capacity is enough to report that the count does not fit; a
    // larger count is not multiplied out (on 32-bit Windows count * 96 would wrap around).
    const size_t records =
        count > 0 ? std::min(static_cast<size_t>(count), fieldbus::calder::kMaxGroupItems + 1) : 0;
    CALDER_GUARDED(Report(
        Library().driver.ReadGroupFinish({static_cast<uint8_t*>(values), records * kRecordSize}),
        error))
}

extern "C" FIELDBUS_API int32_t FIELDBUS_CALL UDrvWriteItemStart(int32_t, char* header,
                                                                 char* address, void* value,
                                                                 int32_t* error) noexcept {
    // A missing address would be read as an empty text, which takes the previous address's
    // fields: the value would go where nobody named.
    if (header == nullptr || address == nullptr || value == nullptr)
        return Report(kErrArgument, error);
    CALDER_GUARDED(Report(Library().driver.WriteItemStart(BoundedText(header, kMaxHeaderText),
                                                          BoundedText(address, kMaxAddressText),
                                                          static_cast<const uint8_t*>(value)),
                          error))
}

extern "C" FIELDBUS_API int32_t FIELDBUS_CALL UDrvWriteItemFinish(int32_t* error) noexcept {
    return Report(0, error);
}
