// QuorraW_API's part of the CANopen sweep: slots 8 and above are refused, slot 6 stays empty;
// its own operations (network events, fast PDO access, boot-up), GetCANStatus through the
// driver without an initialised master, a ShutdownMaster that never refuses a slot, and an EDS
// load that starts on an uninitialised master.
#include "QuorraW_API.h"
#include "sim/sable/sable_control.h"
#include "tests/sweep/canopen_sweep.h"

namespace canopen_sweep {

namespace {
constexpr uint8_t kEmptySlot = 6;
constexpr uint16_t kCobId = 0x181;
}  // namespace

const BuildSweep& ThisBuild() {
    static const std::string minimal = EdsFile("cia301_minimal.eds");
    static const BuildSweep build = {
        .invalidInterfaces = {8, 255},
        .unusedInterface = kEmptySlot,
        .interfaceCalls =
            {
                {"CheckNetworkEvent", SWEEP_CALL(Quorra_CheckNetworkEvent(no, &o.byte, 0))},
                {"PDOWrite_Fast", SWEEP_CALL(Quorra_PDOWrite_Fast(no, kCobId, 0, 1, o.data))},
                {"GetMultiPDOData_Fast",
                 SWEEP_CALL(Quorra_GetMultiPDOData_Fast(no, 1, o.words, o.lengths, o.all))},
                {"InstallBootUpISR", SWEEP_CALL(Quorra_InstallBootUpISR(no, &NoCallback))},
                {"RemoveBootUpISR", SWEEP_CALL(Quorra_RemoveBootUpISR(no))},
                {"MasterSendBootupMsg", SWEEP_CALL(Quorra_MasterSendBootupMsg(no, 1))},
            },
        .uninitialisedRows =
            {
                {"ShutdownMaster of a slot not initialised", SWEEP_CALL(a.ShutdownMaster(no)),
                 RES_OK},
                {"GetCANStatus needs no initialised master",
                 SWEEP_CALL(Quorra_GetCANStatus(no, &o.byte)), RES_OK},
                {"GetCANStatus without CanStatus", SWEEP_CALL(Quorra_GetCANStatus(no, nullptr)),
                 RES_INVALID_ARGUMENT},
                {"GetCANStatus on slot 8 (the driver's code)",
                 SWEEP_CALL(Quorra_GetCANStatus(8, &o.byte)), fieldbus::sim::sable::kInvalidSlot},
                {"EDS_Load on slot 8", SWEEP_CALL(a.EDS_Load(8, kNode, minimal.c_str(), 0, 0, 1)),
                 RES_INVALID_PORT},
                {"EDS_Load before InitMaster ends with AddNode's result",
                 SWEEP_CALL(FailedLoad(a, no, kNode, minimal.c_str())), RES_NOT_INITIALISED},
                {"GetBootUpNodeAfterAdd without InterfaceNo",
                 SWEEP_CALL(Quorra_GetBootUpNodeAfterAdd(nullptr, &o.byte2)), RES_INVALID_ARGUMENT},
                {"GetBootUpNodeAfterAdd without NodeId",
                 SWEEP_CALL(Quorra_GetBootUpNodeAfterAdd(&o.byte, nullptr)), RES_INVALID_ARGUMENT},
            },
        .initialisedRows =
            {
                {"InitMaster of an initialised master with master node 128",
                 SWEEP_CALL(a.InitMaster(no, 128, kBitRate500k, 1)), RES_OUT_OF_RANGE},
                {"CheckNetworkEvent without Flags",
                 SWEEP_CALL(Quorra_CheckNetworkEvent(no, nullptr, 0)), RES_INVALID_ARGUMENT},
                {"PDOWrite_Fast of 9 bytes",
                 SWEEP_CALL(Quorra_PDOWrite_Fast(no, kCobId, 0, 9, o.data)), RES_INVALID_LENGTH},
                {"PDOWrite_Fast of 255 bytes",
                 SWEEP_CALL(Quorra_PDOWrite_Fast(no, kCobId, 0, 255, o.data)), RES_INVALID_LENGTH},
                {"PDOWrite_Fast without Data",
                 SWEEP_CALL(Quorra_PDOWrite_Fast(no, kCobId, 0, 1, nullptr)), RES_INVALID_ARGUMENT},
                {"GetMultiPDOData_Fast without CobIdList",
                 SWEEP_CALL(Quorra_GetMultiPDOData_Fast(no, 1, nullptr, o.lengths, o.all)),
                 RES_INVALID_ARGUMENT},
                {"GetMultiPDOData_Fast without DataLenList",
                 SWEEP_CALL(Quorra_GetMultiPDOData_Fast(no, 1, o.words, nullptr, o.all)),
                 RES_INVALID_ARGUMENT},
                {"GetMultiPDOData_Fast without DataAll",
                 SWEEP_CALL(Quorra_GetMultiPDOData_Fast(no, 1, o.words, o.lengths, nullptr)),
                 RES_INVALID_ARGUMENT},
                {"GetMultiPDOData_Fast of no PDOs needs no lists",
                 SWEEP_CALL(Quorra_GetMultiPDOData_Fast(no, 0, nullptr, nullptr, nullptr)), RES_OK},
                {"GetCANStatus without CanStatus", SWEEP_CALL(Quorra_GetCANStatus(no, nullptr)),
                 RES_INVALID_ARGUMENT},
                {"GetCANStatus of the empty slot 6 (the driver's code)",
                 SWEEP_CALL(Quorra_GetCANStatus(kEmptySlot, &o.byte)),
                 fieldbus::sim::sable::kNoModule},
                {"ShutdownMaster of the empty slot 6", SWEEP_CALL(a.ShutdownMaster(kEmptySlot)),
                 RES_OK},
                {"InitMaster on the empty slot 6 (a driver failure)",
                 SWEEP_CALL(a.InitMaster(kEmptySlot, kMasterNode, kBitRate500k, 1)), RES_TIMEOUT},
                {"EDS_Load on slot 8", SWEEP_CALL(a.EDS_Load(8, kNode, minimal.c_str(), 0, 0, 1)),
                 RES_INVALID_PORT},
                {"EDS_Load on the empty slot 6 ends with AddNode's result",
                 SWEEP_CALL(FailedLoad(a, kEmptySlot, kNode, minimal.c_str())),
                 RES_NOT_INITIALISED},
                {"GetBootUpNodeAfterAdd without InterfaceNo",
                 SWEEP_CALL(Quorra_GetBootUpNodeAfterAdd(nullptr, &o.byte2)), RES_INVALID_ARGUMENT},
                {"GetBootUpNodeAfterAdd without NodeId",
                 SWEEP_CALL(Quorra_GetBootUpNodeAfterAdd(&o.byte, nullptr)), RES_INVALID_ARGUMENT},
            },
    };
    return build;
}

}  // namespace canopen_sweep
