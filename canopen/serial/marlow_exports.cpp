// Marlow's flat C interface: the one library instance and its exports.
#include <new>

#include "Marlow.h"
#include "canopen/core/eds/eds_loader.h"
#include "canopen/core/operations.h"
#include "canopen/serial/can_status.h"
#include "canopen/serial/master_lifecycle.h"
#include "platform/c_boundary.h"
#include "platform/os/os.h"

namespace fieldbus::canopen {
namespace {

// The library's one state object with its transport, created at load and kept until unload
// (its waiting strategy is chosen then: FIELDBUS_WAIT_STRATEGY). At unload the readers are
// stopped and the ports closed, so no thread outlives the library's code.
struct MarlowLibrary {
    MarlowLibrary() : state(kSerialTraits, transport, TheSystemClock()) {
        transport.Attach(state);
        // The 1 ms waits of the command template and the reader rely on a 1 ms timer.
        os::RequestTimerResolution(1);
    }
    ~MarlowLibrary() { transport.CloseAll(); }
    SerialTransport transport;
    MasterState state;
};

MarlowLibrary& Library() {
    return TheLibrary<MarlowLibrary>();
}

}  // namespace
}  // namespace fieldbus::canopen

FIELDBUS_CREATE_AT_LOAD(fieldbus::canopen::MarlowLibrary)

using namespace fieldbus::canopen;

// An allocation failure inside an operation becomes RES_NO_MEMORY.
#define MARLOW_GUARDED(expression) FIELDBUS_GUARDED(RES_NO_MEMORY, expression)

#define MARLOW_EXPORT(name, params, args)                                              \
    extern "C" uint16_t FIELDBUS_CALL Marlow_##name(FIELDBUS_UNPACK params) noexcept { \
        MARLOW_GUARDED(fieldbus::canopen::name(Library().state, FIELDBUS_UNPACK args)) \
    }
CANOPEN_SHARED_OPERATIONS(MARLOW_EXPORT)
#undef MARLOW_EXPORT

extern "C" uint16_t FIELDBUS_CALL Marlow_GetVersion(void) noexcept {
    return GetVersion(Library().state);
}

extern "C" void FIELDBUS_CALL Marlow_SetFunctionTimeout(uint8_t InterfaceNo,
                                                        uint32_t TimeoutMs) noexcept {
    SetFunctionTimeout(Library().state, InterfaceNo, TimeoutMs);
}

extern "C" uint16_t FIELDBUS_CALL Marlow_InitMaster(uint8_t InterfaceNo, uint8_t MasterNode,
                                                    uint8_t BaudCode, uint8_t Block) noexcept {
    MARLOW_GUARDED(SerialInitMaster(Library().state, Library().transport, InterfaceNo, MasterNode,
                                    BaudCode, Block))
}

extern "C" uint16_t FIELDBUS_CALL Marlow_ShutdownMaster(uint8_t InterfaceNo) noexcept {
    MARLOW_GUARDED(SerialShutdownMaster(Library().state, Library().transport, InterfaceNo))
}

extern "C" uint16_t FIELDBUS_CALL Marlow_GetCANStatus(uint8_t InterfaceNo,
                                                      uint8_t* CanStatus) noexcept {
    MARLOW_GUARDED(SerialGetCANStatus(Library().state, InterfaceNo, CanStatus))
}

extern "C" uint16_t FIELDBUS_CALL Marlow_EDS_Load(uint8_t InterfaceNo, uint8_t NodeId,
                                                  const void* Path, uint16_t AddValue1,
                                                  uint16_t AddValue2, uint8_t Block) noexcept {
    MARLOW_GUARDED(EdsLoad(Library().state, InterfaceNo, NodeId, Path, AddValue1, AddValue2, Block))
}
