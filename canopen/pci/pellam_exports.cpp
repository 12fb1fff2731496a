// PellamU's flat C interface: the one library instance and its exports.
#include <memory>

#include "PellamU.h"
#include "canopen/core/boot_up_operations.h"
#include "canopen/core/eds/eds_loader.h"
#include "canopen/core/operations.h"
#include "canopen/pci/board_operations.h"
#include "canopen/pci/master_lifecycle.h"
#include "platform/c_boundary.h"

namespace fieldbus::canopen {
namespace {

// The library's one state object with its transport and event threads, created at load and
// kept until unload (its waiting strategy is chosen then: FIELDBUS_WAIT_STRATEGY). At unload the
// event threads are stopped and the boards this library opened are closed, so neither a thread
// of the library nor the driver's callback outlives the library's code. Where a library with
// running threads or open boards is unloaded only at process exit (Windows), the OS has ended
// those threads already, perhaps inside the state's locks: the state is then left to the OS
// rather than taken apart.
struct PellamLibrary {
    PellamLibrary()
        : ownedState(std::make_unique<MasterState>(kPciTraits, transport, TheSystemClock())),
          state(*ownedState),
          events([this](uint8_t board, const std::atomic<bool>& stop) {
              EventThreadTurn(state, board, stop);
          }) {
        transport.Attach(state);
    }
    ~PellamLibrary() {
        const bool threadsLeft = events.StopAll();
        const bool boardsLeft = transport.CloseAll();
        if (threadsLeft || boardsLeft) static_cast<void>(ownedState.release());
    }
    PciBuild Build() { return PciBuild{state, transport, events}; }

    PciTransport transport;
    std::unique_ptr<MasterState> ownedState;
    MasterState& state;
    EventThreads events;
};

PellamLibrary& Library() {
    return TheLibrary<PellamLibrary>();
}

}  // namespace
}  // namespace fieldbus::canopen

FIELDBUS_CREATE_AT_LOAD(fieldbus::canopen::PellamLibrary)

using namespace fieldbus::canopen;

// An allocation failure inside an operation becomes RES_NO_MEMORY.
#define PELLAM_GUARDED(expression) FIELDBUS_GUARDED(RES_NO_MEMORY, expression)

#define PELLAM_EXPORT(name, params, args)                                              \
    extern "C" uint16_t FIELDBUS_CALL Pellam_##name(FIELDBUS_UNPACK params) noexcept { \
        PELLAM_GUARDED(fieldbus::canopen::name(Library().state, FIELDBUS_UNPACK args)) \
    }
CANOPEN_SHARED_OPERATIONS(PELLAM_EXPORT)
CANOPEN_BOOT_UP_OPERATIONS(PELLAM_EXPORT)
#undef PELLAM_EXPORT

extern "C" uint16_t FIELDBUS_CALL Pellam_GetVersion(void) noexcept {
    return GetVersion(Library().state);
}

extern "C" void FIELDBUS_CALL Pellam_SetFunctionTimeout(uint8_t InterfaceNo,
                                                        uint32_t TimeoutMs) noexcept {
    SetFunctionTimeout(Library().state, InterfaceNo, TimeoutMs);
}

extern "C" uint16_t FIELDBUS_CALL Pellam_InitMaster(uint8_t InterfaceNo, uint8_t MasterNode,
                                                    uint8_t BaudCode, uint8_t Block) noexcept {
    PELLAM_GUARDED(PciInitMaster(Library().Build(), InterfaceNo, MasterNode, BaudCode, Block))
}

extern "C" uint16_t FIELDBUS_CALL Pellam_ShutdownMaster(uint8_t InterfaceNo) noexcept {
    PELLAM_GUARDED(PciShutdownMaster(Library().Build(), InterfaceNo))
}

extern "C" uint16_t FIELDBUS_CALL Pellam_CheckNetworkEvent(uint8_t InterfaceNo, uint8_t* EventFlags,
                                                           uint8_t Block) noexcept {
    PELLAM_GUARDED(PciCheckNetworkEvent(Library().state, InterfaceNo, EventFlags, Block))
}

extern "C" uint16_t FIELDBUS_CALL Pellam_TotalBoard(void) noexcept {
    return PciTotalBoard();
}

extern "C" uint16_t FIELDBUS_CALL Pellam_GetBoardSwitchNo(uint8_t InterfaceNo,
                                                          uint8_t* SwitchNo) noexcept {
    return PciGetBoardSwitchNo(InterfaceNo, SwitchNo);
}

extern "C" uint16_t FIELDBUS_CALL Pellam_GetBoardInf(uint8_t InterfaceNo, uint32_t* Info1,
                                                     uint32_t* Info2, uint32_t* Info3,
                                                     uint32_t* Info4, uint32_t* Info5,
                                                     uint32_t* Info6) noexcept {
    return PciGetBoardInf(InterfaceNo, Info1, Info2, Info3, Info4, Info5, Info6);
}

extern "C" uint16_t FIELDBUS_CALL Pellam_GetCANStatus(uint8_t InterfaceNo,
                                                      uint8_t* CanStatus) noexcept {
    return PciGetCANStatus(InterfaceNo, CanStatus);
}

extern "C" uint16_t FIELDBUS_CALL Pellam_EDS_Load(uint8_t InterfaceNo, uint8_t NodeId,
                                                  const void* Path, uint16_t AddValue1,
                                                  uint16_t AddValue2, uint8_t Block) noexcept {
    PELLAM_GUARDED(EdsLoad(Library().state, InterfaceNo, NodeId, Path, AddValue1, AddValue2, Block))
}
