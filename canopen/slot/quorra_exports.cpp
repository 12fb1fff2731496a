// QuorraW_API's flat C interface: the one library instance and its exports.
#include "QuorraW_API.h"
#include "canopen/core/boot_up_operations.h"
#include "canopen/core/eds/eds_loader.h"
#include "canopen/core/operations.h"
#include "canopen/slot/network_events.h"
#include "canopen/slot/slot_master.h"
#include "platform/c_boundary.h"
#include "platform/os/os.h"

namespace fieldbus::canopen {
namespace {

// The library's one state object with its transport, created at load and kept until unload
// (its waiting strategy is chosen then: FIELDBUS_WAIT_STRATEGY). At unload the event threads are
// stopped and the bound slots released, so neither an event thread nor the driver's interrupt
// callback runs the library's code afterwards.
struct QuorraLibrary {
    QuorraLibrary() : state(kSlotTraits, transport, TheSystemClock()) {
        transport.Attach(state);
        // The 0 ms yields of the waits and the event thread's 2 ms turns rely on a 1 ms timer.
        os::RequestTimerResolution(1);
    }
    ~QuorraLibrary() { transport.CloseAll(); }
    SlotTransport transport;
    MasterState state;
};

QuorraLibrary& Library() {
    return TheLibrary<QuorraLibrary>();
}

}  // namespace
}  // namespace fieldbus::canopen

FIELDBUS_CREATE_AT_LOAD(fieldbus::canopen::QuorraLibrary)

using namespace fieldbus::canopen;

// An allocation failure inside an operation becomes RES_NO_MEMORY.
#define QUORRA_GUARDED(expression) FIELDBUS_GUARDED(RES_NO_MEMORY, expression)

#define QUORRA_EXPORT(name, params, args)                                              \
    extern "C" uint16_t FIELDBUS_CALL Quorra_##name(FIELDBUS_UNPACK params) noexcept { \
        QUORRA_GUARDED(fieldbus::canopen::name(Library().state, FIELDBUS_UNPACK args)) \
    }
CANOPEN_SHARED_OPERATIONS(QUORRA_EXPORT)
CANOPEN_BOOT_UP_OPERATIONS(QUORRA_EXPORT)
#undef QUORRA_EXPORT

extern "C" uint16_t FIELDBUS_CALL Quorra_GetVersion(void) noexcept {
    return GetVersion(Library().state);
}

extern "C" void FIELDBUS_CALL Quorra_SetFunctionTimeout(uint8_t InterfaceNo,
                                                        uint32_t TimeoutMs) noexcept {
    SetFunctionTimeout(Library().state, InterfaceNo, TimeoutMs);
}

extern "C" uint16_t FIELDBUS_CALL Quorra_InitMaster(uint8_t InterfaceNo, uint8_t MasterNode,
                                                    uint8_t BaudCode, uint8_t Block) noexcept {
    QUORRA_GUARDED(SlotInitMaster(Library().state, Library().transport, InterfaceNo, MasterNode,
                                  BaudCode, Block))
}

extern "C" uint16_t FIELDBUS_CALL Quorra_ShutdownMaster(uint8_t InterfaceNo) noexcept {
    QUORRA_GUARDED(SlotShutdownMaster(Library().state, Library().transport, InterfaceNo))
}

extern "C" uint16_t FIELDBUS_CALL Quorra_GetCANStatus(uint8_t InterfaceNo,
                                                      uint8_t* CanStatus) noexcept {
    QUORRA_GUARDED(SlotGetCANStatus(InterfaceNo, CanStatus))
}

extern "C" uint16_t FIELDBUS_CALL Quorra_EDS_Load(uint8_t InterfaceNo, uint8_t NodeId,
                                                  const void* Path, uint16_t AddValue1,
                                                  uint16_t AddValue2, uint8_t Block) noexcept {
    QUORRA_GUARDED(EdsLoad(Library().state, InterfaceNo, NodeId, Path, AddValue1, AddValue2, Block))
}

extern "C" uint16_t FIELDBUS_CALL Quorra_CheckNetworkEvent(uint8_t InterfaceNo, uint8_t* Flags,
                                                           uint8_t Block) noexcept {
    QUORRA_GUARDED(SlotCheckNetworkEvent(Library().state, InterfaceNo, Flags, Block))
}

extern "C" uint16_t FIELDBUS_CALL Quorra_PDOWrite_Fast(uint8_t InterfaceNo, uint16_t CobId,
                                                       uint8_t WriteParam, uint8_t DataLen,
                                                       const uint8_t* Data) noexcept {
    QUORRA_GUARDED(SlotPDOWrite_Fast(Library().state, Library().transport, InterfaceNo, CobId,
                                     WriteParam, DataLen, Data))
}

extern "C" uint16_t FIELDBUS_CALL Quorra_GetMultiPDOData_Fast(uint8_t InterfaceNo, uint8_t Count,
                                                              const uint16_t* CobIdList,
                                                              uint8_t* DataLenList,
                                                              uint8_t* DataAll) noexcept {
    QUORRA_GUARDED(SlotGetMultiPDOData_Fast(Library().state, Library().transport, InterfaceNo,
                                            Count, CobIdList, DataLenList, DataAll))
}
